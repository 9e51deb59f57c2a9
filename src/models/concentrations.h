#pragma once
// Reading the transport results back from "MC%06d.ATF" (concentrations and masses per cell and
// output) and "Mass%06d.ATF" (mass removal): the maximum concentration and the residual mass
// in a zone, the concentration at a cell and the mass removed. The concentration file stays
// open between requests: a request for the same simulation at the same or a later time goes
// on from the last block found.
#include <functional>
#include <string>
#include <vector>

#include "models/model_layout.h"

namespace valto {

struct RunServices;
struct SimulationContext;

inline constexpr const char* kTransportOutputIncomplete =
    "MT3D output is not complete or the wrong output file is used.";
inline constexpr const char* kConcentrationRecordShort =
    "Error occurs in retrieving concentration related information.";

// The cells of a zone, flags in layer, row, column order. code -1 is every cell of every
// layer; layout 0 is one layer's map, 1 one map for every layer, 2 one map per layer.
// Message code 503 when the zone file cannot be read.
std::vector<char> readZone(RunServices& s, const std::string& dataFolder, const std::string& file,
                           int code, int layout, const Grid& grid);

class ConcentrationFile {
  public:
    using CellVisitor =
        std::function<void(int layer, int row, int column, double concentration, double mass)>;

    // Finds the block of simulation n at (time, output number) and calls visit for each of its
    // cells, layer by layer. Message code 503 (or the incomplete-output message) when the file
    // does not hold it.
    void visitBlock(RunServices& s, const std::string& simFolder, int n, size_t rateCount,
                    const Grid& grid, double time, int outputNumber, const CellVisitor& visit);
    // The running output number of species at time in simulation n's file, numbered as
    // visitBlock numbers the blocks; 0 (which no block carries) when the file has no such block.
    int outputNumber(RunServices& s, const std::string& simFolder, int n, size_t rateCount,
                     const Grid& grid, int species, double time);
    void release();
    // The simulation whose file is kept (-1 when none).
    int simulation() const { return simulation_; }

  private:
    void open(RunServices& s, const std::string& path, int n, size_t rateCount);
    void openFor(RunServices& s, const std::string& simFolder, int n, size_t rateCount);
    std::string path_;
    int simulation_ = -1;
    std::string text_;
    size_t blocksStart_ = 0;  // the first species header
    // The last block found, and the numbering in effect there.
    size_t keptPos_ = 0;
    float keptTime_ = 0;
    int keptOffset_ = 0, keptLast_ = 0;
    bool kept_ = false;
};

// What a maximum-concentration request writes to the zone violation file.
struct ZoneViolationListing {
    double lower = 0, upper = 0;  // the zone's bounds (RHS.DAT)
    int zone = 1;                 // this zone's number in CONSTRAINTS.DAT
    int zones = 1;                // the number of zones (the total is written after the last)
};

enum class ConcentrationKind { MaxInZone, MassInZone, AtCell };

// The value of CMAX zone, residual-mass zone or concentration location index of the problem
// in simulation n, at the transport output outputNumber and time. With listing, the zone's
// violating cells go to "ZoneViolation.out" in the simulation's folder.
double readConcentrationStateVariable(SimulationContext& c, ConcentrationKind kind, int index,
                                      int n, int outputNumber, double time,
                                      const ZoneViolationListing* listing = nullptr);
// The running output number of species at time in simulation n (0 when there is none).
int concentrationOutputNumber(SimulationContext& c, int n, int species, double time);
// Releases the kept concentration file.
void releaseConcentrationFile(SimulationContext& c);

// The mass removed of species at time, from "Mass%06d.ATF" (name) in simFolder: after the rate
// block and four header lines, the first record "%d %d %d %f %lf %lf" of the species at that
// time. Message code 503 when there is none.
double readMassRemovedFrom(RunServices& s, const std::string& simFolder, const std::string& name,
                           size_t rateCount, int species, double time);
// Mass removal location index of the problem in simulation n.
double readMassRemoval(SimulationContext& c, int index, int n);

}  // namespace valto
