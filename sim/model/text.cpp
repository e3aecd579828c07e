// Text helpers of the stand-in: its own texts (UTF-8) to and from wide text,
// the transcript's escaping, an event's transcript line and JSON line, and
// names compared without case.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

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

std::string tracedValue(const CallValue& v) {
    switch (v.form) {
        case CallValue::Form::Plain: return v.value;
        case CallValue::Form::Char: return "'" + v.value + "'";
        case CallValue::Form::Text: break;
    }
    std::string out;
    out.reserve(v.value.size() + 8);
    out += '"';
    for (char c : v.value) {
        if (c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string tracedResult(const Event& e, bool named) {
    if (!e.result) return "?";
    std::string shown = tracedValue(*e.result);
    if (named && e.resultName) shown.append(" (").append(e.resultName).append(")");
    if (e.injected) shown += " (injected)";
    return shown;
}

std::string eventLine(const Event& e) {
    const EventKindInfo& k = eventKind(e.kind);
    switch (k.body) {
        case EventBody::Text:
        case EventBody::NameValue: return k.prefix + escapeText(e.text, false);
        case EventBody::Brief:
        case EventBody::Message: return k.prefix + escapeText(e.text, true);
        case EventBody::Call: break;
    }
    std::string line = e.op + "(";
    for (size_t i = 0; i < e.args.size(); ++i) line += (i ? ", " : "") + tracedValue(e.args[i]);
    line += ") -> " + tracedResult(e, true);
    if (e.out) line += " [out " + tracedValue({CallValue::Form::Text, *e.out}) + "]";
    return k.prefix + escapeText(line, false);
}

// Texts are the plug-ins' own, unescaped; a call's arguments and result as
// the trace line shows them, what it wrote as it was.
std::string eventJson(const Event& e) {
    using Json = nlohmann::ordered_json;
    const EventKindInfo& k = eventKind(e.kind);
    Json o;
    o["event"] = k.json;
    switch (k.body) {
        case EventBody::Call: {
            o["op"] = e.op;
            Json args = Json::array();
            for (const auto& a : e.args) args.push_back(tracedValue(a));
            o["args"] = std::move(args);
            o["result"] = tracedResult(e);
            if (e.resultName) o["resultName"] = e.resultName;
            if (e.out) o["out"] = *e.out;
            break;
        }
        case EventBody::NameValue: {
            size_t eq = e.text.find('=');
            o["name"] = e.text.substr(0, eq);
            o["value"] = eq == std::string::npos ? "" : e.text.substr(eq + 1);
            break;
        }
        case EventBody::Message:
            o["text"] = e.text;
            o["type"] = e.messageType;
            break;
        case EventBody::Text:
        case EventBody::Brief: o["text"] = e.text; break;
    }
    std::string line = o.dump(-1, ' ', false, Json::error_handler_t::replace);
    // JSON escapes the C0 controls only; a C1 control (U+009B begins a
    // terminal's control sequence) is escaped too, so a line is safe to show.
    for (size_t at = line.find('\xC2'); at != std::string::npos; at = line.find('\xC2', at + 1)) {
        unsigned char next = at + 1 < line.size() ? static_cast<unsigned char>(line[at + 1]) : 0;
        if (next < 0x80 || next > 0x9F) continue;
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", next);
        line.replace(at, 2, escaped);
    }
    return line;
}

bool iequals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

size_t editDistance(const std::string& a, const std::string& b, size_t bound) {
    const size_t beyond = bound + 1;
    // The distance is at least the difference of the lengths: a name that
    // far off is no nearer than the bound, and is not measured.
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > bound) return beyond;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Row i holds the distances of a's first i characters to each start of
    // b. Only the cells within bound of the diagonal can stay within it; the
    // others count as beyond, and are never computed.
    std::vector<size_t> row(b.size() + 1, beyond);
    for (size_t j = 0; j <= std::min(b.size(), bound); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t from = i > bound ? i - bound : 1, to = std::min(b.size(), i + bound);
        size_t diagonal = row[from - 1];
        row[from - 1] = from == 1 && i <= bound ? i : beyond;
        size_t least = row[from - 1];
        for (size_t j = from; j <= to; ++j) {
            size_t above = row[j];
            size_t best = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
            if (above + 1 < best) best = above + 1;
            if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
            if (best > beyond) best = beyond;
            row[j] = best;
            if (best < least) least = best;
            diagonal = above;
        }
        if (least > bound) return beyond;  // no later row comes back under it
    }
    return row[b.size()];
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace sim
