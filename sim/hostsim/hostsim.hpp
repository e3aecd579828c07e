// hostsim's parts behind run(): the options of one session and its command
// line, a session played for its transcript, the suite of golden sessions,
// the version report and the new vault.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner.hpp"

namespace hostsim {

struct Options {
    std::string vault, plugins, root = "hostsim-root", check, script, format = "text", codePage = "65001";
    std::string record;  // --record-session FILE
    std::string boundary;  // --record FILE: the recording of the platform boundary
    std::string hostVariants;  // --host-variant: "" for every default
    std::string hostVariantsFrom;  // --host-variant-from REPORT: read into hostVariants by readVariantReport
    std::string lockWait = "20";  // seconds --save waits for another run's lock of the vault
    std::string output;                     // --output FILE: where the transcript goes
    std::string expect;                     // --version --expect NAME=VERSION,...
    std::optional<std::string> scriptText;  // the script's text, read already (a suite's session)
    bool rootGiven = false;  // --root was on the command line
    bool trace = false, save = false, help = false, version = false;
};

// The command line (options.cpp). Reads its words into o; the reason they
// are unusable, or "".
std::string parseArgs(const std::vector<std::string>& args, Options& o);

// --host-variant-from: the variants the hostprobe report at path names, into
// list; the reason it cannot be used (unreadable, or a host no variant
// covers), or "".
std::string variantsFromReport(const std::string& path, std::string& list);
// The same for o's --host-variant-from, into o.hostVariants, once its path
// is final (a suite's NAME.args gives it relative to the suite's folder).
std::string readVariantReport(Options& o);

extern const char* const kUsage;
// --help: the usage, every option, host variant and directive.
std::string help();
// The directives (or the one named, with or without its period), one usage
// a line, with what each does.
std::string directiveHelp(const std::string& only = "");

// The exit code of bad usage: a command line hostsim cannot run as it is.
// A session refused so records nothing (its --record may name an input).
constexpr int kBadUsage = 2;

// One session run as hostsim test runs it, printing nothing: its exit code,
// its transcript lines and what it wrote to standard error. An .on handler
// that never ran (and is not marked optional) fails it.
struct Played {
    int code = 0;
    std::vector<std::string> transcript;
    std::string err;
};
Played play(const Options& o);

// "hostsim test [options] DIR [NAME...]": every NAME.session in DIR (or the
// ones named or matched) against its NAME.expected (suite.cpp).
int runSuite(const std::vector<std::string>& args, Streams io);

// "hostsim replay FILE [--plugins DIR] [--trace]" (replay.cpp): a recording
// of the platform boundary played against the plug-ins in plugins (or
// beside hostsim): its transcript, and at the first divergence exit code 1
// with the recorded call and the one made in err.
Played replay(const std::string& file, const std::string& plugins, bool trace);
int runReplay(const std::vector<std::string>& args, Streams io);
// "hostsim --record FILE": run (the session) with every crossing and hook
// call recorded, then the recording written to o.boundary.
int recordSession(const Options& o, Streams io, const std::function<int()>& run);

// "hostsim --version": hostsim's version, and the file version and
// description of each plug-in library in the folder (version.cpp), with
// whatever would keep the host from loading them as they are. faults is
// empty when all is well, else what is wrong with the folder in one line.
// With expect (--expect NAME=VERSION,...): one line a fault against it.
std::string versionReport(const std::filesystem::path& pluginDir, const std::string& expect,
                          std::vector<std::string>& faults);
// Why --expect's text is unusable, or "".
std::string checkExpected(const std::string& expect);

// "hostsim --new-vault DIR": a small commented vault to start from
// (newvault.cpp); never written over a vault.json that is there.
int writeNewVault(const std::string& dir, Streams io);

}  // namespace hostsim
