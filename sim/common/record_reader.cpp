/*
 * Reads one record of named numeric fields in the form the caller picks, and returns them as
 * doubles together with a line number. Fixed takes each field from its own column width. Words
 * splits a single line with WordReader. ListDirected hands the reading to ListRead. Integer fields
 * are widened to double here and narrowed again by NumberRecord::integer.
 */
#include "record_reader.h"

#include "fortran_format.h"
#include "list_directed.h"
#include "word_reader.h"

namespace valto::sim {

NumberRecord readNumberRecord(LineReader& in, RecordForm form, std::span<const FieldSpec> fields,
                              std::string_view item) {
    NumberRecord r;
    r.values.reserve(fields.size());
    std::string expected = "a record of " + std::string(item);
    switch (form) {
        case RecordForm::Fixed: {
            FixedRecord rec = FixedRecord::next(in, item, expected);
            for (const auto& f : fields) {
                r.values.push_back(f.type == 'I' ? static_cast<double>(rec.integer(f.width, f.name))
                                                 : rec.real(f.width, f.name));
            }
            // Whatever follows the last fixed-width field is kept as text for the caller.
            r.rest = std::string(rec.rest());
            break;
        }
        case RecordForm::Words: {
            std::string line =
                in.require(item, expected);  // before in.at(): the location is this line's
            WordReader words(std::move(line), in.at(std::string(item)));
            for (const auto& f : fields) {
                r.values.push_back(f.type == 'I' ? static_cast<double>(words.integer(f.name))
                                                 : words.real(f.name));
            }
            // substr throws when its start lies past the end, so the position is clamped to the
            // line's length first.
            r.rest = words.line().substr(std::min(words.position(), words.line().size()));
            break;
        }
        case RecordForm::ListDirected: {
            // List-directed reading keeps no leftover text, so rest stays empty.
            ListRead read(in, std::string(item));
            for (const auto& f : fields) {
                r.values.push_back(f.type == 'I' ? static_cast<double>(read.integer(f.name))
                                                 : read.real(f.name));
            }
            break;
        }
    }
    // Taken after every field is read, so it reports where the reader stands once the whole record
    // is consumed.
    r.lineNumber = in.lineNumber();
    return r;
}

}  // namespace valto::sim
