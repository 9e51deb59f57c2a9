#pragma once
// Replacing a result file in one step: the new content is written under a scratch name beside
// the target and renamed over it, so that the target is always either the old or the new file.
#include <string>

namespace valto {

// The scratch name a new version of target is written under before replaceByRename.
std::string partialName(const std::string& target);

// Renames folder/partialName(target) over folder/target; stops (exit code 1) with a message
// naming the target when the rename fails.
void replaceByRename(const std::string& folder, const std::string& target);

// Copies source over target (both in their folders) through a scratch copy and a rename; false
// without any action when the source does not exist.
bool copyByRename(const std::string& srcFolder, const std::string& source,
                  const std::string& dstFolder, const std::string& target);

}  // namespace valto
