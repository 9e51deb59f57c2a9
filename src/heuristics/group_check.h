#pragma once
// The check OP2 and OP3 make before they search: the groups of pumping blocks of STIMULI.DAT and
// RHS.DAT must be the same (count, total-rate bounds and number of wells to select in every
// period); otherwise the run ends with a warning box.
namespace valto {

struct RunContext;

void checkGroupDefinitions(const RunContext& s);

}  // namespace valto
