// Text helpers of the stand-in: its own texts (UTF-8) to and from wide text,
// the transcript's escaping, and names compared without case.
#include <cctype>
#include <cstdio>

#include "world.hpp"

namespace sim {

// The stand-in's own texts are UTF-8; wide text is UTF-16. The conversion is
// code page 65001's.
WideText widen(const std::string& s) { return hostToWide(kCodePageUtf8, s); }

std::string narrow(WideView s) { return wideToHost(kCodePageUtf8, s); }

std::string narrow(const WideChar* s) { return s ? wideToHost(kCodePageUtf8, s) : std::string(); }

std::string escapeText(const std::string& s, bool dropTrailingNewline) {
    std::string t = s;
    if (dropTrailingNewline && !t.empty() && t.back() == '\n') t.pop_back();
    std::string out;
    out.reserve(t.size() + 8);
    for (size_t i = 0; i < t.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        unsigned char next = i + 1 < t.size() ? static_cast<unsigned char>(t[i + 1]) : 0;
        if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // A C1 control (U+0080 to U+009F, in UTF-8): U+009B alone starts
            // a terminal's control sequence as ESC [ does.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", next);
            out += buf;
            ++i;
        } else if (c == '\n') {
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
        case EventKind::Directive: return ". " + escapeText(e.text, false);
        case EventKind::Warning: return "warning: " + escapeText(e.text, false);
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

size_t editDistance(const std::string& a, const std::string& b, size_t bound) {
    // The distance is at least the difference of the lengths: a name that
    // far off is no nearer than the bound, and is not measured.
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > bound) return bound + 1;
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        size_t least = row[0];
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
            size_t best = diagonal + (same ? 0 : 1);
            if (row[j] + 1 < best) best = row[j] + 1;
            if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
            row[j] = best;
            if (best < least) least = best;
            diagonal = above;
        }
        if (least > bound) return bound + 1;  // no later row comes back under it
    }
    return row[b.size()];
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace sim
