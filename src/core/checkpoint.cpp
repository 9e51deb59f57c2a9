/*
 * Keeps an interrupted run resumable across crashes: whole files are replaced through a flushed
 * temporary file and a rename, while later progress is appended to a log as records, each a header
 * line with length and checksum followed by a payload. checkpointText and progressText produce the
 * texts that loadCheckpoint and applyProgress parse back, so the key words on each side must stay
 * in step. loadCheckpoint rebuilds a Checkpoint from the checkpoint file, the first rowBytes of
 * the rows file and every progress record up to the first bad one. Every write failure ends the
 * run through stopWith with a message naming the file.
 */
#include "core/checkpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "core/stop.h"
#include "core/text_file.h"

namespace valto {

namespace {

// Shared by every failure path of writeFileAtomically, which leaves the old file alone, so the
// message can always promise that.
[[noreturn]] void writeFailed(const std::string& path, int error) {
    stopWith("VALTO cannot write " + path + ": " + std::strerror(error) +
                 ". The previous file is left as it was.",
             1);
}

// One write call may store fewer bytes than asked, so the loop resumes after what was stored;
// EINTR is retried, and any other error returns false with errno still set for the caller.
bool writeAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The temporary file sits in the target's own folder so the rename stays within one file system
// and swaps the name in one step; for "work/Checkpoint/checkpoint.txt" it is
// "work/Checkpoint/.checkpoint.txt.XXXXXX".
void writeFileAtomically(const std::string& path, const std::string& content) {
    const std::filesystem::path target(path);
    // A bare file name has no parent path, so the current folder is both where the temporary file
    // goes and the folder flushed at the end.
    const std::string folder =
        target.has_parent_path() ? target.parent_path().string() : std::string(".");
    std::string temporary =
        (std::filesystem::path(folder) / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the X's inside the buffer itself, which is why temporary is a mutable
    // string and keeps the real name for unlink and rename.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) writeFailed(path, errno);
    // The data reaches the disk before the rename, so the name never points at a file whose
    // contents were not yet written.
    if (!writeAll(fd, content) || ::fsync(fd) != 0) {
        // errno is saved first because close and unlink may overwrite it before the message is
        // built.
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        writeFailed(path, error);
    }
    ::fchmod(fd, 0644);
    // close can report a delayed write error, so it is checked before the rename makes the new
    // contents visible.
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        writeFailed(path, error);
    }
    // The rename itself is durable only once the folder is flushed.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // Flushing the folder is done when it can be opened; otherwise the rename stands without it.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

namespace {

// A steady clock keeps flush timing unaffected by changes to the wall clock.
long long steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr long long kFlushInterval = 1'000'000'000;  // nanoseconds

}  // namespace

// The position is set with lseek rather than O_APPEND, so writing resumes exactly at keep; a
// 130-byte file opened with keep 100 loses its last 30 bytes and the next record starts at byte
// 100.
DurableLog::DurableLog(std::string path, long long keep) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0 || ::ftruncate(fd_, keep) != 0 || ::lseek(fd_, keep, SEEK_SET) != keep) {
        const int error = errno;
        if (fd_ >= 0) ::close(fd_);
        stopWith("VALTO cannot write " + path_ + ": " + std::strerror(error) + ".", 1);
    }
    size_ = keep;
    ::fsync(fd_);
    lastFlush_ = steadyNanoseconds();
}

DurableLog::~DurableLog() {
    // Only records written since the last flush need syncing; an error here is not reported.
    if (unflushed_) ::fdatasync(fd_);
    ::close(fd_);
}

void DurableLog::append(const std::string& bytes) {
    if (!writeAll(fd_, bytes)) {
        const int error = errno;
        // A part of the record may be in the file: the next one starts where this one did.
        if (::ftruncate(fd_, size_) == 0) ::lseek(fd_, size_, SEEK_SET);
        stopWith("VALTO cannot write " + path_ + ": " + std::strerror(error) + ".", 1);
    }
    // size_ grows only after a complete write, so it always ends on a record boundary.
    size_ += static_cast<long long>(bytes.size());
    unflushed_ = true;
    // Appends 0.3 s and 0.7 s after the last flush are not synced; one at 1.1 s triggers flush.
    if (steadyNanoseconds() - lastFlush_ >= kFlushInterval) flush();
}

void DurableLog::flush() {
    if (!unflushed_) return;
    // fdatasync writes the data and the file length needed to read it back, which is all appends
    // change.
    if (::fdatasync(fd_) != 0)
        stopWith("VALTO cannot write " + path_ + ": " + std::strerror(errno) + ".", 1);
    unflushed_ = false;
    lastFlush_ = steadyNanoseconds();
}

std::string progressRecord(const std::string& payload) {
    char header[64];
    // For payload "abc" the header is "P 3 " plus the 16-digit checksum and a newline; 64 bytes
    // holds the longest possible header.
    std::snprintf(header, sizeof header, "P %zu %s\n", payload.size(), checksumOf(payload).c_str());
    return header + payload;
}

bool readProgressRecord(const std::string& text, size_t& at, std::string& payload) {
    const size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos) return false;
    unsigned long long size = 0;
    char sum[17] = {};
    // %16s reads at most the 16 checksum digits into sum, whose 17th byte stays the terminator.
    if (std::sscanf(text.c_str() + at, "P %llu %16s\n", &size, sum) != 2) return false;
    const size_t start = lineEnd + 1;
    // Comparing with the bytes left after the header avoids overflowing start + size; a record cut
    // off by a crash fails here.
    if (size > text.size() - start) return false;
    std::string bytes = text.substr(start, size);
    // at is written only after this check, so a failed record leaves it at the record's start.
    if (checksumOf(bytes) != sum) return false;
    payload = std::move(bytes);
    at = start + size;
    return true;
}

