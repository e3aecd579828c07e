// The host's code pages. Each one is a decoder that reads the unit of bytes
// at an offset (one character, or bytes that are no character) and an encoder
// that writes one character or says the code page cannot hold it; every
// public function is a loop over one of them, so they all agree on where a
// character starts and ends.
#include "codepage.hpp"

#include <algorithm>
#include <cstdint>

namespace sim {

namespace {

#include "cp932_table.inc"

// A character of no code page: marks a unit of bytes or wide text that is no
// character.
constexpr char32_t kNoChar = 0xFFFFFFFF;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char kDefaultChar = '?';

// One unit read from bytes or wide text: its character (kNoChar when it is
// none) and how many bytes or wide units it takes.
struct Unit {
    char32_t c;
    size_t length;
};

unsigned char byteAt(const std::string& bytes, size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// ---- 65001 UTF-8 ----

// Strict: the shortest form of a scalar value only. Anything else is one bad
// byte, and decoding goes on at the next byte.
Unit decodeUtf8(const std::string& bytes, size_t i) {
    unsigned char b = byteAt(bytes, i);
    if (b < 0x80) return {b, 1};
    size_t length;
    char32_t c;
    char32_t least;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
        least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        c = b & 0x0F;
        least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
        least = 0x10000;
    } else {
        return {kNoChar, 1};
    }
    if (bytes.size() - i < length) return {kNoChar, 1};
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = byteAt(bytes, i + k);
        if ((next & 0xC0) != 0x80) return {kNoChar, 1};
        c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || isSurrogate(c)) return {kNoChar, 1};
    return {c, length};
}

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

// ---- 1252 Western ----

// The characters of 0x80..0x9F; 0 for the five bytes that are none.
constexpr char16_t kWestern80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};

Unit decodeWestern(const std::string& bytes, size_t i) {
    unsigned char b = byteAt(bytes, i);
    if (b >= 0x80 && b <= 0x9F) {
        char16_t c = kWestern80[b - 0x80];
        return {c != 0 ? char32_t{c} : kNoChar, 1};
    }
    return {b, 1};
}

bool encodeWestern(std::string& out, char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        out += static_cast<char>(c);
        return true;
    }
    for (size_t k = 0; k < 32; ++k) {
        if (kWestern80[k] == c) {
            out += static_cast<char>(0x80 + k);
            return true;
        }
    }
    return false;
}

// ---- 932 Japanese ----

constexpr char32_t kHalfWidthFirst = 0xFF61;  // 0xA1, the first half-width katakana byte
constexpr unsigned char kKatakanaFirst = 0xA1;
constexpr unsigned char kKatakanaLast = 0xDF;

// The row of a lead byte in kCp932Decode, or -1 when b leads no two-byte code.
int leadRow(unsigned char b) {
    if (b >= 0x81 && b <= 0x9F) return b - 0x81;
    if (b >= 0xE0 && b <= 0xFC) return b - 0xE0 + (0x9F - 0x81 + 1);
    return -1;
}
static_assert((0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1) == kCp932Leads, "one table row per lead byte");

bool isTrail(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// A lead byte and a trail byte are one unit of two bytes even where the
// table defines no character for them, so that a cut never parts them; a
// lead byte without a trail is one bad byte.
Unit decodeJapanese(const std::string& bytes, size_t i) {
    unsigned char b = byteAt(bytes, i);
    if (b < 0x80) return {b, 1};
    if (b >= kKatakanaFirst && b <= kKatakanaLast) return {kHalfWidthFirst + (b - kKatakanaFirst), 1};
    int row = leadRow(b);
    if (row < 0 || i + 1 >= bytes.size() || !isTrail(byteAt(bytes, i + 1))) return {kNoChar, 1};
    std::uint16_t c = kCp932Decode[row][byteAt(bytes, i + 1) - 0x40];
    return {c != 0 ? char32_t{c} : kNoChar, 2};
}

bool encodeJapanese(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
        return true;
    }
    if (c >= kHalfWidthFirst && c <= kHalfWidthFirst + (kKatakanaLast - kKatakanaFirst)) {
        out += static_cast<char>(kKatakanaFirst + (c - kHalfWidthFirst));
        return true;
    }
    if (c > 0xFFFF) return false;
    const Cp932Code* end = kCp932Encode + kCp932Codes;
    const Cp932Code* found = std::lower_bound(kCp932Encode, end, c,
        [](const Cp932Code& entry, char32_t wanted) { return entry.character < wanted; });
    if (found == end || found->character != c) return false;
    out += static_cast<char>(found->code >> 8);
    out += static_cast<char>(found->code & 0xFF);
    return true;
}

