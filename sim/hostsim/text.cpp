/*
 * Bounds, checks and formats session text before it reaches the simulated world or a terminal.
 * readScript draws on readLine until the input ends, a line is too long or the first line's
 * encoding is refused. Other faults are gathered in bad without ending the reading, so one pass
 * can name several.
 */
#include "text.hpp"

#include "files.hpp"
#include "simworld.h"

namespace hostsim {

LineRead readLine(std::istream& in, std::string& line, size_t limit) {
    line.clear();
    std::streambuf* buf = in.rdbuf();
    if (!buf || !in.good()) return LineRead::End;
    using Traits = std::istream::traits_type;
    // Tells a last line without '\n' from the end of input: "ab" gives Line, and the next call
    // gives End because eofbit is set.
    bool any = false;
    for (;;) {
        Traits::int_type c = buf->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(std::ios::eofbit);
            return any ? LineRead::Line : LineRead::End;
        }
        any = true;
        if (Traits::to_char_type(c) == '\n') return LineRead::Line;
        // Tested after the newline, so a line of exactly limit bytes passes: with limit 3, "abc\n"
        // is a Line, while "abcd" stops with the d consumed and what follows it still in the
        // stream.
        if (line.size() == limit) return LineRead::TooLong;
        line.push_back(Traits::to_char_type(c));
    }
}

std::string escapeControls(const std::string& text) {
    return simw_escape_text(text.data(), static_cast<int>(text.size()));
}

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

std::string tooLong() {
    return "the line is longer than " + std::to_string(kMaxLineBytes >> 20) + " MiB (" +
           std::to_string(kMaxLineBytes) + " bytes), more than any session line needs";
}

std::string unusable(const std::string& line) {
    size_t nul = line.find('\0');
    if (nul == std::string::npos) return "";
    return "a NUL byte at column " + std::to_string(nul + 1) + " (a session line is text; the line would end there)";
}

void readScript(std::istream& in, const std::string& name, std::vector<std::string>& lines,
                std::vector<std::string>& bad) {
    std::string line;
    char err[1024];
    for (;;) {
        LineRead r = readLine(in, line);
        if (r == LineRead::End) return;
        std::string at = name + ":" + std::to_string(lines.size() + 1) + ": ";
        // What Windows tools write: a byte-order mark before the first
        // line, or UTF-16 throughout.
        std::string encoding = lines.empty() && r == LineRead::Line ? takeByteOrderMark(line) : "";
        if (!encoding.empty()) {
            bad.push_back(name + ": " + encoding);
            return;
        }
        if (r == LineRead::TooLong) {
            bad.push_back(at + tooLong() + "; the rest of the input was not read");
            return;
        }
        std::string why = unusable(line);
        // unusable has to come first, because c_str() would hide whatever follows a NUL.
        if (why.empty() && simw_check_line(line.c_str(), err, sizeof err) != 0)
            why = *err ? escapeControls(err) : "the stand-in could not read this line";
        if (!why.empty()) bad.push_back(at + why);
        // Bad lines are kept too, so lines.size() + 1 stays the number of the next line.
        lines.push_back(std::move(line));
    }
}

}  // namespace hostsim
