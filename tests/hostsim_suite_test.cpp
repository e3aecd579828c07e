// "hostsim test DIR": a folder of golden sessions, each played on a fresh
// root folder of its own with its NAME.args and fixture folders, held
// against its NAME.expected; --update to take the transcripts that differ as
// the new expected files, NAME.actual beside a failing one, and the run's
// promises about the files it touches.
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "hostsim_support.hpp"
#include "links.hpp"

namespace fs = std::filesystem;
using vbtest::contains;
using vbtest::lines;
using vbtest::Links;
using vbtest::readFile;
using vbtest::Result;
using vbtest::ScopedCurrentDir;
using vbtest::snapshot;
using vbtest::TempDir;
using vbtest::writeFile;

namespace {

using vbtest::hostsim;  // (in here, where it hides no namespace of that name)

const char* kVault = R"({"projects": [{"id": 1, "parent": 0, "name": "P"}, {"id": 2, "parent": 1, "name": "Q"}],
 "applications": [{"extension": ".dgn", "id": 3}],
 "documents": [{"project": 2, "id": 5, "name": "A", "fileName": "a.dgn", "file": "files/a.dgn"}]}
)";

const std::string kATranscript = ". dialog document 12 345\n> load vaultbridge getinput\n"
                                 "keyin: vba run SetTandrelInputFile projectId: 12 documentId: 345\n"
                                 "> load vaultbridge copyinput C:\\Work\nkeyin: vba run CopyoutTandrelInputFile "
                                 "Projects\\B12\\Ground floor plan|C:\\Work\\plan.dgn|All projects\\Building 12\n";

// Session a copies plan.dgn out into C:\Work; session b, played after it,
// registers C:\Work\plan.dgn from a vault that its arguments name relative
// to the suite's folder. On a root of its own b finds no such file.
void writeSuite(const TempDir& dir) {
    writeFile(dir / "suite/vault/vault.json", kVault);
    writeFile(dir / "suite/vault/files/a.dgn", "stored a");
    writeFile(dir / "suite/a.session", ".dialog document 12 345\nload vaultbridge getinput\nload vaultbridge copyinput C:\\Work\n");
    // Written on Windows: the same lines, CRLF ends. A pass leaves it so.
    writeFile(dir / "suite/a.expected", std::regex_replace(kATranscript, std::regex("\n"), "\r\n"));
    writeFile(dir / "suite/b.session", ".print vault\nload vaultbridge adddgn 2 C:\\Work\\plan.dgn\n");
    writeFile(dir / "suite/b.args", "--vault vault\n");
    writeFile(dir / "suite/b.expected", "vault: P (1)\nvault:   Q (2)\nvault:     #5 a.dgn\n"
                                        "> load vaultbridge adddgn 2 C:\\Work\\plan.dgn\n"
                                        "message: ERROR -> addFileToVault -> an old reply\n");
}

const std::string kBTranscript = "vault: P (1)\nvault:   Q (2)\nvault:     #5 a.dgn\n"
                                 "> load vaultbridge adddgn 2 C:\\Work\\plan.dgn\n"
                                 "message: ERROR -> addFileToVault -> no such file, nothing deleted or registered: "
                                 "C:\\Work\\plan.dgn\n";

void expectSummary(const std::string& out, const std::string& sessions, const std::string& counts) {
    std::vector<std::string> said = lines(out);
    ASSERT_FALSE(said.empty());
    EXPECT_TRUE(std::regex_match(said.back(), std::regex(sessions + " in [0-9]+\\.[0-9]{2} s: " + counts)))
        << said.back();
}

// An environment variable set for one test, restored at its end.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        set(value.c_str());
    }
    ~ScopedEnv() { set(had_ ? old_.c_str() : nullptr); }

private:
    void set(const char* value) {
#if defined(_WIN32)
        _putenv_s(name_, value ? value : "");
        SetEnvironmentVariableA(name_, value);
#else
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
#endif
    }
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// The temporary folder of the runs a test makes: TMPDIR natively, TMP and
// TEMP on Windows.
struct ScopedTemp {
#if defined(_WIN32)
    ScopedTemp(const fs::path& p) : tmp("TMP", p.string()), temp("TEMP", p.string()) {}
    ScopedEnv tmp, temp;
#else
    ScopedTemp(const fs::path& p) : tmp("TMPDIR", p.string()) {}
    ScopedEnv tmp;
#endif
};

