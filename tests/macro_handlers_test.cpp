// .on handlers as the macro tool's side of an exchange: the reply's words in
// the key-in, handlers that run once or are removed, the bounds of a chain,
// and the mistakes that must not pass by doing nothing: a handler that never
// ran, an unknown key-in, a chain that was stopped.
#include "hostsim_support.hpp"

namespace fs = std::filesystem;
using vbtest::contains;
using vbtest::Host;
using vbtest::lines;
using vbtest::Result;
using vbtest::TempDir;
using vbtest::writeFile;

namespace {

using vbtest::hostsim;  // (in here, where it hides no namespace of that name)

// The reply's words, split as the key-in processor splits them (at every
// single blank), put into the handler's key-in.
TEST(Handlers, TheRepliesWordsArePutIntoTheKeyin) {
    struct Case {
        const char* handler;
        const char* reply;
        const char* runs;
    } cases[] = {
        {"vba run Got $1", "vba run M C:\\Work\\plan.dgn", "vba run Got C:\\Work\\plan.dgn"},
        {"vba run Got $2 $1", "vba run M projectId: 12", "vba run Got 12 projectId:"},
        {"vba run Got $*", "vba run M a|b c|d  e", "vba run Got a|b c|d  e"},
        {"vba run Got [$*]", "vba run M", "vba run Got []"},
        {"vba run Got $0 $$1 $x $", "vba run M 7", "vba run Got M $1 $x $"},
        // Two blanks make an empty word, as for the plug-ins.
        {"vba run Got <$2>", "vba run M a  b", "vba run Got <>"},
        {"vba run Got $3", "vba run M a  b", "vba run Got b"},
        {"vba run Got $10", "vba run M 1 2 3 4 5 6 7 8 9 ten", "vba run Got ten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handler + std::string(" for ") + c.reply);
        Host h;
        h.run(std::string(".on M ") + c.handler);
        h.run(c.reply);
        EXPECT_EQ(h.transcript(), (std::vector<std::string>{std::string("> ") + c.reply, std::string("> ") + c.runs}));
    }
}

// A word the reply does not have is no empty text: the key-in does not run,
// and the line fails with the reason.
TEST(Handlers, AWordTheReplyDoesNotHaveIsAnErrorOfTheLine) {
    Host h;
    h.run(".on M vba run Got $2");
    std::string why = h.refuse("vba run M one");
    EXPECT_EQ(why, ".on M: $2 names a word the reply does not have (it has 1 word after the macro's name); "
                   "its key-in was not run");
    EXPECT_EQ(h.transcript(), (std::vector<std::string>{"> vba run M one", "error: " + why}));
}

// once: the first run only; .off: every handler of the macro, from then on.
// Then "retry once, then give up" is two lines.
TEST(Handlers, OnceRunsTheFirstTimeAndOffRemovesTheMacrosHandlers) {
    Host h;
    h.runAll({".on Ping once vba run Pong first", ".on ping vba run Pong every", ".on Other vba run Pong other"});
    h.run("vba run Ping");
    h.run("vba run Ping");
    h.run(".off PING");
    h.run("vba run Ping");
    h.run("vba run Other");
    EXPECT_EQ(h.transcript(), (std::vector<std::string>{
                                  "> vba run Ping", "> vba run Pong first", "> vba run Pong every",
                                  "> vba run Ping", "> vba run Pong every",
                                  "> vba run Ping",
                                  "> vba run Other", "> vba run Pong other",
                              }));
    // Nothing left to remove is a mistake of the session.
    EXPECT_EQ(h.refuse(".off Ping"), "no .on handler for Ping is there: nothing to remove");
    EXPECT_EQ(h.refuse(".on Ping once"), "usage: .on MACRO [once] [optional] KEYIN");
}

TEST(Handlers, RetryOnceThenGiveUp) {
    Host h;
    h.runAll({".on SetTandrelInputFile load vaultbridge copyinput C:\\Work",
              ".on BrowseTandrelInputFile once load vaultbridge getinput", ".dialog document cancel",
              ".dialog document cancel", "load vaultbridge getinput"});
    EXPECT_EQ(h.keyins(), (std::vector<std::string>{"vba run BrowseTandrelInputFile", "vba run BrowseTandrelInputFile"}));
    h.mark();
    h.runAll({".on BrowseTandrelInputFile once load vaultbridge getinput", ".dialog document cancel",
              ".dialog document 12 346", "load vaultbridge getinput"});
    EXPECT_EQ(h.keyins(), (std::vector<std::string>{
                              "vba run BrowseTandrelInputFile",
                              "vba run SetTandrelInputFile projectId: 12 documentId: 346",
                              "vba run CopyoutTandrelInputFile Projects\\B12\\Tandrel input|C:\\Work\\input.ips|"
                              "All projects\\Building 12",
                          }));
}

// A chain is bounded by its key-ins and by what it prints: a handler of
// 100 KB that calls itself stops after a little over 1 MiB of transcript,
// not 100 MB, and the line fails.
TEST(Handlers, AChainIsStoppedByItsCountAndByItsOutput) {
    struct Case {
        const char* what;
        std::string handler;
        std::string why;
        size_t most;  // bytes of transcript at most
    } cases[] = {
        {"a short handler", ".on Ping vba run Ping", "Key-in chain stopped after 1000 key-ins", 20000},
        {"a long handler", ".on Ping vba run Ping " + std::string(100000, 'x'),
         "Key-in chain stopped after 11 key-ins: its transcript passed 1 MiB (1048576 bytes)", 1200000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host h;
        h.run(c.handler);
        EXPECT_EQ(h.refuse("vba run Ping"), c.why);
        size_t bytes = 0;
        for (const auto& l : h.transcript()) bytes += l.size() + 1;
        EXPECT_LT(bytes, c.most);
        EXPECT_EQ(h.transcript().back(), "error: " + c.why);
        h.mark();
        h.run(".dialog project 77");
        h.run("load vaultbridge getoutput");  // the host goes on
        EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run SetTandrelOutputFolder Projects\\B12\\Output,77"});
    }
    // The trace does not count: the chain stops at the same key-in with it.
    TempDir dir;
    writeFile(dir / "s.session", ".on CopyOutQuorinFileComplete load vaultbridge getdgn plan.dgn C:\\Work\n"
                                 "\nload vaultbridge getdgn plan.dgn C:\\Work\n");
    for (bool trace : {false, true}) {
        SCOPED_TRACE(trace ? "with --trace" : "without it");
        std::vector<std::string> args{"--root", dir.str("root"), dir.str("s.session")};
        if (trace) args.insert(args.begin(), "--trace");
        Result r = hostsim(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, "s.session:3: Key-in chain stopped after 1000 key-ins\n")) << r.err;
    }
}

// hostsim's own error lines fail the run: in a script and in a suite the exit
// code is 1; at the prompt the session goes on to its end (and ends with 1).
TEST(Handlers, HostsimsOwnErrorLinesMakeTheExitNonZero) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string session;
        std::string said;
    } cases[] = {
        {"an unknown key-in", "lod vaultbridge getinput\n", "s.session:1: Unknown key-in: lod vaultbridge getinput"},
        {"a load without a name", "load\n", "s.session:1: load: no plug-in named"},
        {"a macro run without a name", "vba run\n", "s.session:1: vba run: no macro named"},
        {"a chain stopped", ".on Ping vba run Ping\nvba run Ping\n",
         "s.session:2: Key-in chain stopped after 1000 key-ins"},
        {"a plug-in that does not load", "load vaultbridg getinput\n", "s.session:1: plug-in vaultbridg did not load"},
        {"a word the reply lacks", ".on Ping vba run Pong $1\nvba run Ping\n", "s.session:2: .on Ping: $1 names a word"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "s.session", c.session);
        Result r = hostsim({"--root", dir.str("root"), dir.str("s.session")});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, c.said)) << r.err;

        writeFile(dir / "suite/s.session", c.session);
        writeFile(dir / "suite/s.expected", r.out);
        Result suite = hostsim({"test", dir.str("suite")});
        EXPECT_EQ(suite.code, 1);
        EXPECT_TRUE(contains(suite.out, "FAIL    s: hostsim ended with exit code 1")) << suite.out;

        // At the prompt the next line runs.
        Result typed = hostsim({"--root", dir.str("root")}, c.session + ".dialog project 77\nload vaultbridge getoutput\n", true);
        EXPECT_EQ(typed.code, 1);
        EXPECT_TRUE(contains(typed.out, "keyin: vba run SetTandrelOutputFolder")) << typed.out;
    }
}

