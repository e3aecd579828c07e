// hostprobe, loaded as the host loads it: under each combination of the
// host variants it names exactly that combination; under a host that writes
// past the capacity or leaves a text unterminated it names none; it leaves
// the world as it found it; and its report holds no document's name or path.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "harness.hpp"
#include "hostsim_support.hpp"

using namespace vbtest;
namespace fs = std::filesystem;

namespace {

// A folder whose name holds a pair, so that a cut of its path can fall
// between the halves; names the report must never show.
const char* kProbeVault = u8R"({
  "projects": [{"id": 12, "parent": 0, "name": "Secret😀zone", "description": "Hidden"}],
  "documents": [
    {"project": 12, "id": 345, "name": "privateplan", "fileName": "privateplan.dgn", "file": "files/p.dgn"}
  ]
})";

void setReportName(const fs::path& p) {
#if defined(_WIN32)
    ASSERT_TRUE(SetEnvironmentVariableW(L"HOSTPROBE_REPORT", p.wstring().c_str()));
#else
    ASSERT_EQ(setenv("HOSTPROBE_REPORT", p.c_str(), 1), 0);
#endif
}

struct ProbeRun {
    std::string report;                   // "" when no report was written
    std::vector<std::string> messages;
    std::map<std::string, std::string> families;  // "family NAME: VALUE"
    std::string hostVariant;              // the host-variant line's value
};

// One load of the probe, its report named by HOSTPROBE_REPORT, then unloaded.
ProbeRun probeOnce(Host& h, const fs::path& report, bool removeFirst = true) {
    std::error_code ec;
    if (removeFirst) fs::remove(report, ec);
    setReportName(report);
    h.mark();
    h.run("load hostprobe");
    ProbeRun r;
    r.messages = h.messages();
    h.run(".unload hostprobe");
    if (removeFirst && fs::is_regular_file(report, ec)) r.report = readFile(report);
    std::istringstream lines(r.report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("family ", 0) == 0) {
            size_t colon = line.find(": ");
            r.families[line.substr(7, colon - 7)] = line.substr(colon + 2);
        } else if (line.rfind("host-variant: ", 0) == 0) {
            r.hostVariant = line.substr(14);
        }
    }
    return r;
}

void openProbeDocument(Host& h) {
    writeFile(h.root() / "vault" / "files" / "p.dgn", "drawing");
    h.loadVault(kProbeVault, h.root() / "vault");
    h.run(".open 12 345");
}

// The variants hostsim takes from a report; "" with the reason in why when refused.
std::string variantsFrom(const std::string& report, std::string* why = nullptr) {
    char list[512] = "", err[512] = "";
    int bad = simw_host_variants_from_report(report.c_str(), list, sizeof list, err, sizeof err);
    if (why) *why = bad ? err : "";
    return list;
}

void setVariants(const std::string& list) {
    char bad[512] = "";
    ASSERT_EQ(simw_set_host_variants(list.c_str(), bad, sizeof bad), 0) << bad;
}

}  // namespace

// All 27 combinations in one process, in each of the three code pages.
TEST(HostProbe, NamesEachCombinationOfTheVariantsExactly) {
    const std::vector<std::string> lacking = {"lacking-substituted", "lacking-substituted-error", "lacking-refused"};
    const std::vector<std::string> longText = {"long-cut-error", "long-cut-silent", "long-refused"};
    const std::vector<std::string> lookup = {"lookup-fails", "lookup-cut", "lookup-untouched"};
    Host h;
    openProbeDocument(h);
    fs::path report = h.root() / "probe.report.txt";
    for (int codePage : {65001, 1252, 932}) {
        h.setCodePage(codePage);
        for (const auto& a : lacking)
            for (const auto& b : longText)
                for (const auto& c : lookup) {
                    std::string list = a + "," + b + "," + c;
                    SCOPED_TRACE(list + " in code page " + std::to_string(codePage));
                    setVariants(list);
                    ProbeRun r = probeOnce(h, report);
                    EXPECT_EQ(r.families["lacking"], a);
                    EXPECT_EQ(r.families["long"], b);
                    EXPECT_EQ(r.families["lookup"], c);
                    for (const char* family : {"crt", "names", "variables"}) EXPECT_EQ(r.families[family], "standard");
                    EXPECT_EQ(r.hostVariant, list);
                    EXPECT_EQ(variantsFrom(r.report), list);
                    EXPECT_NE(r.report.find("\ncode-page: " + std::to_string(codePage) + "\n"), std::string::npos);
                }
    }
    setVariants("");
}

