#pragma once
// The end step of an OP4 run: scratch files deleted, the run archived into the result folder
// "OP4" with the best strategy's OPT.OUT written there.
namespace valto {

struct Session;
struct ResultModel;

void archiveOp4Run(Session& s, const ResultModel& best);

}  // namespace valto