// A handler whose macro never ran is named at the session's end: a warning
// in the transcript (exit 0 by hand), an error under hostsim test, nothing
// for one marked optional.
TEST(Handlers, AHandlerThatNeverRanIsNamedAtTheEnd) {
    TempDir dir;
    const std::string kGetinput = ".dialog document 12 346\nload vaultbridge getinput\n";
    struct Case {
        const char* what;
        std::string handlers;
        std::string warning;  // "" for none
    } cases[] = {
        {"a misspelt macro", ".on SetTandrelInputFil load vaultbridge copyinput C:\\Work\n",
         "warning: .on SetTandrelInputFil load vaultbridge copyinput C:\\Work never ran: no macro SetTandrelInputFil "
         "ran; did you mean SetTandrelInputFile?"},
        {"a macro that did not come", ".on BrowseTandrelInputFile vba run Retry\n",
         "warning: .on BrowseTandrelInputFile vba run Retry never ran: no macro BrowseTandrelInputFile ran"},
        {"removed before it ran", ".on Other vba run Retry\n.off Other\n",
         "warning: .on Other vba run Retry never ran: .off removed it before its macro ran"},
        {"marked optional", ".on BrowseTandrelInputFile optional vba run Retry\n", ""},
        {"optional and once", ".on BrowseTandrelInputFile once optional vba run Retry\n", ""},
        {"one that ran", ".on SetTandrelInputFile once vba run Next\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "s.session", c.handlers + kGetinput);
        Result r = hostsim({"--root", dir.str("root"), dir.str("s.session")});
        EXPECT_EQ(r.code, 0) << r.err;
        std::vector<std::string> said = lines(r.out);
        ASSERT_FALSE(said.empty());
        if (c.warning.empty()) {
            EXPECT_FALSE(contains(r.out, "warning:")) << r.out;
        } else {
            EXPECT_EQ(said.back(), c.warning);
        }
        // At the prompt the warning comes when the session ends; in JSON
        // lines it is an event of its own.
        Result typed = hostsim({"--root", dir.str("root")}, c.handlers + kGetinput, true);
        EXPECT_EQ(typed.code, 0) << typed.err;
        EXPECT_EQ(lines(typed.out).back(), said.back());
        Result json = hostsim({"--root", dir.str("root"), "--format", "jsonl", dir.str("s.session")});
        EXPECT_EQ(contains(json.out, "{\"event\":\"warning\",\"text\":\".on "), !c.warning.empty()) << json.out;

        fs::remove_all(dir / "suite");
        writeFile(dir / "suite/s.session", c.handlers + kGetinput);
        writeFile(dir / "suite/s.expected", r.out);
        Result suite = hostsim({"test", dir.str("suite")});
        EXPECT_EQ(suite.code, c.warning.empty() ? 0 : 1) << suite.out;
        if (!c.warning.empty()) {
            EXPECT_TRUE(contains(suite.out, "FAIL    s: hostsim ended with exit code 1")) << suite.out;
            EXPECT_TRUE(contains(suite.out, c.warning.substr(std::string("warning: ").size()))) << suite.out;
            EXPECT_TRUE(contains(suite.out, "an .on handler that never ran fails the session")) << suite.out;
        }
    }
}

}  // namespace
