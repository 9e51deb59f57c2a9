#pragma once
// Checkpoints of long runs, and the atomic file replacement they (and the exports) are written
// with: a crash at any moment leaves either the old file or the new one, never a mixture.
#include <string>

namespace valto {

// Writes content to path through a temporary file in the same folder: written, flushed to disk,
// renamed over path, and the folder flushed too. A failure stops the operation with a message
// naming path; the previous file is then left as it was.
void writeFileAtomically(const std::string& path, const std::string& content);

}  // namespace valto
