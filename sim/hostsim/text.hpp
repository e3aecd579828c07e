// Reading session lines with a bound and checking a script's lines (text.cpp),
// trimming them, and showing texts on a terminal.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace hostsim {

// The longest session line (and dialog answer) hostsim reads: 1 MiB.
constexpr size_t kMaxLineBytes = size_t(1) << 20;

enum class LineRead {
    Line,     // a line, without its '\n'
    TooLong,  // more than the limit before the line's end: reading stopped there
    End,      // nothing more to read
};

// Reads one line of at most limit bytes. A longer line is never held whole:
// reading stops after limit + 1 bytes and the line is reported too long, so
// an endless line ends the reading as soon as a short one would.
LineRead readLine(std::istream& in, std::string& line, size_t limit = kMaxLineBytes);

// Reads a script's lines and checks each: a NUL byte (which would cut the
// line where it crosses into the world as a C string), a line too long to be
// one, and whatever the session reader refuses; each bad line goes to bad as
// "NAME:N: why". Reading stops at a line that is too long, and at a first
// line in an encoding that is not UTF-8.
void readScript(std::istream& in, const std::string& name, std::vector<std::string>& lines,
                std::vector<std::string>& bad);
// Why a line was too long to read.
std::string tooLong();
// Why a line cannot go to the session reader at all, or "".
std::string unusable(const std::string& line);

// A text with its control characters escaped the way the transcript shows
// them (\n, \t, \xHH; the C1 controls of UTF-8 as \u0080 to \u009F): a
// vault text, a file or session name shown on a terminal cannot move the
// cursor, clear the screen, retitle the window or begin a line of its own.
// Everything hostsim prints of a text that is not its own goes through it.
std::string escapeControls(const std::string& text);

// The text without the blanks, tabs and carriage returns around it.
std::string trimmed(const std::string& s);

}  // namespace hostsim
