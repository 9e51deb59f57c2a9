#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "transport/text_input.h"

namespace valto::transport {

// One edit descriptor after repeat counts are expanded: I, F (also E, D, G), X, T, L (TL),
// R (TR) or '/'.
struct FormatEdit {
    char code;
    int width;
    int decimals;
};

// A Fortran input format such as "(10F8.2)" or "(5X,74F2.0)", applied the way a formatted READ
// applies it: fields by column, '/' and the end of the format start a new record, and a format
// used up before its list starts again at its last top-level group.
class FortranFormat {
  public:
    // "(FREE)" gives a list-directed format. Throws InputError for anything it cannot read.
    static FortranFormat parse(const std::string& text, const InputLocation& at);

    bool isFree() const { return free_; }
    // One READ of `count` numbers starting on the next record of `file`.
    std::vector<double> readNumbers(TextFile& file, std::size_t count,
                                    const std::string& record) const;

  private:
    std::vector<FormatEdit> edits_;
    std::size_t reversion_ = 0;
    bool free_ = false;
};

}  // namespace valto::transport
