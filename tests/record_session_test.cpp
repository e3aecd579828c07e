// hostsim --record-session: what was typed at the prompt, with the answers
// given to the dialogs, becomes a session that plays the same exchange.
#include "hostsim_support.hpp"

using vbtest::contains;
using vbtest::lines;
using vbtest::Result;
using vbtest::TempDir;
using vbtest::writeFile;

namespace {

using vbtest::hostsim;  // (in here, where it hides no namespace of that name)

// The transcript without the session's own directive and comment lines,
// which a script shows and the prompt does not.
std::vector<std::string> events(const std::string& out) {
    std::vector<std::string> kept;
    for (const auto& l : lines(out))
        if (l.rfind(". ", 0) != 0 && l.rfind("#", 0) != 0) kept.push_back(l);
    return kept;
}

TEST(RecordSession, WhatWasTypedAndEachDialogsAnswerPlayTheSameSessionAgain) {
    struct Case {
        const char* what;
        std::string typed;
        std::string recorded;
    } cases[] = {
        {"dialogs answered, cancelled, and a typo that did not run",
         "# the input first\nload vaultbridge getinput\n12 346\n.dialgo x\nload vaultbridge getoutput\nc\n"
         "load vaultbridge copyinput C:\\Work\n",
         "# the input first\n.dialog document 12 346\nload vaultbridge getinput\n.dialog project cancel\n"
         "load vaultbridge getoutput\nload vaultbridge copyinput C:\\Work\n"},
        {"a wrong answer asked again; the document alone; a queued answer is typed, not asked",
         "load vaultbridge getinput\n999\n345\n.dialog project 77\nload vaultbridge getoutput\n",
         ".dialog document 12 345\nload vaultbridge getinput\n.dialog project 77\nload vaultbridge getoutput\n"},
        {"two dialogs in one key-in, through a handler",
         ".on SetTandrelInputFile load vaultbridge getoutput\nload vaultbridge getinput\n12 346\n77\n",
         ".on SetTandrelInputFile load vaultbridge getoutput\n.dialog document 12 346\n.dialog project 77\n"
         "load vaultbridge getinput\n"},
        {"the input ends inside a dialog: it is cancelled", "load vaultbridge getinput\n",
         ".dialog document cancel\nload vaultbridge getinput\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Result typed = hostsim({"--root", dir.str("root1"), "--record-session", dir.str("rec.session")}, c.typed, true);
        EXPECT_EQ(typed.code, 0) << typed.err;
        EXPECT_EQ(vbtest::readFile(dir / "rec.session"), c.recorded);
        Result replayed = hostsim({"--root", dir.str("root2"), dir.str("rec.session")});
        EXPECT_EQ(replayed.code, 0) << replayed.err;
        EXPECT_EQ(events(replayed.out), events(typed.out));
    }
}

TEST(RecordSession, TheRecordingNeverWritesOverAFileNorTakesAScript) {
    TempDir dir;
    writeFile(dir / "mine.session", "keep me\n");
    Result r = hostsim({"--root", dir.str("root"), "--record-session", dir.str("mine.session")},
                       "load vaultbridge getinput\n", true);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, "mine.session: there is a file of that name already")) << r.err;
    EXPECT_EQ(vbtest::readFile(dir / "mine.session"), "keep me\n");

    r = hostsim({"--record-session", dir.str("new.session"), dir.str("mine.session")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(contains(r.err, "--record-session records what is typed on standard input")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "new.session"));

    // A suite plays its sessions and writes nothing but what it is asked to.
    writeFile(dir / "suite/s.session", "load vaultbridge getinput\n");
    writeFile(dir / "suite/s.args", "--record-session rec.session\n");
    r = hostsim({"test", dir.str("suite")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.out, "s.args: --record-session (a suite plays sessions and records none) has no place here"))
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "suite/rec.session"));
    EXPECT_FALSE(std::filesystem::exists("rec.session"));

    // Lines piped in are recorded as they ran; a dialog nobody answers is
    // cancelled there, as it is when the recording plays.
    r = hostsim({"--root", dir.str("root"), "--record-session", dir.str("piped.session")},
                "load vaultbridge getinput\n.dialog project 77\nload vaultbridge getoutput\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(vbtest::readFile(dir / "piped.session"),
              "load vaultbridge getinput\n.dialog project 77\nload vaultbridge getoutput\n");
}

TEST(Prompt, TheBannerNamesHelp) {
    Result r = hostsim({"--root", TempDir().str("root")}, "", true);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(contains(r.err, "(.help lists the directives)")) << r.err;
}

}  // namespace
