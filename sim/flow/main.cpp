// modflw96: reads the name of the name file from standard input and runs the model in the
// current folder. `--solver WORD` chooses the linear solver (automatic, mic-cg, ldlt,
// cholmod, iccg, diagcg); the engine starts the program without arguments.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "simulation.h"

int main(int argc, char** argv) {
    valto::flow::RunOptions options;
    for (int a = 1; a < argc; ++a) {
        auto method = a + 1 < argc && std::strcmp(argv[a], "--solver") == 0
                          ? valto::flow::methodFromWord(argv[a + 1])
                          : std::nullopt;
        if (!method || !valto::flow::methodAvailable(*method)) {
            std::fprintf(stderr,
                         "modflw96: usage: modflw96 [--solver automatic|mic-cg|ldlt|cholmod|iccg|"
                         "diagcg] < file holding the name of the name file\n");
            return 1;
        }
        options.method = *method;
        ++a;
    }
    std::string name;
    std::getline(std::cin, name);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    name.erase(0, name.find_first_not_of(" \t"));
    if (name.empty()) {
        std::fprintf(
            stderr,
            "modflw96: standard input: expected the name of the name file, found nothing\n");
        return 1;
    }
    return valto::flow::runFlowModel(".", name, stderr, options);
}
