// Opening a simulator's output files.
#pragma once

#include <cstdio>
#include <filesystem>

namespace valto::sim {

// std::fopen for writing; with a "w" mode a file of that name left by an earlier run is
// removed first and made anew rather than truncated (see the source for why). A symbolic
// link, a file with more than one name or one this process may not write is left to fopen
// as it is, so that it is written through. nullptr when the file cannot be opened.
std::FILE* openForWriting(const std::filesystem::path& path, const char* mode);

}  // namespace valto::sim
