// hostsim's executable: the process around hostsim::run().
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "runner.hpp"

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
    // The transcript goes out in blocks, not as the C library sets standard
    // output up on a console or a device (Windows': a system call a byte).
    // It is flushed after each line of the session (Transcript::print), so
    // an interactive prompt shows each line as it comes and a run stops at
    // the line it could not write; reading a line flushes it (cin is tied to
    // cout), and so does every message on standard error, so that a message
    // a user waits for comes after the transcript before it. Standard error
    // goes out a whole message a write (cerr flushes after each).
    static char outBuffer[1 << 16], errBuffer[1 << 12];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    std::setvbuf(stderr, errBuffer, _IOFBF, sizeof errBuffer);
    std::cerr.tie(&std::cout);
    std::vector<std::string> args(argv + 1, argv + argc);
    return hostsim::run(args, {std::cin, terminal, std::cout, std::cerr, outTerminal});
}
