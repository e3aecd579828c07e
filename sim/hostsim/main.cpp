// hostsim's executable: the process around hostsim::run().
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "runner.hpp"

namespace {

// Standard output in blocks of 64 KB, written straight to the file
// descriptor. The C library would write a console's or a device's output a
// line at a time at best (Windows': a system call a byte unbuffered), and
// under Wine each write is a round trip to its server. The block goes out
// when it is full and at each flush: before a prompt or a dialog reads a
// line (cin is tied to cout), before every message on standard error (cerr
// is tied to cout too), after each line of an interactive session (a person
// at the prompt sees each line as it comes), and at the end of the run, whose
// check of standard output sees any write that failed.
class BlockOutput : public std::streambuf {
public:
    explicit BlockOutput(int fd) : fd_(fd) {
        setp(buffer_, buffer_ + sizeof buffer_);
#if defined(_WIN32)
        // The C library's text mode writes each line on its own: the line
        // ends become CR LF here instead, as text mode would write them.
        _setmode(fd_, _O_BINARY);
#endif
    }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
#if defined(_WIN32)
        text_.clear();
        for (const char* c = pbase(); c < pptr(); ++c) {
            if (*c == '\n') text_ += '\r';
            text_ += *c;
        }
        const char *p = text_.data(), *end = p + text_.size();
#else
        const char *p = pbase(), *end = pptr();
#endif
        while (p < end) {
#if defined(_WIN32)
            int n = _write(fd_, p, static_cast<unsigned>(end - p));
#else
            ssize_t n = ::write(fd_, p, static_cast<size_t>(end - p));
            if (n < 0 && errno == EINTR) continue;
#endif
            if (n <= 0) return -1;
            p += n;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return 0;
    }

private:
    int fd_;
    char buffer_[1 << 16];
#if defined(_WIN32)
    std::string text_;
#endif
};

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    SetConsoleOutputCP(CP_UTF8);  // transcripts are UTF-8
    bool terminal = _isatty(_fileno(stdin)) != 0;
    bool outTerminal = _isatty(_fileno(stdout)) != 0;
#else
    // A reader that goes away (hostsim s.session | head -1) makes the next
    // write fail, and hostsim says so and ends with exit code 1, rather than
    // dying of the signal without a word.
    signal(SIGPIPE, SIG_IGN);
    bool terminal = isatty(fileno(stdin)) != 0;
    bool outTerminal = isatty(fileno(stdout)) != 0;
#endif
    BlockOutput out(fileno(stdout));
    std::streambuf* own = std::cout.rdbuf(&out);
    std::cerr.tie(&std::cout);
    std::vector<std::string> args(argv + 1, argv + argc);
    int code = hostsim::run(args, {std::cin, terminal, std::cout, std::cerr, outTerminal});
    // cout is flushed once more as the process ends, after main's objects are
    // gone: it goes back to its own buffer (run() has written everything).
    std::cout.rdbuf(own);
    return code;
}
