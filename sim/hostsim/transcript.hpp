// A session's transcript (transcript.cpp): the events the world recorded, as
// text lines or JSON lines, printed as they come and kept for --check,
// --output and a suite.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace hostsim {

class Transcript {
public:
    // jsonl: JSON lines instead of text lines; trace: the platform calls too.
    Transcript(std::ostream& out, bool jsonl, bool trace) : out_(out), jsonl_(jsonl), trace_(trace) {}

    // From now on the lines are kept for lines(); quiet: and none is printed.
    void keep(bool quiet) {
        keep_ = true;
        quiet_ = quiet;
    }
    bool jsonl() const { return jsonl_; }
    // An interactive session: the output is flushed after each line, for the
    // person at the prompt. Otherwise it goes out as its stream buffers it.
    void live() { live_ = true; }

    // A comment line of the script, shown where it stands; text lines only:
    // a JSON line is an event.
    void comment(const std::string& line);
    // Shows the events not yet shown. Between lines they are then forgotten;
    // inside a dialog a platform call is still open: it and the events after
    // it wait, and stay. False when the transcript could not be written.
    bool print(bool betweenLines);

    const std::vector<std::string>& lines() const { return lines_; }
    // --output: the kept lines replace file; "" or why they could not.
    std::string writeTo(const std::string& file) const;
    // --check: a unified diff of the kept lines against the expected ones
    // (comments left out of both), "" when they are the same.
    std::string diff(const std::vector<std::string>& expected, const std::string& expectedName) const;

private:
    void show(std::string line);

    std::ostream& out_;
    bool jsonl_, trace_;
    bool keep_ = false, quiet_ = false, live_ = false;
    std::vector<std::string> lines_;
    int next_ = 0;  // the first event not yet shown
};

}  // namespace hostsim
