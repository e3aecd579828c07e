// hostsim's parts behind run(): the options of one session, a session played
// for its transcript, the suite of golden sessions and the version report.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "runner.hpp"

namespace hostsim {

struct Options {
    std::string vault, plugins, root = "hostsim-root", check, script, format = "text", codePage = "65001";
    std::string hostVariants;  // --host-variant: "" for every default
    std::string lockWait = "20";  // seconds --save waits for another run's lock of the vault
    bool rootGiven = false;  // --root was on the command line
    bool trace = false, save = false, help = false, version = false;
};

// Reads the command line's words into o; the reason they are unusable, or "".
std::string parseArgs(const std::vector<std::string>& args, Options& o);

extern const char* const kUsage;

// One session run as hostsim test runs it, printing nothing: its exit code,
// its transcript lines and what it wrote to standard error. An .on handler
// that never ran (and is not marked optional) fails it.
struct Played {
    int code = 0;
    std::vector<std::string> transcript;
    std::string err;
};
Played play(const Options& o);

// "hostsim test [--update] DIR": every NAME.session in DIR against its
// NAME.expected (suite.cpp).
int runSuite(const std::vector<std::string>& args, Streams io);

// "hostsim --version": hostsim's version, and the file version and
// description of each plug-in library in the folder (version.cpp).
std::string versionReport(const std::filesystem::path& pluginDir);

// "hostsim --new-vault DIR": a small commented vault to start from
// (newvault.cpp); never written over a vault.json that is there.
int writeNewVault(const std::string& dir, Streams io);

}  // namespace hostsim
