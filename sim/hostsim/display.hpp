// How hostsim shows a comparison to a reader: the blanks a diff line ends in
// made visible, and colour on a terminal.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

// Colour only when standard output is a terminal and NO_COLOR is not set
// (to anything but nothing), as https://no-color.org asks.
bool colourWanted(bool outIsTerminal);

// The escape codes of the colours hostsim uses.
namespace colour {
constexpr const char* kRed = "\x1b[31m";
constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kCyan = "\x1b[36m";
constexpr const char* kYellow = "\x1b[33m";
}  // namespace colour

// text in colour code when colour is on, as it is otherwise.
std::string painted(const std::string& text, const char* code, bool colour);

// The lines of a transcript that a comparison holds against each other: all
// but the script's comment lines ("# ..."), which a text transcript shows
// and an expected file may leave out, so a golden's comments may change
// without its expected file. No event's line begins with '#'.
std::vector<std::string> comparedLines(const std::vector<std::string>& lines);

// A unified diff (unifiedDiff's text) as a reader sees it: its control
// characters escaped as the transcript escapes them, each blank and tab
// a line ends in shown as a middle dot and an arrow, followed by a note that
// says what they stand for, so "NAME= " and "NAME=" differ visibly; removed
// lines red, added ones green and hunk heads cyan when colour is on.
std::string showDiff(const std::string& diff, bool colour);

}  // namespace hostsim