std::string checksumOf(const std::string& text) {
    // The FNV-1a 64-bit offset basis and prime, with multiplication wrapping modulo 2^64.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016" PRIx64, h);
    return out;
}

std::string fileChecksum(const std::string& path) {
    std::string text;
    // "missing" is 7 characters and a checksum always 16 hex digits, so an unreadable file never
    // matches a saved sum.
    if (!readWholeFile(path, text)) return "missing";
    return checksumOf(text);
}

std::string checkpointText(const Checkpoint& c) {
    std::string out = "VALTO checkpoint 1\n";
    out += "operation " + std::to_string(c.operation) + "\n";
    // The checksum goes before the name so that loadCheckpoint can read the rest of the line as a
    // name that may contain spaces.
    for (const auto& [name, sum] : c.inputs) out += "input " + sum + " " + name + "\n";
    out += "random " + std::to_string(c.randomState) + "\n";
    for (const auto& [name, value] : c.counters)
        out += "counter " + name + " " + std::to_string(value) + "\n";
    // Only the length of the rows is written here; the rows themselves live in the rows file.
    out += "rows " + std::to_string(c.rowBytes) + "\n";
    out += "end\n";
    return out;
}

std::string progressText(const Checkpoint& c, const std::string& addedRows) {
    std::string out = "random " + std::to_string(c.randomState) + "\n";
    for (const auto& [name, value] : c.counters)
        out += "counter " + name + " " + std::to_string(value) + "\n";
    // The "rows" line ends the key lines, and everything after it is raw row text that may hold
    // newlines; "random 7\ncounter done 3\nrows\nabc\n" sets state 7, counter done to 3 and adds
    // "abc\n".
    return out + "rows\n" + addedRows;
}

