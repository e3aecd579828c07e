// The interactive prompt: line editing and history through libedit when
// standard input is a terminal (not in the Windows build, whose console
// edits lines itself), and the recording of what was typed there.
#include "prompt.hpp"

#include <cstdio>
#include <filesystem>
#include <iostream>

#if defined(HOSTSIM_LIBEDIT)
#include <histedit.h>
#endif

namespace fs = std::filesystem;

namespace hostsim {

namespace {

// Any stream: the prompt is written, then a line is read with its bound.
class StreamLines : public LineSource {
public:
    explicit StreamLines(Streams io) : io_(io) {}
    LineRead read(const std::string& prompt, std::string& line) override {
        io_.err << prompt << std::flush;
        return readLine(io_.in, line);
    }

private:
    Streams io_;
};

#if defined(HOSTSIM_LIBEDIT)
// libedit on the terminal: emacs key bindings, the arrows through the
// session's history. Its prompt goes where hostsim's prompts go, to
// standard error, so the transcript on standard output stays clean.
class EditedLines : public LineSource {
public:
    EditedLines() {
        history_ = history_init();
        HistEvent ev;
        history(history_, &ev, H_SETSIZE, 1000);
        history(history_, &ev, H_SETUNIQUE, 1);
        el_ = el_init("hostsim", stdin, stderr, stderr);
        el_set(el_, EL_CLIENTDATA, this);
        el_set(el_, EL_PROMPT, &EditedLines::promptText);
        el_set(el_, EL_EDITOR, "emacs");
        el_set(el_, EL_HIST, history, history_);
        el_set(el_, EL_SIGNAL, 1);
        el_source(el_, nullptr);  // the user's ~/.editrc, as other libedit programs read it
    }
    ~EditedLines() override {
        el_end(el_);
        history_end(history_);
    }
    EditedLines(const EditedLines&) = delete;
    EditedLines& operator=(const EditedLines&) = delete;

    LineRead read(const std::string& prompt, std::string& line) override {
        prompt_ = prompt;
        std::cout.flush();  // the transcript so far before the prompt
        int count = 0;
        const char* text = el_gets(el_, &count);
        line.clear();
        if (!text || count <= 0) return LineRead::End;
        line.assign(text, static_cast<size_t>(count));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line.size() > kMaxLineBytes ? LineRead::TooLong : LineRead::Line;
    }
    void remember(const std::string& line) override {
        if (line.find_first_not_of(" \t") == std::string::npos) return;
        HistEvent ev;
        history(history_, &ev, H_ENTER, line.c_str());
    }

private:
    static char* promptText(EditLine* el) {
        void* self = nullptr;
        el_get(el, EL_CLIENTDATA, &self);
        return const_cast<char*>(static_cast<EditedLines*>(self)->prompt_.c_str());
    }

    EditLine* el_ = nullptr;
    History* history_ = nullptr;
    std::string prompt_;
};
#endif

}  // namespace

std::unique_ptr<LineSource> lineSource(Streams io) {
#if defined(HOSTSIM_LIBEDIT)
    // Only the process's own terminal can be edited; a stream handed in (a
    // test's) is read as it is.
    if (io.inIsTerminal && &io.in == &std::cin && &io.err == &std::cerr) return std::make_unique<EditedLines>();
#endif
    return std::make_unique<StreamLines>(io);
}

std::string SessionRecording::open(const std::string& file) {
    fs::path p = fs::u8path(file);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(p, ec)))
        return file + ": there is a file of that name already; the recording never writes over one";
    out_.open(p, std::ios::binary | std::ios::out);
    if (!out_) return file + ": cannot create the file for the recording";
    return "";
}

bool SessionRecording::ran(const std::string& line) {
    out_ << answers_ << line << '\n' << std::flush;
    answers_.clear();
    return static_cast<bool>(out_);
}

}  // namespace hostsim
