#include "app/cli/cli_front_end.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "core/text_file.h"

namespace valto {

CliFrontEnd::CliFrontEnd(bool cancelOnWarning)
    : cancelOnWarning_(cancelOnWarning), terminal_(isatty(STDOUT_FILENO) != 0) {}

void CliFrontEnd::setStatus(int line, const std::string& text) {
    if (line >= 1 && line <= 3) status_[line - 1] = text;
}

void CliFrontEnd::setProgressRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
}

void CliFrontEnd::endLiveLine() {
    if (liveLine_) {
        std::fputc('\n', stdout);
        liveLine_ = false;
    }
}

void CliFrontEnd::refresh() {
    if (title_ != shownTitle_) {
        endLiveLine();
        std::printf("%s\n", title_.c_str());
        shownTitle_ = title_;
    }
    for (int i = 0; i < 3; ++i) {
        if (status_[i] != shownStatus_[i]) {
            if (!status_[i].empty()) {
                endLiveLine();
                std::printf("  %s\n", status_[i].c_str());
            }
            shownStatus_[i] = status_[i];
        }
    }
    if (terminal_ && upper_ > lower_ && position_ != shownPosition_) {
        std::printf("\r  progress: %d of %d", position_, upper_);
        liveLine_ = true;
        shownPosition_ = position_;
    }
    std::fflush(stdout);
}

bool CliFrontEnd::warnOrCancel(const std::string& caption, const std::string& text) {
    endLiveLine();
    std::fprintf(stderr, "%s %s\n", caption.c_str(), text.c_str());
    if (cancelOnWarning_) return false;
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return true;
    std::fprintf(stderr, "Continue? [OK/cancel] ");
    std::string answer;
    if (!std::getline(std::cin, answer)) return true;
    return !(answer == "c" || answer == "C" || answer == "cancel" || answer == "Cancel");
}

void CliFrontEnd::notice(const std::string& caption, const std::string& text) {
    endLiveLine();
    std::fprintf(stderr, "%s %s\n", caption.c_str(), text.c_str());
}

void CliFrontEnd::showFile(const std::string& path) {
    endLiveLine();
    std::string content;
    if (readWholeFile(path, content)) {
        std::fwrite(content.data(), 1, content.size(), stdout);
        if (!content.empty() && content.back() != '\n') std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

}  // namespace valto
