// The interactive prompt's line source and the recording of a session typed
// at it (prompt.cpp).
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "runner.hpp"
#include "text.hpp"

namespace hostsim {

// Where the prompt's lines and the dialogs' answers come from. A terminal on
// hostsim's own standard input gets line editing and history (libedit, where
// the build has it); any other stream is read as it is, the prompt written
// before each line.
class LineSource {
public:
    virtual ~LineSource() = default;
    // Shows the prompt and reads one line, without its line end. A line that
    // ran is remembered in the history when asked (not a dialog's answer).
    virtual LineRead read(const std::string& prompt, std::string& line) = 0;
    virtual void remember(const std::string&) {}
};
std::unique_ptr<LineSource> lineSource(Streams io);

// "--record-session FILE": every line that ran, each dialog's answer given
// at the prompt written before the line as its .dialog line, so that the
// file plays the same session as a script.
class SessionRecording {
public:
    // "" when the file was created, else why it was not. A file that is
    // there already is never written over.
    std::string open(const std::string& file);
    bool isOpen() const { return out_.is_open(); }
    // A dialog's answer, as the words after ".dialog".
    void answer(const std::string& dialog) { answers_ += ".dialog " + dialog + "\n"; }
    // A line that ran, after the answers it took; false when the file could
    // not be written.
    bool ran(const std::string& line);

private:
    std::ofstream out_;
    std::string answers_;
};

}  // namespace hostsim
