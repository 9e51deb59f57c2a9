/*
 * Keeps the run log open in append mode. printf formats into a 1024-byte stack buffer and builds a
 * heap string only when the text is longer.
 */
#include "core/run_log.h"

#include <cstdarg>

#include "core/folders.h"

namespace valto {

void RunLog::open(const std::string& workFolder) {
    // A second open keeps the file already open.
    if (isOpen()) return;
    file_ = openOrStop(workFolder, kRunLogName, "at");
}

void RunLog::printf(const char* format, ...) {
    // Lines written while no run log is open are dropped, as nothing would read them.
    if (!isOpen()) return;
    va_list args;
    va_start(args, format);
    char small[1024];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // For example, a 1500-character line gives n = 1500, which fails this test; it is then
    // formatted again from the untouched args into a string of that size.
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        file_.printf("%s", small);
    } else if (n >= 0) {
        std::string big(static_cast<size_t>(n), '\0');
        std::vsnprintf(big.data(), big.size() + 1, format, args);
        file_.printf("%s", big.c_str());
    }
    va_end(args);
}

void RunLog::warning(const std::string& text) { printf("\n-Warning: %s", text.c_str()); }

void RunLog::flush() { file_.flush(); }

void RunLog::close() { file_.close(); }

void RunLog::closeQuietly() noexcept {
    if (!isOpen()) return;
    // The return value of fflush is ignored, and the File is released by assignment instead of
    // close().
    std::fflush(file_.get());
    file_ = File();
}

}  // namespace valto