// A host no variant foresaw: each fault is named, with the operation, and
// the host-variant line names the family no variant covers.
TEST(HostProbe, NamesNoVariantForAHostThatWritesPastOrLeavesNoTerminator) {
    struct Case {
        std::string variants, family, what;
    } cases[] = {
        {"test-writes-past", "long", "none: qelCnv_convertUnicodeToMultibyte wrote past the capacity it was given"},
        {"test-unterminated", "long", "none: qelCnv_convertUnicodeToMultibyte left the output without its terminator"},
        {"test-writes-past,lookup-cut", "lookup", "none: vxApi_GetProjectNamePath wrote past the capacity it was given"},
        {"test-unterminated,lookup-cut", "lookup", "none: vxApi_GetProjectNamePath left the text without its terminator"},
    };
    Host h;
    openProbeDocument(h);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variants);
        setVariants(c.variants);
        ProbeRun r = probeOnce(h, h.root() / "probe.report.txt");
        EXPECT_EQ(r.families[c.family], c.what);
        EXPECT_EQ(r.hostVariant.rfind("none: no variant covers", 0), 0u) << r.hostVariant;
        EXPECT_NE(r.hostVariant.find(c.family), std::string::npos) << r.hostVariant;
        std::string why;
        EXPECT_EQ(variantsFrom(r.report, &why), "");
        EXPECT_TRUE(contains(why, "in a way no host variant covers (" + c.family + ": " + c.what + ")")) << why;
    }
    setVariants("");
    // No real host's answer: --help does not offer them.
    Result help = vbtest::hostsim({"--help"});
    EXPECT_FALSE(contains(help.out, "test-writes-past") || contains(help.out, "test-unterminated")) << help.out;
}

// Only reads: the vault, the variables and the local files are as they were,
// nothing is sent or defined, and one message says where the report is.
TEST(HostProbe, LeavesTheWorldAsItFoundIt) {
    Host h;
    openProbeDocument(h);
    h.runAll({".cfg USE_TOLVERAN_QN_PREFIX", ".cfg QNVAR_DOCNAME kept"});
    auto state = [&] {
        h.mark();
        h.run(".print cfg");
        std::string s = simw_vault_json();
        for (const auto& line : h.transcript()) s += "\n" + line;
        for (const auto& e : fs::recursive_directory_iterator(h.root() / "vault")) s += "\n" + e.path().string();
        return s;
    };
    std::string before = state();
    fs::path report = h.root() / "probe.report.txt";
    ProbeRun r = probeOnce(h, report);
    EXPECT_EQ(state(), before);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "hostprobe: the report is in " + report.string());
    h.mark();
    h.run("load hostprobe");
    EXPECT_TRUE(h.defines().empty());
    EXPECT_TRUE(h.keyins().empty());
    h.run(".unload hostprobe");
}

// Lengths and classifications only: no name, path or file name of the open
// document, in any code page.
TEST(HostProbe, TheReportHoldsNoDocumentsNameOrPath) {
    Host h;
    openProbeDocument(h);
    ProbeRun r = probeOnce(h, h.root() / "probe.report.txt");
    ASSERT_FALSE(r.report.empty());
    for (const char* secret : {"Secret", "Hidden", "privateplan", "zone", ".dgn"})
        EXPECT_EQ(r.report.find(secret), std::string::npos) << secret;
    // Projects\Secret😀zone is 15 units, the document path 27, the file name 15.
    EXPECT_NE(r.report.find("folder path 12 units, document path 24 units, file name 15 units"), std::string::npos)
        << r.report;
}

// Without a vault document the lookups are not learnt, and the report says
// so: the value for hostsim leaves that family at its default.
TEST(HostProbe, AnOpenLocalFileLeavesTheLookupsUnlearnt) {
    Host h;
    h.run(".open-local C:\\Work\\local.dgn");
    ProbeRun r = probeOnce(h, h.root() / "probe.report.txt");
    EXPECT_EQ(r.families["lookup"], "unknown: no vault document was open");
    std::string inForce = simw_host_variants();  // lacking, long, lookup: the run's own
    EXPECT_EQ(r.hostVariant, inForce.substr(0, inForce.rfind(',')) + " (lookup not learnt: its default)");
}

