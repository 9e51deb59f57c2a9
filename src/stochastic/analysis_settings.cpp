/*
 * The code reads the preprocessed ANALYSIS.001 table by table into an AnalysisSettings, checks
 * counts, limits and field settings, and stops the run with a table message on the first bad
 * value. Tables 3 to 5 are read only when Nsim is not zero. Their layout follows Nsim's sign:
 * random-field records when Nsim is positive, base and per-simulation file names when it is
 * negative. writeMonteCarloNameFile then rewrites the run's name file so that the files listed by
 * localFiles lose their data-folder prefix.
 */
#include "stochastic/analysis_settings.h"

#include <strings.h>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "core/text_file.h"
#include "input/run_context.h"
#include "input/table_reader.h"
#include "models/model_input.h"

namespace valto {

namespace {

// These are the message numbers of tables 1, 2 and 6 given to r.table. The tables that have no
// message of their own use 0.
constexpr int kTable1 = 600, kTable2 = 601, kTable6 = 602;

// TableReader calls this when a table is cut short; it stops with that table's end message and
// code -1.
void analysisItemFailure(int table) {
    stopWith(tableEndMessage(table), -1);
}

// A value that was read but cannot be used: the generic table message and what was wrong.
[[noreturn]] void refuse(const std::string& what) {
    stopWith(std::string(kGenericTableMessage) + "\nANALYSIS.DAT, " + what, -1);
}

}  // namespace

// The list holds the base files when Nsim is negative. Otherwise it holds the output file of each
// random parameter in table order, which is empty when there are no parameters.
std::vector<std::string> AnalysisSettings::localFiles() const {
    if (Nsim < 0) return baseFiles;
    std::vector<std::string> files;
    for (const FieldSettings& p : parameters) files.push_back(p.file);
    return files;
}

AnalysisSettings readAnalysisDat(RunContext& s) {
    AnalysisSettings a;
    TableReader r = TableReader::open(s, "ANALYSIS.001", 1, analysisItemFailure);
    r.table(kTable1);
    a.analysisSwitch = r.readInt();
    r.end();
    r.table(kTable2);
    a.Nsim = r.readInt();
    r.end();
    if (a.Nsim != 0) {
        // Tables 3 to 5 share the message of the tables that have none of their own.
        r.table(0);
        const int count = r.readInt();
        // The upper bound depends on Nsim's sign: at most 254 random parameters, or at most 99
        // base files.
        const int limit = a.Nsim > 0 ? kMaxRandomParameters : kMaxBaseFiles;
        if (count < 1 || count > limit)
            refuse(format("data table 3: %d %s (1 to %d)", count,
                          a.Nsim > 0 ? "random parameters" : "parameter files", limit));
        // This check follows the count check. For example, Nsim = -300 with 5 files passes the
        // count check but stops here, because 300 is above 254.
        if (a.Nsim < 0 && a.simulations() > kMaxPreparedSimulations)
            refuse(format("data table 2: %d simulations with prepared files (at most %d)",
                          a.simulations(), kMaxPreparedSimulations));
        r.end();
        if (a.Nsim > 0) {
            for (int i = 0; i < count; ++i) {
                FieldSettings p;
                // A random-parameter record holds, in order: covariance type, variance,
                // correlation length, mean, output file name and write format word.
                p.covarianceType = r.readInt();
                p.variance = r.readDouble();
                p.correlationLength = r.readDouble();
                p.mean = r.readDouble();
                p.file = r.readFileName("ANALYSIS.DAT", 259);
                const std::string text = r.readWord(255);
                const std::string item = format("data table 4, random parameter %d: ", i + 1);
                if (p.covarianceType < 1 || p.covarianceType > 4)
                    refuse(item +
                           format("covariance type %d is not 1, 2, 3 or 4", p.covarianceType));
                if (p.correlationLength <= 0 || p.variance < 0)
                    refuse(item +
                           "the correlation length must be above 0 and the variance at "
                           "least 0");
                // parseFieldFormat fills p.format from text. The record is refused if the text is
                // not a format it accepts.
                if (!parseFieldFormat(text, p.format))
                    refuse(item + text + " is not a write format such as (10F12.4) or (20I5)");
                a.parameters.push_back(p);
            }
            r.end();
        } else {
            // Table 4 lists count base file names. Table 5 then lists count names per simulation
            // in the same order, so simulationFiles[n][i] stands in for baseFiles[i] in simulation
            // n + 1.
            for (int i = 0; i < count; ++i)
                a.baseFiles.push_back(r.readFileName("ANALYSIS.DAT", 259));
            r.end();
            for (int n = 0; n < a.simulations(); ++n) {
                std::vector<std::string> files;
                for (int i = 0; i < count; ++i)
                    files.push_back(r.readFileName("ANALYSIS.DAT", 259));
                a.simulationFiles.push_back(files);
            }
            r.end();
        }
    }
    r.table(kTable6);
    // Table 6 must hold four integers, but none of them is kept.
    r.skipInts(4);
    r.end();
    // Any text left after table 6 is reported against ANALYSIS.DAT.
    r.reportTrailingText(s, "ANALYSIS.DAT");
    return a;
}

void writeMonteCarloNameFile(RunContext& s, const std::vector<std::string>& localFiles) {
    // The name file of the run, as the reading of STIMULI.DAT wrote it, with the data-folder
    // prefix taken off the files the Monte Carlo simulations replace.
    std::string text;
    const std::string nameFile = joinPath(s.folders.work, "MODFNAME.NAM");
    if (!readWholeFile(nameFile, text)) stopWith("Cannot open " + nameFile + ".", 0);
    Scanner in(text);
    File f = openOrStop(s.folders.work, "MODFANAL.DAT", "wt");
    std::string type, name;
    int unit = 0;
    const std::string prefix = kDataFolderPrefix;
    // Each record is a type word, a unit number and a file name. Reading stops at the first record
    // that does not parse as this triple.
    while (in.readWord(type) && in.readInt(unit) && in.readWord(name)) {
        for (const std::string& local : localFiles)
            if (strcasecmp((prefix + local).c_str(), name.c_str()) == 0) name = local;
        f.printf("%s %3d %s\n", type.c_str(), unit, name.c_str());
    }
    f.close();
}

}  // namespace valto
