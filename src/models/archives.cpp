/*
 * Names and writes the archives of a simulation number. The rate block, every pumping and
 * diversion rate as a fixed-width field, goes to RATESIM.$$$ and in front of each model output the
 * problem reads back, and each result is stored under its ATF name. archiveNames picks a prefix or
 * suffix for each variant, archivedOutputs decides from the control locations which outputs are
 * archived, and archiveOutputs puts the two together. archiveFiles and deleteArchives list and
 * retire one simulation's archives, and keptWellFileName names a copy of the well file.
 */
#include "models/archives.h"

#include <cstdio>

#include "core/fields.h"
#include "core/file_rewrite.h"
#include "core/folders.h"
#include "core/format.h"
#include "core/stop.h"
#include "core/text_file.h"

namespace valto {

ArchiveNames archiveNames(int variant, int n) {
    // "%s%s%s%06d.ATF", with the number formatted once (the names are made twice for every
    // simulation).
    char number[24];
    // "%06d" pads to at least six digits: n = 42 gives "000042.ATF", and larger numbers simply
    // grow wider.
    std::snprintf(number, sizeof number, "%06d.ATF", n);
    auto name = [&number](const char* prefix, const char* kind, const char* suffix) {
        std::string text = prefix;
        text += kind;
        text += suffix;
        text += number;
        return text;
    };
    ArchiveNames a;
    const char* prefix = "";
    const char* suffix = "";
    // Any other variant keeps the empty prefix and suffix; for variant 6 and n = 5 the heads
    // archive is "MH_Unqualified000005.ATF", and for variant 7 it is "Unqualified_MH000005.ATF".
    if (variant == 6)
        suffix = "_Unqualified";
    else if (variant == 7)
        prefix = "Unqualified_";
    else if (variant == 12)
        prefix = "UnqualifiedGenFlag0_";
    a.heads = name(prefix, "MH", suffix);
    a.rivers = name(prefix, "MR", suffix);
    a.drains = name(prefix, "MD", suffix);
    a.streams = name(prefix, "MS", suffix);
    a.concentrations = name(prefix, "MC", suffix);
    a.massRemoval = name(prefix, "Mass", suffix);
    a.wells = name(prefix, "MW", suffix);
    // The "Unqualified_" set keeps the rate block under the "_Unqualified" name.
    a.rates = variant == 7 ? name("", "DV", "_Unqualified") : name(prefix, "DV", suffix);
    // The user archive name carries no number; archiveFiles adds "%06d.ATF" to it.
    a.userArchive = format("%sUserOBJ%s", prefix, suffix);
    return a;
}

ArchivedOutputs archivedOutputs(const ControlLocations& l, FlowSimulator simulator) {
    ArchivedOutputs o;
    // An output is archived when the problem has listed locations or groups of its kind.
    o.rivers = !l.rivers.empty() || l.riverGroups > 0;
    o.drains = !l.drains.empty() || l.drainGroups > 0;
    o.streams = !l.streamFlows.empty() || !l.streamStages.empty() || !l.streamSeepages.empty() ||
                l.streamGroups > 0;
    o.concentrations = l.cmaxZones > 0 || l.massZones > 0 || l.concentrations > 0;
    o.massRemoval = l.massRemovals > 0;
    o.rateBlockAlone = simulator == FlowSimulator::Seawat;
    return o;
}

namespace {

std::string rateBlockText(const BlockRates& rates) {
    std::string text;
    // Rows are blocks and columns are periods, with the period loop outside: for 2 pumping blocks,
    // the order is period 1 blocks 1 and 2, then period 2 blocks 1 and 2, and so on, with the
    // diversion blocks after all of them.
    for (const Mat<double>* m : {&rates.pumping, &rates.diversion})
        for (long k = m->colLo(); k <= m->colHi(); ++k)
            for (long b = m->rowLo(); b <= m->rowHi(); ++b) {
                // Each rate is a field 25 characters wide with 6 decimals, followed by two spaces;
                // a single line end closes the whole block.
                appendFixedField(text, (*m)(b, k), 25, 6);
                text += "  ";
            }
    text += '\n';
    return text;
}

// target = rate block + second, when second exists; the bytes written go to written.
void concatenate(const std::string& folder, const std::string& rateBlock, const std::string& second,
                 const std::string& target,
                 std::vector<std::pair<std::string, std::string>>& written) {
    // An output the run did not write leaves no archive and adds nothing to written.
    if (!fileExists(folder, second)) return;
    std::string b;
    // A file that exists but cannot be read stops the run with exit code 1.
    if (!readWholeFile(joinPath(folder, second), b))
        stopWith("Cannot open " + joinPath(folder, second) + ".", 1);
    // Archives of a repeated simulation number (the analysis or gradient strategy, a Monte Carlo
    // run) are written over in place.
    b.insert(0, rateBlock);
    rewriteFile(folder, target, b);
    // Each entry of written holds the archive name and the full bytes that went to that file, rate
    // block included.
    written.emplace_back(target, std::move(b));
}

}  // namespace

void writeRateBlock(const std::string& simFolder, const BlockRates& rates) {
    rewriteFile(simFolder, "RATESIM.$$$", rateBlockText(rates));
}

std::vector<std::pair<std::string, std::string>> archiveOutputs(const std::string& simFolder,
                                                                int variant, int n,
                                                                const BlockRates& rates,
                                                                const ArchivedOutputs& outputs,
                                                                const std::string& wellFile) {
    std::vector<std::pair<std::string, std::string>> written;
    const ArchiveNames names = archiveNames(variant, n);
    // Variant 4 copies the raw outputs without a rate block and returns an empty list; the well
    // file is copied only when a name is given.
    if (variant == 4) {
        copyFile(simFolder, "head.$$$", simFolder, names.heads);
        copyFile(simFolder, "river.$$$", simFolder, names.rivers);
        copyFile(simFolder, "drain.$$$", simFolder, names.drains);
        copyFile(simFolder, "stream.$$$", simFolder, names.streams);
        copyFile(simFolder, "mt3d.tcn", simFolder, names.concentrations);
        if (!wellFile.empty()) copyFile(simFolder, wellFile, simFolder, names.wells);
        copyFile(simFolder, "wellmass.out", simFolder, names.massRemoval);
        return written;
    }
    // The rate block goes to RATESIM.$$$ and in front of each archive, from memory.
    const std::string rateBlock = rateBlockText(rates);
    rewriteFile(simFolder, "RATESIM.$$$", rateBlock);
    // With SEAWAT the rate block is also kept alone under the rates name, except in variant 8.
    if (outputs.rateBlockAlone && variant != 8)
        copyFile(simFolder, "RATESIM.$$$", simFolder, names.rates);
    // The heads archive is always attempted; the other outputs also depend on the flags from
    // archivedOutputs.
    concatenate(simFolder, rateBlock, "head.$$$", names.heads, written);
    if (outputs.rivers) concatenate(simFolder, rateBlock, "river.$$$", names.rivers, written);
    if (outputs.drains) concatenate(simFolder, rateBlock, "drain.$$$", names.drains, written);
    if (outputs.streams) concatenate(simFolder, rateBlock, "stream.$$$", names.streams, written);
    if (outputs.concentrations)
        concatenate(simFolder, rateBlock, "mt3d.tcn", names.concentrations, written);
    if (outputs.massRemoval)
        concatenate(simFolder, rateBlock, "wellmass.out", names.massRemoval, written);
    return written;
}

std::vector<std::string> archiveFiles(int n, int variant) {
    const ArchiveNames a = archiveNames(variant, n);
    // The well-file copy is not among these names; the last entry is the numbered file of user
    // state variables.
    return {a.heads,
            a.rivers,
            a.drains,
            a.streams,
            a.concentrations,
            a.massRemoval,
            a.rates,
            format("%s%06d.ATF", a.userArchive.c_str(), n),
            format("userSVs.out%06d.ATF", n)};
}

void deleteArchives(const std::string& folder, int n) {
    for (const std::string& name : archiveFiles(n)) retireFile(folder, name);
}

std::string keptWellFileName(const std::string& wellFile, int n, int op4Cycle) {
    std::string suffix;
    // With "WELL.DAT": op4Cycle 0 and n = 7 gives "WELL_7.DAT"; cycle 2 gives "WELL_ANcy2.DAT" for
    // n = 29999 and "WELL_cy2_5.DAT" for n = 5.
    if (op4Cycle <= 0)
        suffix = format("_%d", n);
    else if (n == 29999)
        suffix = format("_ANcy%d", op4Cycle);
    else if (n == 30000)
        suffix = format("_GRcy%d", op4Cycle);
    else
        suffix = format("_cy%d_%d", op4Cycle, n);
    // The suffix goes before the first dot, so "a.b.c" becomes "a_7.b.c"; a name with no dot gets
    // the suffix at its end.
    const size_t dot = wellFile.find('.');
    if (dot == std::string::npos) return wellFile + suffix;
    return wellFile.substr(0, dot) + suffix + wellFile.substr(dot);
}

}  // namespace valto
