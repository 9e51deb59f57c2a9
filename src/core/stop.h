#pragma once
// A message box that ends the operation. Only the front end turns a Stop into output and an
// exit status; everything below it throws.
#include <string>

namespace valto {

inline constexpr const char* kErrorCaption = "VALTO Error Message:";
inline constexpr const char* kErrorCaptionPlain = "VALTO Error Message";
inline constexpr const char* kWarningCaption = "VALTO Warning Message:";
inline constexpr const char* kValueChangedCaption = "VALTO Warning Message";
inline constexpr const char* kNoticeCaption = "VALTO Message:";

enum class Icon { Error, Warning, Information };

struct Stop {
    std::string caption;
    std::string text;
    int exitCode = 0;
    Icon icon = Icon::Error;
};

// Error box with the usual caption, then the end of the program.
[[noreturn]] inline void stopWith(const std::string& text, int exitCode,
                                  Icon icon = Icon::Error,
                                  const char* caption = kErrorCaption) {
    throw Stop{caption, text, exitCode, icon};
}

// Ends the run with "<capability> is not available in this version of VALTO." (exit status 1).
[[noreturn]] inline void stopNotAvailable(const std::string& capability) {
    throw Stop{kErrorCaption, capability + " is not available in this version of VALTO.", 1,
               Icon::Error};
}

// A named array could not be allocated. Turned into message code -1 by the code that holds the
// run (the entry points), because the message text comes from the message file.
struct AllocationFailure {
    std::string name;
};

}  // namespace valto
