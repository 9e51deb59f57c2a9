// One record of numbers that is laid out in fixed columns, or read in free form when a
// model asks for it (MODFLOW's FREE option): either list-directed (running on over
// lines) or by the word parser (one line, missing values are zero).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "line_reader.h"

namespace valto::sim {

// A field of the fixed layout: its name for messages, 'I' or 'F', and its width.
struct FieldSpec {
    std::string_view name;
    char type = 'I';
    int width = 10;
};

enum class RecordForm { Fixed, ListDirected, Words };

struct NumberRecord {
    std::vector<double> values;
    std::string rest;  // the text after the last field (Fixed, Words); "" for ListDirected
    int lineNumber = 0;

    int integer(std::size_t i) const { return static_cast<int>(values.at(i)); }
    double real(std::size_t i) const { return values.at(i); }
};

// Reads the fields in order. item names the record in messages ("item 2 (ITMP)").
NumberRecord readNumberRecord(LineReader& in, RecordForm form, std::span<const FieldSpec> fields,
                              std::string_view item);

}  // namespace valto::sim
