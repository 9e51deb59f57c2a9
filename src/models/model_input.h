#pragma once
// Writing the simulators' input for a strategy: the name file, the transport answer file, the
// model superfile and the rate table. The well and stream packages have their own headers.
#include <string>
#include <vector>

#include "models/model_layout.h"

namespace valto {

struct RunContext;

inline constexpr const char* kListRuleMessage =
    "The first input file specified for MODFLOW should be the output file and with 'LIST' file "
    "type.";

// The prefix that points from the simulation folder back to the data folder one level up.
inline constexpr const char* kDataFolderPrefix = "../";

// "MODFNAME.NAM" (MODFLOW96) or "SEAWAT.DAT" (SEAWAT) in folder. Returns false when the LIST
// rule is broken (the file is written all the same).
bool writeNameFile(const std::string& folder, const ModelFiles& files, FlowSimulator simulator);
// "MT3D.$$$" (MODFLOW96, written anew) or the answers appended to "seawat.dat" (SEAWAT).
void writeTransportAnswers(const std::string& folder, const std::vector<std::string>& mt3dms,
                           FlowSimulator simulator);
// "MODFSUP.MFS" in folder from the file list and the 25 unit numbers of the basic package
// (basicUnits[0] is position 1).
void writeSuperfile(const std::string& folder, const std::vector<ModflowFileEntry>& files,
                    const std::vector<int>& basicUnits);
// "AUTOMT3D.$$$": one line per strategy first..last. There are no single wells or diversions,
// so each line is empty.
void writeRateTable(const std::string& folder, int first, int last);

// The name file, the transport answer file and the rate table; called at the end of reading
// STIMULI.DAT.
void writeModelFiles(RunContext& s);
// "MODFSUP.MFS" in the data folder; called after the MODFLOW file list and basic package.
void writeModelSuperfile(RunContext& s);

}  // namespace valto
