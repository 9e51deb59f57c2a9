#include "input/table_reader.h"

#include <cctype>

#include "core/folders.h"
#include "core/stop.h"
#include "input/run_context.h"

namespace valto {

TableReader TableReader::open(RunContext& s, const std::string& workingCopy, int fileCode,
                              Failure onBadItem) {
    File f = openOrStop(s.folders.work, workingCopy, "rt");
    const std::string path = f.path();
    f.close();
    return TableReader(Scanner::fromFile(path), fileCode, std::move(onBadItem));
}

void TableReader::fail() {
    onBadItem_(table_);
    // The failure handlers always throw; this keeps the promise of [[noreturn]] if one does not.
    genericTableFailure(table_);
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
    if (!hasItems(items * perItem)) fail();
}

void genericTableFailure(int table) {
    stopWith(tableEndMessage(table), -1);
}

void checkArraySize(long long elements, const std::string& name) {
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
