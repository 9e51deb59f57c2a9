// Writes the benchmark problem into a folder, so that the transport simulator can be timed as
// a whole process: transport_case FOLDER [MIXELM], then `MT3DMS < answers.txt` in FOLDER.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "benchmark_problem.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: transport_case FOLDER [MIXELM (0 or -1)]\n");
        return 2;
    }
    const int mixelm = argc > 2 ? std::atoi(argv[2]) : 0;
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const std::string answers = valto::transport::test::benchmarkProblem(mixelm).writeTo(folder);
    std::ofstream(folder / "answers.txt") << answers << "\n";
    return 0;
}
