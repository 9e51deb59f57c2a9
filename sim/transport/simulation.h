#pragma once

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>

namespace valto::transport {

// Name of the listing file written in the work folder.
inline constexpr const char* kListingName = "MT3DMS.OUT";

struct RunOptions {
    // Grids up to this many cells are solved by sparse LU, larger ones by BiCGSTAB with an
    // incomplete LU preconditioner (bench/transport measures both).
    int directSolverCells = 1000;
};

// Runs the transport model: the answer lines name the link file, the BTN file and the package
// files; all outputs go to `workFolder`. Returns the exit status: 0 when the run reached its
// end, 1 for input errors (message on `errors` and in the listing), 2 for other failures.
int runTransport(std::istream& answers, const std::filesystem::path& workFolder,
                 std::ostream& errors, const RunOptions& options = {});

}  // namespace valto::transport
