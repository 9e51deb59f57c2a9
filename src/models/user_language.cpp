/*
 * Interprets a definition file line by line and pulls numbers out of simulation output files into
 * named values. Retrieval reads the whole definition, cuts it into line pieces and passes each to
 * command, which dispatches on the first character. The commands share one open output file (an
 * OutputText cursor that only moves forward), an optional result file, and an accumulator that
 * storeCheck turns into a stored value once enough reads have been added. At the end every stored
 * value is written to the values file of the simulation folder and the list is returned. A Stop
 * thrown while a line is handled is first logged with the line and variable, then passed on.
 */
#include "models/user_language.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "core/arrays.h"
#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/run_log.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "input/table_reader.h"

namespace valto {

namespace {

// Lines of the definition file and of the output files are read in pieces of at most this many
// characters, as a line buffer of 300 would.
constexpr size_t kLinePiece = 299;
// A number token in a column range longer than this many characters ends the run.
constexpr size_t kNumberMax = 31;
// Starting value for "Max", so that any printed value is larger.
constexpr double kNoMaximum = -1.0e38;
constexpr const char* kZoneArray = "Zone array in RetrievingUserDefinedOutput";

// Reads the whole file in binary mode, so line ends reach the callers unchanged, "\r" included.
std::string readTextOrStop(const std::string& folder, const std::string& name) {
    File f = openOrStop(folder, name, "rb");
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) text.append(buffer, n);
    return text;
}

// Splits text into the pieces a line reader with a 300-character buffer returns: each ends
// after a line feed or after 299 characters.
std::vector<std::string> linePieces(const std::string& text) {
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        // A 700-character line with no line feed gives pieces of 299, 299 and 102 characters.
        end = std::min(end, at + kLinePiece);
        pieces.push_back(text.substr(at, end - at));
        at = end;
    }
    return pieces;
}

// An output file, read forward from where the previous command left it.
class OutputText {
  public:
    // scanner_ is declared before text_, so it is built from the parameter before text_ takes it
    // over by move; reordering the members would hand the scanner an emptied string.
    OutputText(std::string text, std::string name)
        : scanner_(text), text_(std::move(text)), name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    // The byte is returned as unsigned so that a 0xFF byte is never mistaken for EOF.
    int get() { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : EOF; }
    // The rest of the current line (at most 299 characters, the line feed included); false at
    // the end of the file.
    bool readLine(std::string& line) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        end = end == std::string::npos ? text_.size() : end + 1;
        end = std::min(end, pos_ + kLinePiece);
        line = text_.substr(pos_, end - pos_);
        pos_ = end;
        return true;
    }
    bool readWord(std::string& word) {
        return scan([&] { return scanner_.readWord(word); });
    }
    bool readReal(double& v) {
        return scan([&] { return scanner_.readDouble(v); });
    }
    bool readInt(int& v) {
        return scan([&] { return scanner_.readInt(v); });
    }

  private:
    template <typename F>
    bool scan(F read) {
        // The scanner keeps its own copy of the text; moving it to pos_ first and taking its
        // position back afterwards lets character, line and word reads share one cursor.
        scanner_.seek(pos_);
        const bool ok = read();
        pos_ = scanner_.position();
        return ok;
    }
    Scanner scanner_;
    std::string text_;
    std::string name_;
    // The single read position into text_, shared by get, readLine and the scanner reads.
    size_t pos_ = 0;
};

