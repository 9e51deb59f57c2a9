#pragma once
// What a test sets before it starts mpirun. OpenMPI refuses to start as root unless told that it
// is meant; and the MPI library never frees some of its own allocations, so the processes mpirun
// starts are not checked for leaks when the tests run under the sanitizers.
#include <stdlib.h>

#include <string>

namespace valto::test {

inline void allowMpiRuns() {
    setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
    setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
    const char* given = getenv("ASAN_OPTIONS");
    std::string options = given ? given : "";
    options += options.empty() ? "detect_leaks=0" : ":detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
}

}  // namespace valto::test
