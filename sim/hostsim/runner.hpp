// hostsim's whole run behind its command line, apart from the process: the
// executable, the tests and the benchmark all go through run().
#pragma once

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace hostsim {

struct Streams {
    std::istream& in;   // lines when no script is named
    bool inIsTerminal;  // then an interactive prompt, and dialogs ask
    std::ostream& out;  // the transcript
    std::ostream& err;  // errors, and the prompt and dialogs of an interactive run
    bool outIsTerminal = false;  // out is a terminal: diffs and verdicts in colour
};

// Runs hostsim with the words of its command line (without the program
// name). Returns the exit code: 0; 1 for an unreadable vault, script or
// expected transcript, a bad script line, a line that failed as it ran (a
// plug-in that did not load, the unload of one that is not loaded), a failed
// save, a --check difference, a golden suite with a session that does not
// pass, or output that could not be written; 2 for bad usage.
int run(const std::vector<std::string>& args, Streams io);

// The folder of the running program, where the plug-ins are by default.
std::filesystem::path exeDir();

}  // namespace hostsim
