#pragma once
// ANN.DAT: the training parameters of the networks and the settings of the OP4 cycles; and
// ANN_link.DAT, which inputs feed which hidden node of a partially linked network.
#include <string>

#include "core/arrays.h"

namespace valto {

struct RunContext;
struct RunServices;

inline constexpr const char* kAnnTableMessage =
    "Data is missing or there is more data than necessary in ANN.DAT.";
inline constexpr const char* kAnnLinkTableMessage =
    "Data is missing or there is more data than necessary in ANN_link.DAT.";

struct AnnSettings {
    int maxCycles = 0;             // 1: C
    int additionalPerCycle = 0;    // 2: A
    double trainingPercent = 0;    // 3
    int epochSize = 0;             // 4
    double additionalPercent = 0;  // 5: option 1b of the cycles
    double strategyTolerance = 0;  // 6
    int boundOption = 2;           // 8: 1 relax tight bounds, 2 reselect around the centre
    double meaningfulPumping = 0;  // 9
    double meaningfulDiversion = 0;
    double tightPumping = 0;  // 10
    double tightDiversion = 0;
    double radiusPumping = 0;  // 11, percent
    double radiusDiversion = 0;
    int recentre = 0;  // 12
    int adaptive = 0;  // 13 and its four values
    int adaptiveCycles = 0;
    double adaptiveDecrement = 0;
    int adaptiveEnlarge = 0;
    double adaptiveMinimum = 0;
    int fullyLinked = 1;                   // 14
    int hidden = 0;                        // 15: H
    int target = 1;                        // 16: 1 the values, 2 changes from the background
    bool trainAgain = false;               // 18
    int startFromPrevious = 2;             // 18, second value: 1 = yes
    bool reselectSet = false;              // 19
    bool rearrangeSets = false;            // 20
    int sessions = 0;                      // 21
    int iterations = 0;                    // 22
    double kappa = 0, phi = 0, theta = 0;  // 23
    bool previousRates = false;            // 24
    double learningRate = 0;               // 25: lambda
    double constraintTolerance = 0;        // 26
    double trainingTolerance = 0;
    double smallestChange = 0;     // 27
    double acceptableTestRms = 0;  // 28
    double momentum = 0;           // 29: read, then 0

    double margin = 0.1;  // the subspace-width margin, percent
};

// Preprocesses ANN.DAT into ANN.001 and reads it; corrects out-of-range training parameters
// with a warning box each. A value that is missing, malformed or out of its range (a
// negative count, no hidden node, a radius outside 0..100, a bound option other than 1 or 2)
// ends the run naming the entry.
AnnSettings readAnnDat(RunServices& s);
// The same from text (a test gives the comment-free content; `s` receives the warnings).
AnnSettings parseAnnDat(RunServices& s, const std::string& text);

// Links (1..N+1, 1..H): 1 = the input feeds the node. The bias input N + 1 feeds every node.
Mat<int> fullLinks(int N, int H);

// Reads ANN_link.DAT of the data folder. Strict: every error ends the run, and a missing file
// too; lenient: an error gives false and full links.
bool readAnnLinks(RunServices& s, int N, int H, bool strict, Mat<int>& links);
bool parseAnnLinks(const std::string& text, int N, int H, bool strict, Mat<int>& links);

}  // namespace valto
