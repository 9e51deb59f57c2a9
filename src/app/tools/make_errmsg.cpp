// Writes the message file ERRMSG.VTO from the text table data/messages.txt.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "core/messages.h"

// Exit status is 2 for a wrong argument count, 1 for an unreadable table, a malformed line or a
// failed write, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_errmsg messages.txt ERRMSG.VTO\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "make_errmsg: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::string image, line;
    int lineNumber = 0;
    // Each accepted line is encoded and appended to image. The output file is opened only after
    // the whole table has parsed, so a bad line leaves any existing output untouched.
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            std::cerr << argv[1] << ":" << lineNumber << ": expected code, tab, text\n";
            return 1;
        }
        valto::MessageRecord record;
        try {
            // std::stoi takes leading digits and ignores what follows, so "12x\tText" gives code
            // 12; an empty or non-numeric code throws and is reported.
            record.code = std::stoi(line.substr(0, tab));
        } catch (...) {
            std::cerr << argv[1] << ":" << lineNumber << ": bad message code\n";
            return 1;
        }
        record.text = line.substr(tab + 1);
        if (record.text.size() >= valto::kMessageTextSize) {
            std::cerr << argv[1] << ":" << lineNumber << ": text longer than 151 characters\n";
            return 1;
        }
        image += valto::encodeMessageRecord(record);
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    // Checking the stream after the write catches both a file that could not be opened and a write
    // that failed.
    if (!out) {
        std::cerr << "make_errmsg: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
