#pragma once
// Simulation campaigns: the user's strategies (OP0) or the random ones (OP1) simulated one after
// another, each recorded as a row of STIR.$$$; the background simulation, the replacement of
// unqualified OP1 simulations by spare strategies, the OP0 status file and simulation log; and
// the OP0 and OP1 branches of the run driver around them.
#include <functional>
#include <string>

namespace valto {

struct RunContext;
struct SimulationContext;

inline constexpr const char* kStatusFileOp0 = "Simulation_status_OP0.$$$";
inline constexpr const char* kSimulationLogFile = "SimulationLog.OUT";
inline constexpr const char* kUnqualifiedLimit =
    "The limit on the percentage of allowable unqualified simulations is reached. A simulation is "
    "unqualified if: a) MODFLOW simulation has a large volume balance errors; b) MT3DMS "
    "simulation has a large mass balance errors; or c) One of the simulation models did not "
    "properly converge. \t\t\t\t\t\t\t\tPlease check the decision variables and the related "
    "constraints. Also check the MODFLOW and MT3DMS input files.";

// The STIR writer in campaign mode over one operation. Its first call has the background
// reference run performed first when the configuration's background flag is set or the type 1
// simulations are to train networks on changes from the background (STIR_Type1.OUT).
class CampaignRows {
  public:
    explicit CampaignRows(SimulationContext& sim) : sim_(sim) {}
    // Appends the row of simulation q (none for q = 0) to stirName in the work folder.
    void write(int q, const std::string& stirName);

  private:
    SimulationContext& sim_;
    bool called_ = false;
};

// The steps of the run that the OP0 and OP1 branches hand over to.
struct CampaignSteps {
    std::function<void()> stochasticModel;  // OP0 with the stochastic model
    std::function<void()> stirCreation;     // combining STIR files
};
void runOp0Branch(RunContext& s, const CampaignSteps& steps);
// The OP1 branch up to the end-of-run housekeeping, which the run driver does.
void runOp1Branch(RunContext& s, const CampaignSteps& steps);

// Simulates strategies F .. NSIMS of the strategy table in the work folder.
void runCampaign(RunContext& s);

// The STIR row of simulation q (none for q = 0), then the archives of q are deleted unless the
// keep-ATF option is set.
void recordSimulation(RunContext& s, CampaignRows& rows, int q);

// The user's model simulated unchanged (simulation 0, pumping blocks at rate 0, the run not
// judged) and its state variables written to "background.$$$"; its archives are deleted
// afterwards unless the keep-ATF option is set.
void runBackgroundReference(SimulationContext& sim);

}  // namespace valto
