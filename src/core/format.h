#pragma once
// printf-style formatting into a std::string, checked by the compiler.
#include <string>

namespace valto {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace valto
