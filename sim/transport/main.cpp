/*
 * Runs transport from standard input in the current folder, or "." if it is unknown, with messages
 * sent to std::cerr.
 */
#include <filesystem>
#include <iostream>

#include "transport/simulation.h"

int main() {
    std::error_code ec;
    auto folder = std::filesystem::current_path(ec);
    if (ec) folder = ".";
    return valto::transport::runTransport(std::cin, folder, std::cerr);
}
