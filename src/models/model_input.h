#pragma once
// Writing the simulators' input for a strategy: the name file, the transport answer file, the
// well and stream packages and the model superfile.

namespace valto {

struct Session;

// The name file, the transport answer file and the rate table; called at the end of reading
// STIMULI.DAT.
void writeModelFiles(Session& s);
// "MODFSUP.MFS" in the data folder; called after the MODFLOW file list and basic package.
void writeModelSuperfile(Session& s);

}  // namespace valto
