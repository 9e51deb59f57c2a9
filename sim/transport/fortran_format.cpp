/*
 * Parses Fortran input formats into a flat list of edit descriptors and reads numbers with them.
 * FormatParser walks the upper-cased text once with a cursor, expanding repeat counts and nested
 * groups into FormatEdit entries and remembering where the last top-level group starts.
 * FortranFormat::parse runs it, or marks "(FREE)" as list-directed. readNumbers then steps through
 * the edits with a column counter and an edit index, taking a new record on '/' or when the edits
 * run out, and then restarting at the remembered group.
 */
#include "transport/fortran_format.h"

#include <algorithm>
#include <cctype>

namespace valto::transport {

namespace {

// Caps the expanded edit list, because nested repeat counts multiply: "(100000(100000F1.0))" would
// otherwise expand to 10^10 edits, and append fails at the eleventh outer copy.
constexpr std::size_t kMaxEdits = 1000000;

class FormatParser {
  public:
    FormatParser(const std::string& text, const InputLocation& at) : s_(upperCase(text)), at_(at) {}

    void parseTop(std::vector<FormatEdit>& out, std::size_t& reversion) {
        skipBlanks();
        expect('(');
        parseList(out, true, reversion);
        expect(')');
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw InputError(at_, what + " in the format", "\"" + s_ + "\"");
    }
    void skipBlanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }
    void expect(char c) {
        skipBlanks();
        if (i_ >= s_.size() || s_[i_] != c) fail(std::string("'") + c + "'");
        ++i_;
    }
    // Clamps at 100000 so the accumulation cannot overflow int. Returns -1 when no digit follows,
    // which callers read as an omitted repeat count (taken as 1) or as a missing width.
    int number() {
        skipBlanks();
        int v = 0;
        bool any = false;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
            v = std::min(v * 10 + (s_[i_] - '0'), 100000);
            ++i_;
            any = true;
        }
        return any ? v : -1;
    }
    void append(std::vector<FormatEdit>& out, const std::vector<FormatEdit>& items, int repeat) {
        for (int r = 0; r < repeat; ++r) {
            if (out.size() + items.size() > kMaxEdits) fail("a format of reasonable size");
            out.insert(out.end(), items.begin(), items.end());
        }
    }

    // Stops at the closing ')' without consuming it. Only at the top level does a group set
    // reversion, to the size of out just before the group is appended, so the last top-level group
    // wins. Example: "(2I5,3(F8.2))" gives I5, I5 and three F8.2 entries, with reversion 2.
    void parseList(std::vector<FormatEdit>& out, bool top, std::size_t& reversion) {
        while (true) {
            skipBlanks();
            if (i_ >= s_.size()) fail("')'");
            if (s_[i_] == ')') return;
            if (s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (s_[i_] == '/') {
                out.push_back({'/', 0, 0});
                ++i_;
                continue;
            }
            bool negative = false;
            if (s_[i_] == '-') {  // kP scale factors may be signed
                negative = true;
                ++i_;
            }
            int repeat = number();
            skipBlanks();
            if (i_ >= s_.size()) fail("an edit descriptor");
            char c = s_[i_++];
            if (c == '(') {
                std::vector<FormatEdit> group;
                std::size_t unused = 0;
                parseList(group, false, unused);
                expect(')');
                if (top) reversion = out.size();
                append(out, group, repeat < 0 ? 1 : repeat);
                continue;
            }
            if (negative && c != 'P') fail("an edit descriptor");
            switch (c) {
                case 'I':
                case 'F':
                case 'E':
                case 'D':
                case 'G': {
                    int width = number();
                    int decimals = 0;
                    skipBlanks();
                    if (i_ < s_.size() && s_[i_] == '.') {
                        ++i_;
                        decimals = number();
                    }
                    // A positive width is required, and "F8." leaves decimals at -1 and fails. E,
                    // D and G all become F, so readNumbers only tells integers from reals.
                    if (width <= 0 || decimals < 0) fail("a field width");
                    if (i_ < s_.size() && s_[i_] == 'E') {  // Ew.dEe exponent width
                        ++i_;
                        number();
                    }
                    append(out, {{c == 'I' ? 'I' : 'F', width, decimals}}, repeat < 0 ? 1 : repeat);
                    break;
                }
                case 'X':
                    // For nX the count is the width, and a bare X skips one column.
                    append(out, {{'X', repeat < 0 ? 1 : repeat, 0}}, 1);
                    break;
                case 'T': {
                    char kind = 'T';
                    if (i_ < s_.size() && (s_[i_] == 'L' || s_[i_] == 'R')) kind = s_[i_++];
                    int n = number();
                    if (n < 0) fail("a tab position");
                    append(out, {{kind == 'T' ? 'T' : (kind == 'L' ? 'L' : 'R'), n, 0}}, 1);
                    break;
                }
                case 'P':
                    break;  // a scale factor changes nothing for fields with a decimal point
                case 'B':
                    if (i_ < s_.size() && (s_[i_] == 'N' || s_[i_] == 'Z')) ++i_;
                    break;
                case 'A':
                case 'L':
                    fail("a numeric edit descriptor (I, F, E, D or G)");
                default:
                    fail("an edit descriptor");
            }
        }
    }

    std::string s_;
    InputLocation at_;
    std::size_t i_ = 0;
};

}  // namespace

