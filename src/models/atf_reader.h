#pragma once
// Reading decision and state variables back from a simulation's ATF files. Each file is parsed
// once into memory (its rate block and its records, indexed by the identifiers of the control
// locations); every later value of the same simulation is answered from there. The values are
// those of reading the file record by record: the k-th record that matches a location is its
// value in stress period k.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/model_layout.h"

namespace valto {

struct SimulationContext;

enum class RecordLayout {
    Head,     // "%d %d %d %lf": row, column, layer, head
    Seepage,  // "%d %d %d %d %lf": a number not used, row, column, layer, flow (drains, rivers)
    Stream,   // "%d %d %d %d %d %lf %lf %lf %lf %lf": layer, row, column, segment, reach, 5 reals
};

enum class StateKind { Head, StreamFlow, StreamStage, Drain, River, StreamSeepage };
enum class DecisionKind { SingleWell, SingleDiversion, PumpingBlock, DiversionBlock };

// The identifiers of a location as the records give them, padded with 0.
using RecordKey = std::array<int, 5>;
RecordKey keyOf(StateKind kind, const Reach& location);

struct ParsedArchive {
    std::vector<double> rates;  // the rate block (as far as it could be read)
    bool ratesComplete = false;
    std::vector<double> values;  // per record: 1 value (head, seepage) or 5 (stream)
    size_t valuesPerRecord = 1;
    // Record numbers (in file order) per location key.
    struct KeyHash {
        size_t operator()(const RecordKey& k) const;
    };
    std::unordered_map<RecordKey, std::vector<uint32_t>, KeyHash> index;
};

// Parses an ATF image: rateCount numbers, then records of the layout up to the first record
// that cannot be read.
ParsedArchive parseArchive(const std::string& text, size_t rateCount, RecordLayout layout);

// The parsed ATF files of the last few simulations, checked against the file's size and time
// so that a file written anew is parsed anew.
class ArchiveCache {
  public:
    // The parsed file; "Cannot open %s." when it does not exist.
    const ParsedArchive& get(const std::string& folder, const std::string& name, size_t rateCount,
                             RecordLayout layout);
    void forget(const std::string& path);
    void clear() { entries_.clear(); }
    // The bytes the engine has just written as folder/name: the first request parses them
    // instead of reading the file back (while the file is as they left it).
    void remember(const std::string& folder, const std::string& name, std::string text);

    // While one lives, nothing writes the archives of the folder (one strategy's row is being
    // read): a file checked once is not checked again for each of its values.
    class SteadyFiles {
      public:
        explicit SteadyFiles(ArchiveCache& c) : c_(c) {
            if (c_.steady_++ == 0) ++c_.scope_;
        }
        ~SteadyFiles() { --c_.steady_; }
        SteadyFiles(const SteadyFiles&) = delete;
        SteadyFiles& operator=(const SteadyFiles&) = delete;

      private:
        ArchiveCache& c_;
    };

  private:
    struct Entry {
        std::string folder, name;  // as requested
        std::string path;
        unsigned long checkedIn = 0;  // the steady scope the file was last checked in
        long long size = -1, mtime = 0;
        size_t rateCount = 0;
        RecordLayout layout = RecordLayout::Head;
        std::shared_ptr<ParsedArchive> parsed;  // null until first asked for
        std::string text;                       // the remembered bytes, until parsed
    };
    std::list<Entry> entries_;  // most recently used first
    int steady_ = 0;
    unsigned long scope_ = 0;
    static constexpr size_t kCapacity = 16;
};

// The value of a location in stress period k, or nothing when the file holds fewer matching
// records (or a record before them cannot be read).
std::optional<double> archivedValue(const ParsedArchive& a, StateKind kind, const Reach& location,
                                    int period);
// Position of a decision variable in the rate block (0-based).
size_t ratePosition(DecisionKind kind, int j, int period, int nper, int pumpingBlocks,
                    int diversionBlocks);

// The ATF file (prefix "MH", "MS", "MD", "MR") and record layout of a state variable kind.
const char* archivePrefix(StateKind kind);
RecordLayout recordLayout(StateKind kind);

// State variable of location (1-based) of the problem, read from simulation n's ATF file in
// the simulation's folder; message code 501 (500 for stream flows) when it cannot be read.
double readStateVariable(SimulationContext& c, StateKind kind, int location, int n, int period);
// Decision variable j in period k of simulation n, from "MH%06d.ATF" (MODFLOW96) or
// "DV%06d.ATF" (SEAWAT); message code 501 when it cannot be read.
double readDecisionVariable(SimulationContext& c, DecisionKind kind, int j, int n, int period);

}  // namespace valto