// The report goes only into a new file: whatever stands at its name (a
// file, and natively a link or a FIFO) is left as it is, and the message
// says no report was made, with what it would have named.
TEST(HostProbe, TheReportIsANewFileOrNone) {
    Host h;
    openProbeDocument(h);
    fs::path dir = h.root() / "reports";
    fs::create_directories(dir);
    fs::path kept = dir / "earlier.txt";
    writeFile(kept, "an earlier report");
    std::vector<fs::path> taken = {kept};
#if !defined(_WIN32)
    fs::path target = dir / "target.txt";
    writeFile(target, "a file a link points to");
    fs::create_symlink(target, dir / "link.txt");
    fs::create_symlink(dir / "nowhere.txt", dir / "dangling.txt");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    taken.insert(taken.end(), {dir / "link.txt", dir / "dangling.txt", dir / "fifo"});
#endif
    for (const auto& name : taken) {
        SCOPED_TRACE(name.string());
        ProbeRun r = probeOnce(h, name, false);
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0].rfind("hostprobe: no report file could be made", 0), 0u) << r.messages[0];
        EXPECT_NE(r.messages[0].find(std::string("host-variant: ") + simw_host_variants()), std::string::npos);
    }
    EXPECT_EQ(readFile(kept), "an earlier report");
#if !defined(_WIN32)
    EXPECT_EQ(readFile(target), "a file a link points to");
    EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
#endif
}

