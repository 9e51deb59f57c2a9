#pragma once
// Checkpoints of long runs: a small text file that an interrupted run is continued from, written
// so that a crash at any moment leaves either the previous checkpoint or the new one.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace valto {

// The folder of the work folder that holds the checkpoint ("checkpoint.txt"), the rows
// recorded up to it ("rows.stir", kept by checkpoints of earlier versions) and the records of
// progress made after it ("progress.log").
inline constexpr const char* kCheckpointFolder = "Checkpoint";
inline constexpr const char* kCheckpointFile = "checkpoint.txt";
inline constexpr const char* kCheckpointRows = "rows.stir";
inline constexpr const char* kProgressFile = "progress.log";

// A file that only grows by whole records, each written with one call: a run that is killed
// loses nothing it appended. It is flushed to disk at most once a second (and when it is
// closed), so that a power cut loses at most the last second's records, and a run of short
// simulations does not wait for the disk after each of them. Its readers take the records
// that are complete and whose checksum holds, and drop the rest.
class DurableLog {
  public:
    // Opens path (created when absent) and cuts it to its first `keep` bytes.
    DurableLog(std::string path, long long keep);
    ~DurableLog();
    DurableLog(const DurableLog&) = delete;
    DurableLog& operator=(const DurableLog&) = delete;

    void append(const std::string& bytes);
    // Flushes what was appended to disk now.
    void flush();
    long long size() const { return size_; }

  private:
    std::string path_;
    int fd_ = -1;
    long long size_ = 0;
    bool unflushed_ = false;
    long long lastFlush_ = 0;  // steady clock, nanoseconds
};

// A record of a progress file: a header line with the payload's length and checksum, then the
// payload.
std::string progressRecord(const std::string& payload);
// Reads the record at `at` of text into payload and moves `at` past it; false (and `at` left)
// when the record is cut off or its checksum fails.
bool readProgressRecord(const std::string& text, size_t& at, std::string& payload);

// Writes content to path through a temporary file in the same folder: written, flushed to disk,
// renamed over path, and the folder flushed too. A failure stops the operation with a message
// naming path; the previous file is then left as it was.
void writeFileAtomically(const std::string& path, const std::string& content);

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
    // The length of the progress file's complete records (filled by loadCheckpoint).
    long long progressBytes = 0;
};

// The checkpoint text (without the rows).
std::string checkpointText(const Checkpoint& c);
// The payload of a progress record: the generator state and the counters of c, and rows added
// since the record before.
std::string progressText(const Checkpoint& c, const std::string& addedRows);
// Reads the checkpoint of a work folder with the first rowBytes bytes of its rows file (a
// longer file holds a row that was being added when the run ended), then applies the complete
// records of its progress file in order: each sets the generator state and counters it names
// and adds its rows. Nothing when there is no checkpoint; a damaged checkpoint stops with a
// message.
std::optional<Checkpoint> loadCheckpoint(const std::string& workFolder);

// The first input whose checksum differs from the saved one (or that one of them lacks), in
// the words of a message; empty when they agree.
std::string changedInput(const Checkpoint& saved,
                         const std::vector<std::pair<std::string, std::string>>& current);

}  // namespace valto
