#pragma once
// Item-by-item reading of a working copy with the failure each input file gives for an item
// that is missing or malformed, plus the size checks that keep a wrong count in a file from
// allocating or looping without bound.
#include <functional>
#include <string>

#include "core/arrays.h"
#include "core/scanner.h"

namespace valto {

struct RunContext;

// Arrays larger than this are refused as an allocation failure: no problem of the system comes
// near it, and a count mistyped in a file must not take the machine's memory.
inline constexpr long long kMaxArrayElements = 1LL << 26;

// Words and file names are kept in fields of this many characters.
inline constexpr size_t kMaxNameLength = 50;

class TableReader {
  public:
    // Called with the current table number for a missing or malformed item; must throw.
    using Failure = std::function<void(int table)>;

    TableReader(Scanner scanner, int fileCode, Failure onBadItem)
        : sc_(std::move(scanner)), fileCode_(fileCode), onBadItem_(std::move(onBadItem)) {}

    // Opens the working copy in the work folder ("Cannot open %s." when it cannot be read).
    static TableReader open(RunContext& s, const std::string& workingCopy, int fileCode,
                            Failure onBadItem);

    void table(int number) { table_ = number; }
    int table() const { return table_; }

    int readInt();
    double readDouble();
    // A word of at most maxLength characters.
    std::string readWord(size_t maxLength = kMaxNameLength);
    bool tryInt(int& v) { return sc_.readInt(v); }
    bool tryDouble(double& v) { return sc_.readDouble(v); }
    bool tryWord(std::string& v) { return sc_.readWord(v); }
    void skipInts(int n);

    // The table-end check with this file's code and the current table.
    void end();
    [[noreturn]] void fail();
    // A word naming a file of the data folder; a name with a path is refused (checkFileName).
    std::string readFileName(const std::string& inputFile, size_t maxLength = kMaxNameLength);
    // Text left after the last table goes to the run log as a warning naming file and line.
    void reportTrailingText(RunContext& s, const std::string& inputFile);
    // Stops with the item failure unless at least items * perItem more items remain.
    void requireItems(long long items, long long perItem);
    bool hasItems(long long n);

    Scanner& scanner() { return sc_; }

  private:
    Scanner sc_;
    int fileCode_;
    Failure onBadItem_;
    int table_ = 0;
};

// The generic message of the table-end check for a table, exit code -1.
[[noreturn]] void genericTableFailure(int table);

// Stops (exit code -1) unless name is a plain name of a file of the data folder: a file name
// taken from an input file never reaches outside that folder.
void checkFileName(const std::string& name, const std::string& inputFile, int table);

// Stops (exit code -1) unless the cell lies in the grid of the basic package (nothing is checked
// before the basic package has been read); item names the record ("Pumping block 2, cell 1").
struct StimuliModel;
void checkGridCell(const StimuliModel& st, int lay, int row, int col, const std::string& item,
                   const std::string& inputFile, int table);

// The working copy's input file: "STIMULI.001" -> "STIMULI.DAT".
std::string inputFileOf(const std::string& workingCopyPath);

// Refuses (as an allocation failure of the named array) sizes beyond kMaxArrayElements.
void checkArraySize(long long elements, const std::string& name);

template <typename T>
void createVec(Vec<T>& v, long n, const std::string& name) {
    checkArraySize(n, name);
    v.create(1, n < 0 ? 0 : n, name);
}
template <typename T>
void createMat(Mat<T>& m, long rows, long cols, const std::string& name) {
    rows = rows < 0 ? 0 : rows;
    cols = cols < 0 ? 0 : cols;
    checkArraySize(static_cast<long long>(rows) * cols, name);
    m.create(1, rows, 1, cols, name);
}

// Case-insensitive comparison of two words.
bool sameWord(const std::string& a, const std::string& b);

}  // namespace valto
