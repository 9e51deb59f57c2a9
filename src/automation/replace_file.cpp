/*
 * Replaces a file by writing the new content under target plus ".partial" in the same folder and
 * renaming it over the target with std::filesystem::rename. A rename that fails stops the run with
 * exit code 1.
 */
#include "automation/replace_file.h"

#include <filesystem>

#include "core/folders.h"
#include "core/format.h"
#include "core/stop.h"

namespace valto {

std::string partialName(const std::string& target) {
    return target + ".partial";
}

void replaceByRename(const std::string& folder, const std::string& target) {
    std::error_code ec;
    std::filesystem::rename(joinPath(folder, partialName(target)), joinPath(folder, target), ec);
    if (ec)
        stopWith(format("VALTO cannot replace %s: %s", joinPath(folder, target).c_str(),
                        ec.message().c_str()),
                 1);
}

bool copyByRename(const std::string& srcFolder, const std::string& source,
                  const std::string& dstFolder, const std::string& target) {
    if (!copyFile(srcFolder, source, dstFolder, partialName(target))) return false;
    // Reached only after copyFile has reported success.
    replaceByRename(dstFolder, target);
    return true;
}

}  // namespace valto
