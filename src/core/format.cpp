/*
 * Formats in two passes: a sizing pass on a copy of the arguments, then the write into a string of
 * exactly that length.
 */
#include "core/format.h"

#include <cstdarg>
#include <cstdio>

namespace valto {

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // A negative length from the sizing pass (an encoding error) gives an empty string.
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    va_end(args);
    return out;
}

}  // namespace valto
