// Reading session lines with a bound, and showing texts on a terminal.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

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

// A text with its control characters escaped the way the transcript shows
// them (\n, \t, \xHH; the C1 controls of UTF-8 as \u0080 to \u009F): a
// vault text, a file or session name shown on a terminal cannot move the
// cursor, clear the screen, retitle the window or begin a line of its own.
// Everything hostsim prints of a text that is not its own goes through it.
std::string escapeControls(const std::string& text);

}  // namespace hostsim
