#include "display.hpp"

#include "text.hpp"

#include <cstdlib>
#include <sstream>

namespace hostsim {

namespace {

const char* const kBlank = "\xC2\xB7";  // U+00B7 MIDDLE DOT
const char* const kTab = "\xE2\x86\x92";  // U+2192 RIGHTWARDS ARROW

// line with the blanks and tabs at its end shown; whether it had any.
bool showTrailing(std::string& line) {
    size_t end = line.find_last_not_of(" \t");
    end = end == std::string::npos ? 0 : end + 1;
    // The marker column of a diff line (' ', '-', '+') is no trailing blank.
    if (end == 0 && !line.empty()) end = 1;
    if (end >= line.size()) return false;
    std::string shown = line.substr(0, end);
    for (size_t i = end; i < line.size(); ++i) shown += line[i] == ' ' ? kBlank : kTab;
    line = shown;
    return true;
}

}  // namespace

bool colourWanted(bool outIsTerminal) {
    const char* no = std::getenv("NO_COLOR");
    return outIsTerminal && !(no && *no);
}

std::vector<std::string> comparedLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.empty() || l[0] != '#') out.push_back(l);
    return out;
}

std::string painted(const std::string& text, const char* code, bool colour) {
    return colour ? code + text + "\x1b[0m" : text;
}

std::string showDiff(const std::string& diff, bool colour) {
    std::istringstream in(diff);
    std::string line, out;
    bool trailing = false;
    for (int n = 0; std::getline(in, line); ++n) {
        const char* code = nullptr;
        if (n < 2) {  // the "--- A" and "+++ B" heads
            code = nullptr;
        } else if (line.rfind("@@", 0) == 0) {
            code = colour::kCyan;
        } else {
            trailing = showTrailing(line) || trailing;
        }
        // An expected file's bytes are anybody's: shown escaped, as the
        // transcript shows the plug-ins' texts.
        line = escapeControls(line);
        if (n >= 2 && !code) {
            code = line.empty() ? nullptr : line[0] == '-' ? colour::kRed : line[0] == '+' ? colour::kGreen : nullptr;
        }
        out += (code ? painted(line, code, colour) : line) + "\n";
    }
    if (trailing)
        out += std::string("(") + kBlank + " is a blank and " + kTab + " a tab that a line ends in)\n";
    return out;
}

}  // namespace hostsim
