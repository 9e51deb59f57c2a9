// Writes the benchmark problem into a folder, so that the transport simulator can be timed as
// a whole process: transport_case FOLDER [MIXELM], then `MT3DMS < answers.txt` in FOLDER.
// transport_case FOLDER one-cell writes a model of one cell and one species instead, whose run
// is nearly all start-up.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "benchmark_problem.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: transport_case FOLDER [MIXELM (0 or -1) | one-cell]\n");
        return 2;
    }
    using namespace valto::transport::test;
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    Problem problem;
    if (argc > 2 && std::string(argv[2]) == "one-cell") {
        problem.timprs = {1};
        problem.header = headerFor(1, 1, 1, {});
        problem.steps = {uniformColumnFlow(1, 1, 1, 0.0, 1.0)};
    } else {
        problem = benchmarkProblem(argc > 2 ? std::atoi(argv[2]) : 0);
    }
    const std::string answers = problem.writeTo(folder);
    std::ofstream(folder / "answers.txt") << answers << "\n";
    return 0;
}
