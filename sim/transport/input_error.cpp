/*
 * Turns a number into message text with up to ten significant digits.
 */
#include "transport/input_error.h"

#include <cstdio>

namespace valto::transport {

std::string formatNumber(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", value);
    return buf;
}

}  // namespace valto::transport
