/*
 * Writes the listing file and the text layout of printed arrays. writef and Listing::print do
 * nothing when no file is open, so callers need not check first. realPrintFormat turns a print
 * code into a PrintFormat, and formatFortranReal renders one value by the F or G rules, using
 * formatE for E form. printLayerArray builds each block of columns from these pieces.
 */
#include "listing.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "common/output_file.h"

namespace valto::flow {

OutputFile openOutput(const std::filesystem::path& path) {
    return OutputFile(sim::openForWriting(path, "wb"));
}

void writef(std::FILE* f, const char* format, ...) {
    if (!f) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
}

void Listing::print(const char* format, ...) {
    if (!file_) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file_.get(), format, args);
    va_end(args);
}

PrintFormat realPrintFormat(int code) {
    // The sign of the code is dropped, so -4 lays out the same as 4.
    code = std::abs(code);
    if (code == 1) return {11, 10, 3, true};
    if (code == 2) return {9, 13, 6, true};
    // Within each range the decimals follow the code: code 4 gives 15 values per line, width 7, 2
    // decimals and fixed form.
    if (code >= 3 && code <= 6) return {15, 7, code - 2, false};
    if (code >= 7 && code <= 11) return {20, 5, code - 7, false};
    if (code >= 13 && code <= 18) return {10, 6, code - 13, false};
    return {10, 11, 4, true};  // 0, 12 and anything unknown
}

namespace {

std::string fitted(std::string s, int width) {
    // A value wider than its field shows as all asterisks, as Fortran does, so the column never
    // widens.
    if (static_cast<int>(s.size()) > width) return std::string(width, '*');
    return std::string(width - s.size(), ' ') + s;
}

// Fortran Ew.d: a leading "0.", d digits, and a four-character exponent.
std::string formatE(double v, int width, int d) {
    if (v == 0.0) return fitted("0." + std::string(d, '0') + "E+00", width);
    // e is chosen so that |v|/10^e lies in [0.1, 1): for v = 123.4, log10 gives 2.09, floor 2, so
    // e = 3 and the mantissa is 0.1234.
    int e = static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
    double mant = v / std::pow(10.0, e);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(mant));
    // Rounding can turn a mantissa such as 0.99996 into 1.0000 at four decimals; one more exponent
    // step gives 0.1000 instead.
    if (buf[0] == '1') {  // rounding reached 1.000: renormalize
        ++e;
        mant = v / std::pow(10.0, e);
        std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(mant));
    }
    std::string s = (v < 0 ? "-" : "") + std::string(buf);
    char ex[16];
    if (std::abs(e) < 100) {
        std::snprintf(ex, sizeof ex, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
    } else {
        std::snprintf(ex, sizeof ex, "%c%03d", e < 0 ? '-' : '+', std::abs(e));
    }
    return fitted(s + ex, width);
}

}  // namespace

std::string formatFortranReal(double v, const PrintFormat& format) {
    PrintFormat f = format;
    // G form needs at least one significant digit, while F form allows none; the width is kept in
    // 1..60.
    f.decimals = std::clamp(f.decimals, f.general ? 1 : 0, 30);
    f.width = std::clamp(f.width, 1, 60);
    char buf[128];
    if (!std::isfinite(v))
        return fitted(std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity"), f.width);
    if (!f.general) {
        std::snprintf(buf, sizeof buf, "%#.*f", f.decimals, v);  // '#': Fw.0 still shows the point
        return fitted(buf, f.width);
    }
    // Gw.d: F form with d significant digits and four trailing blanks when 0.1 <= |v| < 10^d.
    double a = std::fabs(v);
    if (a == 0.0) {
        std::snprintf(buf, sizeof buf, "%.*f", f.decimals - 1, 0.0);
        return fitted(buf, f.width - 4) + "    ";
    }
    // The lower bound also admits values that round up to 0.1 at d digits. With d = 4 and v =
    // 12.345: e = 2, so 2 decimals, giving "12.35" and then four blanks.
    if (a >= 0.1 - 0.5 * std::pow(10.0, -f.decimals - 1) && a < std::pow(10.0, f.decimals) - 0.5) {
        int e = static_cast<int>(std::floor(std::log10(a))) + 1;
        int decimals = std::max(0, f.decimals - e);
        std::snprintf(buf, sizeof buf, "%#.*f", decimals, v);
        return fitted(buf, f.width - 4) + "    ";
    }
    return formatE(v, f.width, f.decimals);
}

void Listing::printLayerArray(const std::string& title, const double* values, int ncol, int nrow,
                              int printCode) {
    if (!file_) return;
    PrintFormat f = realPrintFormat(printCode);
    print("\n%s\n\n", title.c_str());
    std::string text;
    // With ncol = 25 and perLine 10, the blocks hold columns 1-10, 11-20 and 21-25, and each block
    // prints every row.
    for (int first = 0; first < ncol; first += f.perLine) {
        int last = std::min(ncol, first + f.perLine);
        text = "     ";
        char buf[32];
        for (int j = first; j < last; ++j) {
            std::snprintf(buf, sizeof buf, " %*d", f.width, j + 1);
            text += buf;
        }
        text += '\n';
        for (int i = 0; i < nrow; ++i) {
            std::snprintf(buf, sizeof buf, " %4d", i + 1);
            text += buf;
            for (int j = first; j < last; ++j) {
                text += ' ';
                // values is row-major within the layer: row i, column j sits at i*ncol + j.
                text += formatFortranReal(values[static_cast<std::size_t>(i) * ncol + j], f);
            }
            text += '\n';
        }
        // Each block is built as one string and written with a single call.
        std::fputs(text.c_str(), file_.get());
    }
}

}  // namespace valto::flow
