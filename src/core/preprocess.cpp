/*
 * Makes the working copy of an input file. The input is read whole from the data folder, a leading
 * byte-order mark is dropped, and comments are stripped. The result is written to the work folder.
 */
#include "core/preprocess.h"

#include "core/folders.h"
#include "core/messages.h"
#include "core/run_services.h"
#include "core/scanner.h"
#include "core/stop.h"

namespace valto {

bool stripComments(const std::string& in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        if (c == '/') {
            // The opening slash may itself be the slash of the closing pair ("/*/" is complete).
            size_t j = i + 1;
            bool closed = false;
            for (; j < in.size(); ++j) {
                if (in[j] == '/' && in[j - 1] == '*' && j - 1 >= i + 1) {
                    closed = true;
                    break;
                }
            }
            if (!closed) return false;
            i = j + 1;
        } else {
            // Each form feed becomes a line end, so line-based readers see a break there.
            out += (c == '\f') ? '\n' : c;
            ++i;
        }
    }
    return true;
}

void preprocess(RunServices& s, const std::string& inputName, const std::string& workingCopyName) {
    // Checked before opening, so a missing input gets this explanatory message instead of
    // openOrStop's plain "Cannot open".
    if (!fileExists(s.folders.data, inputName))
        stopWith("VALTO cannot open " + inputName +
                     " because it does not exist. This file is mandatory for OP3 and OP4. This "
                     "file is required for OP2 if the use of user-defined initial strategies is "
                     "specified in data table 2 in GA.DAT.",
                 -1);
    File in = openOrStop(s.folders.data, inputName, "rt");
    std::string text;
    if (!readWholeFile(in.path(), text)) stopWith("Cannot open " + in.path() + ".", 1);
    in.close();
    skipByteOrderMark(text);
    std::string copy;
    const bool complete = stripComments(text, copy);
    File out = openOrStop(s.folders.work, workingCopyName, "wt");
    // The working copy already exists and is left empty. report stops here, because found is 0 and
    // only the found-50 pairs return.
    if (!complete) {
        out.close();
        report(s, -5, 0, 0, "");
    }
    out.write(copy.data(), copy.size());
    out.close();
}

}  // namespace valto