FortranFormat FortranFormat::parse(const std::string& text, const InputLocation& at) {
    FortranFormat f;
    std::string t = upperCase(trimmed(text));
    std::string compact;
    for (char c : t)
        if (c != ' ') compact += c;
    // Spaces are dropped first, so "( free )" also selects list-directed reading.
    if (compact == "(FREE)") {
        f.free_ = true;
        return f;
    }
    FormatParser(text, at).parseTop(f.edits_, f.reversion_);
    bool anyData = false;
    for (std::size_t k = f.reversion_; k < f.edits_.size(); ++k)
        anyData = anyData || f.edits_[k].code == 'I' || f.edits_[k].code == 'F';
    if (!anyData)
        throw InputError(at, "a format with a numeric edit descriptor",
                         "\"" + trimmed(text) + "\"");
    return f;
}

std::vector<double> FortranFormat::readNumbers(TextFile& file, std::size_t count,
                                               const std::string& record) const {
    std::vector<double> values;
    values.reserve(count);
    if (free_) {
        auto tokens = readListDirected(file, count, record);
        for (auto& t : tokens)
            values.push_back(t ? parseFortranReal(*t, 0, file.at(record), "an array value") : 0.0);
        return values;
    }
    // With nothing to read, no record is consumed; otherwise the first record is taken before any
    // edit runs.
    if (count == 0) return values;
    const std::string* line = &file.next(record);
    int column = 0;
    std::size_t k = 0;
    while (values.size() < count) {
        // When the format is used up, the next record is taken, column goes back to 0 and the
        // edits restart at reversion. In the example above, later records each give three F8.2
        // fields and no I5.
        if (k == edits_.size()) {
            line = &file.next(record);
            column = 0;
            k = reversion_;
        }
        const FormatEdit& e = edits_[k++];
        switch (e.code) {
            // Columns are 0-based here. X and TR move right, TL moves left but never before column
            // 0, and Tn jumps to index n-1.
            case 'X':
            case 'R':
                column += e.width;
                break;
            case 'L':
                column = std::max(0, column - e.width);
                break;
            case 'T':
                column = std::max(0, e.width - 1);
                break;
            case '/':
                line = &file.next(record);
                column = 0;
                break;
            default: {
                // fixedField takes a 1-based start, hence column + 1. The column then advances by
                // the full width whatever the field holds.
                std::string field = fixedField(*line, column + 1, e.width);
                column += e.width;
                if (e.code == 'I')
                    values.push_back(parseFortranInt(field, file.at(record), "an array value"));
                else
                    values.push_back(
                        parseFortranReal(field, e.decimals, file.at(record), "an array value"));
            }
        }
    }
    return values;
}

}  // namespace valto::transport