// What hostsim takes from a report: the variants of the families learnt,
// and nothing from a report that is not whole or names a host it lacks.
TEST(HostProbe, HostsimTakesTheVariantsAReportNames) {
    const std::string head = "hostprobe report 1\nprobe: hostprobe 1.0.0\ncode-page: 1252\n";
    const std::string rest = "family crt: standard\nfamily names: standard\nfamily variables: standard\n";
    struct Case {
        std::string report, list, why;  // list when taken, why (a part of it) when refused
    } cases[] = {
        {head + "family lacking: lacking-refused\nfamily long: long-cut-silent\nfamily lookup: lookup-cut\n" + rest,
         "lacking-refused,long-cut-silent,lookup-cut", ""},
        {head + "family lacking: lacking-refused\nfamily long: long-cut-silent\nfamily lookup: unknown: no vault "
                "document was open\n" + rest,
         "lacking-refused,long-cut-silent", ""},
        {head + "family lacking: lacking-refused\nfamily long: long-cut-silent\nfamily lookup: none: "
                "vxApi_GetProjectNamePath cut the text and failed\n" + rest,
         "", "the host answers a vault lookup into a buffer too small in a way no host variant covers"},
        {head + "family lacking: lacking-refused\nfamily long: long-cut-silent\nfamily lookup: lookup-cut\n"
                "family crt: none: wcstombs did not stop at the count\nfamily names: standard\n"
                "family variables: standard\n",
         "", "the lent C runtime's conversions in a way no host variant covers"},
        {head + "family lacking: lookup-cut\nfamily long: long-cut-silent\nfamily lookup: lookup-cut\n" + rest, "",
         "family lacking: lookup-cut is no variant of that family"},
        {head + "family lacking: lacking-refused\nfamily lookup: lookup-cut\n" + rest, "",
         "names no answer for a text longer than the capacity"},
        {"a recording, say\nfamily lacking: lacking-refused\n", "", "not a hostprobe report"},
        {head + "family lacking: lacking-refused\nfamily long: long-cut-silent\nfamily lookup: lookup-cut\n"
                "family future: something\n" + rest,
         "", "a family this hostsim does not know: future"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        std::string why;
        EXPECT_EQ(variantsFrom(c.report, &why), c.list);
        if (c.why.empty()) EXPECT_EQ(why, "");
        else EXPECT_TRUE(contains(why, c.why)) << why;
    }
}

// The round trip: a report made in one host, handed to hostsim on its
// command line, in a suite's NAME.args or to hostsim test, makes hostsim the
// host the probe names again; a report of a host no variant covers runs
// nothing.
TEST(HostProbe, HostsimPlaysTheHostAReportNames) {
    TempDir dir;
    std::string report;
    {
        Host h;
        h.run(".open 12 345");
        setVariants("lacking-refused,long-cut-silent,lookup-untouched");
        report = probeOnce(h, dir / "host.report.txt").report;
        setVariants("");
    }
    ASSERT_FALSE(report.empty());
    fs::create_directories(dir / "suite" / "reports");
    writeFile(dir / "suite" / "reports" / "host.txt", report);
    writeFile(dir / "suite" / "probe.session", ".open 12 345\nload hostprobe\n");
    writeFile(dir / "suite" / "probe.args", "--host-variant-from reports/host.txt\n");
    writeFile(dir / "probe.session", ".open 12 345\nload hostprobe\n");
    fs::path again = dir / "again.report.txt";
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"--host-variant-from", dir.str("host.report.txt"), "--root", dir.str("root"), dir.str("probe.session")}},
        {{"test", "--print", dir.str("suite"), "probe"}},
        {{"test", "--print", "--host-variant-from", dir.str("host.report.txt"), dir.str("suite")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        std::error_code ec;
        fs::remove(again, ec);
        setReportName(again);
        Result r = vbtest::hostsim(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        ASSERT_TRUE(fs::exists(again));
        EXPECT_EQ(variantsFrom(readFile(again)), "lacking-refused,long-cut-silent,lookup-untouched");
    }

    std::string bad = report;
    bad.replace(bad.find("family long: long-cut-silent"), 28,
                "family long: none: qelCnv_convertUnicodeToMultibyte left the output without its terminator");
    writeFile(dir / "bad.report.txt", bad);
    writeFile(dir / "suite" / "reports" / "host.txt", bad);
    const std::string refused = "the host answers a text longer than the capacity in a way no host variant covers";
    Result cli = vbtest::hostsim({"--host-variant-from", dir.str("bad.report.txt"), dir.str("probe.session")});
    EXPECT_EQ(cli.code, 1);
    EXPECT_TRUE(contains(cli.err, refused)) << cli.err;
    EXPECT_EQ(cli.out, "");
    Result suite = vbtest::hostsim({"test", dir.str("suite")});
    EXPECT_EQ(suite.code, 1);
    EXPECT_TRUE(contains(suite.out, "FAIL    probe: probe.args: --host-variant-from")) << suite.out;
    EXPECT_TRUE(contains(suite.out, refused)) << suite.out;
    Result test = vbtest::hostsim({"test", "--host-variant-from", dir.str("bad.report.txt"), dir.str("suite")});
    EXPECT_EQ(test.code, 1);
    EXPECT_TRUE(contains(test.err, refused)) << test.err;
    writeFile(dir / "huge.report.txt", report + std::string(100 * 1024, '#'));
    Result huge = vbtest::hostsim({"--host-variant-from", dir.str("huge.report.txt"), dir.str("probe.session")});
    EXPECT_EQ(huge.code, 1);
    EXPECT_TRUE(contains(huge.err, "bytes, more than any report holds")) << huge.err;
    Result both = vbtest::hostsim({"--host-variant", "lookup-cut", "--host-variant-from", dir.str("bad.report.txt")});
    EXPECT_EQ(both.code, 2);
    EXPECT_TRUE(contains(both.err, "name the variants one way")) << both.err;
}

// The probe's recording build, and hostsim's recording of the plain probe,
// each replay against the plain probe: the same calls, the same report.
// The report's file is made anew for the replay under the name it had, as
// the message that names it is part of the recording.
TEST(HostProbe, ARecordingOfTheProbeReplays) {
    TempDir dir;
    writeFile(dir / "probe.session", ".open 12 345\nload hostprobe\n");
    fs::path report = dir / "probe.report.txt", recording = dir / "probe.rec.jsonl";
    struct Case {
        const char* how;
        std::vector<std::string> args;
        bool recordingBuild;
    } cases[] = {
        {"the recording build",
         {"--plugins", (binaryDir() / "recording").string(), "--root", dir.str("root"), dir.str("probe.session")},
         true},
        {"hostsim --record", {"--record", recording.string(), "--root", dir.str("root"), dir.str("probe.session")},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        std::error_code ec;
        fs::remove(recording, ec);
        fs::remove(report, ec);
        setReportName(report);
#if defined(_WIN32)
        SetEnvironmentVariableW(L"HOSTPROBE_RECORD", c.recordingBuild ? recording.wstring().c_str() : nullptr);
#else
        if (c.recordingBuild) setenv("HOSTPROBE_RECORD", recording.c_str(), 1);
        else unsetenv("HOSTPROBE_RECORD");
#endif
        Result made = vbtest::hostsim(c.args);
        ASSERT_EQ(made.code, 0) << made.err;
        std::string first = readFile(report);
        fs::remove(report, ec);
        Result replayed = vbtest::hostsim({"replay", recording.string()});
        EXPECT_EQ(replayed.code, 0) << replayed.err;
        EXPECT_TRUE(contains(replayed.out, "message: hostprobe: the report is in " + report.string())) << replayed.out;
        EXPECT_EQ(readFile(report), first);
    }
#if defined(_WIN32)
    SetEnvironmentVariableW(L"HOSTPROBE_RECORD", nullptr);
#else
    unsetenv("HOSTPROBE_RECORD");
#endif
}