namespace {

// Applies one progress record's payload to c; false when it is not one.
bool applyProgress(const std::string& payload, Checkpoint& c) {
    // Changes go to a copy, so a payload rejected midway leaves c as it was.
    Checkpoint next = c;
    size_t at = 0;
    for (;;) {
        const size_t end = payload.find('\n', at);
        // A payload with no "rows" line is not a progress payload.
        if (end == std::string::npos) return false;
        const std::string line = payload.substr(at, end - at);
        at = end + 1;
        if (line == "rows") break;
        std::istringstream words(line);
        std::string key, name;
        long long value = 0;
        if (!(words >> key)) return false;
        if (key == "random") {
            if (!(words >> next.randomState)) return false;
        } else if (key == "counter") {
            if (!(words >> name >> value)) return false;
            next.counters[name] = value;
        } else {
            return false;
        }
    }
    next.rows.append(payload, at, std::string::npos);
    // rowBytes follows the total length of rows, including what earlier records added.
    next.rowBytes = static_cast<long long>(next.rows.size());
    c = std::move(next);
    return true;
}

}  // namespace

std::optional<Checkpoint> loadCheckpoint(const std::string& workFolder) {
    const std::filesystem::path folder = std::filesystem::path(workFolder) / kCheckpointFolder;
    const std::string path = (folder / kCheckpointFile).string();
    std::string text;
    // No readable checkpoint file means there is nothing to resume, not damage.
    if (!readWholeFile(path, text)) return std::nullopt;
    const auto damaged = [&] {
        stopWith("The checkpoint " + path +
                     " is damaged and cannot be resumed from. Start the run anew (without "
                     "--resume).",
                 1);
    };
    Checkpoint c;
    std::istringstream in(text);
    std::string line;
    bool header = false, ended = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (!header) {
            // Only the exact first line is accepted; anything after it is keyed by its first word.
            if (line != "VALTO checkpoint 1") damaged();
            header = true;
        } else if (key == "operation") {
            if (!(words >> c.operation)) damaged();
        } else if (key == "input") {
            std::string sum, name;
            if (!(words >> sum)) damaged();
            // The name is the rest of the line after the checksum, so spaces inside it survive.
            std::getline(words >> std::ws, name);
            c.inputs.emplace_back(name, sum);
        } else if (key == "random") {
            if (!(words >> c.randomState)) damaged();
        } else if (key == "counter") {
            std::string name;
            long long value = 0;
            if (!(words >> name >> value)) damaged();
            c.counters[name] = value;
        } else if (key == "rows") {
            if (!(words >> c.rowBytes) || c.rowBytes < 0) damaged();
        } else if (key == "end") {
            ended = true;
        } else {
            damaged();
        }
    }
    if (!ended) damaged();
    std::string rows;
    // The rows file is needed only when rows were recorded, and it may be longer than rowBytes but
    // never shorter.
    if (c.rowBytes > 0 && (!readWholeFile((folder / kCheckpointRows).string(), rows) ||
                           static_cast<long long>(rows.size()) < c.rowBytes))
        damaged();
    // Bytes past rowBytes belong to a row that was being added when the run ended and are dropped.
    c.rows = rows.substr(0, static_cast<size_t>(c.rowBytes));
    // A record cut off or damaged by the interruption ends the progress taken.
    std::string progress;
    if (readWholeFile((folder / kProgressFile).string(), progress)) {
        size_t at = 0;
        std::string payload;
        // Reading stops at the first record that is cut off, fails its checksum or has a bad
        // payload; progressBytes is then the end of the last record applied, so later bytes are
        // ignored.
        while (readProgressRecord(progress, at, payload) && applyProgress(payload, c))
            c.progressBytes = static_cast<long long>(at);
    }
    return c;
}

std::string changedInput(const Checkpoint& saved,
                         const std::vector<std::pair<std::string, std::string>>& current) {
    // With a saved name listed twice, the map keeps the first pair.
    std::map<std::string, std::string> before(saved.inputs.begin(), saved.inputs.end());
    for (const auto& [name, sum] : current) {
        const auto it = before.find(name);
        // A name repeated in current is reported here on its second occurrence, since the first
        // one erased it.
        if (it == before.end()) return name + " was not part of the interrupted run";
        if (it->second != sum) return name + " has changed since the checkpoint was written";
        before.erase(it);
    }
    // The saved names left over are reported one at a time in sorted order, only the first.
    if (!before.empty()) return before.begin()->first + " is no longer part of the run";
    return "";
}

}  // namespace valto
