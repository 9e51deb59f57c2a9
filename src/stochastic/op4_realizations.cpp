/*
 * Handles the realizations of OP4 and of the last cycle's analysis. It names rows
 * "<strategy>_mr_<r>" and parses such names back. It checks before a run that ANALYSIS.DAT and the
 * data folder supply what a realization option needs, and stops with a message when they do not.
 * It makes random fields with a FieldGenerator and copies them into the data folder, either as
 * numbered realization files or over the base names. reliabilityOf then folds a strategy's
 * evaluations over its realizations into a reliability.
 */
#include "stochastic/op4_realizations.h"

#include <cctype>

#include "core/folders.h"
#include "core/format.h"
#include "core/stop.h"
#include "input/run_context.h"
#include "stochastic/analysis_settings.h"
#include "stochastic/random_field.h"
#include "stochastic/smi_file.h"

namespace valto {

namespace {
constexpr const char* kRealizationTag = "_mr_";
}  // namespace

std::string realizationRowName(const std::string& strategy, int r) {
    return format("%s%s%d", strategy.c_str(), kRealizationTag, r);
}

int realizationOfRow(const std::string& name) {
    const size_t at = name.rfind(kRealizationTag);
    if (at == std::string::npos) return 0;
    // The 4 skips the tag's own length. "12_mr_3" gives "3" and thus 3, while "12_mr_", "12_mr_x"
    // or seven digits give 0. The six-digit limit keeps stoi within int.
    const std::string digits = name.substr(at + 4);
    if (digits.empty() || digits.size() > 6) return 0;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    return std::stoi(digits);
}

std::string strategyOfRow(const std::string& name) {
    // For example, "12_mr_3" gives "12". A name with a malformed suffix is returned whole.
    return realizationOfRow(name) > 0 ? name.substr(0, name.rfind(kRealizationTag)) : name;
}

namespace {

// The files of realizations first .. last in the data folder; `whose` says who needs them.
void requireRealizationFiles(const RunContext& s, const SmiSettings& smi, int first, int last,
                             const char* whose) {
    // An empty range, first > last, checks nothing.
    for (int i = first; i <= last; ++i)
        for (const std::string& base : smi.realizationFiles) {
            const std::string name = realizationFileName(base, i);
            if (!fileExists(s.folders.data, name))
                stopWith(format("Realization %d %s needs %s in the data folder %s, which is "
                                "missing.",
                                i, whose, name.c_str(), s.folders.data.c_str()),
                         -1);
        }
}

}  // namespace

void checkRealizationInput(const RunContext& s, const SmiSettings& smi, const AnalysisSettings& a) {
    const bool fields = smi.realizationOption == 1;
    if (fields && (a.Nsim <= 0 || a.parameters.size() != smi.realizationFiles.size()))
        stopWith(format("Realization option 1 of SMI.DAT makes the realizations as random fields: "
                        "ANALYSIS.DAT must give Nsim > 0 and one random parameter for each of the "
                        "%d realization-dependent files of SMI.DAT (it gives %d).",
                        static_cast<int>(smi.realizationFiles.size()),
                        a.Nsim > 0 ? static_cast<int>(a.parameters.size()) : 0),
                 -1);
    // Under option 1 the first R - fixed realizations are generated, so only the fixed ones need
    // files. With R = 5 and 2 fixed, files 4 and 5 are checked; under other options all of 1 .. 5
    // are.
    const int generated = fields ? smi.realizations - smi.fixedRealizations : 0;
    requireRealizationFiles(s, smi, generated + 1, smi.realizations, "of SMI.DAT");
}

void generateRealizationFields(RunContext& s, const SmiSettings& smi, const AnalysisSettings& a) {
    checkRealizationInput(s, smi, a);
    prepareGridFiles(s);
    FieldGenerator generator(s);
    const int last = smi.realizations - smi.fixedRealizations;
    for (int i = 1; i <= last; ++i)
        for (size_t k = 0; k < a.parameters.size(); ++k) {
            const FieldSettings& p = a.parameters[k];
            // The flag passed to generate is set only for the final parameter of the final
            // generated realization.
            generator.generate(p, i == last && k + 1 == a.parameters.size());
            // The field made under the parameter's file name in the work folder is stored as
            // realization i's numbered file of the data folder.
            copyFile(s.folders.work, p.file, s.folders.data,
                     realizationFileName(smi.realizationFiles[k], i));
        }
}

bool analysisOverFields(const SmiSettings& smi) {
    return smi.handling == 1 && (smi.regeneration == 11 || smi.regeneration == 22);
}

void checkAnalysisRealizations(const RunContext& s, const SmiSettings& smi,
                               const AnalysisSettings& a) {
    const int files = static_cast<int>(smi.realizationFiles.size());
    if (a.Nsim <= 0 || static_cast<int>(a.parameters.size()) != files)
        stopWith(format("Random-field regeneration option %d of SMI.DAT analyses the last cycle's "
                        "optimum over the Nsim random fields of ANALYSIS.DAT: ANALYSIS.DAT must "
                        "give Nsim > 0 and one random parameter for each of the %d "
                        "realization-dependent files of SMI.DAT (it gives Nsim = %d and %d).",
                        smi.regeneration, files, a.Nsim,
                        a.Nsim > 0 ? static_cast<int>(a.parameters.size()) : 0),
                 -1);
    // The fixed realizations are the last of the Nsim. With Nsim = 10 and 3 fixed, realizations 8
    // .. 10 must have files.
    if (a.Nsim < smi.fixedRealizations)
        stopWith(format("The last cycle's analysis runs over the %d realizations of ANALYSIS.DAT, "
                        "fewer than the %d realizations SMI.DAT keeps fixed (entry 5 of data "
                        "table 12).",
                        a.Nsim, smi.fixedRealizations),
                 -1);
    requireRealizationFiles(s, smi, a.Nsim - smi.fixedRealizations + 1, a.Nsim,
                            "of the last cycle's analysis is kept fixed and");
}

void applyFieldRealization(RunContext& s, const SmiSettings& smi, const AnalysisSettings& a,
                           FieldGenerator& generator, int v, bool lineFiles) {
    // The current realization is set before any field is made.
    s.problem.stochastic.current = v;
    for (size_t k = 0; k < a.parameters.size(); ++k) {
        const FieldSettings& p = a.parameters[k];
        // Fields are made in table order; lineFiles is passed on only for the last parameter.
        generator.generate(p, lineFiles && k + 1 == a.parameters.size());
        const std::string base = realizationBaseName(smi.realizationFiles[k]);
        if (!copyFile(s.folders.work, p.file, s.folders.data, base))
            stopWith(format("Cannot copy the random field %s of the work folder over %s.",
                            p.file.c_str(), joinPath(s.folders.data, base).c_str()),
                     0);
    }
}

Reliability reliabilityOf(const std::vector<Evaluation>& realizations) {
    Reliability r;
    r.realizations = static_cast<int>(realizations.size());
    // An empty list returns all zeros, which avoids dividing by zero.
    if (r.realizations == 0) return r;
    for (const Evaluation& v : realizations) {
        if (v.feasibility == kFeasible) ++r.reliable;
        r.averageObjective += v.objective;
        r.averagePenalized += v.penalized;
    }
    // For example, 3 feasible out of 4 realizations gives 75 percent; the averages divide by all
    // 4, feasible or not.
    r.percent = 100.0 * r.reliable / r.realizations;
    r.averageObjective /= r.realizations;
    r.averagePenalized /= r.realizations;
    return r;
}

}  // namespace valto
