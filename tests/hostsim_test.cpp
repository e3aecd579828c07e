// hostsim as its users meet it: bad input refused before anything runs and
// without a file changed, the vault saved and read back, --check, the JSON
// lines transcript, interactive dialogs and .on exchanges.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "codepage.hpp"
#include "hostsim_support.hpp"
#include "simworld_ops.h"

namespace fs = std::filesystem;
using vbtest::contains;
using vbtest::Host;
using vbtest::lines;
using vbtest::readFile;
using vbtest::Result;
using vbtest::snapshot;
using vbtest::TempDir;
using vbtest::writeFile;

namespace {

using vbtest::hostsim;  // (in here, where it hides no namespace of that name)

// A small hand-written vault: two folders, one document linked to a table.
const std::string kVault = R"({
  "projects": [{"id": 1, "parent": 0, "name": "P"}, {"id": 2, "parent": 1, "name": "Q"}],
  "states": [{"id": 1, "name": "Draft"}],
  "workflows": [{"id": 1, "name": "Review"}],
  "applications": [{"extension": ".dgn", "id": 3}],
  "documents": [{"project": 2, "id": 5, "name": "A", "fileName": "a.dgn", "state": 1, "workflow": 1,
                 "file": "files/a.dgn"}],
  "tables": [{"id": 9, "columns": ["o_projectno", "o_itemno"], "rows": [["2", "5"]]}],
  "links": [{"project": 2, "document": 5, "table": 9}]
}
)";

// Puts json at vault/vault.json with the one stored file that kVault names beside it. The stored
// file is needed because a document's file must exist: the case that points to files/b.dgn is
// refused with "no such file".
void writeVault(const TempDir& dir, const std::string& json) {
    writeFile(dir / "vault/vault.json", json);
    writeFile(dir / "vault/files/a.dgn", "stored a");
}

// Replaces the first occurrence of from; an empty to cuts it out. A from that isn't in the text
// fails the test and leaves the text as it was, so an edit that no longer fits kVault can't pass
// as a faulty vault.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// --- Bad input -------------------------------------------------------------

TEST(BadInput, AFaultyVaultIsNamedByItsJsonPathAndNothingRunsOrChanges) {
    // Each case is one edit of kVault. The number chosen for the id beyond 32 bits is 2^32 + 5:
    // cut down to 32 bits it would be 5 again, a sound id, so only a range check can catch it. The
    // duplicate extension differs in case, .dgn and .DGN, and still counts as the same.
    struct Case {
        const char* what;
        std::string from, to;
        // What must follow "vault.json: " in the errors. Indexes in the path count from 0, so
        // folder Q is projects[1]. The duplicate document is put in front of the one in kVault,
        // which moves that one to documents[1], and the later of the two is the one named.
        std::string message;
    } cases[] = {
        {"not JSON", R"("name": "P")", R"("name": P)", "not valid JSON: at line 2, column"},
        // A number too large for any type made the reader throw past its caller.
        {"a number beyond every type", R"("id": 5,)", R"("id": 1e999999,)", "not valid JSON: number overflow"},
        {"a missing field", R"("fileName": "a.dgn", )", "", "documents[0].fileName: missing"},
        {"a mistyped id", R"("id": 5,)", R"("id": "5",)", "documents[0].id: not an integer"},
        {"an id beyond 32 bits", R"("id": 5,)", R"("id": 4294967301,)", "documents[0].id: outside the 32-bit range"},
        // Read as unsigned 64-bit, it wrapped to -1.
        {"a state of 2^64-1", R"("state": 1,)", R"("state": 18446744073709551615,)",
         "documents[0].state: outside the 32-bit range"},
        // The last one won, silently.
        {"a duplicate key", R"("name": "A",)", R"("name": "A", "name": "B",)", "documents[0].name: duplicate key"},
        {"a mistyped out mark", R"("workflow": 1,)", R"("workflow": 1, "out": "yes",)",
         "documents[0].out: not true or false"},
        {"a mistyped local copy", R"("workflow": 1,)", R"("workflow": 1, "localCopy": 7,)",
         "documents[0].localCopy: not a text"},
        {"a misspelt field", R"("state": 1,)", R"("State": 1,)", "documents[0].State: unknown field"},
        {"an unknown section", R"("links":)", R"("users": [], "links":)", "users: unknown section"},
        {"a duplicate folder id", R"({"id": 2, "parent": 1)", R"({"id": 1, "parent": 1)",
         "projects[1].id: duplicate folder id 1"},
        {"a duplicate document", R"("documents": [{)",
         R"("documents": [{"project": 2, "id": 5, "name": "B", "fileName": "b.dgn", "file": "files/a.dgn"}, {)",
         "documents[1].id: duplicate document 5 in folder 2"},
        {"a duplicate extension", R"({"extension": ".dgn", "id": 3})",
         R"({"extension": ".dgn", "id": 3}, {"extension": ".DGN", "id": 4})",
         "applications[1].extension: duplicate extension .DGN"},
        {"a parent that is no folder", R"("parent": 1, "name": "Q")", R"("parent": 7, "name": "Q")",
         "projects[1].parent: unknown folder 7"},
        {"a loop of parents", R"({"id": 1, "parent": 0)", R"({"id": 1, "parent": 2)",
         "projects[0].parent: folder 1 is its own ancestor"},
        {"a document in no folder", R"({"project": 2, "id": 5)", R"({"project": 8, "id": 5)",
         "documents[0].project: unknown folder 8"},
        {"an unknown state", R"("state": 1,)", R"("state": 4,)", "documents[0].state: unknown state 4"},
        {"an unknown workflow", R"("workflow": 1,)", R"("workflow": 6,)", "documents[0].workflow: unknown workflow 6"},
        {"an unknown table", R"("table": 9)", R"("table": 6)", "links[0].table: unknown table 6"},
        {"a link to no document", R"("document": 5)", R"("document": 6)",
         "links[0].document: unknown document 6 in folder 2"},
        {"a file that does not exist", R"("files/a.dgn")", R"("files/b.dgn")",
         "documents[0].file: no such file: files/b.dgn"},
        {"a file above the vault", R"("files/a.dgn")", R"("files/../../a.dgn")",
         "documents[0].file: not a path inside the vault folder: files/../../a.dgn"},
        {"an absolute file", R"("files/a.dgn")", R"("/etc/hostname")",
         "documents[0].file: not a path inside the vault folder: /etc/hostname"},
        {"a file on a drive", R"("files/a.dgn")", R"("C:\\a.dgn")",
         "documents[0].file: not a path inside the vault folder: C:\\a.dgn"},
        // Names in the errors are the file's: shown escaped, they cannot
        // steer the terminal.
        {"a field name with controls", R"("state": 1,)", R"("St\u001b[2J\u009bate": 1,)",
         "documents[0].St\\x1B[2J\\u009Bate: unknown field"},
        {"a file name with controls", R"("files/a.dgn")", R"("../\u001b]0;x\u0007.dgn")",
         "documents[0].file: not a path inside the vault folder: ../\\x1B]0;x\\x07.dgn"},
    };
    TempDir dir;
    // A sound session with a queued answer: if a faulty vault were let through, this would run and
    // leave its key-in on the output, which the check for an empty r.out would catch.
    writeFile(dir / "session", ".dialog document 2 5\nload vaultbridge getinput\n");
    // --save is given so that a run that got too far would have leave to write the vault.
    std::vector<std::string> args{"--vault", dir.str("vault"), "--save", "--root", dir.str("root"), dir.str("session")};
    writeVault(dir, kVault);
    ASSERT_EQ(hostsim(args).code, 0);  // the vault as it stands is sound

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from kVault again, so the edits of earlier cases don't add up and each vault has
        // one fault.
        writeVault(dir, replaced(kVault, c.from, c.to));
        // Taken after the faulty vault is written, since the comparison is with what this run
        // found and not with the sound vault.
        auto before = snapshot(dir / "vault");
        Result r = hostsim(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, "vault.json: " + c.message)) << r.err;
        // ESC, BEL and U+009B, the last in its two UTF-8 bytes. The two cases with controls put
        // them into names as JSON escapes, so the reader holds the real characters by the time it
        // builds the message.
        for (const char* control : {"\x1b", "\x07", "\xc2\x9b"}) EXPECT_FALSE(contains(r.err, control)) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(snapshot(dir / "vault"), before);
    }
}

