/*
 * Formats a printf-style string into 16-bit text in one pass: literal units are copied, and each
 * conversion is parsed into flags, width, precision and length before its value is read. Numbers
 * and pointers go through the C library's snprintf and are then widened, while text is converted,
 * cut and padded here. Arguments are read through one va_list passed by reference, so they must be
 * taken in the format's order: '*' width, '*' precision, then the value. An unknown conversion, a
 * null text or a lossy conversion to wide text discards everything built so far.
 */
#include "wideformat.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace sim {

namespace {

// One conversion of the format, its '*' fields already read.
struct Conversion {
    std::string flags;
    // -1 means not given, which differs from 0: precision 0 cuts a text to nothing, -1 leaves it
    // whole.
    int width = -1, precision = -1;
    std::string length;  // hh h l ll j z t L
    char conversion = 0;
};

// The C library's formatting of one numeric conversion, as ASCII.
template <typename T>
std::string formatNumber(const Conversion& s, const char* length, T value) {
    // Rebuilds the directive with length in place of the one the format had; length must match T,
    // since snprintf reads value by it. "%-8.3d" called with "ll" becomes "%-8.3lld".
    std::string directive = "%" + s.flags;
    if (s.width >= 0) directive += std::to_string(s.width);
    if (s.precision >= 0) directive += "." + std::to_string(s.precision);
    directive += length;
    directive += s.conversion;
    // The first call only measures; the buffer gets one more char for the terminator, which the
    // last resize drops.
    int n = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (n < 0) return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&out[0], out.size(), directive.c_str(), value);
    out.resize(static_cast<size_t>(n));
    return out;
}

void appendAscii(WideText& out, const std::string& ascii) {
    for (unsigned char c : ascii) out += static_cast<WideChar>(c);
}

// A text conversion's field: at most precision units of text, padded with
// blanks to the width.
void appendField(WideText& out, const Conversion& s, WideView text) {
    if (s.precision >= 0) text = text.substr(0, wideCutPoint(text, static_cast<size_t>(s.precision)));
    // Width is measured after the cut, in 16-bit units: "abcd" with width 5 and precision 2 gives
    // "ab" and three blanks.
    size_t pad = s.width > 0 && static_cast<size_t>(s.width) > text.size() ? static_cast<size_t>(s.width) - text.size() : 0;
    bool left = s.flags.find('-') != std::string::npos;
    if (!left) out.append(pad, static_cast<WideChar>(' '));
    out.append(text);
    if (left) out.append(pad, static_cast<WideChar>(' '));
}