// Words separated by blanks (spaces) only, the line end removed.
std::vector<std::string> blankWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : line) {
        // Reading stops at the first CR or LF, so "12 34\r\n" gives "12" and "34"; tabs stay
        // inside words.
        if (ch == '\n' || ch == '\r') break;
        if (ch == ' ') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(ch);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::optional<int> wholeInt(const std::string& word) {
    Scanner sc(word);
    int v = 0;
    // The whole word must be the integer: "12" gives 12, while "12x" and "" give nothing.
    if (!sc.readInt(v) || !sc.atEnd()) return std::nullopt;
    return v;
}

// One pass over a definition file.
class Retrieval {
  public:
    Retrieval(const std::string& dataFolder, const std::string& simulationFolder,
              const std::string& definitionName, RunLog* log)
        : data_(dataFolder), work_(simulationFolder), definition_(definitionName), log_(log) {}

    // Lines are handled strictly in file order, because the commands share the cursor, the open
    // files and the accumulator.
    UserValueList run() {
        std::string text = readTextOrStop(data_, definition_);
        skipByteOrderMark(text);
        bool lineStart = true;
        for (const std::string& line : linePieces(text)) {
            // A piece of a longer line counts as a line of its own but keeps the file's number.
            if (lineStart) ++lineNumber_;
            // Pieces are never empty, since each starts before the end of the text; a piece
            // without a final line feed continues into the next, which therefore keeps this line
            // number.
            lineStart = line.back() == '\n';
            try {
                command(line);
            } catch (const Stop& stop) {
                logWhere(stop.text);
                throw;
            }
        }
        // The last variable must have stored its value; an empty definition file or one that never
        // stores also ends here.
        if (!stored_)
            errorAndEnd(definition_ +
                        " is not completed. Some variable definition is not defined.");
        if (result_) result_.close();
        File out = openOrStop(work_, kUserValuesFile, "wt");
        for (const UserValue& v : values_) {
            // Each record must have a name and a value that is a number.
            if (v.name.empty() || std::isnan(v.value))
                errorAndEnd("Name and Value does not match in the user defined variable list.");
            out.printf("%25s %15.5g \n", v.name.c_str(), double(v.value));
        }
        out.close();
        return std::move(values_);
    }

  private:
    // The fixed messages do not say where the definition failed; the run log does.
    void logWhere(const std::string& text) const {
        if (!log_) return;
        log_->printf("\n !!! %s, line %d%s: %s\n", definition_.c_str(), lineNumber_,
                     name_.empty() ? "" : format(" (variable %s)", name_.c_str()).c_str(),
                     text.c_str());
        log_->flush();
    }

    // A line this system refuses where the language leaves it open: the fixed message with the
    // line and the reason.
    [[noreturn]] void wrongFormat(const std::string& why) const {
        errorAndEnd(format("Wrong format in %s, line %d: %s", definition_.c_str(), lineNumber_,
                           why.c_str()));
    }

    // The first word after the command character.
    std::string argument(const std::string& line) const {
        // The first blank-separated word after the command character, or "" when there is none.
        std::istringstream in(line.substr(1));
        std::string word;
        in >> word;
        return word;
    }
    int integerArgument(const std::string& line) const {
        const std::string word = argument(line);
        Scanner sc(word);
        int v = 0;
        if (!sc.readInt(v)) wrongFormat("an integer must follow \"" + line.substr(0, 1) + "\"");
        return v;
    }
    std::string fileArgument(const std::string& line) const {
        const std::string name = argument(line);
        if (!isPlainFileName(name))
            wrongFormat("\"" + name + "\" is not the name of a file of the folder");
        return name;
    }
    OutputText& output() {
        if (!output_) wrongFormat("no output file is open (a \"<\" line must come first)");
        return *output_;
    }

    void command(const std::string& line) {
        // Pieces are never empty, so the empty case only guards the index.
        const char first = line.empty() ? '\n' : line[0];
        switch (first) {
            case '\n':
            case '\r':
            case '#':
                return;
            case '<': {
                const std::string name = fileArgument(line);
                // A new "<" line replaces the previous output file, and reading starts again at
                // its first character.
                output_.emplace(readTextOrStop(work_, name), name);
                return;
            }
            case '>': {
                // The previous result file is closed before the next one opens; values are written
                // only to the result file open when they are stored.
                if (result_) result_.close();
                const std::string name = argument(line);
                // The reserved name is checked before fileArgument validates the name.
                if (sameWord(name, kUserValuesFile))
                    errorAndEnd(
                        "You can not use userSVs.out as the output file name, it is a reserved.");
                result_ = openOrStop(work_, fileArgument(line), "wt");
                return;
            }
            default:
                break;
        }
        // start_ is true only until the first command other than a comment, "<" or ">", which lets
        // that command be an "O" with no stored value before it.
        const bool started = start_;
        start_ = false;
        switch (first) {
            case 'O':
            case 'o':
                startVariable(line, started);
                return;
            case 'S':
            case 's':
                combine_ = integerArgument(line);
                return;
            case '\'':
                keywordSearch(line);
                return;
            case '+': {
                const int k = integerArgument(line);
                std::string skipped;
                for (int i = 0; i < k && output().readLine(skipped); ++i) {
                }
                // The skip stops quietly at the end of the file; only a positive count allows a
                // following "C".
                if (k > 0) lineSkip_ = true;
                return;
            }
            case 'C':
            case 'c':
            case 'N':
            case 'n':
                columnSum(line);
                return;
            case 'D':
            case 'd':
                kthWord(integerArgument(line));
                return;
            case 'Z':
            case 'z':
                zone(line);
                return;
            default:
                errorAndEnd("Wrong format in " + definition_);
        }
    }

    // A new variable may begin only after the previous one stored its value, or as the very first
    // command; the "S" count and the read count go back to 0.
    void startVariable(const std::string& line, bool started) {
        if (stored_) {
            stored_ = false;
            combine_ = 0;
            count_ = 0;
        } else if (!started) {
            errorAndEnd("The previous data reading is not completed!");
        }
        name_ = argument(line);
        if (name_.empty()) wrongFormat("\"O\" needs the name of the variable");
        if (name_.size() > kUserValueNameMax)
            wrongFormat(format("the name \"%s\" is longer than %zu characters", name_.c_str(),
                               kUserValueNameMax));
    }

    void storeCheck() {
        // Stores when the read count reaches the "S" count, or on every call when that count is 0.
        // With "S 3" and three "D" lines the counts 1 and 2 return, and at 3 the sum of the three
        // values is stored; "C"/"N" lines add to the accumulator without advancing count_.
        if (combine_ != count_ && combine_ != 0) return;
        // The value is kept as a float, and the accumulator starts again at zero for the next
        // value.
        const float value = static_cast<float>(accumulator_);
        accumulator_ = 0;
        values_.push_back({name_, value});
        if (result_) result_.printf("%25s %15.5g \n", name_.c_str(), double(value));
        stored_ = true;
    }

    void keywordSearch(const std::string& line) {
        const size_t open = line.find('\'');
        const size_t close = line.rfind('\'');
        // The key is the text between the first and the last quote, so "'TOTAL'" gives TOTAL; with
        // one quote the key is empty.
        const std::string key = close > open ? line.substr(open + 1, close - open - 1) : "";
        OutputText& out = output();
        bool found = false;
        if (key.size() <= 1) {
            const int wanted = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
            // A key of at most one character is found by scanning for that single byte.
            for (int ch = out.get(); ch != EOF; ch = out.get())
                if (ch == wanted) {
                    found = true;
                    break;
                }
        } else {
            size_t m = 0;
            for (int ch = out.get(); ch != EOF; ch = out.get()) {
                // On a mismatch the partial match is dropped and the scan goes on with the next
                // byte.
                if (ch != static_cast<unsigned char>(key[m])) {
                    m = 0;
                    continue;
                }
                if (++m == key.size()) {
                    found = true;
                    break;
                }
            }
        }
        if (!found)
            errorAndEnd(format("Could not find the keyword defined in variable %s in file: %s",
                               name_.c_str(), definition_.c_str()));
        // The cursor is left just past the last character of the key, and a "C" now needs a new
        // "+" first.
        lineSkip_ = false;
    }

    void columnSum(const std::string& line) {
        // "C" needs a "+" since the last keyword search or column read; "N" does not.
        if ((line[0] == 'C' || line[0] == 'c') && !lineSkip_)
            errorAndEnd("The C?_? format require '+' to be performed first.");
        const size_t bar = line.find('_');
        const std::optional<int> start =
            wholeInt(line.substr(1, bar == std::string::npos ? std::string::npos : bar - 1));
        std::string endWord;
        if (bar != std::string::npos) std::istringstream(line.substr(bar + 1)) >> endWord;
        if (endWord.empty())
            errorAndEnd(
                format("You forgot to enter the ending column number in defining variable: %s.",
                       name_.c_str()));
        const std::optional<int> end = wholeInt(endWord);
        if (!start || !end || *start < 1 || *end < *start)
            wrongFormat(
                "the columns must be written as the letter, the start column, \"_\" and "
                "an end column not before the start column");
        // The columns are counted from the current cursor, which the read moves past the end
        // column.
        accumulator_ += columnTotal(output(), *start, *end);
        lineSkip_ = false;
        storeCheck();
    }

    // The numbers in columns start..end, counted from the current position; a number cut by the
    // end of the range is not counted.
    static double columnTotal(OutputText& out, int start, int end) {
        const char* noData = "No data or Error occurs in GetTotalFromFile().";
        // The cursor first moves past the start-1 characters that come before the range.
        for (int i = 1; i < start; ++i)
            if (out.get() == EOF) errorAndEnd(noData);
        double total = 0;
        std::string number;
        for (int column = start; column <= end; ++column) {
            const int ch = out.get();
            if (ch == EOF) errorAndEnd(noData);
            // A blank, comma or zero byte ends a number. Over columns 1 to 8 of "1.5 2.5 3" the
            // pieces "1.5" and "2.5" give 4.0, while "3" lies outside the range.
            if (ch == ' ' || ch == ',' || ch == '\0') {
                if (!number.empty()) total += std::atof(number.c_str());
                number.clear();
                continue;
            }
            number.push_back(static_cast<char>(ch));
            if (number.size() > kNumberMax) errorAndEnd("Too big number needs to be processed");
        }
        return total;
    }

    // Moves past k-1 words and reads the next as a real number; a k of 1 or less reads the next
    // word at once.
    void kthWord(int k) {
        OutputText& out = output();
        std::string skipped;
        double v = 0;
        bool ok = true;
        for (int i = 1; i < k && ok; ++i) ok = out.readWord(skipped);
        if (!ok || !out.readReal(v))
            errorAndEnd(
                "Error occurs while reading data in the 'd/D' operation of the user-defined "
                "output retrieving procedure.");
        ++count_;
        accumulator_ += v;
        storeCheck();
    }

    // The fields of a line such as
    // "Zone_RCmap_nlay_nrow_ncol_file_option_code_op_skipLines_skipWords", where the "Z" command
    // character is the first letter of "Zone".
    struct ZoneFields {
        int nlay = 0, nrow = 0, ncol = 0;
        std::string domainFile;
        int option = 0, code = 0;
        std::string operation;
        int skipLines = 0, skipWords = 0;
    };

    ZoneFields zoneFields(std::string line) const {
        // Underscores become blanks, so the fields are words 0 to 10 in the order of ZoneFields.
        for (char& ch : line)
            if (ch == '_') ch = ' ';
        std::vector<std::string> words;
        std::istringstream in(line);
        for (std::string w; in >> w;) words.push_back(w);
        if (words.size() < 2) errorAndEnd("Wrong Zone operator is specified in defining " + name_);
        if (!sameWord(words[0], "Zone"))
            errorAndEnd("Wrong operator is specified in defining " + name_);
        if (!sameWord(words[1], "RCmap"))
            errorAndEnd("Wrong Zone type is specified in defining " + name_);
        ZoneFields z;
        // Fewer than 11 words makes every integer read below do nothing and fail.
        bool ok = words.size() >= 11;
        auto integer = [&](size_t i, int& v) {
            if (!ok) return;
            const std::optional<int> n = wholeInt(words[i]);
            ok = n.has_value();
            if (ok) v = *n;
        };
        integer(2, z.nlay);
        integer(3, z.nrow);
        integer(4, z.ncol);
        integer(6, z.option);
        integer(7, z.code);
        integer(9, z.skipLines);
        integer(10, z.skipWords);
        if (!ok) errorAndEnd("Wrong operator is specified in defining " + name_);
        z.domainFile = words[5];
        z.operation = words[8];
        if (!isPlainFileName(z.domainFile))
            wrongFormat("\"" + z.domainFile + "\" is not the name of a file of the folder");
        if (z.nlay < 1 || z.nrow < 1 || z.ncol < 1)
            wrongFormat("the zone needs at least one layer, row and column");
        // The cell count is computed as a double so that the product of three ints cannot
        // overflow, and it is capped before the conversion to long long.
        const double cells = double(z.nlay) * z.nrow * z.ncol;
        checkArraySize(cells > 1e18 ? static_cast<long long>(1e18) : static_cast<long long>(cells),
                       kZoneArray);
        return z;
    }

    // Marks with 1 the cells whose domain code equals the zone code. Option 0 reads one layer
    // number and its nrow×ncol codes; option 1 reads a layer number, ignores it and applies its
    // codes to every layer; option 2 reads one numbered block for each of nlay layers.
    void readDomain(const ZoneFields& z, Block<int>& inZone) const {
        Scanner domain(readTextOrStop(data_, z.domainFile));
        auto layerNumber = [&] {
            int layer = 0;
            if (!domain.readInt(layer))
                errorAndEnd(
                    format("Not enough data in domain file:%s for the user defined "
                           "variable:%s",
                           z.domainFile.c_str(), name_.c_str()));
            return layer;
        };
        // A code that cannot be read leaves its cell outside the zone, and so do all after it.
        auto codes = [&](auto mark) {
            for (int r = 1; r <= z.nrow; ++r)
                for (int c = 1; c <= z.ncol; ++c) {
                    int code = 0;
                    if (!domain.readInt(code)) return;
                    mark(r, c, code == z.code);
                }
        };
        auto oneLayer = [&] {
            const int layer = layerNumber();
            if (layer < 1 || layer > z.nlay)
                errorAndEnd(
                    format("Layer %d of domain file %s is not a layer of the zone (1 to "
                           "%d) of the user defined variable %s.",
                           layer, z.domainFile.c_str(), z.nlay, name_.c_str()));
            codes([&](int r, int c, bool in) { inZone(layer, r, c) = in ? 1 : 0; });
        };
        switch (z.option) {
            case 0:
                oneLayer();
                break;
            case 1:
                layerNumber();
                codes([&](int r, int c, bool in) {
                    for (int k = 1; k <= z.nlay; ++k) inZone(k, r, c) = in ? 1 : 0;
                });
                break;
            case 2:
                for (int k = 1; k <= z.nlay; ++k) oneLayer();
                break;
            default:
                errorAndEnd("Wrong Option used in the user defined zone state variable.");
        }
    }

    // Reads a printed array layer by layer. Each layer comes in column blocks: a header line
    // (blank lines are passed over) whose word count m gives the block width, then nrow rows, each
    // with skipWords leading words and m numbers. With ncol 25 printed 10 to a block, the headers
    // hold 10, 10 and 5 words.
    void zone(const std::string& line) {
        const ZoneFields z = zoneFields(line);
        OutputText& out = output();
        Block<int> inZone(1, z.nlay, 1, z.nrow, 1, z.ncol, kZoneArray);
        readDomain(z, inZone);
        enum { Sum, Max, AbsMax, Unknown } op = Unknown;
        if (sameWord(z.operation, "Sum")) op = Sum;
        if (sameWord(z.operation, "Max")) op = Max;
        if (sameWord(z.operation, "ABSmax")) op = AbsMax;
        // "ABSmax" starts at 0 because it compares absolute values.
        double extreme = op == AbsMax ? 0 : kNoMaximum;
        double sum = 0;
        const std::string wrongData = "Wrong data was retrieved for " + name_;
        std::string text;
        for (int k = 1; k <= z.nlay; ++k) {
            // skipLines lines are dropped only between layers, not before the first.
            if (k > 1)
                for (int i = 0; i < z.skipLines; ++i) out.readLine(text);
            for (int a = 0; a < z.ncol;) {
                std::vector<std::string> header;
                while (header.empty()) {
                    if (!out.readLine(text)) errorAndEnd(wrongData);
                    header = blankWords(text);
                }
                const int m = static_cast<int>(header.size());
                Scanner first(header[0]);
                int column = 0;
                // A header whose first word is an integer must number the block's first column; a
                // header of other words is not checked.
                if (first.readInt(column) && column != a + 1) errorAndEnd(wrongData);
                for (int r = 1; r <= z.nrow; ++r) {
                    for (int i = 0; i < z.skipWords; ++i) out.readWord(text);
                    for (int j = 1; j <= m; ++j) {
                        double v = 0;
                        if (!out.readReal(v))
                            errorAndEnd(
                                "Error occurs reading data in the 'Zone' operation of the "
                                "user-defined output retrieving procedure.");
                        // An unknown operation is only found when the first number is read.
                        if (op == Unknown)
                            errorAndEnd("Wrong operator is specified in defining " + name_);
                        const int c = a + j;
                        // Numbers past ncol or outside the zone are read, to keep the cursor in
                        // step, and then left out.
                        if (c > z.ncol || inZone(k, r, c) != 1) continue;
                        if (op == Sum) sum += v;
                        if (op == Max && v > extreme) extreme = v;
                        // "ABSmax" keeps the largest absolute value of the integer part, so -7.9
                        // counts as 7.
                        if (op == AbsMax) extreme = std::max(extreme, std::fabs(std::trunc(v)));
                    }
                }
                a += m;
            }
        }
        ++count_;
        // Each zone line counts as one read toward the "S" count.
        accumulator_ += op == Sum ? sum : extreme;
        storeCheck();
    }

    // The folder and definition names are held by reference, so a Retrieval must not outlive the
    // strings it was built from.
    const std::string& data_;
    const std::string& work_;
    const std::string& definition_;
    RunLog* log_;
    int lineNumber_ = 0;
    std::optional<OutputText> output_;
    File result_;
    std::string name_;
    int combine_ = 0;
    int count_ = 0;
    double accumulator_ = 0;
    // Set by a "+" that skipped at least one line; cleared by a keyword search or a column read.
    bool lineSkip_ = false;
    bool start_ = true;
    // True from a store until the next "O" line; the definition must end in this state.
    bool stored_ = false;
    UserValueList values_;
};

}  // namespace

UserValueList retrieveUserDefinedOutput(const std::string& dataFolder,
                                        const std::string& simulationFolder,
                                        const std::string& definitionName, RunLog* log) {
    // Each call makes a fresh Retrieval, so no state carries over from one run to the next.
    return Retrieval(dataFolder, simulationFolder, definitionName, log).run();
}

// The first record whose name matches is used; later records with the same name are never
// returned.
float userValueByName(const UserValueList& values, const std::string& name) {
    for (const UserValue& v : values)
        if (sameWord(v.name, name)) return v.value;
    errorAndEnd("VALTO can not find the value of user defined variable: " + name);
}

}  // namespace valto
