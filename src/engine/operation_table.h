#pragma once
// The operations of the run driver by OP code. An optimizer joins the engine by adding its
// branch here; an OP code without a branch ends the run with a message naming what is missing.
#include <vector>

namespace valto {

struct Session;

struct OperationEntry {
    int op;
    const char* capability;  // named in the "not available" message
    void (*branch)(Session& s);
};

const std::vector<OperationEntry>& operationTable();

// Runs the branch of op (nothing for a code without an entry).
void runOperationBranch(Session& s, int op);

}  // namespace valto
