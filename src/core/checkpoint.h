#pragma once
// Checkpoints of long runs: a small text file that an interrupted run is continued from, written
// so that a crash at any moment leaves either the previous checkpoint or the new one.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace valto {

// The folder of the work folder that holds the checkpoint ("checkpoint.txt") and the rows
// recorded up to it ("rows.stir").
inline constexpr const char* kCheckpointFolder = "Checkpoint";
inline constexpr const char* kCheckpointFile = "checkpoint.txt";
inline constexpr const char* kCheckpointRows = "rows.stir";

// Writes content to path through a temporary file in the same folder: written, flushed to disk,
// renamed over path, and the folder flushed too. A failure stops the operation with a message
// naming path; the previous file is then left as it was.
void writeFileAtomically(const std::string& path, const std::string& content);

// Writes bytes into path at offset `at` (the file is cut there first, created when absent) and
// flushes them to disk. A failure stops the operation with a message naming path.
void writeDurablyAt(const std::string& path, const std::string& bytes, long long at);

// FNV-1a (64 bits) of a text, as 16 hexadecimal digits.
std::string checksumOf(const std::string& text);
// The checksum of a file's bytes; "missing" when it cannot be read.
std::string fileChecksum(const std::string& path);

struct Checkpoint {
    int operation = -1;
    // What the run was made from: file name (or a description) and checksum, in a fixed order.
    std::vector<std::pair<std::string, std::string>> inputs;
    uint32_t randomState = 0;
    std::map<std::string, long long> counters;
    long long rowBytes = 0;  // length of the recorded rows
    std::string rows;        // the recorded rows (filled by loadCheckpoint)
};

// The checkpoint text (without the rows).
std::string checkpointText(const Checkpoint& c);
// Reads the checkpoint of a work folder with the first rowBytes bytes of its rows file (a
// longer file holds a row that was being added when the run ended); nothing when there is no
// checkpoint. A damaged checkpoint stops with a message.
std::optional<Checkpoint> loadCheckpoint(const std::string& workFolder);

// The first input whose checksum differs from the saved one (or that one of them lacks), in
// the words of a message; empty when they agree.
std::string changedInput(const Checkpoint& saved,
                         const std::vector<std::pair<std::string, std::string>>& current);

}  // namespace valto
