// Formatted WRITE of real values with a Fortran format as a model gives it (HEAD SAVE
// FORMAT): repeat counts and nested groups, reversion to the last top-level group, F, E, D,
// ES, EN, G and I editing, the kP scale factor, nX, Tn/TLn/TRn, '/', quoted text and
// colon. One call is one WRITE statement: it starts a record and ends the last one.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace valto::flow {

class OutputFormat {
  public:
    // Throws std::invalid_argument when text is not a format with a data descriptor.
    static OutputFormat parse(const std::string& text);
    // The records (lines, each ending in '\n') that write(values) gives.
    std::string write(const double* values, std::size_t count) const;

    struct Item {
        char kind = 'X';  // F E D G I S(ES) N(EN) X T L(TL) R(TR) / P(scale) Q(text) :(colon)
        int width = 0, decimals = 0, exponent = 0, count = 0;
        std::string text;
    };

  private:
    std::vector<Item> items_;
    std::size_t reversion_ = 0;
};

}  // namespace valto::flow
