#pragma once
// Files the engine writes anew for every simulation or field (the strategy's rate block and well
// file, archives of repeated simulation numbers, random fields).
#include <string>
#include <string_view>

namespace valto {

// Makes content the whole of folder/name (created when missing). An existing file is written
// over from its start and cut only after its old end, never cut to nothing first: the file
// system would otherwise flush it to disk when it is closed, as it does for a file that
// replaces another, and freeing and taking its blocks again costs more than writing over them.
// A file that has other names (hard links) is not written through: the name gets a new file.
// Stops with "Cannot open %s." or a write message on failure.
void rewriteFile(const std::string& folder, const std::string& name, std::string_view content);

}  // namespace valto
