/*
 * Reads the tables of an input file's working copy item by item through a Scanner, and turns a
 * missing or malformed item into the failure that file's handler raises. When that failure carries
 * the generic table message, a second line is added naming the input file, the working copy, the
 * line and the word found there. A TableReader comes from open, is told the current table number,
 * reads with readInt, readDouble or readWord (or the try forms), and ends each table with end.
 * requireItems checks a count against the words left before anything is allocated, and the free
 * functions check grid cells, file names and array sizes.
 */
#include "input/table_reader.h"

#include <cctype>
#include <filesystem>

#include "core/folders.h"
#include "core/format.h"
#include "core/stop.h"
#include "input/run_context.h"

namespace valto {

TableReader TableReader::open(RunContext& s, const std::string& workingCopy, int fileCode,
                              Failure onBadItem) {
    // The file is opened only so that openOrStop reports a working copy that cannot be opened; it
    // is closed again and the scanner reads it by its path.
    File f = openOrStop(s.folders.work, workingCopy, "rt");
    const std::string path = f.path();
    f.close();
    return TableReader(Scanner::fromFile(path), fileCode, std::move(onBadItem));
}

namespace {

// The generic message says nothing about where; a second line names the file, the line and what
// was found there.
void addPlace(Stop& stop, Scanner& sc, const char* expected) {
    // Messages a file's own handler wrote pass through unchanged; only the generic message gets
    // the place added.
    if (stop.text != kGenericTableMessage) return;
    const int line = sc.line();
    // peekWord gives an empty word at the end of the file, which is reported as "the file ends
    // here"; a found word is cut to 60 characters.
    const std::string found = sc.peekWord();
    const std::string copy = std::filesystem::path(sc.name()).filename().string();
    stop.text += format(
        "\n%s (working copy %s), line %d: %s", inputFileOf(sc.name()).c_str(), copy.c_str(), line,
        found.empty()
            ? "the file ends here"
            : ("found \"" + found.substr(0, 60) + "\" where " + expected + " was expected")
                  .c_str());
}

}  // namespace

std::string inputFileOf(const std::string& workingCopyPath) {
    std::string name = std::filesystem::path(workingCopyPath).filename().string();
    const size_t dot = name.rfind('.');
    // Only a last extension of exactly ".001" is replaced: "STIMULI.001" gives "STIMULI.DAT",
    // while "STIMULI.002" comes back as it is.
    if (dot != std::string::npos && name.compare(dot, std::string::npos, ".001") == 0)
        name.replace(dot, std::string::npos, ".DAT");
    return name;
}

void TableReader::fail() {
    try {
        // The file's handler runs first so its own message wins; whatever Stop is thrown gets the
        // place added and is rethrown.
        onBadItem_(table_);
        // The failure handlers always throw; this keeps the promise of [[noreturn]] if one
        // does not.
        genericTableFailure(table_);
    } catch (Stop& stop) {
        addPlace(stop, sc_, "a value of the table");
        throw;
    }
}

void TableReader::end() {
    // The position before the check is kept so that, on failure, the place reported is where "END"
    // was expected and not where the scanner stopped.
    const size_t at = sc_.position();
    try {
        sc_.expectEnd(fileCode_, table_);
    } catch (Stop& stop) {
        sc_.seek(at);
        addPlace(stop, sc_, "the table end \"END\"");
        throw;
    }
}

std::string TableReader::readFileName(const std::string& inputFile, size_t maxLength) {
    std::string name = readWord(maxLength);
    checkFileName(name, inputFile, table_);
    return name;
}

void TableReader::reportTrailingText(RunContext& s, const std::string& inputFile) {
    // Nothing is reported at the end of the file or while s.readingAhead is set.
    if (sc_.atEnd() || s.readingAhead) return;
    const int line = sc_.line();
    s.log.warning(format(
        "%s: the text after the last data table (line %d of %s, \"%s\") was "
        "not read.",
        inputFile.c_str(), line, std::filesystem::path(sc_.name()).filename().string().c_str(),
        sc_.peekWord().substr(0, 60).c_str()));
}

void checkGridCell(const StimuliModel& st, int lay, int row, int col, const std::string& item,
                   const std::string& inputFile, int table) {
    // Cells are numbered from 1; with NLAY = 3, layers 0 and 4 stop the run and layers 1 to 3
    // pass.
    if (st.NLAY <= 0 || st.NROW <= 0 || st.NCOL <= 0) return;
    if (lay >= 1 && lay <= st.NLAY && row >= 1 && row <= st.NROW && col >= 1 && col <= st.NCOL)
        return;
    stopWith(
        format("%s in data table %d of %s lies outside the model grid: layer %d, row %d, "
               "column %d, where the basic package has %d layers, %d rows and %d columns.",
               item.c_str(), table, inputFile.c_str(), lay, row, col, st.NLAY, st.NROW, st.NCOL),
        -1);
}

void checkFileName(const std::string& name, const std::string& inputFile, int table) {
    if (isPlainFileName(name)) return;
    stopWith(format("The file name \"%s\" in data table %d of %s is refused: files named in the "
                    "input files must lie in the data folder, so give the name alone, without "
                    "\"/\", \"\\\", \"..\" or a drive.",
                    name.c_str(), table, inputFile.c_str()),
             -1);
}

int TableReader::readInt() {
    int v = 0;
    if (!sc_.readInt(v)) fail();
    return v;
}

double TableReader::readDouble() {
    double v = 0;
    if (!sc_.readDouble(v)) fail();
    return v;
}

std::string TableReader::readWord(size_t maxLength) {
    std::string v;
    // A word longer than maxLength fails as a bad item, the same as a missing word.
    if (!sc_.readWord(v) || v.size() > maxLength) fail();
    return v;
}

void TableReader::skipInts(int n) {
    for (int i = 0; i < n; ++i) readInt();
}

bool TableReader::hasItems(long long n) {
    if (n <= 0) return true;
    const size_t start = sc_.position();
    std::string word;
    long long found = 0;
    while (found < n && sc_.readWord(word)) ++found;
    sc_.seek(start);
    return found >= n;
}

void TableReader::requireItems(long long items, long long perItem) {
    if (items < 0 || perItem < 0) fail();
    // A count beyond what any file of sensible size holds fails without scanning.
    if (perItem > 0 && items > kMaxArrayElements) fail();
    // For example, 3 items of 4 values need at least 12 more words.
    if (!hasItems(items * perItem)) fail();
}

void genericTableFailure(int table) {
    stopWith(tableEndMessage(table), -1);
}

void checkArraySize(long long elements, const std::string& name) {
    // A size exactly equal to kMaxArrayElements is still accepted.
    if (elements > kMaxArrayElements) throw AllocationFailure{name};
}

bool sameWord(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace valto
