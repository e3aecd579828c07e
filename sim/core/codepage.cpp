// The host's code pages: UTF-8, Windows Western (1252) and Japanese (932).
// Text goes through Unicode scalar values (char32_t) between the code page
// and wide text, so both builds' wchar_t widths give the same bytes.
#include "codepage.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace sim {

namespace {

#include "cp932_table.inc"

// Converts text between a host code page, wide strings and UTF-8, one character at a time.
// hostChar decodes a character and appendHost encodes one; the public functions loop over these
// two and differ in what they put in place of a character that fails. Failure travels as kNone or
// false, never as a replacement character, so that loss can be reported apart from the text.
// Functions with a lossless pointer accept null for it. A code page number that is neither Western
// nor Japanese is handled as UTF-8.
constexpr char32_t kReplacement = 0xFFFD;
// Lies above 0x10FFFF, so it can't collide with a decoded character; U+FFFD could, as a text may
// really contain it.
constexpr char32_t kNone = 0xFFFFFFFF;  // a byte sequence that is no character
constexpr char kDefaultChar = '?';

// The characters of 0x80..0x9F in 1252; 0 where the byte has none.
const char16_t kWestern80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool isLead932(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Joins the two lead ranges into consecutive rows: 0x81..0x9F give 0..30 and 0xE0..0xFC give
// 31..59. The byte must have passed isLead932.
int leadIndex932(unsigned char b) { return b <= 0x9F ? b - 0x81 : b - 0xE0 + 31; }

bool isTrail932(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The length of a well-formed UTF-8 sequence at s[i], or 0 for none; the
// character goes to *c.
size_t utf8Sequence(const std::string& s, size_t i, char32_t* c) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length; a continuation byte such as 0x80 matches none and
    // gives 0. The index i must be within s.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    char32_t v = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len; ++k) {
        unsigned char cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) return 0;
        v = (v << 6) | (cb & 0x3F);
    }
    // The least value for each length catches overlong forms: 0xC0 0x80 has the shape of a
    // two-byte sequence but decodes to 0, below 0x80.
    static const char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kLeast[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;  // overlong or no character
    *c = v;
    return len;
}

// Does no checking of its own: surrogates and values above 0x10FFFF must be kept out by the
// caller.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendWide(std::wstring& out, char32_t c) {
    // Where wchar_t has two bytes, U+1F600 becomes 0xF600 after the subtraction and is stored as
    // 0xD83D 0xDE00. With a wider wchar_t it stays one unit.
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        return;
    }
    out += static_cast<wchar_t>(c);
}

// One character of the code page at bytes[i]: its length goes to *len (1 for
// a byte that starts no character), its value is returned, or kNone.
char32_t hostChar(int codePage, const std::string& bytes, size_t i, size_t* len) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    *len = 1;
    if (codePage == kCodePageWestern) {
        // Outside 0x80..0x9F a byte is its own character value; inside, 0x80 gives U+20AC while
        // 0x81 has a zero entry and gives kNone.
        if (b < 0x80 || b >= 0xA0) return b;
        return kWestern80[b - 0x80] ? kWestern80[b - 0x80] : kNone;
    }
    if (codePage == kCodePageJapanese) {
        // Zero in the tables means no character, so the real NUL has to be answered before they
        // are read.
        if (b == 0) return 0;
        if (!isLead932(b)) return kCp932Single[b] ? kCp932Single[b] : kNone;
        // A lead byte at the end of the text fails alone, with its length still 1.
        if (i + 1 >= bytes.size()) return kNone;
        unsigned char t = static_cast<unsigned char>(bytes[i + 1]);
        if (!isTrail932(t)) return kNone;  // the next byte is read afresh
        char32_t c = kCp932Decode[leadIndex932(b)][t - kCp932TrailFirst];
        if (c == 0) return kNone;
        *len = 2;
        return c;
    }
    char32_t c = 0;
    size_t n = utf8Sequence(bytes, i, &c);
    if (n == 0) return kNone;
    *len = n;
    return c;
}

