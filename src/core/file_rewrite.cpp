#include "core/file_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/folders.h"
#include "core/stop.h"

namespace valto {

void rewriteFile(const std::string& folder, const std::string& name, std::string_view content) {
    const std::string path = joinPath(folder, name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    struct stat st {};
    bool ok = fd >= 0 && ::fstat(fd, &st) == 0;
    // A file with other names (a model file linked into a worker folder) keeps its bytes for
    // them: this name gets a file of its own.
    if (ok && st.st_nlink > 1) {
        ::close(fd);
        fd = ::unlink(path.c_str()) == 0
                 ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)
                 : -1;
        st.st_size = 0;
    }
    if (fd < 0) stopWith("Cannot open " + path + ".", 1);
    for (size_t done = 0; ok && done < content.size();) {
        const ssize_t n =
            ::pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    const off_t size = static_cast<off_t>(content.size());
    ok = ok && (st.st_size <= size || ::ftruncate(fd, size) == 0);
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        stopWith("Cannot write " + path + ". The disk may be full or the file may be read-only.",
                 1);
}

}  // namespace valto
