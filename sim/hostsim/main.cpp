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
#else
    // A reader that goes away (hostsim s.session | head -1) makes the next
    // write fail, and hostsim says so and ends with exit code 1, rather than
    // dying of the signal without a word.
    signal(SIGPIPE, SIG_IGN);
    bool terminal = isatty(fileno(stdin)) != 0;
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    return hostsim::run(args, {std::cin, terminal, std::cout, std::cerr});
}