// ---- by code page ----

// A code page the stand-in does not know is taken as 65001, the default.
Unit decodeHost(int codePage, const std::string& bytes, size_t i) {
    switch (codePage) {
        case kCodePageWestern: return decodeWestern(bytes, i);
        case kCodePageJapanese: return decodeJapanese(bytes, i);
        default: return decodeUtf8(bytes, i);
    }
}

// Appends c, a scalar value, in the code page; false when the code page
// cannot hold it (nothing is appended then).
bool encodeHost(int codePage, std::string& out, char32_t c) {
    switch (codePage) {
        case kCodePageWestern: return encodeWestern(out, c);
        case kCodePageJapanese: return encodeJapanese(out, c);
        default: appendUtf8(out, c); return true;
    }
}

// ---- wide text ----

// The character at text[i]: a surrogate pair is one character; a lone
// surrogate half is none.
Unit readWide(WideView text, size_t i) {
    char32_t c = static_cast<char32_t>(text[i]) & 0xFFFF;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
        char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
        if (low >= 0xDC00 && low <= 0xDFFF) return {0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), 2};
    }
    if (isSurrogate(c)) return {kNoChar, 1};
    return {c, 1};
}

void appendWide(WideText& out, char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<WideChar>(0xD800 + (c >> 10));
        out += static_cast<WideChar>(0xDC00 + (c & 0x3FF));
        return;
    }
    out += static_cast<WideChar>(c);
}

void report(bool* lossless, bool value) {
    if (lossless != nullptr) *lossless = value;
}

// A text of any kind, read a character at a time by read, into the code
// page; a character it cannot hold (or none at all) becomes the default one.
template <typename Text, typename Read>
std::string toHost(int codePage, const Text& text, Read read, bool* lossless) {
    std::string out;
    out.reserve(text.size());  // room for one byte a unit: grown at most once for a wider text
    bool whole = true;
    for (size_t i = 0; i < text.size();) {
        Unit unit = read(text, i);
        if (unit.c == kNoChar || !encodeHost(codePage, out, unit.c)) {
            whole = false;
            out += kDefaultChar;
        }
        i += unit.length;
    }
    report(lossless, whole);
    return out;
}

}  // namespace

bool knownCodePage(int codePage) {
    return codePage == kCodePageUtf8 || codePage == kCodePageWestern || codePage == kCodePageJapanese;
}

WideText hostToWide(int codePage, const std::string& bytes, bool* lossless) {
    WideText out;
    out.reserve(bytes.size());
    bool whole = true;
    for (size_t i = 0; i < bytes.size();) {
        Unit unit = decodeHost(codePage, bytes, i);
        if (unit.c == kNoChar) {
            whole = false;
            appendWide(out, kReplacement);
        } else {
            appendWide(out, unit.c);
        }
        i += unit.length;
    }
    report(lossless, whole);
    return out;
}

std::string wideToHost(int codePage, WideView text, bool* lossless) {
    return toHost(codePage, text, readWide, lossless);
}

size_t hostCharLength(int codePage, const std::string& bytes, size_t i) {
    if (i >= bytes.size()) return 0;
    return decodeHost(codePage, bytes, i).length;
}

size_t hostCutPoint(int codePage, const std::string& bytes, size_t max) {
    // A boundary in 932 is only known by reading from the start: a trail byte
    // can have the value of a lead byte or of a one-byte character.
    size_t end = 0;
    while (end < bytes.size()) {
        size_t length = decodeHost(codePage, bytes, end).length;
        if (end + length > max) break;
        end += length;
    }
    return end;
}

size_t wideCutPoint(WideView text, size_t max) {
    if (text.size() <= max) return text.size();
    size_t n = max;
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    return n;
}

std::string utf8ToHost(int codePage, const std::string& utf8, bool* lossless) {
    return toHost(codePage, utf8, decodeUtf8, lossless);
}

std::string hostToUtf8(int codePage, const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);  // a byte of 1252 takes up to three in UTF-8
    for (size_t i = 0; i < bytes.size();) {
        Unit unit = decodeHost(codePage, bytes, i);
        if (unit.c == kNoChar) {
            for (size_t k = i; k < i + unit.length; ++k) {
                unsigned char b = byteAt(bytes, k);
                out += "\\x";
                out += kHex[b >> 4];
                out += kHex[b & 0x0F];
            }
        } else {
            appendUtf8(out, unit.c);
        }
        i += unit.length;
    }
    return out;
}

}  // namespace sim
