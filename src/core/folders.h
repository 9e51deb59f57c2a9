#pragma once
// The three folders of a run and the file operations every part of the engine uses.
// Names are looked up without regard to letter case: the exact name first, then the folder's
// listing, read once and kept current as entries come and go.
#include <string>

#include "core/text_file.h"

namespace valto {

struct RunServices;

inline constexpr const char* kWorkFolderName = "SOWORK";

struct Folders {
    std::string program;  // ERRMSG.VTO, VALTO.cfg and the simulator executables
    std::string data;     // the user's model and input files
    std::string work;     // SOWORK below the data folder
    bool dataSet = false;
};

// The name of an existing entry of folder that equals name without regard to case (the exact
// name when it exists); name itself when there is none. Names with separators are resolved
// component by component.
std::string resolveName(const std::string& folder, const std::string& name);

// Folder scans that case-insensitive lookups have made in this program run.
long long folderScans();

// folder + separator + the resolved name.
std::string joinPath(const std::string& folder, const std::string& name);

// Sets the three folders from the chosen folder and loads the configuration record (fields of
// it that are refused are shown as warnings through the front end). Message code -3 when the
// folder cannot be entered, -4 when SOWORK cannot be made; a SOWORK that is a symbolic link to a
// place outside the data folder is refused.
void setDataFolder(RunServices& s, const std::string& chosen);

// "Cannot open %s." with the full path and exit code 1 when the file cannot be opened.
File openOrStop(const std::string& folder, const std::string& name, const char* mode);

bool fileExists(const std::string& folder, const std::string& name);

// A name the input files may give for a file of the data folder: not empty, no "/" or "\\",
// not "." or "..", no drive letter.
bool isPlainFileName(const std::string& name);

// The lock a run holds on its work folder, so that a second run on the same data folder cannot
// delete the first one's files: an exclusive flock on the lock file, which holds the process id.
inline constexpr const char* kLockFileName = "VALTO.lock";
class WorkFolderLock {
  public:
    explicit WorkFolderLock(int fd) : fd_(fd) {}
    WorkFolderLock(WorkFolderLock&& other) noexcept;
    WorkFolderLock(const WorkFolderLock&) = delete;
    WorkFolderLock& operator=(const WorkFolderLock&) = delete;
    WorkFolderLock& operator=(WorkFolderLock&&) = delete;
    ~WorkFolderLock();

  private:
    int fd_ = -1;
};
// Takes the lock, or stops (exit code 1) with a message naming the process that holds it.
WorkFolderLock lockWorkFolder(const std::string& workFolder);
void deleteFile(const std::string& folder, const std::string& name);
// False without any action when the source does not exist; else copies, replacing the target
// (a symbolic link in its place is replaced, not written through). A copy that fails (disk
// full, read-only target) stops the operation with a message naming the target.
bool copyFile(const std::string& srcFolder, const std::string& srcName,
              const std::string& dstFolder, const std::string& dstName);

// Wildcards "*" and "?", without regard to case; "*.*" matches every name.
bool wildcardMatch(const std::string& pattern, const std::string& name);
// The pattern operations never touch the lock file of a run, and do nothing in a folder that is
// reached through a symbolic link. Deleting removes regular files only (a link is left alone).
int deleteMatching(const std::string& folder, const std::string& pattern);
// Entries are moved (or copied) as name, or as prefix + "_" + name when prefix is not empty,
// replacing existing targets; the target folder is created when missing.
int moveMatching(const std::string& folder, const std::string& pattern,
                 const std::string& targetFolder, const std::string& prefix);
int copyMatching(const std::string& folder, const std::string& pattern,
                 const std::string& targetFolder, const std::string& prefix);

}  // namespace valto
