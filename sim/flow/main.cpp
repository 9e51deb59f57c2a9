// modflw96: reads the name of the name file from standard input and runs the model in the
// current folder.
#include <cstdio>
#include <iostream>
#include <string>

#include "simulation.h"

int main() {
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
    return valto::flow::runFlowModel(".", name, stderr);
}
