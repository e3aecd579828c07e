// hostsim's executable: the process around hostsim::run().
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "runner.hpp"

int main(int argc, char** argv) {
#if defined(_WIN32)
    SetConsoleOutputCP(CP_UTF8);  // transcripts are UTF-8
    bool terminal = _isatty(_fileno(stdin)) != 0;
    bool outTerminal = _isatty(_fileno(stdout)) != 0;
#else
    bool terminal = isatty(fileno(stdin)) != 0;
    bool outTerminal = isatty(fileno(stdout)) != 0;
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    return hostsim::run(args, {std::cin, terminal, std::cout, std::cerr, outTerminal});
}
