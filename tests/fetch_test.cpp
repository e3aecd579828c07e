// getdgn and freedgn: the fetch by file name, the remembered pair, the
// copy-out left in place, the release, the reply and the error lines.
#include <cstdlib>

#include "harness.hpp"

using vbtest::Host;

namespace {

const std::string kPlanBytes = "DGN demo drawing: ground floor plan\n";  // examples/demo/files/plan.dgn

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::vector<std::string> released(const Host& h) {
    std::vector<std::string> out;
    for (const auto& c : h.calls("vxApi_FreeDocument")) out.push_back(c.args.at(0) + "," + c.args.at(1));
    return out;
}

TEST(GetDgn, FindsByTheBareNameCopiesOutAndReportsTheLocalCopy) {
    Host h;
    h.run("load vaultbridge getdgn C:\\Work\\Sub\\plan.dgn C:\\Out");
    EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run CopyOutQuorinFileComplete C:\\Out\\plan.dgn"});
    EXPECT_TRUE(h.messages().empty());
    EXPECT_EQ(h.vaultCalls(), (std::vector<std::string>{"vxApi_GetProjectIdFromFileName2",
                                                        "vxApi_SelectDocumentsByNameProp",
                                                        "vxApi_GetDocumentNumericProperty",
                                                        "vxApi_GetDocumentNumericProperty", "vxApi_CopyOutDocument"}));
    // The whole argument asks for the project, the bare name is searched for.
    EXPECT_EQ(h.calls("vxApi_GetProjectIdFromFileName2").at(0).args,
              std::vector<std::string>{"\"C:\\Work\\Sub\\plan.dgn\""});
    EXPECT_EQ(h.calls("vxApi_SelectDocumentsByNameProp").at(0).args,
              (std::vector<std::string>{"0", "null", "\"plan.dgn\"", "null", "null"}));
    auto props = h.calls("vxApi_GetDocumentNumericProperty");
    EXPECT_EQ(props.at(0).args, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(props.at(1).args, (std::vector<std::string>{"29", "0"}));
    // The copy-out takes the document's own project, not the one asked for.
    EXPECT_EQ(h.calls("vxApi_CopyOutDocument").at(0).args,
              (std::vector<std::string>{"12", "345", "\"C:\\Out\"", "buf", "256"}));
    EXPECT_EQ(vbtest::readFile(h.local("C:\\Out\\plan.dgn")), kPlanBytes);
    EXPECT_EQ(h.vaultListing().at(2), "    #345 plan.dgn [out]");  // left copied out

    h.mark();
    h.runAll({"load vaultbridge freedgn", "load vaultbridge freedgn"});
    EXPECT_EQ(released(h), (std::vector<std::string>{"12,345", "12,345"}));
    EXPECT_EQ(h.calls("vxApi_FreeDocument").at(0).args.at(2), "0");
    EXPECT_TRUE(h.keyins().empty());
    EXPECT_TRUE(h.messages().empty());
    EXPECT_EQ(h.vaultListing().at(2), "    #345 plan.dgn");
}

TEST(GetDgn, TheProjectOfALocalCopyNarrowsTheSearch) {
    Host h;
    h.runAll({"load vaultbridge getdgn plan.dgn C:\\Work"});
    h.mark();
    h.run("load vaultbridge getdgn C:\\Work\\plan.dgn C:\\Out");
    EXPECT_EQ(h.calls("vxApi_SelectDocumentsByNameProp").at(0).args.at(0), "12");
    EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run CopyOutQuorinFileComplete C:\\Out\\plan.dgn"});
}

TEST(GetDgn, AMissingFolderWordUsesTheDefaultWorkingFolder) {
    Host h;
    h.run("load vaultbridge getdgn section.dgn");
    EXPECT_EQ(h.calls("vxApi_CopyOutDocument").at(0).args.at(2), "\"C:\\QN_Tandrel\"");
    EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run CopyOutQuorinFileComplete C:\\QN_Tandrel\\section.dgn"});
    EXPECT_TRUE(vbtest::readFile(h.local("C:\\QN_Tandrel\\section.dgn")).size() > 0);
}

// A search that finds nothing (0) or fails (negative) reports the file and
// keeps the pair freedgn releases: that of the last good search, or 0 and 0.
TEST(GetDgn, ANotFoundSearchReportsAndKeepsTheEarlierPair) {
    struct Case {
        const char* before;  // empty: no earlier getdgn
        const char* result;
        const char* pair;
    } cases[] = {
        {"", "0", "0,0"},
        {"load vaultbridge getdgn plan.dgn C:\\Work", "0", "12,345"},
        {"", "-1", "0,0"},
        {"load vaultbridge getdgn plan.dgn C:\\Work", "-3", "12,345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " / " + c.result);
        Host h;
        if (*c.before) h.run(c.before);
        // The lookup of the project would set its own last error: it is made to answer 0 quietly.
        h.runAll({".fail vxApi_GetProjectIdFromFileName2 0", ".error 7 M", ".error-detail D",
                  std::string(".fail vxApi_SelectDocumentsByNameProp ") + c.result});
        h.mark();
        h.run("load vaultbridge getdgn C:\\Work\\Sub\\part.dgn C:\\Out");
        EXPECT_EQ(h.messages(), std::vector<std::string>{"ERROR -> copyOutFindFile... M - D - WorkingFilename=part.dgn"});
        EXPECT_EQ(h.calls("qelOutput_messageCenter").at(0).args.at(0), "10");
        EXPECT_TRUE(h.keyins().empty());
        EXPECT_EQ(h.count("vxApi_GetDocumentNumericProperty"), 0);
        EXPECT_EQ(h.count("vxApi_CopyOutDocument"), 0);
        EXPECT_EQ(h.calls("vxApi_GetMessageByErrorId").at(0).args, std::vector<std::string>{"7"});
        h.mark();
        h.run("load vaultbridge freedgn");
        EXPECT_EQ(released(h), std::vector<std::string>{c.pair});
    }
}

TEST(GetDgn, AFailedCopyOutReportsAndStillLeavesTheFoundPairForFreedgn) {
    Host h;
    h.runAll({".fail vxApi_GetProjectIdFromFileName2 0", ".fail vxApi_CopyOutDocument 0", ".error 7 M",
              ".error-detail D", "load vaultbridge getdgn plan.dgn C:\\Out"});
    EXPECT_EQ(h.messages(), std::vector<std::string>{
                                "ERROR -> copyOutQuorinFile -> M - D - ProjectId=12 DocumentId=345 - Output Folder: C:\\Out"});
    EXPECT_TRUE(h.keyins().empty());
    EXPECT_EQ(h.count("vxApi_FreeDocument"), 0);
    h.mark();
    h.run("load vaultbridge freedgn");
    EXPECT_EQ(released(h), std::vector<std::string>{"12,345"});
}

// The error a session sets stays until a vault operation fails: the lookup
// of the file's folder, which only finds no local copy, leaves it alone.
TEST(GetDgn, TheErrorASessionSetsIsTheOneTheFailedCopyOutReports) {
    Host h;
    h.runAll({".error 1012 Document is locked", ".error-detail by j.smith", ".fail vxApi_CopyOutDocument 0",
              "load vaultbridge getdgn C:\\Work\\plan.dgn C:\\Out"});
    EXPECT_EQ(h.calls("vxApi_GetProjectIdFromFileName2").at(0).result, "0");
    EXPECT_EQ(h.messages(), std::vector<std::string>{"ERROR -> copyOutQuorinFile -> Document is locked - by j.smith - "
                                                     "ProjectId=12 DocumentId=345 - Output Folder: C:\\Out"});
}

// A failure a session scripts in one line leaves the error it names.
TEST(GetDgn, AScriptedFailureLeavesTheErrorItNames) {
    struct Case {
        std::string fail, line;
    } cases[] = {
        {".fail vxApi_CopyOutDocument 0 error 1012 Document is locked | by j.smith",
         "ERROR -> copyOutQuorinFile -> Document is locked - by j.smith - ProjectId=12 DocumentId=345 - Output Folder: "
         "C:\\Out"},
        {".fail vxApi_CopyOutDocument 0 nth 1 error 7 Disk full",
         "ERROR -> copyOutQuorinFile -> Disk full -  - ProjectId=12 DocumentId=345 - Output Folder: C:\\Out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fail);
        Host h;
        h.runAll({c.fail, "load vaultbridge getdgn plan.dgn C:\\Out"});
        EXPECT_EQ(h.messages(), std::vector<std::string>{c.line});
    }
    Host h;
    EXPECT_EQ(h.refuse(".fail vxApi_CopyOutDocument 0 error"),
              "usage: .fail OPERATION RESULT [always|nth N] [error ID MESSAGE [| DETAIL]]");
}

// A document held locked in the vault is copied out by nobody: getdgn and
// copyinput write the vault's locked error, naming the holder, and a saved
// vault keeps the lock.
TEST(GetDgn, ADocumentLockedInTheVaultIsNotCopiedOut) {
    const std::string vault = R"({"projects": [{"id": 12, "parent": 0, "name": "P"}],
        "documents": [{"project": 12, "id": 345, "name": "Plan", "fileName": "plan.dgn", "file": "plan.dgn",
                       "lockedBy": "j.smith"}]})";
    Host h;
    vbtest::writeFile(h.root() / "vault" / "plan.dgn", "plan");
    h.loadVault(vault, h.root() / "vault");
    h.runAll({"load vaultbridge getdgn plan.dgn C:\\Out", ".dialog document 12 345", "load vaultbridge getinput",
              "load vaultbridge copyinput C:\\Work"});
    EXPECT_EQ(h.messages(),
              (std::vector<std::string>{
                  "ERROR -> copyOutQuorinFile -> Document is locked - by j.smith - ProjectId=12 DocumentId=345 - "
                  "Output Folder: C:\\Out",
                  "ERROR -> copyOutInputFile -> Document is locked - by j.smith - ProjectId=12 DocumentId=345\n"}));
    EXPECT_FALSE(std::filesystem::exists(h.local("C:\\Out\\plan.dgn")));
    const std::string saved = simw_vault_json();
    EXPECT_NE(saved.find("\"lockedBy\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"j.smith\""), std::string::npos) << saved;
}

TEST(GetDgn, ACopyOutThatReportsNoPathSendsNothingAndWritesNothing) {
    Host h;
    h.runAll({".fail vxApi_CopyOutDocument 1", "load vaultbridge getdgn plan.dgn C:\\Out"});
    EXPECT_TRUE(h.keyins().empty());
    EXPECT_TRUE(h.messages().empty());
}

TEST(GetDgn, ALaterFetchReplacesThePairWithoutReleasingTheEarlierOne) {
    Host h;
    h.runAll({"load vaultbridge getdgn plan.dgn C:\\Out", "load vaultbridge getdgn section.dgn C:\\Out"});
    EXPECT_EQ(h.count("vxApi_FreeDocument"), 0);
    h.mark();
    h.run("load vaultbridge FREEDGN");
    EXPECT_EQ(released(h), std::vector<std::string>{"77,501"});
}

TEST(FreeDgn, BeforeAnyGetdgnReleasesProjectZeroDocumentZero) {
    Host h;
    h.run("load vaultbridge freedgn");
    EXPECT_EQ(released(h), std::vector<std::string>{"0,0"});
    EXPECT_TRUE(h.messages().empty());
}

TEST(GetDgn, WordsAfterTheFolderAreIgnored) {
    Host h;
    h.run("load vaultbridge getdgn plan.dgn C:\\Out extra words");
    EXPECT_EQ(h.calls("vxApi_CopyOutDocument").at(0).args.at(2), "\"C:\\Out\"");
}

// Arguments that do not fit their buffers, or whose reply could not be sent
// whole, are refused before any vault call: nothing is left copied out
// without the macro tool hearing of it. An extension the host would write
// past its 8-byte buffer is refused before the host parses the name; it is
// measured in the host's code page, where a character can take several bytes.
TEST(GetDgn, ArgumentsThatDoNotFitAreRefusedBeforeAnyVaultCall) {
    const std::string extension = "ERROR -> copyOutFindFile -> file name or extension too long, nothing fetched\n";
    const std::string reply = "ERROR -> copyOutFindFile -> reply would be longer than 255 characters, nothing fetched\n";
    struct Case {
        int codePage;
        std::string file, folder, line;
        bool parsed;  // the host was asked to parse the name
    } cases[] = {
        {65001, "plan.dgn", "C:\\" + std::string(253, 'o'),
         "ERROR -> copyOutFindFile -> folder longer than 255 characters, nothing fetched\n", false},
        {65001, "C:\\" + std::string(245, 'w') + "\\plan.dgn", "C:\\Out",
         "ERROR -> copyOutFindFile -> file longer than 255 characters, nothing fetched\n", false},
        {65001, "plan.abcdefgh", "C:\\Out", extension, false},
        {65001, u8"plan.表表表", "C:\\Out", extension, false},  // 7 bytes with the period in 932, 10 in UTF-8
        {932, u8"plan.表表表表", "C:\\Out", extension, false},
        // An extension of 8 bytes with its period leaves no room for the terminator.
        {65001, "plan.abcdefg", "C:\\Out", extension, false},
        {932, u8"plan.表表表a", "C:\\Out", extension, false},
        // The local copy is the folder, a backslash and the name: 34 + 4 + 1 + 217 = 256.
        {65001, std::string(217, 'p'), "C:\\O", reply, true},
        {65001, "plan.dgn", "C:\\" + std::string(212, 'o'), reply, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.substr(0, 20) + " " + c.folder.substr(0, 20));
        Host h;
        h.setCodePage(c.codePage);
        h.run("load vaultbridge getdgn " + c.file + " " + c.folder);
        EXPECT_EQ(h.messages(), std::vector<std::string>{c.line});
        EXPECT_TRUE(h.vaultCalls().empty());
        EXPECT_TRUE(h.keyins().empty());
        EXPECT_EQ(h.count("qelFile_parseName"), c.parsed ? 1 : 0);
    }
    // At the limit the reply goes out: 255 characters, with no separator
    // added after a folder that ends in one, of either kind.
    for (const std::string folder : {"C:\\O", "C:\\O\\", "C:/O/"}) {
        SCOPED_TRACE(folder);
        const std::string name(216, 'p');
        Host h;
        vbtest::writeFile(h.root() / "f", "p");
        h.loadVault(R"({"projects": [{"id": 1, "parent": 0, "name": "P", "description": "P"}],
                        "documents": [{"project": 1, "id": 2, "name": "p", "fileName": ")" + name +
                        R"(", "file": "f"}]})", h.root());
        h.run("load vaultbridge getdgn " + name + " " + folder);
        EXPECT_TRUE(h.messages().empty()) << testing::PrintToString(h.messages());
        ASSERT_EQ(h.keyins().size(), 1u);
        EXPECT_EQ(h.keyins()[0].size(), 255u) << h.keyins()[0];
    }
}

TEST(GetDgn, ALocalPathTheReplyCannotCarryIsRefusedNotCut) {
    const std::string tooLong = "ERROR -> copyOutFindFile -> reply longer than 255 characters, not sent\n";
    // "vba run CopyOutQuorinFileComplete " is 34 characters: 221 are left.
    struct Case {
        std::string localPath, message;  // empty message: sent
    };
    std::vector<Case> cases = {
        {"C:\\" + std::string(218, 'p'), ""},
        {"C:\\" + std::string(219, 'p'), tooLong},
        {"C:\\Out\\a\tb.dgn", "ERROR -> copyOutQuorinFile -> local path holds a control character, not reported\n"},
    };
    // Wide characters with two bytes each in UTF-8, the host's code page here:
    // 200 take 400 bytes; 254 fill the vault's buffer, and may be a path it cut.
    cases.push_back({repeat("\xC3\xA9", 200),
                     "ERROR -> copyOutQuorinFile -> local path longer than 255 bytes, not reported\n"});
    cases.push_back({repeat("\xC3\xA9", 254),
                     "ERROR -> copyOutQuorinFile -> local path of 254 characters or more may be cut, not reported\n"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.localPath.size());
        Host h;
        h.runAll({".text vxApi_CopyOutDocument " + c.localPath, "load vaultbridge getdgn plan.dgn C:\\Out"});
        if (c.message.empty()) {
            EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run CopyOutQuorinFileComplete " + c.localPath});
            EXPECT_TRUE(h.messages().empty());
        } else {
            EXPECT_TRUE(h.keyins().empty());
            EXPECT_EQ(h.messages(), std::vector<std::string>{c.message});
        }
    }
}

}  // namespace
