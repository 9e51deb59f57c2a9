#pragma once
// The run log "Msg.$$$" in the work folder, open in append mode for the length of a run.
#include <string>

#include "core/text_file.h"

namespace valto {

inline constexpr const char* kRunLogName = "Msg.$$$";

class RunLog {
public:
    // Opens (append, created if absent) the run log in the work folder.
    void open(const std::string& workFolder);
    bool isOpen() const { return static_cast<bool>(file_); }
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "\n-Warning: %s"
    void warning(const std::string& text);
    void flush();
    void close();
    // Flush and close without ever throwing (the front end calls it while showing a Stop).
    void closeQuietly() noexcept;

private:
    File file_;
};

}  // namespace valto
