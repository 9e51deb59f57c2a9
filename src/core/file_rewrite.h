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

// Takes folder/name away as deleteFile does, but keeps a plain file under a spare name for the
// next new file rewriteFile makes in that folder: a simulation's archive that is not kept goes
// and the next simulation's comes without a file being freed and made (which ext4 without a
// journal makes dearer with every file freed in the last seconds, and which sends the freed
// blocks to the disk). At most a few dozen spares are kept per folder; the rest are deleted.
void retireFile(const std::string& folder, const std::string& name);
// Deletes the spares of folder, those of an earlier run that ended without this step included
// (at the start and the end of a run: they must not outlive it).
void deleteRetiredFiles(const std::string& folder);

}  // namespace valto
