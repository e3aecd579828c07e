/*
 * Turns world events and script comments into transcript lines, all passing through show(). Kept
 * lines feed writeTo() and diff(), which see nothing shown while keep_ was off. next_ carries the
 * reading position between print() calls.
 */
#include "transcript.hpp"

#include <filesystem>

#include "diff.hpp"
#include "display.hpp"
#include "files.hpp"
#include "simworld.h"
#include "text.hpp"

namespace hostsim {

void Transcript::comment(const std::string& line) {
    std::string c = line;
    // A CRLF script's '\r' would otherwise show up as an escape.
    if (!c.empty() && c.back() == '\r') c.pop_back();
    show(escapeControls(c));
}

bool Transcript::print(bool betweenLines) {
    int n = simw_event_count();
    for (; next_ < n; ++next_) {
        if (simw_event_kind(next_) == SIMW_EVENT_CALL && !trace_) continue;
        // Stops instead of skipping, so order holds and the next call resumes at this event.
        if (!betweenLines && simw_event_running(next_)) break;
        show(jsonl_ ? simw_event_json(next_) : simw_event_line(next_));
    }
    if (live_) out_.flush();
    if (betweenLines) {
        // Indexes restart after clearing; an old next_ would skip new events.
        simw_clear_events();
        next_ = 0;
    }
    return static_cast<bool>(out_);
}

void Transcript::show(std::string line) {
    if (!quiet_) out_ << line << '\n';
    if (keep_) lines_.push_back(std::move(line));
}

std::string Transcript::writeTo(const std::string& file) const {
    std::string text, why;
    for (const auto& l : lines_) text += l + "\n";
    return replaceFile(std::filesystem::u8path(file), text, why) ? "" : why;
}

std::string Transcript::diff(const std::vector<std::string>& expected, const std::string& expectedName) const {
    return unifiedDiff(comparedLines(expected), comparedLines(lines_), expectedName, "transcript");
}

}  // namespace hostsim