TEST(BadInput, AFaultyScriptLineIsNamedAndNoLineRuns) {
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {"load vaultbridge getinput\n.bogus\n", "session:2: unknown directive .bogus"},
        {".dialog document 12 abc\n", "session:1: bad document ids: 12 abc"},
        {"\n# a comment\n.dialog project x\n", "session:3: bad project id: x"},
        {".dialog document\n",
         "session:1: usage: .dialog document PROJECT DOCUMENT [unlisted] | .dialog document cancel | .dialog "
         "document result N\n"},
        // A real dialog offers only what the vault holds; unlisted says an
        // answer it cannot give is meant.
        {".dialog project 77\n", "session:1: no folder 77: a real dialog offers only what the vault holds (end the "
                                 "line with unlisted for an answer the vault cannot give)\n"},
        {".dialog document 77 5\n", "session:1: no folder 77: a real dialog"},
        {".dialog document result 1\n", "session:1: result 1 hands out the ids 0 0, no document of the vault"},
        {".dialog project unlisted\n", "session:1: bad project id: unlisted"},
        // .text only for an operation that hands back a text, as its row says.
        {".text vxApi_SelectProjectDlg hello\n",
         "session:1: the operation vxApi_SelectProjectDlg hands back no text: .text cannot give it one (.fail "
         "vxApi_SelectProjectDlg RESULT arms its result)\n"},
        {".text qelSystem_getTaskStatistics hello\n",
         "session:1: the operation qelSystem_getTaskStatistics hands back no text"},
        {".fail vxApi_CopyOut 0\n", "session:1: unknown operation vxApi_CopyOut"},
        {".fail vxApi_CopyOutDocument one\n", "session:1: bad result: one"},
        {".text vxApi_GetProjectNamePath long -3\n", "session:1: bad length: -3"},
        {".open 12\n", "session:1: usage: .open PROJECT DOCUMENT [ARG]"},
        {".task VLK maybe\n", "session:1: usage: .task NAME on|off"},
        {".on SetTandrelInputFile\n", "session:1: usage: .on MACRO [once] [optional] KEYIN"},
        {".print everything\n", "session:1: usage: .print cfg [PREFIX] | .print vault"},
        {"load vaultbridge getdgn pl\xff.dgn\n", "session:1: not UTF-8 text (a session is written in UTF-8)"},
    };
    TempDir dir;
    writeVault(dir, kVault);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        writeFile(dir / "session", c.script);
        auto before = snapshot(dir.str());
        Result r = hostsim({"--vault", dir.str("vault"), "--save", "--root", dir.str("root"), dir.str("session")});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ(r.out, "");  // not even the lines before the bad one ran
        EXPECT_EQ(snapshot(dir.str()), before);
    }
}

// The host's code page is a choice; a key-in it cannot hold is refused with
// its line before anything runs, never handed over with a stand-in character.
// A dialog's answer names a document the vault holds when the line runs: one
// the session registered is one; one the vault does not hold fails the line
// as it runs, and the dialog gets no answer from it.
TEST(BadInput, ADialogsDocumentIsOneTheVaultHoldsWhenTheLineRuns) {
    TempDir dir;
    writeFile(dir / "root/C/Work/new.dgn", "a drawing the macro wrote");
    writeFile(dir / "session", "load vaultbridge adddgn 12 C:\\Work\\new.dgn\n"
                               ".dialog document 12 347\nload vaultbridge getinput\n"
                               ".dialog document 12 345\nload vaultbridge getinput\n"
                               ".dialog document 12 999\nload vaultbridge getinput\n");
    Result r = hostsim({"--root", dir.str("root"), dir.str("session")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.out, "keyin: vba run SetTandrelInputFile projectId: 12 documentId: 347\n")) << r.out;
    EXPECT_TRUE(contains(r.out, ". dialog document 12 999\n> load vaultbridge getinput\n"
                                "keyin: vba run BrowseTandrelInputFile\n"))
        << r.out;
    EXPECT_TRUE(contains(r.err, "session:6: no document 999 in folder 12: a real dialog offers only what the vault "
                                "holds (end the line with unlisted for an answer the vault cannot give); the dialog "
                                "was given no answer\n"))
        << r.err;
}

