/*
 * Reads a line byte by byte with fgetc, so there is no length limit. A last line without "\n" is
 * still returned, minus one trailing "\r".
 */
#include "models/line_reader.h"

#include <cstdio>

namespace valto {

bool LineReader::next(std::string& line) {
    line.clear();
    FILE* f = file_.get();
    if (!f) return false;
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

}  // namespace valto
