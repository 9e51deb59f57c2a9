/*
 * Parses transport-simulator output so that tests can check it. readConcentrationFile splits a
 * concentration listing into blocks of per-cell values, each tagged with a species.
 * finalDiscrepancy takes the last value a status file gives for one species. Both read their files
 * line by line.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "test_problem.h"

namespace valto::transport::test {

std::vector<ConcentrationBlock> readConcentrationFile(const std::filesystem::path& path,
                                                      int cells) {
    std::vector<ConcentrationBlock> blocks;
    std::ifstream in(path);
    std::string line;
    // Counts the three-word lines seen so far, so the first such line starts species 1 and any
    // block read before one keeps species 0.
    int species = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.size() == 3) {
            ++species;
            continue;
        }
        // Any line that is neither a species line nor a five-word block header stops the parse,
        // and the blocks read so far are returned.
        if (w.size() != 5) {
            ADD_FAILURE() << "unexpected line in mt3d.tcn: " << line;
            return blocks;
        }
        ConcentrationBlock b;
        b.species = species;
        b.time = std::stod(w[3]);
        b.number = std::stoi(w[4]);
        // Each header must be followed by exactly `cells` lines of layer, row, column,
        // concentration and mass. Only the last two are kept, in file order.
        for (int c = 0; c < cells; ++c) {
            int l, r, col;
            double conc, mass;
            if (!std::getline(in, line) ||
                std::sscanf(line.c_str(), "%d %d %d %lf %lf", &l, &r, &col, &conc, &mass) != 5) {
                ADD_FAILURE() << "short block in mt3d.tcn";
                return blocks;
            }
            b.conc.push_back(conc);
            b.mass.push_back(mass);
        }
        blocks.push_back(std::move(b));
    }
    return blocks;
}

double finalDiscrepancy(const std::filesystem::path& folder, int species) {
    std::ifstream in(folder / "MT3DSTAT.$$$");
    std::string line;
    // 1e30 is returned when the file is missing or no line names the species, so a comparison
    // against a small tolerance fails.
    double value = 1e30;
    while (std::getline(in, line)) {
        char word[5][64];
        int s;
        double d;
        // A line counts only if all six fields scan and its integer matches the species; a later
        // match overwrites an earlier one.
        if (std::sscanf(line.c_str(), "%63s %d %63s %63s %63s %lf", word[0], &s, word[1], word[2],
                        word[3], &d) == 6 &&
            s == species)
            value = d;
    }
    return value;
}

}  // namespace valto::transport::test
