/*
 * Reads array input: a control record chooses a constant, formatted or list-directed text, or
 * unformatted binary records, and readArray fills a vector to match. UnitTable maps name-file unit
 * numbers to LineReaders, opening each file once and keeping it, so a later array on the same unit
 * continues where the earlier read stopped. readControlRecord turns a free or fixed control record
 * into a ControlRecord. readArray then picks the source (the current reader, another unit, or an
 * OPEN/CLOSE file opened for this one array), readRows reads the values, and the multiplier is
 * applied last. detectRecordStyle and readUnformattedRecord read binary records with or without
 * 4-byte length markers.
 */
#include "array_reader.h"

#include <cstring>
#include <stdexcept>

#include "fortran_format.h"
#include "list_directed.h"
#include "word_reader.h"

namespace valto::sim {

// An already-open unit returns its existing reader, so a second name-file entry for the same unit
// neither reopens nor rewinds it. A missing or unreadable file throws InputError, located at the
// name-file entry.
LineReader& UnitTable::open(const NameFileEntry& entry) {
    auto it = open_.find(entry.unit);
    if (it != open_.end()) return *it->second;
    auto path = findInputFile(folder_, entry.fileName);
    std::optional<LineReader> reader;
    if (path) reader = LineReader::open(*path, entry.fileName);
    if (!reader) {
        throw InputError(nameFile_.at(entry, "file of type " + entry.type),
                         "an existing, readable file",
                         quoteInput(entry.fileName) + " (no such file)");
    }
    // Storing the unit lets readControlRecord compare LOCAT with in.unit() to tell that the values
    // follow inline in this same file.
    reader->setUnit(entry.unit);
    // The reader lives on the heap under its unit, so the reference returned here stays valid for
    // as long as the table keeps the entry.
    auto& slot = open_[entry.unit];
    slot = std::make_unique<LineReader>(std::move(*reader));
    return *slot;
}

// Serves open units straight from open_. Otherwise the unit must be declared in the name file; ref
// only places the error message.
LineReader& UnitTable::reader(int unit, const InputLocation& ref) {
    auto it = open_.find(unit);
    if (it != open_.end()) return *it->second;
    const NameFileEntry* e = nameFile_.byUnit(unit);
    if (e == nullptr) {
        throw InputError(ref, "a unit declared in name file '" + nameFile_.name + "'",
                         "unit " + std::to_string(unit));
    }
    return open(*e);
}

// Only peeks and never consumes. Example: a 44-byte record reads as int32 44, then 44 bytes, then
// 44 again, and needs 52 bytes left, so it gives Markers. A first word of zero or less, too few
// bytes, or a mismatched trailing word gives Stream.
RecordStyle detectRecordStyle(const LineReader& in) {
    std::int32_t head = 0;
    std::int32_t tail = 0;
    if (in.peekBytes(&head, 4) != 4 || head <= 0) return RecordStyle::Stream;
    std::size_t len = static_cast<std::size_t>(head);
    if (len + 8 > in.bytesLeft()) return RecordStyle::Stream;
    if (in.peekBytes(&tail, 4, 4 + len) != 4 || tail != head) return RecordStyle::Stream;
    return RecordStyle::Markers;
}

std::vector<std::uint8_t> readUnformattedRecord(LineReader& in, RecordStyle style,
                                                std::size_t streamSize, std::string_view item) {
    InputLocation where{in.name(), 0, std::string(item)};
    std::size_t size = streamSize;
    if (style == RecordStyle::Markers) {
        std::int32_t head = 0;
        // The leading marker has already been read here, so head + 4 must still fit in what is
        // left: the payload plus the trailing marker.
        if (in.readBytes(&head, 4) != 4 || head < 0 ||
            static_cast<std::size_t>(head) + 4 > in.bytesLeft()) {
            throw InputError(where, "an unformatted record",
                             "a damaged record or the end of the file");
        }
        size = static_cast<std::size_t>(head);
    }
    if (size > in.bytesLeft()) {
        throw InputError(where, "an unformatted record of " + std::to_string(size) + " bytes",
                         "the end of the file after " + std::to_string(in.bytesLeft()) + " bytes");
    }
    std::vector<std::uint8_t> bytes(size);
    in.readBytes(bytes.data(), size);
    if (style == RecordStyle::Markers) {
        std::int32_t tail = 0;
        in.readBytes(&tail, 4);
        // The trailing marker is read without checking its byte count, because the check before
        // the payload already guaranteed those 4 bytes exist.
        if (tail != static_cast<std::int32_t>(size)) {
            throw InputError(where, "a record end marker of " + std::to_string(size),
                             std::to_string(tail));
        }
    }
    return bytes;
}

namespace {

// locat 0 means the constant fills the array; positive means text on that unit; negative means
// binary on unit |locat|. inline_ means the values follow in the reader that holds the control
// record. openClose is non-empty only for OPEN/CLOSE.
struct ControlRecord {
    ArrayOrigin origin;
    int locat = 0;  // 0 constant, > 0 formatted unit, < 0 unformatted unit
    bool inline_ = false;
    std::string openClose;  // file name for OPEN/CLOSE
    InputLocation where;
};

// A leading CONSTANT, INTERNAL, EXTERNAL or OPEN/CLOSE word selects the free form. Any other first
// word makes the whole line a fixed record with LOCAT(10), CNSTNT(10), FMTIN(20) and IPRN(10).
ControlRecord readControlRecord(LineReader& in, std::string_view name, bool integerConstant) {
    std::string line = in.require(std::string(name) + " control record", "an array control record");
    ControlRecord c;
    c.where = in.at(std::string(name) + " control record");
    WordReader words(line, c.where);
    std::string first = words.keyword();
    // Integer arrays read their constant or multiplier as an integer, so "1.5" is rejected for
    // them.
    auto constant = [&](std::string_view label) {
        return integerConstant ? static_cast<double>(words.integer(label)) : words.real(label);
    };
    if (first == "CONSTANT") {
        c.origin.constant = constant("CNSTNT");
        return c;
    }
    if (first == "INTERNAL" || first == "EXTERNAL" || first == "OPEN/CLOSE") {
        if (first == "INTERNAL") {
            c.inline_ = true;
            // A reader with unit 0 still gets a positive locat, so readArray reads the values
            // instead of treating the array as constant.
            c.locat = in.unit() != 0 ? in.unit() : 1;
        } else if (first == "EXTERNAL") {
            c.locat = words.integer("Nunit");
            if (c.locat <= 0)
                throw InputError(words.at("Nunit"), "a positive unit number",
                                 std::to_string(c.locat));
            // EXTERNAL naming the unit of the current file counts as inline, so the values are
            // read from this reader rather than looked up again.
            c.inline_ = c.locat == in.unit();
        } else {
            c.openClose = words.word();
            if (c.openClose.empty())
                throw InputError(words.at("Fname"), "a file name", "the end of the line");
            // locat 1 is only a non-zero, positive marker; the values come from the OPEN/CLOSE
            // file itself, not from unit 1.
            c.locat = 1;
        }
        c.origin.constant = constant("CNSTNT");
        c.origin.format = words.word();
        c.origin.printCode = words.integer("IPRN");
    } else {
        FixedRecord rec(line, c.where);
        c.locat = static_cast<int>(rec.integer(10, "LOCAT"));
        c.origin.constant = integerConstant ? static_cast<double>(rec.integer(10, "ICONST"))
                                            : rec.real(10, "CNSTNT");
        c.origin.format = rec.text(20);
        c.origin.printCode = static_cast<int>(rec.integer(10, "IPRN"));
        // With LOCAT 0 the format and the rest of the record play no part, so source stays
        // Constant.
        if (c.locat == 0) return c;
        c.inline_ = c.locat == in.unit();
    }
    // Upper-cases FMTIN and trims its blanks. An all-blank FMTIN ends up empty.
    std::string fmt = upperCase(c.origin.format);
    fmt.erase(0, fmt.find_first_not_of(' '));
    fmt.erase(fmt.find_last_not_of(' ') + 1);
    // Example: "EXTERNAL 30 1.0 (binary) 3" gives locat -30, so the values are read unformatted
    // from unit 30.
    if (fmt == "(BINARY)" && c.locat > 0) c.locat = -c.locat;
    if (c.locat < 0) {
        c.origin.source = ArrayOrigin::Source::Unformatted;
    } else if (fmt == "(FREE)") {
        c.origin.source = ArrayOrigin::Source::ListDirected;
    } else {
        c.origin.source = ArrayOrigin::Source::Formatted;
    }
    return c;
}

// Reads one unformatted array (header record, then the values) into out.
template <typename T>
void readUnformattedArray(LineReader& src, std::span<T> out, std::string_view name) {
    // The values record is expected to hold 4 bytes per value. The 44-byte header size is used
    // only when the file has no record markers.
    std::string item = std::string(name) + " (unformatted)";
    RecordStyle style = detectRecordStyle(src);
    // The header record is read only to step past it; its contents are discarded.
    readUnformattedRecord(src, style, 44, item + " header");
    auto data = readUnformattedRecord(src, style, out.size() * 4, item + " values");
    // 8-byte values are accepted only with markers, because without them the values record size is
    // fixed at 4 bytes per value. Example: 100 values in an 800-byte record read as doubles.
    bool doubles = style == RecordStyle::Markers && data.size() == out.size() * 8;
    if (data.size() != out.size() * 4 && !doubles) {
        throw InputError({src.name(), 0, item}, std::to_string(out.size()) + " values of 4 bytes",
                         "a record of " + std::to_string(data.size()) + " bytes");
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if constexpr (std::is_same_v<T, int>) {
            std::int32_t v;
            std::memcpy(&v, data.data() + 4 * i, 4);
            out[i] = v;
        } else if (doubles) {
            double v;
            std::memcpy(&v, data.data() + 8 * i, 8);
            out[i] = v;
        } else {
            float v;
            std::memcpy(&v, data.data() + 4 * i, 4);
            out[i] = v;
        }
    }
}

template <typename T>
void readRows(LineReader& src, const ControlRecord& c, int ncol, int nrow, bool vector,
              std::span<T> out, std::string_view name) {
    using S = ArrayOrigin::Source;
    if (c.origin.source == S::Unformatted) {
        readUnformattedArray(src, out, name);
        return;
    }
    std::optional<FortranFormat> format;
    if (c.origin.source == S::Formatted) {
        // A bad FMTIN becomes an InputError at the control record, with " (FMTIN)" added to the
        // item and the parser's reason quoted.
        try {
            format = FortranFormat::parse(c.origin.format);
        } catch (const std::invalid_argument& e) {
            InputLocation w = c.where;
            w.item += " (FMTIN)";
            throw InputError(w, "a Fortran format such as (10F8.2) or (FREE)",
                             quoteInput(c.origin.format) + ": " + e.what());
        }
    }
    // A vector is one READ over all n values. An array is nrow READs of ncol values each, so every
    // row starts on a new record.
    int reads = vector ? 1 : nrow;
    std::size_t perRead = vector ? out.size() : static_cast<std::size_t>(ncol);
    for (int r = 0; r < reads; ++r) {
        std::span<T> row = out.subspan(r * perRead, perRead);
        std::string item =
            vector ? std::string(name) : std::string(name) + " row " + std::to_string(r + 1);
        if (format) {
            readFormatted(src, *format, row, item);
        } else {
            // No parsed format means the source is ListDirected, so the values are read as
            // free-form words.
            ListRead list(src, item);
            if constexpr (std::is_same_v<T, int>) {
                list.integers(row, "value");
            } else {
                list.reals(row, "value");
            }
        }
    }
}

template <typename T>
std::vector<T> readArray(UnitTable& units, LineReader& in, int ncol, int nrow, bool vector,
                         std::string_view name, ArrayOrigin* origin) {
    ControlRecord c = readControlRecord(in, name, std::is_same_v<T, int>);
    std::size_t n = static_cast<std::size_t>(ncol) * static_cast<std::size_t>(nrow);
    // Every slot starts as the constant. With locat 0 these are the final values.
    std::vector<T> values(n, static_cast<T>(c.origin.constant));
    if (vector && c.locat < 0) c.locat = 0;  // 1-D arrays have no unformatted form
    if (c.locat != 0) {
        // An OPEN/CLOSE file is owned by this call alone, so it is closed when the array is done,
        // and naming it again later starts from its first line.
        std::optional<LineReader> own;
        LineReader* src = &in;
        if (!c.openClose.empty()) {
            auto path = findInputFile(units.folder(), c.openClose);
            if (path) own = LineReader::open(*path, c.openClose);
            if (!own) {
                InputLocation w = c.where;
                w.item += " (OPEN/CLOSE file)";
                throw InputError(w, "an existing, readable file",
                                 quoteInput(c.openClose) + " (no such file)");
            }
            src = &*own;
        } else if (!c.inline_) {
            // abs() because a negative locat only marks binary data; the unit number is its
            // magnitude.
            src = &units.reader(std::abs(c.locat), c.where);
        }
        c.origin.file = src->name();
        readRows<T>(*src, c, ncol, nrow, vector, std::span<T>(values), name);
        // A multiplier of 0 means no scaling at all, not zeroing. Example: multiplier 0.5 on an
        // integer 3 gives 1.5, truncated to 1 by the cast.
        if (c.origin.constant != 0.0) {
            for (auto& v : values) v = static_cast<T>(v * c.origin.constant);
        }
    }
    // origin is optional; when given, it receives the control record's settings with the source
    // file filled in.
    if (origin) *origin = c.origin;
    return values;
}

}  // namespace

std::vector<double> readRealArray(UnitTable& units, LineReader& in, int ncol, int nrow,
                                  std::string_view name, ArrayOrigin* origin) {
    return readArray<double>(units, in, ncol, nrow, false, name, origin);
}

std::vector<int> readIntArray(UnitTable& units, LineReader& in, int ncol, int nrow,
                              std::string_view name, ArrayOrigin* origin) {
    return readArray<int>(units, in, ncol, nrow, false, name, origin);
}

// A vector is read as n columns by one row with vector set, so all n values come from a single
// READ.
std::vector<double> readRealVector(UnitTable& units, LineReader& in, int n, std::string_view name,
                                   ArrayOrigin* origin) {
    return readArray<double>(units, in, n, 1, true, name, origin);
}

}  // namespace valto::sim