// The code page's bytes for one character, appended to out; false when it
// has none.
bool appendHost(int codePage, std::string& out, char32_t c) {
    if (codePage == kCodePageWestern) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            return true;
        }
        for (int k = 0; k < 32; ++k)
            if (kWestern80[k] && kWestern80[k] == c) {
                out += static_cast<char>(0x80 + k);
                return true;
            }
        return false;
    }
    if (codePage == kCodePageJapanese) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            return true;
        }
        if (c > 0xFFFF) return false;
        // Single bytes are tried before pairs. c is at least 0x80 here, so the zero entries of the
        // table can't match it.
        for (int b = 0x80; b < 0x100; ++b)
            if (kCp932Single[b] == c && !isLead932(static_cast<unsigned char>(b))) {
                out += static_cast<char>(b);
                return true;
            }
        // The binary search needs kCp932Encode sorted by character. It returns the first entry not
        // below c, which may be a different character, hence the equality test after it.
        auto it = std::lower_bound(std::begin(kCp932Encode), std::end(kCp932Encode), c,
                                   [](const Cp932Code& e, char32_t v) { return e.character < v; });
        if (it == std::end(kCp932Encode) || it->character != c) return false;
        // The code holds the lead byte above the trail byte: 0x82A0 is appended as 0x82, then
        // 0xA0.
        out += static_cast<char>(it->code >> 8);
        out += static_cast<char>(it->code & 0xFF);
        return true;
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    appendUtf8(out, c);
    return true;
}

// The wide text as characters; half a surrogate pair is kNone.
template <typename F>
void eachWideChar(const std::wstring& text, F&& f) {
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if (sizeof(wchar_t) == 2) {
            // Drops any sign extension from a signed two-byte wchar_t, which would spoil the range
            // tests.
            c &= 0xFFFF;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
                char32_t lo = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    f(0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00));
                    ++i;
                    continue;
                }
            }
        }
        // With a wider wchar_t no pairs are joined, so each surrogate found there is reported as
        // kNone on its own.
        f((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? kNone : c);
    }
}

}  // namespace

// The conversions don't make this test themselves.
bool knownCodePage(int codePage) {
    return codePage == kCodePageUtf8 || codePage == kCodePageWestern || codePage == kCodePageJapanese;
}

std::wstring hostToWide(int codePage, const std::string& bytes, bool* lossless) {
    std::wstring out;
    bool whole = true;
    for (size_t i = 0; i < bytes.size();) {
        size_t len = 1;
        char32_t c = hostChar(codePage, bytes, i, &len);
        // Only kNone counts as loss: in UTF-8, 0xEF 0xBF 0xBD decodes to U+FFFD and leaves the
        // result lossless, though a bad byte looks the same in the output.
        if (c == kNone) {
            whole = false;
            c = kReplacement;
        }
        appendWide(out, c);
        i += len;
    }
    if (lossless) *lossless = whole;
    return out;
}

std::string wideToHost(int codePage, const std::wstring& text, bool* lossless) {
    std::string out;
    bool whole = true;
    eachWideChar(text, [&](char32_t c) {
        // kNone is tested first so that it never reaches appendHost. A joined surrogate pair the
        // code page lacks costs one '?', not two.
        if (c == kNone || !appendHost(codePage, out, c)) {
            whole = false;
            out += kDefaultChar;
        }
    });
    if (lossless) *lossless = whole;
    return out;
}

size_t hostCharLength(int codePage, const std::string& bytes, size_t i) {
    // A length of 1 past the end keeps a caller that steps by it moving.
    if (i >= bytes.size()) return 1;
    size_t len = 1;
    hostChar(codePage, bytes, i, &len);
    return len;
}

// Gives the longest prefix of at most max bytes that ends between characters. In UTF-8, 'a' 0xC3
// 0xA9 with max 2 gives 1, since the second character would end at 3. It walks from the start
// because a trail byte can't be recognised by its value alone in the Japanese code page.
size_t hostCutPoint(int codePage, const std::string& bytes, size_t max) {
    size_t at = 0;
    while (at < bytes.size()) {
        size_t len = hostCharLength(codePage, bytes, at);
        if (at + len > max) break;
        at += len;
    }
    return at;
}

std::string utf8ToHost(int codePage, const std::string& utf8, bool* lossless) {
    std::string out;
    bool whole = true;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        size_t n = utf8Sequence(utf8, i, &c);
        // Malformed input costs one '?' per byte, while a well-formed character the code page
        // lacks costs one for its whole sequence: 0xC3 0x28 gives "?(".
        if (n == 0) {
            whole = false;
            out += kDefaultChar;
            ++i;
            continue;
        }
        if (!appendHost(codePage, out, c)) {
            whole = false;
            out += kDefaultChar;
        }
        i += n;
    }
    if (lossless) *lossless = whole;
    return out;
}

std::string hostToUtf8(int codePage, const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        size_t len = 1;
        char32_t c = hostChar(codePage, bytes, i, &len);
        // A failed character always has length 1, so one escape stands for exactly one byte: 0x81
        // in Western becomes the four characters \x81.
        if (c == kNone) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(bytes[i]));
            out += hex;
        } else {
            appendUtf8(out, c);
        }
        i += len;
    }
    return out;
}

}  // namespace sim