bool isFlag(WideChar c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool isDigit(WideChar c) { return c >= '0' && c <= '9'; }

// Reads digits or '*' (an int argument); -1 when there are none.
int readCount(const WideChar*& p, va_list& args) {
    if (*p == '*') {
        ++p;
        return va_arg(args, int);
    }
    if (!isDigit(*p)) return -1;
    long n = 0;
    while (isDigit(*p)) {
        // Stops growing at seven digits, so the value stays within 9999999 and fits an int;
        // further digits are still consumed.
        if (n < 1000000) n = n * 10 + (*p - '0');
        ++p;
    }
    return static_cast<int>(n);
}

std::optional<WideText> formatWith(int codePage, const WideChar* format, va_list& args) {
    WideText out;
    for (const WideChar* p = format; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += *p++;
            continue;
        }
        // '0' counts as a flag, so "%05d" gives flags "0" and width 5.
        Conversion s;
        while (isFlag(*p)) s.flags += static_cast<char>(*p++);
        s.width = readCount(p, args);
        if (s.width < -1) {  // a negative '*' width is the '-' flag and its size
            s.flags += '-';
            s.width = -s.width;
        }
        if (*p == '.') {
            ++p;
            s.precision = readCount(p, args);
            // The unit just read tells two cases apart: a negative '*' counts as no precision,
            // while a bare '.' as in "%.f" means 0.
            if (s.precision < 0) s.precision = *(p - 1) == '*' ? -1 : 0;
        }
        while (*p == 'h' || *p == 'l' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'L')
            s.length += static_cast<char>(*p++);
        // The format ended inside a conversion, as with a lone '%' at its end.
        if (!*p) return std::nullopt;
        // Narrowing alone would let a wide unit pass for a conversion: 0x0164 would become 'd'.
        // '?' falls to the default case instead.
        s.conversion = static_cast<char>(*p > 0x7F ? '?' : *p);
        ++p;
        const std::string& len = s.length;
        switch (s.conversion) {
            case 'd': case 'i': {
                long long v = len == "ll" ? va_arg(args, long long)
                            : len == "l"  ? va_arg(args, long)
                            : len == "j"  ? static_cast<long long>(va_arg(args, intmax_t))
                            : len == "z"  ? static_cast<long long>(va_arg(args, ptrdiff_t))
                            : len == "t"  ? static_cast<long long>(va_arg(args, ptrdiff_t))
                                          : va_arg(args, int);
                // hh and h arguments arrive promoted to int, so they are cut back here: 300 under
                // %hhd prints 44.
                if (len == "hh") v = static_cast<signed char>(v);
                if (len == "h") v = static_cast<short>(v);
                appendAscii(out, formatNumber(s, "ll", v));
                break;
            }
            case 'u': case 'o': case 'x': case 'X': {
                unsigned long long v = len == "ll" ? va_arg(args, unsigned long long)
                                     : len == "l"  ? va_arg(args, unsigned long)
                                     : len == "j"  ? static_cast<unsigned long long>(va_arg(args, uintmax_t))
                                     : len == "z"  ? static_cast<unsigned long long>(va_arg(args, size_t))
                                     : len == "t"  ? static_cast<unsigned long long>(va_arg(args, size_t))
                                                   : va_arg(args, unsigned int);
                if (len == "hh") v = static_cast<unsigned char>(v);
                if (len == "h") v = static_cast<unsigned short>(v);
                appendAscii(out, formatNumber(s, "ll", v));
                break;
            }
            case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
                if (len == "L")
                    appendAscii(out, formatNumber(s, "L", va_arg(args, long double)));
                else
                    appendAscii(out, formatNumber(s, "", va_arg(args, double)));
                break;
            case 'p':
                appendAscii(out, formatNumber(s, "", va_arg(args, void*)));
                break;
            case 'c': {
                WideText one;
                if (len == "l") {
                    one += static_cast<WideChar>(va_arg(args, unsigned int) & 0xFFFF);
                } else {
                    bool lossless = true;
                    one = hostToWide(codePage, std::string(1, static_cast<char>(va_arg(args, int))), &lossless);
                    if (!lossless) return std::nullopt;
                }
                Conversion field = s;
                // Precision doesn't apply to a character; left in, "%.0lc" would drop it.
                field.precision = -1;
                appendField(out, field, one);
                break;
            }
            case 's': {
                if (len == "l") {
                    const WideChar* text = va_arg(args, const WideChar*);
                    if (!text) return std::nullopt;
                    appendField(out, s, WideView(text));
                } else {
                    const char* text = va_arg(args, const char*);
                    if (!text) return std::nullopt;
                    bool lossless = true;
                    WideText wide = hostToWide(codePage, text, &lossless);
                    if (!lossless) return std::nullopt;
                    appendField(out, s, wide);
                }
                break;
            }
            default:
                // The argument's type is unknown here, so the list can't be advanced past it to
                // continue.
                return std::nullopt;
        }
    }
    return out;
}

}  // namespace

std::optional<WideText> formatWide(int codePage, const WideChar* format, va_list args) {
    va_list own;  // a va_list parameter is a pointer on some targets: read through one of our own
    va_copy(own, args);
    std::optional<WideText> out = formatWith(codePage, format, own);
    // Reached on failure too, as formatWith reports it by its return value.
    va_end(own);
    return out;
}

}  // namespace sim
