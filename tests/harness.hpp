// The tests' view of the simulated host: drive it with session lines, the
// way hostsim does, and read back what the world recorded.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "simworld.h"

namespace vbtest {

struct TraceCall {
    std::string op;
    std::vector<std::string> args;
    std::string result;
    std::string out;
};

// One simulated host per test: a fresh world with the demo vault (or a vault
// of the test's own), the plug-ins from the test binary's folder, and a root
// folder of its own for the local files.
class Host {
public:
    Host();
    ~Host();

    // The host's code page (65001, 1252 or 932) for the rest of this host;
    // every host starts in 65001.
    void setCodePage(int codePage);

    // A session line: a key-in or a directive. Fails the test on a bad line.
    void run(const std::string& line);
    void runAll(const std::vector<std::string>& lines);
    // A session line that must be refused; returns the reason.
    std::string refuse(const std::string& line);
    // Replace the vault with vault.json text; its files are read below dir.
    void loadVault(const std::string& json, const std::filesystem::path& dir = {});

    // Everything from now on: earlier events are forgotten by the readers below.
    void mark();
    int marked() const { return mark_; }  // the first event the readers look at
    // Transcript lines since the mark: what the host and the plug-ins showed,
    // without the call lines and the session's own directive lines.
    std::vector<std::string> transcript() const;
    // Texts of the events of one kind since the mark.
    std::vector<std::string> texts(int kind) const;
    std::vector<std::string> keyins() const { return texts(SIMW_EVENT_KEYIN); }
    std::vector<std::string> messages() const { return texts(SIMW_EVENT_MESSAGE); }
    std::vector<std::string> defines() const { return texts(SIMW_EVENT_DEFINE); }
    // Platform calls since the mark; with an op name, only those.
    std::vector<TraceCall> calls(const std::string& op = "") const;
    std::vector<std::string> callNames() const;
    // The names of the vault client's calls (vxApi_...) since the mark, in order.
    std::vector<std::string> vaultCalls() const;
    int count(const std::string& op) const { return static_cast<int>(calls(op).size()); }

    // The vault's folders and documents as ".print vault" lists them
    // ("#345 plan.dgn [out]"); the listing's events join the transcript.
    std::vector<std::string> vaultListing();

    // The local file behind a Windows path of the simulated machine.
    std::filesystem::path local(const std::string& windowsPath) const;
    const std::filesystem::path& root() const { return root_; }

private:
    int mark_ = 0;
    std::filesystem::path scratch_, root_;
};

// Whether the host variant of that name is in force in this run of the tests
// (VB_HOST_VARIANT, set by the variant runs in tests/CMakeLists.txt), for the
// few outcomes that are the host's own answer rather than the plug-in's.
bool hostVariantIs(const std::string& name);
// The host variants a table runs each of its cases under: the one of a
// variant run of the tests, or every variant in the plain run.
std::vector<std::string> hostVariantsOfThisRun();
// Sets the host variants (a comma-separated list) for the host of this case;
// the next Host takes the run's own again.
void useHostVariants(const std::string& list);

// The folder the test binary (and the plug-ins) stand in.
const std::filesystem::path& binaryDir();
std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);

}  // namespace vbtest
