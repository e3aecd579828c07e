// What a session sees of the vault with .print: one document's every field,
// and the folder tree with each document's marks (out, locked).
#include "hostsim_support.hpp"

using vbtest::lines;
using vbtest::Result;
using vbtest::TempDir;
using vbtest::writeFile;

namespace {

using vbtest::hostsim;  // (in here, where it hides no namespace of that name)

// One folder with a document locked by somebody, and one with every
// optional field left out.
const std::string kVault = R"({
  "projects": [{"id": 1, "parent": 0, "name": "P"}, {"id": 2, "parent": 1, "name": "Q"}],
  "states": [{"id": 4, "name": "Frozen"}],
  "workflows": [{"id": 6, "name": "Sign-off"}],
  "documents": [
    {"project": 2, "id": 5, "name": "Plan A", "fileName": "a.dgn", "description": "first floor",
     "version": "7", "created": "c1", "updated": "u1", "fileUpdated": "f1", "lastLocked": "l1",
     "state": 4, "workflow": 6, "application": 3, "file": "files/a.dgn", "lockedBy": "j.smith"},
    {"project": 2, "id": 8, "name": "B", "fileName": "b.dgn", "file": "files/b.dgn"}
  ]
}
)";

// Runs one session in the simulator and returns its exit code and output. The directory is static,
// so all calls share it; the vault, its stored files, the local copy and the session are written
// again each time, so that no case sees what an earlier one changed in them.
Result play(const std::string& session) {
    static TempDir dir;
    writeFile(dir / "vault/vault.json", kVault);
    writeFile(dir / "vault/files/a.dgn", "stored a");
    writeFile(dir / "vault/files/b.dgn", "b");
    // This is C:\Work\b.dgn as the session names it, so the getdgn case starts with a file already
    // at its destination.
    writeFile(dir / "root/C/Work/b.dgn", "local b");
    writeFile(dir / "session", session);
    return hostsim({"--vault", dir.str("vault"), "--root", dir.str("root"), dir.str("session")});
}

// The two documents are opposites: the first has its optional fields filled, the second leaves
// them out and shows the placeholder for each. Their stored files hold 8 bytes and 1 byte, which
// covers both the plural and the singular of the size.
TEST(PrintDocument, EveryFieldOfOneDocumentAsTheVaultHoldsIt) {
    struct Case {
        const char* what;
        std::string session;
        std::vector<std::string> printed;  // the vault: lines, without their prefix
    } cases[] = {
        {"a locked document with every field",
         ".print document 2 5\n",
         {"document 5 in folder 2 (P\\Q)", "  name: Plan A", "  fileName: a.dgn", "  description: first floor",
          "  version: 7", "  created: c1", "  updated: u1", "  fileUpdated: f1", "  lastLocked: l1",
          "  state: 4 Frozen", "  workflow: 6 Sign-off", "  application: 3", "  lockedBy: j.smith", "  out: false",
          "  localCopy: (empty)", "  file: files/a.dgn (8 bytes stored)"}},
        {"a document copied out by getdgn: out, and where its copy went",
         "load vaultbridge getdgn b.dgn C:\\Work\n.print document 2 8\n",
         {"document 8 in folder 2 (P\\Q)", "  name: B", "  fileName: b.dgn", "  description: (empty)",
          "  version: (empty)", "  created: (empty)", "  updated: (empty)", "  fileUpdated: (empty)",
          "  lastLocked: (empty)", "  state: 0 (none)", "  workflow: 0 (none)", "  application: 0",
          "  lockedBy: (nobody: not locked)", "  out: true (copied out, not released)",
          "  localCopy: C:\\Work\\b.dgn", "  file: files/b.dgn (1 byte stored)"}},
        {"a document the vault does not hold", ".print document 2 9\n", {"no document 9 in folder 2"}},
        {"the folder tree marks the lock", ".print vault\n",
         {"P (1)", "  Q (2)", "    #5 a.dgn [locked by j.smith]", "    #8 b.dgn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = play(c.session);
        // A document the vault does not hold is an ordinary answer, so that case also ends with 0,
        // unlike the malformed lines in the next test.
        EXPECT_EQ(r.code, 0) << r.err;
        std::vector<std::string> printed;
        // Only lines with the 7-character prefix "vault: " are kept, and it is cut off: "vault: P
        // (1)" becomes "P (1)". Whatever else the session prints, such as output from getdgn, does
        // not affect the comparison.
        for (const auto& l : lines(r.out))
            if (l.rfind("vault: ", 0) == 0) printed.push_back(l.substr(7));
        EXPECT_EQ(printed, c.printed) << r.out;
    }
}

// The three lines have an id too few, an id that is no number, and a word too many. The last
// begins with the ids of an existing document, so surplus words must be refused rather than
// ignored.
TEST(PrintDocument, BadIdsAreABadLine) {
    for (const std::string line : {".print document 2", ".print document 2 x", ".print document 2 5 6"}) {
        SCOPED_TRACE(line);
        Result r = play(line + "\n");
        EXPECT_EQ(r.code, 1);
        // Nothing may be printed before the refusal, not even part of the document.
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(vbtest::contains(r.err, ":1: ")) << r.err;
    }
}

}  // namespace
