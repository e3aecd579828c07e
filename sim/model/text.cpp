// Text helpers of the stand-in: the host's code page is UTF-8; wide text is
// UTF-16 where wchar_t has 16 bits (Windows) and UTF-32 elsewhere.
#include <cctype>
#include <cstdio>

#include "world.hpp"

namespace sim {

namespace {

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
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (c >> 10));
            out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(c);
}

}  // namespace

std::wstring widen(const std::string& s) {
    std::wstring out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            unsigned char cb = static_cast<unsigned char>(s[i + k]);
            ok = (cb & 0xC0) == 0x80;
            c = (c << 6) | (cb & 0x3F);
        }
        if (!ok || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            appendWide(out, 0xFFFD);  // a byte that is no character of the code page
            i += 1;
            continue;
        }
        appendWide(out, c);
        i += len;
    }
    return out;
}

std::string narrow(const std::wstring& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = static_cast<char32_t>(s[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            c &= 0xFFFF;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) {
                char32_t lo = static_cast<char32_t>(s[i + 1]) & 0xFFFF;
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                    ++i;
                }
            }
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = '?';  // no character
        appendUtf8(out, c);
    }
    return out;
}

std::string narrow(const wchar_t* s) { return s ? narrow(std::wstring(s)) : std::string(); }

std::string escapeText(const std::string& s, bool dropTrailingNewline) {
    std::string t = s;
    if (dropTrailingNewline && !t.empty() && t.back() == '\n') t.pop_back();
    std::string out;
    for (unsigned char c : t) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string eventLine(const Event& e) {
    switch (e.kind) {
        case EventKind::Input: return "> " + escapeText(e.text, false);
        case EventKind::Keyin: return "keyin: " + escapeText(e.text, false);
        case EventKind::Message: return "message: " + escapeText(e.text, true);
        case EventKind::Error: return "error: " + escapeText(e.text, true);
        case EventKind::Print: return "print: " + escapeText(e.text, true);
        case EventKind::Define: return "define: " + escapeText(e.text, false);
        case EventKind::Cfg: return "cfg: " + escapeText(e.text, false);
        case EventKind::Vault: return "vault: " + escapeText(e.text, false);
        case EventKind::Call: {
            std::string line = "call: " + e.op + "(";
            for (size_t i = 0; i < e.args.size(); ++i) line += (i ? ", " : "") + e.args[i];
            line += ") -> " + e.result;
            if (!e.out.empty()) line += " [out " + e.out + "]";
            return escapeText(line, false);
        }
    }
    return e.text;
}

bool iequals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace sim
