/*
 * Writes the control files for a simulation folder's flow and transport runs: the name file, the
 * transport answers, the MODFSUP.MFS superfile and AUTOMT3D.$$$. Each function opens its file with
 * openOrStop, so a file that cannot be created stops the run.
 */
#include "models/model_input.h"

#include <strings.h>

#include "core/folders.h"
#include "core/text_file.h"
#include "input/run_context.h"

namespace valto {

namespace {

// Compares two words, ignoring letter case.
bool sameWord(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

// Returns false when a unit-6 entry is not the first entry or not typed LIST, and true when there
// is no unit-6 entry. Well and stream units get WEL and STR whatever type is listed. Only entries
// that are not well, stream or unit 6 get kDataFolderPrefix. SEAWAT lines carry the name alone.
bool writeNameFile(const std::string& folder, const ModelFiles& files, FlowSimulator simulator) {
    const bool modflow = simulator == FlowSimulator::Modflow96;
    File f = openOrStop(folder, modflow ? "MODFNAME.NAM" : "SEAWAT.DAT", "wt");
    bool listRuleKept = true;
    auto line = [&](const char* type, int unit, const std::string& name) {
        if (modflow)
            f.printf("%s %3d %s\n", type, unit, name.c_str());
        else
            f.printf("%s\n", name.c_str());
    };
    for (size_t i = 0; i < files.modflow.size(); ++i) {
        const ModflowFileEntry& e = files.modflow[i];
        if (files.wellUnit && e.unit == *files.wellUnit) {
            line("WEL", e.unit, e.name);
        } else if (files.streamUnit && e.unit == *files.streamUnit) {
            line("STR", e.unit, e.name);
        } else if (e.unit == 6) {
            if (i != 0 || !sameWord(e.type, "LIST")) listRuleKept = false;
            line("LIST", 6, e.name);
        } else {
            line(e.type.c_str(), e.unit, kDataFolderPrefix + e.name);
        }
    }
    if (modflow) {
        static const struct {
            int unit;
            const char* name;
        } outputs[] = {{91, "river.$$$"}, {92, "drain.$$$"}, {93, "stream.$$$"},
                       {94, "ghb.$$$"},   {100, "conv.$$$"}, {101, "head.$$$"}};
        // MODFLOW96 also gets six fixed DATA output files on units 91 to 101.
        for (const auto& o : outputs) line("DATA", o.unit, o.name);
    }
    f.close();
    return listRuleKept;
}

// MODFLOW96 writes a new MT3D.$$$, while SEAWAT appends to seawat.dat. Each "after" entry, in one
// of three casings, is written as "N". If there is none, a single "N" ends the file.
void writeTransportAnswers(const std::string& folder, const std::vector<std::string>& mt3dms,
                           FlowSimulator simulator) {
    const bool modflow = simulator == FlowSimulator::Modflow96;
    File f =
        modflow ? openOrStop(folder, "MT3D.$$$", "wt") : openOrStop(folder, "seawat.dat", "at");
    f.printf("\n");
    if (!mt3dms.empty()) {
        // The flow-transport link file is written by the flow model into the simulation folder.
        if (modflow)
            f.printf("%s", mt3dms[0].c_str());
        else
            f.printf("%s%s", kDataFolderPrefix, mt3dms[0].c_str());
    }
    bool after = false;
    for (size_t i = 1; i < mt3dms.size(); ++i) {
        if (mt3dms[i] == "after" || mt3dms[i] == "After" || mt3dms[i] == "AFTER") {
            f.printf("\nN");
            after = true;
        } else {
            f.printf("\n%s%s", kDataFolderPrefix, mt3dms[i].c_str());
        }
    }
    if (!after) f.printf("\nN");
    f.close();
}

void writeSuperfile(const std::string& folder, const std::vector<ModflowFileEntry>& files,
                    const std::vector<int>& basicUnits) {
    // Keywords by position in the basic package's unit list; empty positions give none.
    static const char* const keywords[25] = {
        "BCF3", "WEL1", "DRN1",  "RIV1", "EVT1",  "TLK1",  "GHB1", "RCH1",  "SIP1",
        "DE4",  "SOR1", "OUT1",  "PCG2", "GFD1",  nullptr, "HFB1", nullptr, "STR1",
        "IBS1", "CHD1", nullptr, "MT3D", nullptr, nullptr, nullptr};
    File f = openOrStop(folder, "MODFSUP.MFS", "wt");
    f.printf("MODSUP\n");
    f.printf("IJK   -y +x -z\n");
    for (const ModflowFileEntry& e : files)
        if (e.unit == 6) f.printf("%s %4d %s\n", "LIST", 6, e.name.c_str());
    for (const ModflowFileEntry& e : files) {
        if (e.unit == 6) continue;
        const char* keyword = nullptr;
        if (e.unit == 1) {
            keyword = "BAS1";
        } else {
            const int u = e.unit < 0 ? -e.unit : e.unit;
            // Units are compared by absolute value, and only the first 25 positions count. When
            // several positions match, the last one with a keyword wins. Entries that match
            // nothing become DATA for positive units and HEAD for negative ones.
            for (size_t j = 0; j < basicUnits.size() && j < 25; ++j) {
                const int b = basicUnits[j] < 0 ? -basicUnits[j] : basicUnits[j];
                if (b == u && keywords[j]) keyword = keywords[j];
            }
        }
        if (!keyword) keyword = e.unit > 0 ? "DATA" : "HEAD";
        f.printf("%s %4d %s\n", keyword, e.unit, e.name.c_str());
    }
    f.printf("ORIG   0.0   0.0  0.0\n");
    f.printf("ROTZ   0.0\n");
    f.close();
}

void writeRateTable(const std::string& folder, int first, int last) {
    File f = openOrStop(folder, "AUTOMT3D.$$$", "wt");
    // Writes last-first+1 empty lines, for example 3 for first 1 and last 3, and none when last <
    // first.
    for (int s = first; s <= last; ++s) f.printf("\n");
    f.close();
}

}  // namespace valto