TEST(BadInput, AKeyinOutsideTheCodePageIsRefusedBeforeAnythingRuns) {
    TempDir dir;
    writeFile(dir / "session", "load vaultbridge getinput\nload vaultbridge getdgn C:\\W\\\xE5\x9B\xB3.dgn\n");
    Result r = hostsim({"--root", dir.str("root"), "--codepage", "1252", dir.str("session")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "session:2: the host's code page 1252 cannot hold this key-in")) << r.err;
    EXPECT_EQ(r.out, "");
    // The same session with the other code page: the refusal above depends on --codepage and not
    // on the path being non-ASCII.
    r = hostsim({"--root", dir.str("root"), "--codepage", "932", dir.str("session")});
    EXPECT_EQ(r.code, 0) << r.err;
    // An unsupported code page is a fault of the command line and exits with 2, while a key-in the
    // chosen page can't hold is a fault of the script and exits with 1.
    r = hostsim({"--codepage", "936"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(contains(r.err, "--codepage is 65001, 1252 or 932, not 936")) << r.err;
}

TEST(BadInput, UnreadableFilesAreNamedAndNothingRuns) {
    TempDir dir;
    // This session is sound, so in the cases that pass it the expected transcript or the vault is
    // the only thing wrong.
    writeFile(dir / "session", "load vaultbridge getinput\n");
    struct Case {
        std::vector<std::string> args;
        // Only the end of the path and the reason, because what comes before them is the temporary
        // folder, which differs from run to run.
        std::string message;
    } cases[] = {
        {{dir.str("missing.session")}, "missing.session: cannot read the script"},
        {{dir.str()}, ": cannot read the script"},  // a folder
        {{"--check", dir.str("missing.expected"), dir.str("session")},
         "missing.expected: cannot read the expected transcript"},
        {{"--vault", dir.str("novault"), dir.str("session")}, "vault.json: cannot read the file"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Put in front of each case's own arguments, which is why the loop takes the cases by
        // non-const reference. The first case becomes --root, the root folder, missing.session.
        c.args.insert(c.args.begin(), {"--root", dir.str("root")});
        Result r = hostsim(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(BadInput, BadUsageExitsWithTwoAndTheUsage) {
    // An unknown option, an option without its value, --save without a vault, an unknown format, a
    // second script and an empty value.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"--vault"}, {"--save"}, {"--format", "xml"}, {"a.session", "b.session"}, {"--root", ""},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.at(0));
        Result r = hostsim(args);
        // Bad usage has an exit code of its own: 2, where a faulty vault, script or missing file
        // gives 1.
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(contains(r.err, "usage: hostsim")) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// An output that is a file the run reads would replace it: --output,
// --record, --record-session and a suite's --junit are refused when they name
// the session, a file of the vault, or an expected transcript, however
// spelt (another way there, a hard link), and nothing is written or run.
TEST(BadInput, AnOutputThatIsAFileTheRunReadsIsRefused) {
    TempDir dir;
    writeVault(dir, kVault);
    writeFile(dir / "a.session", "load vaultbridge getinput\n");
    writeFile(dir / "a.expected", "> load vaultbridge getinput\n");
    writeFile(dir / "suite/s.session", "vba run M\n");
    writeFile(dir / "suite/s.args", "--vault ../vault\n");
    writeFile(dir / "suite/s.expected", "> vba run M\n");
    fs::create_hard_link(dir / "a.session", dir / "hard.session");
    const std::string session = dir.str("a.session");
    const struct {
        std::vector<std::string> args;
        const char* input;  // standard input
        const char* what;   // the input the output is
    } cases[] = {
        {{"--vault", dir.str("vault"), "--record", dir.str("vault/vault.json"), session}, "", "the vault's vault.json"},
        {{"--vault", dir.str("vault"), "--output", dir.str("vault/files/a.dgn"), session}, "",
         "the vault's stored file files/a.dgn"},
        {{"--output", session, session}, "", "the session"},
        {{"--output", dir.str("vault/../a.session"), session}, "", "the session"},
        {{"--output", dir.str("hard.session"), session}, "", "the session"},
        {{"--check", dir.str("a.expected"), "--output", dir.str("a.expected"), session}, "",
         "the expected transcript"},
        {{"--vault", dir.str("vault"), "--record-session", dir.str("vault/vault.json")}, "vba run M\n",
         "the vault's vault.json"},
        {{"test", dir.str("suite"), "--junit", dir.str("suite/s.expected")}, "", "the suite's s.expected"},
        {{"test", dir.str("suite"), "--junit", dir.str("vault/vault.json")}, "", "the vault's vault.json"},
    };
    const auto before = snapshot(dir / "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.at(c.args.size() - 2));
        std::vector<std::string> args = c.args;
        if (args[0] != "test") args.insert(args.begin(), {"--root", dir.str("root")});
        Result r = hostsim(args, c.input);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(contains(r.err, std::string(": that is ") + c.what +
                                        ", which this run reads: an output never replaces an input; nothing was run"))
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(snapshot(dir / ""), before);
    }
}

// Every file name and argument hostsim names in a message is shown escaped:
// an ESC or a C1 control (U+009B starts a terminal's control sequence as
// ESC [ does) in one cannot steer the terminal that shows it.
TEST(BadInput, FileNamesAndArgumentsInMessagesAreShownEscaped) {
    TempDir dir;
    writeFile(dir / "a.session", "vba run M\n");
    const std::string esc = "\x1b]0;owned\x07", c1 = "\xC2\x9B" "2J";
    const std::vector<std::vector<std::string>> cases = {
        {dir.str("x" + esc + ".session")},
        {dir.str("x" + c1 + ".session")},
        {"--check", dir.str("x" + esc), dir.str("a.session")},
        {"--output", dir.str("no" + esc + "/out.txt"), dir.str("a.session")},
        {"--host-variant", "bad" + esc, dir.str("a.session")},
        {"--format", "x" + c1},
        {"--" + esc},
        {"--lock-wait", esc},
        {"--codepage", c1},
        {"--vault", dir.str("v" + esc), dir.str("a.session")},
        {"--vault", dir.str("v" + esc), "--save", dir.str("a.session")},
        {"test", "--filter", "(" + esc, dir.str("")},
        {"test", "--filter", "nothing" + c1, dir.str("")},
        {"test", "--host-variant", "bad" + c1, dir.str("")},
        {"--version", "--plugins", dir.str("p" + esc)},
    };
    for (const auto& args : cases) {
        std::vector<std::string> a = args;
        if (a[0] != "test" && a[0] != "--version") a.insert(a.begin(), {"--root", dir.str("root")});
        SCOPED_TRACE(testing::PrintToString(a));
        Result r = hostsim(a);
        EXPECT_NE(r.code, 0);
        for (const std::string& said : {r.out, r.err}) {
            EXPECT_FALSE(contains(said, "\x1b") || contains(said, "\xC2\x9B")) << said;
        }
        EXPECT_TRUE(contains(r.out + r.err, "\\x1B") || contains(r.out + r.err, "\\u009B")) << r.out << r.err;
    }
}

// --- --check ---------------------------------------------------------------

TEST(Check, TheTranscriptIsComparedWithTheExpectedFile) {
    TempDir dir;
    writeFile(dir / "session", ".dialog document 12 346\nload vaultbridge getinput\n");
    // The last line of the session's transcript. The cases build their expected files from it and
    // the directive's line, so a passing case and a failing one differ only where they mean to.
    const std::string set = "keyin: vba run SetTandrelInputFile projectId: 12 documentId: 346";
    const std::string dialog = ". dialog document 12 346";  // the directive shows where the answer came from
    struct Case {
        std::string expected;
        int code;
        // Empty for the cases that pass, and contains finds an empty text in anything. In the
        // fourth case both sides have three lines, hence "-1,3 +1,3": two lines in common, then
        // the expected one with a minus and the one that came with a plus.
        std::string diff;  // a part of the printed diff
    } cases[] = {
        {dialog + "\n> load vaultbridge getinput\n" + set + "\n", 0, ""},
        {dialog + "\r\n> load vaultbridge getinput\r\n" + set + "\r\n", 0, ""},  // written on Windows
        {dialog + "\n> load vaultbridge getinput\n" + set, 0, ""},                 // no final newline
        {dialog + "\n> load vaultbridge getinput\nkeyin: vba run BrowseTandrelInputFile\n", 1,
         "@@ -1,3 +1,3 @@\n " + dialog + "\n > load vaultbridge getinput\n-keyin: vba run BrowseTandrelInputFile\n+" + set +
             "\n"},
        {dialog + "\n> load vaultbridge getinput\n", 1, "+" + set + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        writeFile(dir / "expected", c.expected);
        // Only the verdict is printed: a pass line, or the diff alone; the
        // transcript goes to --output.
        Result r = hostsim({"--root", dir.str("root"), "--check", dir.str("expected"), dir.str("session")});
        EXPECT_EQ(r.code, c.code);
        // What --output must hold whichever case it is: line feeds and a final newline, even where
        // the expected file has CR LF or lacks its last newline.
        std::string transcript = dialog + "\n> load vaultbridge getinput\n" + set + "\n";
        if (c.code == 0) {
            EXPECT_EQ(r.out, "pass: the transcript matches " + dir.str("expected") + "\n");
        } else {
            // rfind with position 0 finds the text only at the very start, so this asks that the
            // diff comes first with no line before it.
            EXPECT_EQ(r.out.rfind("--- " + dir.str("expected") + "\n+++ transcript\n", 0), 0u) << r.out;
        }
        EXPECT_TRUE(contains(r.out, c.diff)) << r.out;
        // Removes the file the previous case left, so the reading below can't be satisfied by old
        // content. In the first case there is none, which fs::remove takes without an error.
        fs::remove(dir / "out.txt");
        Result kept = hostsim({"--root", dir.str("root"), "--check", dir.str("expected"), "--output", dir.str("out.txt"),
                               dir.str("session")});
        // With --output the verdict on the screen stays the same, and the transcript is written
        // even when the check fails.
        EXPECT_EQ(kept.out, r.out);
        EXPECT_EQ(readFile(dir / "out.txt"), transcript);
    }
    // --output alone: the transcript goes to the file and nothing is printed.
    Result r = hostsim({"--root", dir.str("root"), "--output", dir.str("alone.txt"), dir.str("session")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir / "alone.txt"), dialog + "\n> load vaultbridge getinput\n" + set + "\n");
}

// --- --save: a vault that remembers ------------------------------------------

TEST(Save, ASessionThatChangesNothingLeavesEveryFileAsItWas) {
    TempDir dir;
    writeVault(dir, kVault);  // hand-written: a rewrite would show at once
    // Chooses a document and a folder and prints the vault: key-ins and directives that read the
    // vault without changing a document in it.
    writeFile(dir / "session", ".dialog document 2 5\nload vaultbridge getinput\n.dialog project 2\n"
                               "load vaultbridge getoutput\n.print vault\n");
    auto before = snapshot(dir / "vault");
    Result r = hostsim({"--vault", dir.str("vault"), "--save", "--root", dir.str("root"), dir.str("session")});
    EXPECT_EQ(r.code, 0) << r.err;
    // Shows that the session really ran, so the unchanged files below don't come from a run that
    // did nothing. Folder 2 is Q below P, hence P\Q.
    EXPECT_TRUE(contains(r.out, "keyin: vba run SetTandrelOutputFolder P\\Q,2")) << r.out;
    EXPECT_EQ(snapshot(dir / "vault"), before);
}

TEST(Save, ASavedVaultRemembersWhatIsOutAndPlaysOn) {
    // This test first drives the simulated host through its C functions and only later through
    // hostsim. The simw_ calls take no handle: loading, copying out and saving act on the same
    // state, so each step builds on the one before.
    Host h;
    TempDir dir;
    writeVault(dir, kVault);
    char err[512] = "";
    ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
    WideChar local[256];
    ASSERT_EQ(simw_vxApi_CopyOutDocument(2, 5, SIM_WIDE("C:\\Work"), local, 256), 1);
    // The copy-out marks the vault as changed and the save below clears the mark. Both ends are
    // checked, here for 1 and after the save for 0.
    ASSERT_EQ(simw_vault_changed(), 1);
    ASSERT_EQ(simw_save_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
    EXPECT_EQ(simw_vault_changed(), 0);

    auto saved = snapshot(dir / "vault");
    EXPECT_EQ(saved.size(), 2u);  // vault.json and the stored file; no temporary left
    EXPECT_EQ(saved["files/a.dgn"], "stored a");
    // Parsed and not compared as text, so this test depends on the values and not on the layout of
    // the file.
    auto json = nlohmann::json::parse(saved["vault.json"]);
    EXPECT_EQ(json["documents"][0]["out"], true);
    // The folder given to the copy-out joined with the document's fileName. It is kept as the
    // host's path and not as the real path below the root.
    EXPECT_EQ(json["documents"][0]["localCopy"], "C:\\Work\\a.dgn");

    // Read back, it is the same vault: saving it again writes the same bytes,
    // and the local copy still leads to its folder.
    ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
    ASSERT_EQ(simw_save_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
    EXPECT_EQ(snapshot(dir / "vault"), saved);
    // The copy was recorded as C:\Work\a.dgn. Asking with forward slashes and other letter case
    // must still find it and give its folder, 2, so the lookup ignores both differences.
    EXPECT_EQ(simw_vxApi_GetProjectIdFromFileName2(SIM_WIDE("c:/work/A.DGN")), 2);

    writeFile(dir / "session", ".print vault\n.dialog document 2 5\nload vaultbridge getinput\n");
    Result r = hostsim({"--vault", dir.str("vault"), "--save", "--root", dir.str("root"), dir.str("session")});
    EXPECT_EQ(r.code, 0) << r.err;
    // .print vault indents by two spaces for each level: P at none, Q at two, its document at
    // four. "[out]" is read back from the saved file, as this run loads the vault anew.
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"vault: P (1)", "vault:   Q (2)", "vault:     #5 a.dgn [out]",
                                                      ". dialog document 2 5", "> load vaultbridge getinput",
                                                      "keyin: vba run SetTandrelInputFile projectId: 2 documentId: 5"}));
    // Choosing a document that is already out changes nothing, so even with --save the files keep
    // their bytes.
    EXPECT_EQ(snapshot(dir / "vault"), saved);
}

// --new-vault writes a commented vault that loads and plays as it is, and
// never over a vault that is there.
TEST(Save, ANewVaultLoadsAsItIsAndIsNeverWrittenOverAnother) {
    TempDir dir;
    Result r = hostsim({"--new-vault", dir.str("mine")});
    EXPECT_EQ(r.code, 0) << r.err;
    // The comments are not plain JSON, so the run below also shows that the vault reader accepts
    // them.
    EXPECT_TRUE(contains(readFile(dir / "mine/vault.json"), "// ")) << "a commented vault";
    // Copies out one document, then opens document 345 of folder 12 so that propstamp has a
    // document whose properties it can turn into a define. The vault must hold both for the two
    // checks on the output.
    writeFile(dir / "session", "load vaultbridge getdgn plan.dgn C:\\Work\n.open 12 345\nload propstamp\n");
    // Without --save, so the copy-out stays in this run and the vault folder is left as
    // --new-vault made it.
    r = hostsim({"--vault", dir.str("mine"), "--root", dir.str("root"), dir.str("session")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "keyin: vba run CopyOutQuorinFileComplete C:\\Work\\plan.dgn\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "define: QNVAR_SHEET_NO=A-101\n")) << r.out;
    // Taken before the second --new-vault into the same folder, which must fail with 1 and leave
    // what is there byte for byte.
    auto before = snapshot(dir / "mine");
    r = hostsim({"--new-vault", dir.str("mine")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(snapshot(dir / "mine"), before);
}

// A saved vault has one item a line: a session that changes one document
// changes one line of vault.json.
TEST(Save, OneChangedDocumentIsOneChangedLine) {
    TempDir dir;
    ASSERT_EQ(hostsim({"--new-vault", dir.str("mine")}).code, 0);
    // One whole run with --save: it loads the vault from disk, plays one key-in and saves. The
    // next call therefore starts from what the previous one wrote.
    auto save = [&](const std::string& keyin) {
        writeFile(dir / "session", keyin + "\n");
        Result r = hostsim({"--vault", dir.str("mine"), "--save", "--root", dir.str("root"), dir.str("session")});
        EXPECT_EQ(r.code, 0) << r.err;
        return lines(readFile(dir / "mine/vault.json"));
    };
    // The baseline is a file that a save wrote and not the one from --new-vault, so the layout is
    // the same on both sides and only the second copy-out can make a difference.
    const auto first = save("load vaultbridge getdgn plan.dgn C:\\Work");
    const auto second = save("load vaultbridge getdgn section.dgn C:\\Work");
    // Must hold before the loop, which goes by the length of first and reads second at the same
    // index.
    ASSERT_EQ(first.size(), second.size());
    int changed = 0;
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i] != second[i]) {
            ++changed;
            // There is no space after the colon because this is the form a save writes; the
            // hand-written vaults in this file have one there.
            EXPECT_TRUE(contains(second[i], "\"id\":346")) << second[i];
        }
    EXPECT_EQ(changed, 1);
}

// The file's own order of sections and documents is kept, so a hand-written
// vault changes by one line a changed document too, and the document adddgn
// creates to replace another takes that one's line.
TEST(Save, TheFilesOrderIsKeptAndEachChangeIsOneLine) {
    TempDir dir;
    // The order is unusual on purpose: document ids run 7, 5, 3, links come before the tables they
    // name, and folder Q comes before its parent P. The vault must load all the same, so
    // references can point forward. The states, workflows and applications are left out.
    writeFile(dir / "vault/vault.json", R"({
  // documents first, and not in the order of folder and id
  "documents": [
    {"project": 2, "id": 7, "name": "B", "fileName": "b.dgn", "file": "files/b.dgn"},
    {"project": 2, "id": 5, "name": "A", "fileName": "a.dgn", "file": "files/a.dgn"},
    {"project": 1, "id": 3, "name": "C", "fileName": "c.dgn", "file": "files/c.dgn"}
  ],
  "links": [{"project": 2, "document": 5, "table": 9}],
  "tables": [{"id": 9, "columns": ["o_projectno", "o_itemno"], "rows": [["2", "5"]]}],
  "projects": [{"id": 2, "parent": 1, "name": "Q"}, {"id": 1, "parent": 0, "name": "P"}]
}
)");
    for (const char* f : {"a", "b", "c"}) writeFile(dir / "vault/files" / (std::string(f) + ".dgn"), f);
    // C:\Work\c.dgn as the session sees it: the drive letter becomes a folder below --root. adddgn
    // reads its new content from here.
    writeFile(dir / "root/C/Work/c.dgn", "a new c");
    auto save = [&](const std::string& keyin) {
        writeFile(dir / "session", keyin + "\n");
        Result r = hostsim({"--vault", dir.str("vault"), "--save", "--root", dir.str("root"), dir.str("session")});
        EXPECT_EQ(r.code, 0) << r.err << r.out;
        return lines(readFile(dir / "vault/vault.json"));
    };
    // The lines that differ between two saves.
    auto changed = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
        std::vector<std::string> out;
        // Lines are paired by their index, so a line added or removed would shift all that follow;
        // the sizes must agree for the result to mean changed lines. This is an EXPECT because the
        // lambda has to return a value, and the loop stops at the shorter of the two.
        EXPECT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i]) out.push_back(b[i]);
        return out;
    };
    const auto first = save("load vaultbridge getdgn a.dgn C:\\Work");
    std::vector<std::string> order;  // sections and documents, as saved
    for (const auto& l : first) {
        // A section's line starts with two spaces and a quote, so its name begins at index 3. In
        // the line for documents the closing quote is at 12, and 12 - 3 = 9 characters are taken.
        if (l.rfind("  \"", 0) == 0) order.push_back(l.substr(3, l.find('"', 3) - 3));
        // The text searched for is 8 characters long, so name + 8 is the first character of the
        // name itself; the document names here have just one.
        size_t name = l.find("\"name\":\"");
        // Links start with the project too but have no name, and folders start with their id, so
        // both tests together leave only the documents.
        if (l.rfind("    {\"project\"", 0) == 0 && name != std::string::npos) order.push_back(l.substr(name + 8, 1));
    }
    // The sections the file had keep their order, and the three it lacked are added after them.
    EXPECT_EQ(order, (std::vector<std::string>{"documents", "B", "A", "C", "links", "tables", "projects", "states",
                                               "workflows", "applications"}));

    const auto second = save("load vaultbridge getdgn b.dgn C:\\Work");
    auto diff = changed(first, second);
    // An ASSERT, because the next line reads diff[0].
    ASSERT_EQ(diff.size(), 1u);
    EXPECT_TRUE(contains(diff[0], "\"id\":7")) << diff[0];

    // Folder 1 already has a c.dgn, document C, so this is the case where the new document
    // replaces an old one.
    const auto third = save("load vaultbridge adddgn 1 C:\\Work\\c.dgn");
    diff = changed(second, third);
    ASSERT_EQ(diff.size(), 1u);
    EXPECT_TRUE(contains(diff[0], "\"fileName\":\"c.dgn\"")) << diff[0];
    EXPECT_EQ(third[4], diff[0]);  // where C was, after "documents", B and A
}

// --vault takes the vault's folder or the path of its vault.json.
TEST(Save, TheVaultIsNamedByItsFolderOrItsVaultJson) {
    TempDir dir;
    writeVault(dir, kVault);
    writeFile(dir / "session", ".print vault\n");
    for (const std::string& vault : {dir.str("vault"), dir.str("vault") + "/vault.json"}) {
        SCOPED_TRACE(vault);
        Result r = hostsim({"--vault", vault, "--root", dir.str("root"), dir.str("session")});
        EXPECT_EQ(r.code, 0) << r.err;
        // A loaded vault prints its top folder first. Another vault, such as the one used when no
        // --vault is given, would start with a different name.
        EXPECT_EQ(lines(r.out).at(0), "vault: P (1)");
    }
}

TEST(Save, ACreatedDocumentGetsAStoredFileOfItsOwn) {
    Host h;
    TempDir dir;
    // The name the new document's file would get is taken already.
    writeVault(dir, replaced(kVault, R"("file": "files/a.dgn")", R"("file": "files/2-6-new.dgn")"));
    // Renames the stored file to fit the edited vault.json. The name is built from the folder, the
    // id and the file name of the document made below: 2, 6 and new.dgn.
    fs::rename(dir / "vault/files/a.dgn", dir / "vault/files/2-6-new.dgn");
    writeFile(h.local("C:\\Work\\new.dgn"), "new content");
    char err[512] = "";
    ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
    // The id asked for is passed by pointer. It must be 6 here, as the name already taken was made
    // for that number.
    VxId id = 6;
    ASSERT_EQ(simw_vxApi_CreateDocument(&id, 2, 0, 0, 0, 3, 0, 0, SIM_WIDE("C:\\Work\\new.dgn"), SIM_WIDE("new.dgn"), SIM_WIDE("New"), SIM_WIDE(""), SIM_WIDE(""),
                                        0, 0, 0, 0, 0),
              1);
    ASSERT_EQ(simw_save_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
    auto saved = snapshot(dir / "vault");
    // The old document's content is still under its own name, so the save didn't put the new file
    // over it.
    EXPECT_EQ(saved["files/2-6-new.dgn"], "stored a");
    auto json = nlohmann::json::parse(saved["vault.json"]);
    ASSERT_EQ(json["documents"].size(), 2u);
    // The new document is listed after the one that was there, hence index 1. Which name it got is
    // left open: the test asks only that it differs from the taken one and leads to the new
    // content.
    std::string file = json["documents"][1]["file"];
    EXPECT_NE(file, "files/2-6-new.dgn");
    // saved is a map, so a name that isn't in it gives an empty text here, and the comparison
    // fails.
    EXPECT_EQ(saved[file], "new content");
    // Loading checks that each document's file exists inside the vault, so this shows that the
    // name chosen by the save passes those rules.
    ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
}

// --- --format jsonl ----------------------------------------------------------

TEST(Jsonl, EachEventIsOneObjectWithThePlugInsOwnText) {
    TempDir dir;
    // One line for each kind of event looked up below. The .cfg value has a real tab and the
    // injected path has quotes, both of which JSON must escape. The last key-in is refused by the
    // plug-in, which gives a message event and still leaves the exit code at 0.
    writeFile(dir / "session",
              ".cfg TAB a\tb\n.print cfg\n.dialog project 77\n"
              ".text vxApi_GetProjectNamePath Plans \"A\"\nload vaultbridge getoutput\n"
              "load vaultbridge adddgn 0 C:\\x.dgn\n");
    Result r = hostsim({"--root", dir.str("root"), "--format", "jsonl", "--trace", dir.str("session")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<nlohmann::json> events;
    for (const auto& l : lines(r.out)) {
        // The last argument turns exceptions off: a line that isn't JSON gives a discarded value,
        // which is no object, so the assertion fails and shows the line.
        auto e = nlohmann::json::parse(l, nullptr, false);
        ASSERT_TRUE(e.is_object()) << l;
        events.push_back(e);
    }
    // Gives the first event of this kind whose field has the value, or a null value after
    // recording a failure. contains comes before e[key], because reading a missing key of a const
    // object is undefined in this library.
    auto find = [&](const std::string& kind, const std::string& key, const std::string& value) {
        for (const auto& e : events)
            if (e["event"] == kind && e.contains(key) && e[key] == value) return e;
        ADD_FAILURE() << kind << " " << key << "=" << value << " not found in\n" << r.out;
        return nlohmann::json();
    };
    EXPECT_EQ(find("cfg", "name", "TAB")["value"], "a\tb");
    // Two fields, the event and its text: a key-in has no others. The quotes in the path come back
    // unescaped.
    EXPECT_EQ(find("keyin", "text", "vba run SetTandrelOutputFolder Plans \"A\",77").size(), 2u);
    auto path = find("call", "out", "Plans \"A\"");
    EXPECT_EQ(path["op"], "vxApi_GetProjectNamePath");
    // The arguments are texts, the numbers among them too, written as the trace line shows them.
    EXPECT_EQ(path["args"], nlohmann::json::array({"77", "0", "'\\'", "buf", "256"}));
    // The result says that it came from the .text directive and not from the vault.
    EXPECT_EQ(path["result"], "1 (injected)");
    auto message = find("message", "text",
                        "ERROR -> addFileToVault -> vault id 0 is no vault folder, nothing deleted or registered\n");
    EXPECT_EQ(message["type"], 10);
}

// What a call wrote is kept as it was and quoted only when printed: in double
// quotes in the trace line, a double quote in it after a backslash; as it was
// in a JSON line.
TEST(Jsonl, ACallsOutputIsQuotedInTheTraceLineAndAsItWasInAJsonLine) {
    // Texts where quoting is easy to get wrong: quotes inside, a backslash at the end, a backslash
    // before a quote, and quotes alone.
    for (std::string text : {"Plans \"A\"", "ends in \\", "\\\"", "\"\"", "a \\\" b"}) {
        SCOPED_TRACE(text);
        TempDir dir;
        writeFile(dir / "session",
                  ".dialog project 77\n.text vxApi_GetProjectNamePath " + text + "\nload vaultbridge getoutput\n");
        std::string quoted = "\"";
        for (char c : text) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
        quoted += "\"";
        Result line = hostsim({"--root", dir.str("root"), "--trace", dir.str("session")});
        Result json = hostsim({"--root", dir.str("root"), "--format", "jsonl", "--trace", dir.str("session")});
        ASSERT_EQ(line.code, 0) << line.err;
        ASSERT_EQ(json.code, 0) << json.err;
        EXPECT_TRUE(contains(line.out, "call: vxApi_GetProjectNamePath(77, 0, '\\', buf, 256) -> 1 (injected) [out " +
                                           quoted + "]\n"))
            << line.out;
        int found = 0;
        for (const auto& l : lines(json.out)) {
            auto e = nlohmann::json::parse(l);
            // value gives an empty text for events without an op, such as key-ins, so they are
            // passed over.
            if (e.value("op", "") != "vxApi_GetProjectNamePath") continue;
            EXPECT_EQ(e["out"], text);
            ++found;
        }
        // Without this count a run that printed no such call would pass, since the comparison in
        // the loop would not be reached.
        EXPECT_EQ(found, 1) << json.out;
    }
}

// --- --trace -----------------------------------------------------------------

// A result the Windows header names is shown by its name beside its number,
// in the trace line and as resultName in a JSON line, whoever gave it: the
// file layer or an armed fault. Other numbers, and the same number from an
// operation that names nothing by it, show as numbers alone.
TEST(Trace, AResultTheHeaderNamesShowsItsName) {
    TempDir dir;
    writeFile(dir / "root/C/Work/plan.dgn", "a drawing");
    writeFile(dir / "session",
              "load vaultbridge adddgn 12 C:\\Work\\missing.dgn\n"
              "load vaultbridge adddgn 12 C:\\Work\n"
              "load vaultbridge adddgn 12 C:\\Work\\plan.dgn\n"
              ".hold C:\\Work\\plan.dgn exclusive\n"
              "load vaultbridge adddgn 12 C:\\Work\\plan.dgn\n"
              ".release C:\\Work\\plan.dgn\n"
              ".fail GetFileType 0\n"
              "load vaultbridge adddgn 12 C:\\Work\\plan.dgn\n"
              ".fail GetFileType 2\n"
              "load vaultbridge adddgn 12 C:\\Work\\plan.dgn\n");
    const std::string plan = "\"C:\\Work\\plan.dgn\"";
    const std::string open = "CreateFileW(" + plan + ", 0x80000000, 0x7, null, 3, 0x80, null)";
    struct Traced {
        std::string call;  // the operation and its arguments
        std::string result;
        std::string name;  // "": none
        bool injected;
    } expected[] = {
        {"GetFileAttributesW(\"C:\\Work\\missing.dgn\")", "-1", "INVALID_FILE_ATTRIBUTES", false},
        {"GetFileAttributesW(\"C:\\Work\")", "16", "", false},
        // A good file: a handle's count of 1 is no file type.
        {"GetFileAttributesW(" + plan + ")", "32", "", false},
        {open, "1", "", false},
        {"GetFileType(handle)", "1", "FILE_TYPE_DISK", false},
        {"CloseHandle(handle)", "1", "", false},
        // Held by another program that shares nothing.
        {"GetFileAttributesW(" + plan + ")", "32", "", false},
        {open, "-1", "INVALID_HANDLE_VALUE", false},
        // An armed fault's result is named as the file layer's.
        {"GetFileAttributesW(" + plan + ")", "32", "", false},
        {open, "1", "", false},
        {"GetFileType(handle)", "0", "FILE_TYPE_UNKNOWN", true},
        {"CloseHandle(handle)", "1", "", false},
        // A number the header gives no name.
        {"GetFileAttributesW(" + plan + ")", "32", "", false},
        {open, "1", "", false},
        {"GetFileType(handle)", "2", "", true},
        {"CloseHandle(handle)", "1", "", false},
    };
    auto isFileCall = [](const std::string& op) {
        return op == "GetFileAttributesW" || op == "CreateFileW" || op == "GetFileType" || op == "CloseHandle";
    };
    // A file call as each format shows it: the trace line; the result and
    // resultName of the JSON line.
    auto shown = [](const Traced& t, bool jsonl) {
        std::string injected = t.injected ? " (injected)" : "";
        if (jsonl) return t.result + injected + " " + (t.name.empty() ? "none" : t.name);
        return "call: " + t.call + " -> " + t.result + (t.name.empty() ? "" : " (" + t.name + ")") + injected;
    };
    auto fileCall = [&](const std::string& line, bool jsonl) -> std::optional<std::string> {
        if (!jsonl) {
            if (line.rfind("call: ", 0) != 0 || !isFileCall(line.substr(6, line.find('(') - 6))) return std::nullopt;
            return line;
        }
        auto e = nlohmann::json::parse(line);
        if (e["event"] != "call" || !isFileCall(e["op"])) return std::nullopt;
        return e["result"].get<std::string>() + " " + e.value("resultName", "none");
    };
    for (bool jsonl : {false, true}) {
        SCOPED_TRACE(jsonl ? "jsonl" : "text");
        std::vector<std::string> args{"--root", dir.str("root"), "--trace", dir.str("session")};
        if (jsonl) args.insert(args.begin(), {"--format", "jsonl"});
        Result r = hostsim(args);
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<std::string> seen, want;
        for (const auto& l : lines(r.out))
            if (auto s = fileCall(l, jsonl)) seen.push_back(*s);
        for (const auto& t : expected) want.push_back(shown(t, jsonl));
        EXPECT_EQ(seen, want) << r.out;
    }
}

// --- Interactive sessions ----------------------------------------------------

TEST(Interactive, ADialogWithNoQueuedAnswerListsTheVaultAndAsks) {
    const std::string set346 = "keyin: vba run SetTandrelInputFile projectId: 12 documentId: 346";
    const std::string set501 = "keyin: vba run SetTandrelInputFile projectId: 77 documentId: 501";
    const std::string browse = "keyin: vba run BrowseTandrelInputFile";
    struct Case {
        // The lines typed after the key-in. They go into the same input as the session, so an
        // answer that is refused takes one line and the next line is tried as the following
        // answer.
        std::string answers;
        std::string reply;
        // Empty where nothing is to be checked. In the fourth case 999 is no document and 501
        // exists but lies in folder 77, so 12 501 is refused as well before c cancels.
        std::string said;  // part of what the dialog said back
    } cases[] = {
        {"12 346\n", set346, ""},
        {"346\n", set346, ""},
        {"  77   501 \n", set501, ""},
        {"999\n12 501\nc\n", browse, "no such document: 12 501"},
        {"cancel\n", browse, ""},
        {"", browse, ""},  // the input ends: cancelled
        {"first\n501\n", set501, "no such document: first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        TempDir dir;
        // The third argument makes the input count as a terminal. With no .dialog directive
        // queued, this is what lets the dialog ask.
        Result r = hostsim({"--root", dir.str()}, "load vaultbridge getinput\n" + c.answers, true);
        EXPECT_EQ(r.code, 0);
        // The output holds only the transcript; the list and the questions go to the errors, so a
        // saved transcript isn't mixed with them.
        EXPECT_EQ(lines(r.out), (std::vector<std::string>{"> load vaultbridge getinput", c.reply}));
        EXPECT_TRUE(contains(r.err, "  12 345  Projects\\B12\\Ground floor plan  [plan.dgn]\n")) << r.err;
        EXPECT_TRUE(contains(r.err, "  77 501  Projects\\B12\\Output\\Section A  [section.dgn]\n")) << r.err;
        EXPECT_TRUE(contains(r.err, c.said)) << r.err;
    }
}

TEST(Interactive, TheFolderDialogAsksForAFolderId) {
    TempDir dir;
    // 345 is the id of a document and not of a folder, so it is refused and the dialog asks again;
    // 77 is then taken.
    Result r = hostsim({"--root", dir.str()}, "load vaultbridge getoutput\n345\n77\n", true);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"> load vaultbridge getoutput",
                                                      "keyin: vba run SetTandrelOutputFolder Projects\\B12\\Output,77"}));
    EXPECT_TRUE(contains(r.err, "  12  Projects\\B12\n  77  Projects\\B12\\Output\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "no such folder: 345")) << r.err;
}

// The dialogs list the vault as the world holds it: the folders in id
// order, the documents in the order vault.json lists them, each with its
// path of folder names from the top.
TEST(Interactive, TheDialogsListFoldersByIdAndDocumentsAsTheVaultListsThem) {
    TempDir dir;
    // Folder 7 is listed before 3 and is its parent, so order by id and order by depth give
    // different lists. Both documents use files/a.dgn, the one stored file that writeVault makes.
    writeVault(dir, R"({
      "projects": [{"id": 7, "parent": 0, "name": "Top"}, {"id": 3, "parent": 7, "name": "Sub"}],
      "documents": [{"project": 7, "id": 9, "name": "Nine", "fileName": "n.dgn", "file": "files/a.dgn"},
                    {"project": 3, "id": 2, "name": "Two", "fileName": "t.dgn", "file": "files/a.dgn"}]})");
    Result r = hostsim({"--vault", dir.str("vault"), "--root", dir.str("root")},
                       "load vaultbridge getinput\nc\nload vaultbridge getoutput\nc\n", true);
    EXPECT_EQ(r.code, 0) << r.err;
    // The text starts at the end of the heading and runs to the prompt, so an additional or
    // misplaced entry would break the match. Document 7 9 stays before 3 2, though its folder has
    // the higher id.
    EXPECT_TRUE(contains(r.err, "path, file name)\n  7 9  Top\\Nine  [n.dgn]\n  3 2  Top\\Sub\\Two  [t.dgn]\nChoose"))
        << r.err;
    // The folders come out as 3, 7, the reverse of their order in the file.
    EXPECT_TRUE(contains(r.err, "(id, path)\n  3  Top\\Sub\n  7  Top\nChoose")) << r.err;
}

TEST(Interactive, QueuedAnswersAndAPipedInputAskNothing) {
    struct Case {
        std::string input;
        // The first case is a terminal with an answer queued, the second is no terminal and has
        // none. The second dialog counts as cancelled and doesn't wait, so a script can't hang on
        // it.
        bool terminal;
        std::vector<std::string> transcript;
    } cases[] = {
        {".dialog document 12 345\nload vaultbridge getinput\n", true,
         {". dialog document 12 345", "> load vaultbridge getinput",
          "keyin: vba run SetTandrelInputFile projectId: 12 documentId: 345"}},
        {"load vaultbridge getinput\n", false,
         {"> load vaultbridge getinput", "keyin: vba run BrowseTandrelInputFile"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        TempDir dir;
        Result r = hostsim({"--root", dir.str()}, c.input, c.terminal);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(lines(r.out), c.transcript);
        // The list is headed "Document dialog", so this word in the errors would mean that a
        // dialog had been shown.
        EXPECT_FALSE(contains(r.err, "dialog")) << r.err;
    }
}

// --help names every option of the usage line and every directive the
// session reader knows, each with its meaning; the prompt's .help the latter.
TEST(Help, EveryOptionAndEveryDirectiveIsListedWithItsMeaning) {
    Result r = hostsim({"--help"});
    EXPECT_EQ(r.code, 0);
    // Each option must have a line of its own with an indented line below it. The usage line names
    // the options too, but it can't match this pattern.
    for (const char* option : {"--vault DIR", "--save", "--plugins DIR", "--root DIR", "--codepage N", "--trace",
                               "--format jsonl", "--check EXPECTED", "SCRIPT"})
        EXPECT_TRUE(contains(r.out, std::string("\n  ") + option + "\n      ")) << option;
    // Guards the loop below, which would pass without a check if there were no directives.
    ASSERT_GT(simw_directive_count(), 0);
    for (int i = 0; i < simw_directive_count(); ++i) {
        const std::string entry = std::string("\n  ") + simw_directive_name(i) + " " + simw_directive_usage(i) +
                                  "\n      " + simw_directive_meaning(i) + "\n";
        EXPECT_TRUE(contains(r.out, entry)) << entry;
    }
    TempDir dir;
    Result prompt = hostsim({"--root", dir.str()}, ".help\n.bogus\n", true);
    EXPECT_TRUE(contains(prompt.err, "\n  .fail OPERATION RESULT [always|nth N] [error ID MESSAGE [| DETAIL]]\n"))
        << prompt.err;
    EXPECT_TRUE(contains(prompt.err, "hostsim: line 2: unknown directive .bogus (the directives: .dialog .on .open"))
        << prompt.err;
}

// A directive without its words is refused with its usage as --help lists
// it: each form of each of its rows, the name before each. (A form's own
// usage, for .dialog document, is in BadInput above.)
TEST(Help, ADirectiveWithoutItsWordsAnswersWithTheUsageHelpGives) {
    // The expected answer for each directive, gathered under its name because a name can have more
    // than one row in the table.
    std::map<std::string, std::string> usage;
    for (int i = 0; i < simw_directive_count(); ++i) {
        std::string name = simw_directive_name(i), forms = simw_directive_usage(i);
        // Splits the forms at " | " and puts the name before each. For .print the forms cfg
        // [PREFIX] and vault give "usage: .print cfg [PREFIX] | .print vault", whether they come
        // from one row or from two.
        for (size_t from = 0;;) {
            // The spaces on both sides matter: the bars in [always|nth N] and [| DETAIL] belong to
            // a form and must not split it.
            size_t bar = forms.find(" | ", from);
            // At the last form bar is npos, and npos - from is more than what is left, so substr
            // takes the rest of the text.
            usage[name] += (usage[name].empty() ? "usage: " : " | ") + name + " " + forms.substr(from, bar - from);
            if (bar == std::string::npos) break;
            from = bar + 3;
        }
    }
    std::vector<std::string> acceptedBare;
    for (const auto& [name, expected] : usage) {
        SCOPED_TRACE(name);
        char err[512] = "";
        // Passes the bare name as a whole line. 0 means the line is accepted; otherwise err holds
        // the message, which must equal the usage in full.
        if (simw_check_line(name.c_str(), err, sizeof err) == 0)
            acceptedBare.push_back(name);
        else
            EXPECT_EQ(err, expected);
    }
    // The map is sorted by name, so this order doesn't depend on the order of the directive table.
    EXPECT_EQ(acceptedBare, (std::vector<std::string>{".error-detail", ".help"}));
}

TEST(Interactive, AMistypedLineIsReportedAndTheSessionGoesOn) {
    TempDir dir;
    // The same directive makes a script exit with 1 before its first line. At a terminal the lines
    // come one at a time, so the fault costs only its own line and the exit code stays 0.
    Result r = hostsim({"--root", dir.str()}, ".bogus\n.dialog project 77\nload vaultbridge getoutput\n", true);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(contains(r.err, "hostsim: line 1: unknown directive .bogus")) << r.err;
    EXPECT_TRUE(contains(r.out, "keyin: vba run SetTandrelOutputFolder Projects\\B12\\Output,77")) << r.out;
}

// On one screen: what happened before the dialog is shown before it, and a
// call still waiting for the dialog is shown once, with its result.
TEST(Interactive, TheDialogComesAfterWhatHappenedBeforeIt) {
    TempDir dir;
    std::istringstream in("load vaultbridge getinput\n346\n");
    // One stream for both the output and the errors, the way a terminal shows them. The helper
    // keeps the two apart, which would lose the order between them, so run is called directly.
    std::ostringstream screen;
    ASSERT_EQ(hostsim::run({"--root", dir.str(), "--trace"}, {in, true, screen, screen}), 0);
    std::string s = screen.str();
    size_t keyin = s.find("> load vaultbridge getinput\n"), dialog = s.find("Document dialog");
    // The answer was only 346; the call's output has the folder the dialog found for it, 12, as
    // well.
    size_t call = s.find("call: vxApi_DocumentSelectDlg(0x10B5, 0x416) -> 1 [out \"12,346\"]\n");
    ASSERT_NE(keyin, std::string::npos);
    ASSERT_NE(dialog, std::string::npos);
    ASSERT_NE(call, std::string::npos) << s;
    EXPECT_LT(keyin, dialog);
    EXPECT_LT(dialog, call);
    for (const auto& l : lines(s)) {
        if (l.rfind("call: ", 0) != 0) continue;
        // A call line that ends after its arrow or with a question mark would be one printed while
        // the call was still waiting.
        EXPECT_FALSE(l.size() >= 3 && (l.substr(l.size() - 3) == "-> " || l.substr(l.size() - 3) == "> ?")) << l;
    }
    // The plug-in's entry call encloses the dialog, so its result too is known only after the
    // answer.
    EXPECT_TRUE(contains(s, "call: vaultbridge.QelMain(\"load\", \"vaultbridge\", \"getinput\") -> 0\n")) << s;
}

// --- .on: both sides of an exchange ------------------------------------------

TEST(On, AHandlerRunsAfterTheKeyinThatSentTheMacroHasReturned) {
    Host h;
    h.runAll({".on SetTandrelInputFile load vaultbridge getoutput", ".on settandrelinputfile vba run Other",
              ".dialog document 12 346", ".dialog project 77", "load vaultbridge getinput"});
    // Handlers run in the order they were given, each after the key-ins
    // queued before it; the macro name is matched ignoring case.
    EXPECT_EQ(h.transcript(), (std::vector<std::string>{
                                  "> load vaultbridge getinput",
                                  "keyin: vba run SetTandrelInputFile projectId: 12 documentId: 346",
                                  "> load vaultbridge getoutput",
                                  "keyin: vba run SetTandrelOutputFolder Projects\\B12\\Output,77",
                                  "> vba run Other",
                              }));
    // The first load ran to its end (its default command) before the handler's key-in.
    auto names = h.callNames();
    // The index of the first call of this operation; one that isn't there counts as past the end.
    auto at = [&](const std::string& op) { return std::find(names.begin(), names.end(), op) - names.begin(); };
    // The first reloadHook call must belong to the handler's load: it may come only after the
    // typed key-in has started the default command.
    EXPECT_LT(at("qelState_startDefaultCommand"), at("vaultbridge.reloadHook"));
}

TEST(On, AHandlerThatCallsItselfIsStopped) {
    Host h;
    // Without once the handler stays, so each run of the macro queues the next and the chain would
    // go on without end.
    h.run(".on Ping vba run Ping");
    EXPECT_EQ(h.refuse("vba run Ping"), "Key-in chain stopped after 1000 key-ins");
    auto errors = h.texts(SIMW_EVENT_ERROR);
    // The stop is reported once for the whole chain, not for each key-in that was dropped.
    EXPECT_EQ(errors, std::vector<std::string>{"Key-in chain stopped after 1000 key-ins"});
    h.mark();
    h.run(".dialog project 77");
    h.run("load vaultbridge getoutput");  // the host goes on
    EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run SetTandrelOutputFolder Projects\\B12\\Output,77"});
}

}  // namespace
