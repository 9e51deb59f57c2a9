// Opening and closing a simulator's output files.
#pragma once

#include <cstdio>
#include <filesystem>

namespace valto::sim {

// The engine sets a stale output aside under its name with this suffix before it runs a
// simulator, instead of deleting it (the engine's copy of the suffix is in its simulation step).
inline constexpr const char* kSpareSuffix = ".spare";

// std::fopen for writing. With mode "w" or "wb" a regular file of that name, or its spare when
// the name is not there, is written over in place and cut at its new end by closeOutput, so
// that no file is made or freed (see the source for why). Any other "w" mode removes an old
// file first and makes it anew. A symbolic link or a file with more than one name is left to
// fopen as it is, so that it is written through. nullptr when the file cannot be opened.
std::FILE* openForWriting(const std::filesystem::path& path, const char* mode);

// Closes a file of openForWriting (or any other stream): a file written over in place ends
// where the writing ended.
void closeOutput(std::FILE* f);

}  // namespace valto::sim
