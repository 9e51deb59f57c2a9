#pragma once
// The management problem as read from the input files: decision variables, control locations,
// constraint bounds, objectives and run options. Later parts of the engine read these fields
// directly.

namespace valto {

struct ProblemModel {};

}  // namespace valto