TEST(Suite, APassingAndADifferingSessionThenUpdateMakesBothPass) {
    TempDir dir;
    writeSuite(dir);

    Result r = hostsim({"test", dir.str("suite")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> said = lines(r.out);
    ASSERT_GE(said.size(), 4u) << r.out;
    EXPECT_EQ(said[0], "pass    a");
    // The line gives the command that takes the change.
    EXPECT_EQ(said[1], "FAIL    b: the transcript differs from b.expected (the transcript is in b.actual; hostsim "
                       "test --update " + dir.str("suite") + " b accepts it)");
    EXPECT_TRUE(contains(r.out, "--- b.expected\n+++ transcript\n@@ -2,4 +2,4 @@\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "\n-message: ERROR -> addFileToVault -> an old reply\n+message: ERROR -> addFileToVault "
                                "-> no such file, nothing deleted or registered: C:\\Work\\plan.dgn\n"))
        << r.out;
    expectSummary(r.out, "2 sessions", "1 passed, 1 failed");
    // The failing session's transcript is kept beside it for a diff tool.
    EXPECT_EQ(readFile(dir / "suite/b.actual"), kBTranscript);
    EXPECT_FALSE(fs::exists(dir / "suite/a.actual"));

    auto before = snapshot(dir / "suite");
    r = hostsim({"test", "--update", dir.str("suite")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(lines(r.out).at(0), "pass    a");
    EXPECT_EQ(lines(r.out).at(1), "updated b.expected");
    EXPECT_TRUE(contains(r.out, "\n-message: ERROR -> addFileToVault -> an old reply\n")) << r.out;  // what changed
    expectSummary(r.out, "2 sessions", "1 passed, 1 updated, 0 failed");
    auto after = snapshot(dir / "suite");
    EXPECT_EQ(after["b.expected"], kBTranscript);
    after["b.expected"] = before["b.expected"];
    before.erase("b.actual");  // it passes now: its old transcript went
    EXPECT_EQ(after, before);  // only the file that differed was written

    r = hostsim({"test", dir.str("suite")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(lines(r.out).at(1), "pass    b");
    expectSummary(r.out, "2 sessions", "2 passed, 0 failed");
}

// A session that cannot pass is named with the reason. One that failed as it
// ran, or whose arguments are unusable, is never written as expected, not
// even with --update; a new one is listed as new and shown, and written only
// with --update.
TEST(Suite, WhatCannotPassIsNamedAndAFailedRunIsNeverWrittenAsExpected) {
    struct Case {
        const char* what;
        std::string session, args;
        bool update;
        int code;
        std::string said;  // part of the output
        bool written;      // c.expected exists afterwards
    } cases[] = {
        {"no expected file", "vba run M\n", "", false, 1,
         "new     c: no c.expected yet (hostsim test --update DIR c writes it); its transcript:\n"
         "    > vba run M\n1 session in ",
         false},
        // A path written for Windows names no file on Linux: said so, with the fix.
#if !defined(_WIN32)
        {"a Windows path", "vba run M\n", "--vault vaults\\small", true, 1,
         "FAIL    c: c.args: --vault vaults\\small: a Windows path (its separator is \\), which names no file on this "
         "system: write it with / (vaults/small)\n",
         false},
        {"a drive path", "vba run M\n", "--vault C:\\vaults", true, 1,
         "FAIL    c: c.args: --vault C:\\vaults: a Windows drive path", false},
#endif
        {"no expected file, updated", "vba run M\n", "", true, 0,
         "new     c.expected written; its transcript:\n    > vba run M\n", true},
        {"a root of its own", "vba run M\n", "--root /elsewhere", true, 1,
         "FAIL    c: c.args: --root (each session of a suite gets a root folder of its own) has no place here\n", false},
        {"a save", "vba run M\n", "--vault v --save", true, 1,
         "FAIL    c: c.args: --save (a session must leave its suite's vault as it found it, or it passes once and "
         "then drifts) has no place here\n",
         false},
        {"an output file", "vba run M\n", "--output x", true, 1, "FAIL    c: c.args: --output ", false},
        {"a bad option", "vba run M\n", "--trace --bogus", true, 1, "FAIL    c: c.args: unknown option --bogus\n", false},
        {"a quote left open", "vba run M\n", "--trace\n--vault \"my vault\n", true, 1,
         "FAIL    c: c.args: line 2: the quote \" is never closed\n", false},
        {"a bad line", ".bogus\n", "", true, 1, "FAIL    c: hostsim ended with exit code 1\n    hostsim: ", false},
        {"a plug-in that does not load", "load absent\n", "", true, 1, "did not load: ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir / "suite/c.session", c.session);
        if (!c.args.empty()) writeFile(dir / "suite/c.args", c.args);
        std::vector<std::string> args{"test", dir.str("suite")};
        if (c.update) args.insert(args.begin() + 1, "--update");
        Result r = hostsim(args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(contains(r.out, std::regex_replace(c.said, std::regex("DIR"), dir.str("suite")))) << r.out;
        EXPECT_EQ(fs::exists(dir / "suite/c.expected"), c.written);
        if (c.written) {
            EXPECT_EQ(readFile(dir / "suite/c.expected"), "> vba run M\n");
        }
    }
}

TEST(Suite, AFolderWithNoSessionOrABadCommandIsRefused) {
    TempDir dir;
    fs::create_directories(dir / "empty");
    writeFile(dir / "suite/a.session", "vba run M\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string said;
    } cases[] = {
        {{"test"}, 2, "hostsim: test needs the folder of the sessions\nusage: hostsim"},
        {{"test", "--check", dir.str("empty")}, 2, "hostsim: test takes [--update] [--print] [--filter REGEX] [--junit FILE] "
                                                 "[--host-variant NAME[,NAME...] | --host-variant-from REPORT], "
                                                 "one folder and session names, not --check\n"},
        {{"test", "--update", "--print", dir.str("suite")}, 2, "test takes --update or --print, not both"},
        {{"test", "--filter", "a(", dir.str("suite")}, 2, "--filter: not a regular expression: a("},
        {{"test", dir.str("suite"), "--junit"}, 2, "--junit needs a value"},
        {{"test", "--host-variant", "bogus", dir.str("suite")}, 2, "hostsim: test --host-variant: "},
        {{"test", dir.str("empty")}, 1, "hostsim: " + dir.str("empty") + ": no NAME.session in it\n"},
        {{"test", dir.str("missing")}, 1, "hostsim: " + dir.str("missing") + ": cannot read the folder: "},
        {{"test", dir.str("suite"), "b"}, 1, "hostsim: " + dir.str("suite") + ": no b.session in it\n"},
        {{"test", "--filter", "^z", dir.str("suite")}, 1, ": no session's name matches --filter ^z\n"},
        {{"test", dir.str("suite/a.expected")}, 1, ": not a folder: test takes the folder of the sessions"},
    };
    writeFile(dir / "suite/a.expected", "> vba run M\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Result r = hostsim(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(contains(r.err, c.said)) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// One case at a time: the sessions named, a session file itself, the names
// a regular expression matches; --print shows a transcript and compares and
// writes nothing; --update NAME writes only that one.
TEST(Suite, SessionsArePlayedByNameByFileOrByFilter) {
    TempDir dir;
    writeSuite(dir);
    writeFile(dir / "suite/ab.session", "vba run M\n");
    writeFile(dir / "suite/ab.expected", "> vba run M\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> played;  // the status lines
        int code;
    } cases[] = {
        {{dir.str("suite"), "ab"}, {"pass    ab"}, 0},
        {{dir.str("suite"), "ab.session", "a"}, {"pass    ab", "pass    a"}, 0},
        {{dir.str("suite/a.session")}, {"pass    a"}, 0},
        {{"--filter", "^a", dir.str("suite")}, {"pass    a", "pass    ab"}, 0},
        {{"--filter", "b$", dir.str("suite")}, {"pass    ab", "FAIL    b: the transcript differs from b.expected"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args{"test"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = hostsim(args);
        EXPECT_EQ(r.code, c.code);
        std::vector<std::string> status;
        for (const auto& l : lines(r.out))
            if (l.rfind("pass ", 0) == 0 || l.rfind("FAIL ", 0) == 0) status.push_back(l);
        ASSERT_EQ(status.size(), c.played.size()) << r.out;
        for (size_t i = 0; i < status.size(); ++i) EXPECT_EQ(status[i].substr(0, c.played[i].size()), c.played[i]);
    }

    auto before = snapshot(dir / "suite");
    Result r = hostsim({"test", dir.str("suite"), "b", "--print"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, kBTranscript);
    r = hostsim({"test", dir.str("suite"), "a", "ab", "--print"});
    EXPECT_EQ(r.out, "== a\n" + kATranscript + "== ab\n> vba run M\n");
    EXPECT_EQ(snapshot(dir / "suite"), before);

    writeFile(dir / "suite/ab.expected", "> vba run N\n");
    r = hostsim({"test", "--update", dir.str("suite"), "b"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(readFile(dir / "suite/b.expected"), kBTranscript);
    EXPECT_EQ(readFile(dir / "suite/ab.expected"), "> vba run N\n");  // not named: left as it was
}

// An expected transcript whose session is gone is named as stale; a passing
// session's NAME.actual of an earlier failure goes.
TEST(Suite, StaleFilesAreNamedOrRemoved) {
    TempDir dir;
    writeFile(dir / "suite/a.session", "vba run M\n");
    writeFile(dir / "suite/a.expected", "> vba run M\n");
    writeFile(dir / "suite/a.actual", "> vba run N\n");
    writeFile(dir / "suite/gone.expected", "> vba run M\n");
    Result r = hostsim({"test", dir.str("suite")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "pass    a\nstale   gone.expected: there is no gone.session\n")) << r.out;
    expectSummary(r.out, "1 session", "1 passed, 0 failed, 1 stale");
    EXPECT_FALSE(fs::exists(dir / "suite/a.actual"));
    EXPECT_TRUE(fs::exists(dir / "suite/gone.expected"));  // named, not removed
    // Played by name, the rest of the folder is not judged.
    r = hostsim({"test", dir.str("suite"), "a"});
    EXPECT_FALSE(contains(r.out, "stale")) << r.out;
}

// A session's files whose session is gone, and names that fit no session,
// are named when the whole folder plays: a left .actual as stale, an .args or
// a .root/ without its session and a misspelt name as errors (a misspelt
// NAME.args would play its session on the demo vault, and --update take it).
TEST(Suite, FilesWithoutTheirSessionAndMisspeltNamesAreNamed) {
    TempDir dir;
    for (const std::string n : {"a", "ok"}) {
        writeFile(dir / ("suite/" + n + ".session"), "vba run M\n");
        writeFile(dir / ("suite/" + n + ".expected"), "> vba run M\n");
    }
    writeFile(dir / "suite/okk.args", "--trace\n");
    writeFile(dir / "suite/orphan.root/C/Work/x.dgn", "x");
    writeFile(dir / "suite/common.root/C/Work/y.dgn", "y");
    writeFile(dir / "suite/typo.sesion", "vba run M\n");
#if !defined(_WIN32)
    // (On Windows, whose names compare without case, it is ok.expected itself.)
    writeFile(dir / "suite/ok.Expected", "> vba run M\n");
#endif
    writeFile(dir / "suite/gone.actual", "> vba run M\n");
    // What is no name of a suite's files is left alone.
    writeFile(dir / "suite/vaults/v/vault.json", "{}");
    writeFile(dir / "suite/notes.txt", "notes");
    auto before = snapshot(dir / "suite");
    Result r = hostsim({"test", dir.str("suite")});
    EXPECT_EQ(r.code, 1);
    for (const std::string line : {
             "stale   gone.actual: there is no gone.session\n",
             "FAIL    okk.args: there is no okk.session, so nothing plays with it (did you mean ok.args?)\n",
             "FAIL    orphan.root/: there is no orphan.session, so nothing plays with it\n",
             "FAIL    typo.sesion: not a name of a suite's files (NAME.session, .expected, .args, .root/); did you "
             "mean typo.session?\n"})
        EXPECT_TRUE(contains(r.out, line)) << line << r.out;
#if !defined(_WIN32)
    EXPECT_TRUE(contains(r.out, "FAIL    ok.Expected: not a name of a suite's files (NAME.session, .expected, .args, "
                                ".root/); did you mean ok.expected?\n"))
        << r.out;
    const std::string misnamed = "4 files without a session";
#else
    const std::string misnamed = "3 files without a session";
#endif
    EXPECT_FALSE(contains(r.out, "common.root")) << r.out;
    EXPECT_FALSE(contains(r.out, "vault")) << r.out;
    EXPECT_FALSE(contains(r.out, "notes")) << r.out;
    expectSummary(r.out, "2 sessions", "2 passed, 0 failed, 1 stale, " + misnamed);
    EXPECT_EQ(snapshot(dir / "suite"), before);  // named, nothing removed
    // Played by name, the rest of the folder is not judged.
    r = hostsim({"test", dir.str("suite"), "a"});
    EXPECT_EQ(r.code, 0) << r.out;
}

// Fixture folders: DIR/common.root/ first, then NAME.root/, copied into the
// session's fresh root before it plays; a file of both is the session's own.
// Nothing of them is changed, and a link among them is refused.
TEST(Suite, FixtureFoldersAreCopiedIntoEachSessionsFreshRoot) {
    TempDir dir;
    writeFile(dir / "suite/vault/vault.json", kVault);
    writeFile(dir / "suite/vault/files/a.dgn", "stored a");
    writeFile(dir / "suite/common.root/C/Work/new.dgn", "common");
    writeFile(dir / "suite/common.root/C/Work/other.dgn", "common other");
    writeFile(dir / "suite/reg.root/C/Work/new.dgn", "its own");
    writeFile(dir / "suite/reg.session", "load vaultbridge adddgn 2 C:\\Work\\new.dgn\nload vaultbridge getdgn new.dgn C:\\Out\n");
    writeFile(dir / "suite/reg.args", "--vault vault\n");
    writeFile(dir / "suite/reg.expected", "> load vaultbridge adddgn 2 C:\\Work\\new.dgn\n"
                                          "> load vaultbridge getdgn new.dgn C:\\Out\n"
                                          "keyin: vba run CopyOutQuorinFileComplete C:\\Out\\new.dgn\n");
    writeFile(dir / "suite/other.session", "load vaultbridge adddgn 2 C:\\Work\\other.dgn\n");
    writeFile(dir / "suite/other.args", "--vault vault\n");
    writeFile(dir / "suite/other.expected", "> load vaultbridge adddgn 2 C:\\Work\\other.dgn\n");
    auto before = snapshot(dir / "suite");
    Result r = hostsim({"test", dir.str("suite"), "--print"});
    EXPECT_EQ(r.code, 0) << r.err;
    r = hostsim({"test", dir.str("suite")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(snapshot(dir / "suite"), before);

    {
        Links links;
        writeFile(dir / "outside.dgn", "outside");
        links.make(dir / "outside.dgn", dir / "suite/reg.root/C/Work/link.dgn");
        r = hostsim({"test", dir.str("suite"), "reg"});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.out, "FAIL    reg: reg.root/C/Work/link.dgn: a link; a fixture folder holds folders and "
                                    "files only\n"))
            << r.out;
    }
    EXPECT_EQ(readFile(dir / "outside.dgn"), "outside");
}

// A session's name is a plain file name: "...session" is named "..", which
// must never become its root folder (the temporary folder itself). Each
// session's root is a new folder below one the run made for itself, and that
// folder is the only one the run removes.
TEST(Suite, ARunRemovesOnlyTheFolderItMadeForItself) {
    TempDir dir;
    writeFile(dir / "tmp/someone-elses.txt", "keep me");
    fs::create_directories(dir / "tmp/hostsim-suite-1");  // a name an earlier hostsim used
    writeFile(dir / "tmp/hostsim-suite-1/x", "keep me too");
    writeFile(dir / "suite/...session", "vba run M\n");
    writeFile(dir / "suite/..session", "vba run M\n");
    writeFile(dir / "suite/a.session", "load vaultbridge getdgn plan.dgn C:\\Work\n");
    writeFile(dir / "suite/a.expected", "> load vaultbridge getdgn plan.dgn C:\\Work\n"
                                        "keyin: vba run CopyOutQuorinFileComplete C:\\Work\\plan.dgn\n");
    auto before = snapshot(dir / "tmp");
    Result r;
    {
        ScopedTemp temp(dir / "tmp");
        r = hostsim({"test", dir.str("suite")});
    }
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.out, "FAIL    ..: not a plain file name: a session is NAME.session with NAME a file name\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "FAIL    .: not a plain file name")) << r.out;
    EXPECT_TRUE(contains(r.out, "pass    a\n")) << r.out;
    EXPECT_EQ(snapshot(dir / "tmp"), before);
    // Nothing of the run is left: its own folder went, and only that.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir / "tmp")) entries += e.path().filename() != "" ? 1 : 0;
    EXPECT_EQ(entries, 2u);
}

#if !defined(_WIN32)
// (Windows allows no control character in a file name.)
TEST(Suite, ASessionsNameIsPrintedEscapedSoItCannotForgeALine) {
    TempDir dir;
    writeFile(dir / "suite/x\npass    forged\x1b[2J.session", ".bogus\n");
    Result r = hostsim({"test", dir.str("suite")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.out, "FAIL    x\\npass    forged\\x1B[2J: hostsim ended with exit code 1\n")) << r.out;
    for (const auto& l : lines(r.out)) EXPECT_NE(l.rfind("pass", 0), 0u) << l;
}
#endif

// --update replaces an expected file (a new file renamed over it), so what a
// link among them leads to is never written, and a link is refused; the
// same for the NAME.actual of a failure.
TEST(Suite, UpdateNeverWritesThroughALink) {
    TempDir dir;
    writeFile(dir / "outside/target.txt", "someone else's\n");
    writeFile(dir / "suite/a.session", "vba run M\n");
    writeFile(dir / "suite/b.session", "vba run M\n");
    Links links;
    links.make(dir / "outside/target.txt", dir / "suite/a.expected");
    links.make(dir / "outside/target.txt", dir / "suite/b.actual");
    writeFile(dir / "suite/b.expected", "> vba run N\n");
    auto outside = snapshot(dir / "outside");

    Result r = hostsim({"test", dir.str("suite"), "b"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "b.actual: not written: it is a link")) << r.err;
    EXPECT_EQ(snapshot(dir / "outside"), outside);

    r = hostsim({"test", "--update", dir.str("suite"), "a"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.out, "FAIL    a: a.expected: a link: hostsim reads files only as themselves, never "
                                "through a link\n"))
        << r.out;
    EXPECT_EQ(snapshot(dir / "outside"), outside);

#if !defined(_WIN32)
    // A link that leads nowhere is refused too: it would create a file
    // outside. (Under Wine such a link is no name at all, and --update
    // renames its file over the link itself: nothing outside either.)
    links.make(dir / "outside/missing.txt", dir / "suite/c.expected");
    writeFile(dir / "suite/c.session", "vba run M\n");
    r = hostsim({"test", "--update", dir.str("suite"), "c"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.out, "FAIL    c: c.expected: a link: hostsim reads files only as themselves, never "
                                "through a link\n"))
        << r.out;
#endif
    EXPECT_EQ(snapshot(dir / "outside"), outside);
    EXPECT_FALSE(fs::exists(dir / "outside/missing.txt"));

    // The report and --output too.
    links.make(dir / "outside/target.txt", dir / "report.xml");
    r = hostsim({"test", dir.str("suite"), "b", "--junit", dir.str("report.xml")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "report.xml: cannot write the report: it is a link")) << r.err;
    r = hostsim({"--root", dir.str("root"), "--output", dir.str("report.xml"), dir.str("suite/b.session")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "report.xml: cannot write the transcript: it is a link")) << r.err;
    EXPECT_EQ(snapshot(dir / "outside"), outside);

    // An expected file that is a regular file is replaced, not rewritten.
    r = hostsim({"test", "--update", dir.str("suite"), "b"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(readFile(dir / "suite/b.expected"), "> vba run M\n");
    EXPECT_EQ(snapshot(dir / "outside"), outside);
}

// The JUnit report names the folder by its own name however DIR is written.
// It may go to standard output ("-", /dev/stdout: the verdicts then go to
// standard error), or into a pipe; a link to a file elsewhere is refused.
TEST(Suite, AJunitReportIsNamedAfterItsFolderAndMayGoToStandardOutput) {
    TempDir dir;
    writeFile(dir / "suite/a.session", "vba run M\n");
    writeFile(dir / "suite/a.expected", "> vba run M\n");
    fs::create_directories(dir / "elsewhere");
    {
        ScopedCurrentDir here(dir / "elsewhere");
        Result r = hostsim({"test", "--junit", "-", "../suite/"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(contains(r.out, "<testsuite name=\"suite\"")) << r.out;
        EXPECT_TRUE(contains(r.out, "classname=\"suite\"")) << r.out;
        EXPECT_EQ(r.out.rfind("<?xml", 0), 0u) << r.out;  // the report alone
        EXPECT_TRUE(contains(r.err, "pass    a\n1 session in ")) << r.err;
    }
    {
        ScopedCurrentDir here(dir / "suite");
        Result r = hostsim({"test", "--junit", dir.str("report.xml"), "."});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(contains(readFile(dir / "report.xml"), "<testsuite name=\"suite\"")) << readFile(dir / "report.xml");
    }
#if !defined(_WIN32)
    // A pipe is written into, as a reader waits on it.
    vbtest::makeFifo(dir / "pipe");
    std::string piped;
    std::thread reader([&] { piped = readFile(dir / "pipe"); });
    Result r = hostsim({"test", "--junit", dir.str("pipe"), dir.str("suite")});
    // A reader still waiting to open the pipe (hostsim did not write) is let go.
    int fd = ::open(dir.str("pipe").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    reader.join();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(piped, "<testsuite name=\"suite\"")) << piped;
    EXPECT_TRUE(contains(r.out, "pass    a\n")) << r.out;
    // A link to a regular file elsewhere is no stream: refused, the file untouched.
    writeFile(dir / "elsewhere/kept.xml", "kept");
    fs::create_symlink(dir / "elsewhere/kept.xml", dir / "report-link.xml");
    r = hostsim({"test", "--junit", dir.str("report-link.xml"), dir.str("suite")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "cannot write the report: it is a link")) << r.err;
    EXPECT_EQ(readFile(dir / "elsewhere/kept.xml"), "kept");
#endif
}

// A suite reads its files only as themselves: NAME.session, NAME.expected,
// NAME.args or NAME.rec.jsonl as a link to a file outside is refused, and
// nothing of what it leads to is shown, neither in a diff, nor as a key-in
// that ran, nor in the report.
TEST(Suite, AFileOfTheSuiteIsNeverReadThroughALink) {
    const struct {
        const char* file;
        const char* outside;  // what the file outside holds, as that kind of file
    } cases[] = {
        {"a.session", "SECRET-1 words\n"},
        {"a.expected", "> SECRET-1 words\n"},
        {"a.args", "--SECRET-1\n"},
        {"a.rec.jsonl", "{\"SECRET-1\": 1}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        writeFile(dir / "outside/private.txt", c.outside);
        if (std::string(c.file) != "a.session" && std::string(c.file) != "a.rec.jsonl")
            writeFile(dir / "suite/a.session", "vba run M\n");
        Links links;
        links.make(dir / "outside/private.txt", dir / "suite" / c.file);
        Result r = hostsim({"test", dir.str("suite"), "--junit", dir.str("report.xml")});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.out, std::string(c.file) + ": a link: hostsim reads files only as themselves, never "
                                                          "through a link") ||
                    contains(r.err, std::string(c.file) + ": a link: hostsim reads files only as themselves"))
            << r.out << r.err;
        std::string report = readFile(dir / "report.xml");
        EXPECT_FALSE(contains(r.out + r.err + report, "SECRET")) << r.out << r.err << report;
        EXPECT_EQ(readFile(dir / "outside/private.txt"), c.outside);
    }
}

// --filter's engine takes time linear in the name and bounded memory
// whatever the pattern: 30,000 nested parentheses, or a repetition that a
// backtracking engine takes exponential time on, neither crash nor hang.
TEST(Suite, AFilterOfAnyShapeIsMatchedWithoutCrashingOrHanging) {
    TempDir dir;
    const std::string name(40, 'a');
    writeFile(dir / "suite" / (name + ".session"), "vba run M\n");
    writeFile(dir / "suite" / (name + ".expected"), "> vba run M\n");
    const std::string nested = std::string(30000, '(') + "a" + std::string(30000, ')');
    const struct {
        std::string filter;
        int code;
        const char* said;
    } cases[] = {
        {nested, 0, "pass    aaaa"},
        {"^(a|aa)*b$", 1, ": no session's name matches --filter ^(a|aa)*b$\n"},
        {"^((a*)*)*b", 1, ": no session's name matches --filter ^((a*)*)*b\n"},
        {std::string(30000, '('), 2, "--filter: not a regular expression: (((("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter.substr(0, 20));
        auto started = std::chrono::steady_clock::now();
        Result r = hostsim({"test", "--filter", c.filter, dir.str("suite")});
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(r.code, c.code) << r.err.substr(0, 300);
        EXPECT_TRUE(contains(r.out + r.err, c.said)) << r.out << r.err.substr(0, 300);
    }
}

// A FIFO (or a folder) as NAME.expected, NAME.args or the --check file is
// refused with its name at once: nothing waits for a writer. (Windows has no
// FIFO among its files; Wine shows a Linux one as a name that is not there,
// and cannot remove it again: there a folder stands for it.)
TEST(Suite, AFifoOrAFolderIsRefusedWithoutWaiting) {
#if defined(_WIN32)
    for (bool fifo : {false}) {
#else
    for (bool fifo : {true, false}) {
#endif
        for (const std::string file : {"a.expected", "a.args", "a.session"}) {
            if (!fifo && file == "a.session") continue;  // a folder NAME.session is no session
            SCOPED_TRACE((fifo ? "a FIFO as " : "a folder as ") + file);
            TempDir dir;
            fs::create_directories(dir / "suite");
            if (file != "a.session") writeFile(dir / "suite/a.session", "vba run M\n");
            if (fifo)
                vbtest::makeFifo(dir / ("suite/" + file));
            else
                fs::create_directories(dir / ("suite/" + file));
            Result r = hostsim({"test", "--update", dir.str("suite")});
            EXPECT_EQ(r.code, 1);
            EXPECT_TRUE(contains(r.out, "FAIL    a: " + file +
                                            ": not a regular file (a FIFO, a device or a folder): hostsim reads only files\n"))
                << r.out;
        }
        SCOPED_TRACE(fifo ? "a FIFO as the --check file" : "a folder as the --check file");
        TempDir dir;
        writeFile(dir / "a.session", "vba run M\n");
        if (fifo)
            vbtest::makeFifo(dir / "a.expected");
        else
            fs::create_directories(dir / "a.expected");
        Result r = hostsim({"--root", dir.str("root"), "--check", dir.str("a.expected"), dir.str("a.session")});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, "a.expected: cannot read the expected transcript: not a regular file")) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Files that Windows tools write: a UTF-8 byte-order mark and CRLF line ends
// are accepted in every file of a session; UTF-16 (PowerShell 5's ">") is
// named as such.
TEST(Suite, ByteOrderMarksCrlfAndUtf16InEveryFileOfASession) {
    const std::string bom = "\xEF\xBB\xBF";
    auto utf16 = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii) out += std::string(1, c) + '\0';
        return out;
    };
    struct Case {
        const char* what;
        std::string session, args, expected;
        std::string said;
    } cases[] = {
        {"a mark in each", bom + ".cfg A 1\r\nvba run M\r\n", bom + "--trace\r\n",
         bom + ". cfg A 1\r\n> vba run M\r\n", "pass    a\n"},
        {"a UTF-16 session", utf16(".cfg A 1\r\nvba run M\r\n"), "", ". cfg A 1\n> vba run M\n",
         "FAIL    a: a.session: the file is UTF-16; save it as UTF-8\n"},
        {"UTF-16 arguments", ".cfg A 1\nvba run M\n", utf16("--trace\r\n"), "",
         "FAIL    a: a.args: the file is UTF-16; save it as UTF-8\n"},
        {"a UTF-16 expected file", ".cfg A 1\nvba run M\n", "", utf16(". cfg A 1\r\n> vba run M\r\n"),
         "FAIL    a: a.expected: the file is UTF-16; save it as UTF-8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir / "suite/a.session", c.session);
        if (!c.args.empty()) writeFile(dir / "suite/a.args", c.args);
        writeFile(dir / "suite/a.expected", c.expected);
        Result r = hostsim({"test", dir.str("suite")});
        EXPECT_TRUE(contains(r.out, c.said)) << r.out;
    }
    // And by hand: the script, the --check file and vault.json.
    TempDir dir;
    writeFile(dir / "vault/vault.json", bom + kVault);
    writeFile(dir / "vault/files/a.dgn", "stored a");
    writeFile(dir / "v.session", ".print vault\n");
    Result v = hostsim({"--root", dir.str("root"), "--vault", dir.str("vault"), dir.str("v.session")});
    EXPECT_EQ(v.code, 0) << v.err;
    writeFile(dir / "vault/vault.json", utf16("{}"));
    v = hostsim({"--root", dir.str("root"), "--vault", dir.str("vault"), dir.str("v.session")});
    EXPECT_EQ(v.code, 1);
    EXPECT_TRUE(contains(v.err, "vault.json: the file is UTF-16; save it as UTF-8\n")) << v.err;
    writeFile(dir / "s.session", bom + ".cfg A 1\r\nvba run M\r\n");
    writeFile(dir / "s.expected", bom + ". cfg A 1\r\n> vba run M\r\n");
    Result r = hostsim({"--root", dir.str("root"), "--check", dir.str("s.expected"), dir.str("s.session")});
    EXPECT_EQ(r.code, 0) << r.err << r.out;
    r = hostsim({"--root", dir.str("root")}, bom + "vba run M\n");  // standard input
    EXPECT_EQ(r.out, "> vba run M\n") << r.err;
    writeFile(dir / "s.session", utf16("vba run M\r\n"));
    r = hostsim({"--root", dir.str("root"), dir.str("s.session")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "hostsim: " + dir.str("s.session") + ": the file is UTF-16; save it as UTF-8\n");
    writeFile(dir / "s.session", "vba run M\n");
    writeFile(dir / "s.expected", utf16("> vba run M\r\n"));
    r = hostsim({"--root", dir.str("root"), "--check", dir.str("s.expected"), dir.str("s.session")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "s.expected: cannot read the expected transcript: the file is UTF-16; save it as UTF-8"))
        << r.err;
}

// A script's comments show in the text transcript where they stand, and are
// never compared: an expected file may hold them or leave them out.
TEST(Suite, CommentsShowInTheTranscriptAndAreNeverCompared) {
    TempDir dir;
    writeFile(dir / "suite/a.session", "# the macro runs\nvba run M\n# done\n");
    Result r = hostsim({"test", dir.str("suite"), "--print"});
    EXPECT_EQ(r.out, "# the macro runs\n> vba run M\n# done\n");
    for (const std::string expected : {"> vba run M\n", "# the macro runs\n> vba run M\n# done\n", "# other\n> vba run M\n"}) {
        SCOPED_TRACE(expected);
        writeFile(dir / "suite/a.expected", expected);
        r = hostsim({"test", dir.str("suite")});
        EXPECT_EQ(r.code, 0) << r.out;
        r = hostsim({"--root", dir.str("root"), "--check", dir.str("suite/a.expected"), dir.str("suite/a.session")});
        EXPECT_EQ(r.code, 0) << r.out;
    }
    // --update writes the events alone.
    fs::remove(dir / "suite/a.expected");
    r = hostsim({"test", "--update", dir.str("suite")});
    EXPECT_EQ(readFile(dir / "suite/a.expected"), "> vba run M\n");
    // In JSON lines a comment is no event.
    r = hostsim({"--root", dir.str("root"), "--format", "jsonl", dir.str("suite/a.session")});
    EXPECT_EQ(r.out, "{\"event\":\"input\",\"text\":\"vba run M\"}\n");
}

// A diff shows the blanks and tabs a line ends in, with a note; colour only
// on a terminal, and never with NO_COLOR set.
TEST(Suite, DiffsShowTrailingBlanksAndColourOnlyOnATerminal) {
    TempDir dir;
    writeFile(dir / "a.session", ".cfg A 1\nvba run M\n");
    writeFile(dir / "a.expected", ". cfg A 1 \n> vba run M\t\n");
    auto run = [&](bool terminal) {
        std::istringstream in;
        std::ostringstream out, err;
        hostsim::run({"--root", dir.str("root"), "--check", dir.str("a.expected"), dir.str("a.session")},
                     {in, false, out, err, terminal});
        return out.str();
    };
    std::string plain = run(false);
    EXPECT_TRUE(contains(plain, "\n-. cfg A 1\xC2\xB7\n-> vba run M\xE2\x86\x92\n+. cfg A 1\n+> vba run M\n")) << plain;
    EXPECT_TRUE(contains(plain, "(\xC2\xB7 is a blank and \xE2\x86\x92 a tab that a line ends in)\n")) << plain;
    EXPECT_FALSE(contains(plain, "\x1b[")) << plain;
    {
        ScopedEnv unset("NO_COLOR", "");
        std::string coloured = run(true);
        EXPECT_TRUE(contains(coloured, "\x1b[31m-. cfg A 1\xC2\xB7\x1b[0m\n")) << coloured;
        EXPECT_TRUE(contains(coloured, "\x1b[32m+> vba run M\x1b[0m\n")) << coloured;
        EXPECT_TRUE(contains(coloured, "\x1b[36m@@ -1,2 +1,2 @@\x1b[0m\n")) << coloured;
    }
    {
        ScopedEnv no("NO_COLOR", "1");
        EXPECT_EQ(run(true), plain);
    }
    // The verdicts of a suite too.
    writeFile(dir / "suite/a.session", "vba run M\n");
    writeFile(dir / "suite/a.expected", "> vba run M\n");
    writeFile(dir / "suite/b.session", "vba run M\n");
    writeFile(dir / "suite/b.expected", "> vba run N\n");
    ScopedEnv unset("NO_COLOR", "");
    std::istringstream in;
    std::ostringstream out, err;
    hostsim::run({"test", dir.str("suite")}, {in, false, out, err, true});
    EXPECT_TRUE(contains(out.str(), "\x1b[32mpass   \x1b[0m a\n\x1b[31mFAIL   \x1b[0m b: ")) << out.str();
}

// A run by hand without --root starts from an empty hostsim-root/: what an
// earlier run left there is gone. --root keeps it; a hostsim-root that
// hostsim did not make is never emptied.
TEST(Suite, TheDefaultRootCarriesNothingFromOneRunToTheNext) {
    TempDir dir;
    writeFile(dir / "copy.session", "load vaultbridge getdgn plan.dgn C:\\Work\n");
    writeFile(dir / "register.session", "load vaultbridge adddgn 12 C:\\Work\\plan.dgn\n");
    const std::string none = "message: ERROR -> addFileToVault -> no such file, nothing deleted or registered: "
                             "C:\\Work\\plan.dgn\n";
    ScopedCurrentDir here(dir / "");
    Result r = hostsim({"copy.session"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "hostsim-root/C/Work/plan.dgn"));  // there to look at after the run
    r = hostsim({"register.session"});
    EXPECT_TRUE(contains(r.out, none)) << r.out;
    EXPECT_FALSE(fs::exists(dir / "hostsim-root/C/Work/plan.dgn"));

    r = hostsim({"--root", "kept", "copy.session"});
    r = hostsim({"--root", "kept", "register.session"});
    EXPECT_FALSE(contains(r.out, none)) << r.out;

    writeFile(dir / "mine/hostsim-root/notes.txt", "mine");
    ScopedCurrentDir mine(dir / "mine");
    r = hostsim({"../copy.session"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "hostsim: hostsim-root: a folder hostsim did not make (there is no .hostsim-root in "
                                "it), and hostsim empties its default root before each run: give --root hostsim-root "
                                "to play on it as it is, or move it away\n"))
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir / "mine/hostsim-root/notes.txt"), "mine");
}

// .help NAME at the prompt shows that directive's usage; .help is among the
// directives an unknown one lists.
TEST(Suite, HelpShowsOneDirectivesUsage) {
    TempDir dir;
    Result r = hostsim({"--root", dir.str("root")}, ".help fail\n.help .unload\n.help bogus\n.dialgo\n", true);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(contains(r.err, "  .fail OPERATION RESULT [always|nth N] [error ID MESSAGE [| DETAIL]]\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "  .unload NAME\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "  .dialog ")) << r.err;
    EXPECT_TRUE(contains(r.err, "line 3: unknown directive .bogus (the directives: ")) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("line 4: unknown directive \\.dialgo \\(the directives: [^)]* \\.help"))) << r.err;
    r = hostsim({"--help"});
    EXPECT_TRUE(contains(r.out, "  .help [NAME]\n")) << r.out;
}

}  // namespace
