#pragma once
// Telling whether a file read earlier is still the same file.
#include <string>

namespace valto {

// What tells a file apart from its earlier self: device, inode, size and modification time.
// A file kept in memory is read again when its identity changed (it was written, replaced,
// moved or deleted).
struct FileIdentity {
    unsigned long long device = 0, inode = 0;
    long long size = -1, modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of path; size -1 when there is no such entry.
FileIdentity fileIdentity(const std::string& path);

}  // namespace valto
