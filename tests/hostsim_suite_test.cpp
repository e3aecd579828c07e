// "hostsim test DIR": a folder of golden sessions, each played on a root
// folder of its own with its NAME.args, held against its NAME.expected, and
// --update to take the transcripts that differ as the new expected files.
#include <regex>

#include "hostsim_support.hpp"

namespace fs = std::filesystem;
using vbtest::contains;
using vbtest::lines;
using vbtest::readFile;
using vbtest::Result;
using vbtest::snapshot;
using vbtest::TempDir;
using vbtest::writeFile;

namespace {

using vbtest::hostsim;  // (in here, where it hides no namespace of that name)

const char* kVault = R"({"projects": [{"id": 1, "parent": 0, "name": "P"}, {"id": 2, "parent": 1, "name": "Q"}],
 "applications": [{"extension": ".dgn", "id": 3}],
 "documents": [{"project": 2, "id": 5, "name": "A", "fileName": "a.dgn", "file": "files/a.dgn"}]}
)";

// Session a copies plan.dgn out into C:\Work; session b, played after it,
// registers C:\Work\plan.dgn from a vault that its arguments name relative
// to the suite's folder. On a root of its own b finds no such file.
void writeSuite(const TempDir& dir) {
    writeFile(dir / "suite/vault/vault.json", kVault);
    writeFile(dir / "suite/vault/files/a.dgn", "stored a");
    writeFile(dir / "suite/a.session", ".dialog document 12 345\nload vaultbridge getinput\nload vaultbridge copyinput C:\\Work\n");
    // Written on Windows: the same lines, CRLF ends. A pass leaves it so.
    writeFile(dir / "suite/a.expected",
              ". dialog document 12 345\r\n> load vaultbridge getinput\r\n"
              "keyin: vba run SetTandrelInputFile projectId: 12 documentId: 345\r\n"
              "> load vaultbridge copyinput C:\\Work\r\nkeyin: vba run CopyoutTandrelInputFile Projects\\B12\\Ground floor "
              "plan|C:\\Work\\plan.dgn|All projects\\Building 12\r\n");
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

void expectSummary(const std::string& out, const std::string& counts) {
    std::vector<std::string> said = lines(out);
    ASSERT_FALSE(said.empty());
    EXPECT_TRUE(std::regex_match(said.back(), std::regex("2 sessions in [0-9]+\\.[0-9]{2} s: " + counts)))
        << said.back();
}

TEST(Suite, APassingAndADifferingSessionThenUpdateMakesBothPass) {
    TempDir dir;
    writeSuite(dir);

    Result r = hostsim({"test", dir.str("suite")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> said = lines(r.out);
    ASSERT_GE(said.size(), 4u) << r.out;
    EXPECT_EQ(said[0], "pass    a");
    EXPECT_EQ(said[1], "FAIL    b: the transcript differs from b.expected");
    EXPECT_TRUE(contains(r.out, "--- b.expected\n+++ transcript\n@@ -2,4 +2,4 @@\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "\n-message: ERROR -> addFileToVault -> an old reply\n+message: ERROR -> addFileToVault "
                                "-> no such file, nothing deleted or registered: C:\\Work\\plan.dgn\n"))
        << r.out;
    expectSummary(r.out, "1 passed, 1 failed");

    auto before = snapshot(dir / "suite");
    r = hostsim({"test", "--update", dir.str("suite")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(lines(r.out).at(0), "pass    a");
    EXPECT_EQ(lines(r.out).at(1), "updated b.expected");
    expectSummary(r.out, "1 passed, 1 updated, 0 failed");
    auto after = snapshot(dir / "suite");
    EXPECT_EQ(after["b.expected"], kBTranscript);
    after["b.expected"] = before["b.expected"];
    EXPECT_EQ(after, before);  // only the file that differed was written

    r = hostsim({"test", dir.str("suite")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(lines(r.out).at(1), "pass    b");
    expectSummary(r.out, "2 passed, 0 failed");
}

// A session that cannot pass is named with the reason. One that failed as it
// ran, or whose arguments are unusable, is never written as expected, not
// even with --update; one that has no expected file yet gets one.
TEST(Suite, WhatCannotPassIsNamedAndAFailedRunIsNeverWrittenAsExpected) {
    struct Case {
        const char* what;
        std::string session, args;
        bool update;
        int code;
        std::string said;  // part of the output
        bool written;      // c.expected exists afterwards
    } cases[] = {
        {"no expected file", "vba run M\n", "", false, 1, "FAIL    c: no c.expected (--update writes it)\n", false},
        {"no expected file, updated", "vba run M\n", "", true, 0, "updated c.expected\n", true},
        {"a root of its own", "vba run M\n", "--root /elsewhere", true, 1,
         "FAIL    c: c.args: --root (each session of a suite gets a root folder of its own) has no place here\n", false},
        {"a bad option", "vba run M\n", "--trace --bogus", true, 1, "FAIL    c: c.args: unknown option --bogus\n", false},
        {"a bad line", ".bogus\n", "", true, 1,
         "FAIL    c: hostsim ended with exit code 1\n    hostsim: ", false},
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
        EXPECT_TRUE(contains(r.out, c.said)) << r.out;
        EXPECT_EQ(fs::exists(dir / "suite/c.expected"), c.written);
        if (c.written) {
            EXPECT_EQ(readFile(dir / "suite/c.expected"), "> vba run M\n");
        }
    }
}

TEST(Suite, AFolderWithNoSessionOrABadCommandIsRefused) {
    TempDir dir;
    fs::create_directories(dir / "empty");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string said;
    } cases[] = {
        {{"test"}, 2, "hostsim: test needs the folder of the sessions\nusage: hostsim"},
        {{"test", dir.str("empty"), dir.str("empty")}, 2, "test takes [--update], [--host-variant NAME[,NAME...]] and one folder"},
        {{"test", "--check", dir.str("empty")}, 2, "test takes [--update], [--host-variant NAME[,NAME...]] and one folder, not --check"},
        {{"test", dir.str("empty")}, 1, "hostsim: " + dir.str("empty") + ": no NAME.session in it\n"},
        {{"test", dir.str("missing")}, 1, "hostsim: " + dir.str("missing") + ": cannot read the folder\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Result r = hostsim(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(contains(r.err, c.said)) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
