// The host's code page decides every text between the plug-ins and the host:
// the same vault texts and key-ins in 65001 (UTF-8), 1252 (Western) and 932
// (Japanese, double-byte). What the world records is shown as UTF-8; the
// plug-ins see and write bytes of the code page. A name the code page cannot
// hold is refused or skipped, a text to show (a value, a vault path) gets the
// default character '?', and a cut text never ends inside a character.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "harness.hpp"
#include "publisher_fixtures.hpp"

using pstest::lastValue;
using vbtest::Host;

namespace {

const int kUtf8 = 65001, kWestern = 1252, kJapanese = 932;

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::vector<std::string> one(const std::string& s) { return {s}; }
std::vector<std::string> none() { return {}; }

// ---------------------------------------------------------------------------
// vaultbridge: file names are searched and registered as they are, or refused.

const char* kPartVault = u8R"({
  "projects": [{"id": 12, "parent": 0, "name": "P1", "description": "P1"}],
  "documents": [
    {"project": 12, "id": 345, "name": "part", "fileName": "part.dgn", "file": "files/part.dgn"},
    {"project": 12, "id": 346, "name": "表", "fileName": "表.dgn", "file": "files/part.dgn"}
  ]
})";

// ---------------------------------------------------------------------------
// vaultbridge: a vault path is a text to show, with '?' for a character the
// code page lacks; a local file is named exactly, or the reply is refused.

struct ReplyCase {
    int codePage;
    std::vector<std::string> lines;  // the session, after the code page is set
    std::vector<std::string> keyins;
    std::vector<std::string> messages;
};

TEST(CodePages, RepliesShowVaultPathsAndNameLocalFilesExactly) {
    const std::string folder = ".dialog project 77";
    const std::string kanjiPath = u8"P1\\平面";    // 3 bytes a character in UTF-8, 2 in 932
    const std::string westernPath = u8"P1\\Café €";  // 1252 has both; 932 neither
    const std::string astral = u8"P1\\\U0001D538";   // a pair of UTF-16 halves
    const std::string localKanji = u8"C:\\W\\図面.dgn";
    const std::string chosen[] = {".dialog document 12 346", "load vaultbridge getinput"};
    const std::string inputReply = "vba run SetTandrelInputFile projectId: 12 documentId: 346";
    auto copyinput = [&](const std::string& text) {
        return std::vector<std::string>{chosen[0], chosen[1], text, "load vaultbridge copyinput C:\\Work"};
    };
    const ReplyCase cases[] = {
        // getoutput: the folder's path as the vault names it.
        {kUtf8, {folder, ".text vxApi_GetProjectNamePath " + kanjiPath, "load vaultbridge getoutput"},
         one("vba run SetTandrelOutputFolder " + kanjiPath + ",77"), none()},
        {kJapanese, {folder, ".text vxApi_GetProjectNamePath " + kanjiPath, "load vaultbridge getoutput"},
         one("vba run SetTandrelOutputFolder " + kanjiPath + ",77"), none()},
        {kWestern, {folder, ".text vxApi_GetProjectNamePath " + kanjiPath, "load vaultbridge getoutput"},
         one("vba run SetTandrelOutputFolder P1\\??,77"), none()},
        {kWestern, {folder, ".text vxApi_GetProjectNamePath " + westernPath, "load vaultbridge getoutput"},
         one("vba run SetTandrelOutputFolder " + westernPath + ",77"), none()},
        {kJapanese, {folder, ".text vxApi_GetProjectNamePath " + westernPath, "load vaultbridge getoutput"},
         one("vba run SetTandrelOutputFolder P1\\Caf? ?,77"), none()},
        {kUtf8, {folder, ".text vxApi_GetProjectNamePath " + astral, "load vaultbridge getoutput"},
         one("vba run SetTandrelOutputFolder " + astral + ",77"), none()},
        {kWestern, {folder, ".text vxApi_GetProjectNamePath " + astral, "load vaultbridge getoutput"},
         one("vba run SetTandrelOutputFolder P1\\?,77"), none()},
        // A path of 200 characters fits the reply in 1252, not in 932 nor in
        // UTF-8 (two and three bytes a character): it goes out empty, and the
        // id still names the folder.
        {kWestern, {folder, ".text vxApi_GetProjectNamePath " + repeat(u8"é", 200), "load vaultbridge getoutput"},
         one("vba run SetTandrelOutputFolder " + repeat(u8"é", 200) + ",77"), none()},
        {kUtf8, {folder, ".text vxApi_GetProjectNamePath " + repeat(u8"é", 200), "load vaultbridge getoutput"},
         one("vba run SetTandrelOutputFolder ,77"), none()},
        {kJapanese, {folder, ".text vxApi_GetProjectNamePath " + repeat(u8"平", 120), "load vaultbridge getoutput"},
         one("vba run SetTandrelOutputFolder ,77"), none()},
        // getdgn: the local copy's path as the copy-out reports it names a file.
        {kUtf8, {".text vxApi_CopyOutDocument " + localKanji, "load vaultbridge getdgn plan.dgn C:\\W"},
         one("vba run CopyOutQuorinFileComplete " + localKanji), none()},
        {kJapanese, {".text vxApi_CopyOutDocument " + localKanji, "load vaultbridge getdgn plan.dgn C:\\W"},
         one("vba run CopyOutQuorinFileComplete " + localKanji), none()},
        {kWestern, {".text vxApi_CopyOutDocument " + localKanji, "load vaultbridge getdgn plan.dgn C:\\W"}, none(),
         one("ERROR -> copyOutQuorinFile -> local path holds a character the host's code page lacks, not "
             "reported\n")},
        // copyinput: the two vault paths are shown, the local file is exact.
        {kWestern, copyinput(".text vxApi_GetDocumentNamePath " + kanjiPath),
         {inputReply, "vba run CopyoutTandrelInputFile P1\\??|C:\\Work\\input.ips|All projects\\Building 12"}, none()},
        {kJapanese, copyinput(".text vxApi_GetDocumentNamePath " + kanjiPath),
         {inputReply, "vba run CopyoutTandrelInputFile " + kanjiPath + "|C:\\Work\\input.ips|All projects\\Building 12"},
         none()},
        {kWestern, copyinput(".text vxApi_GetProjectNamePath " + kanjiPath),
         {inputReply, "vba run CopyoutTandrelInputFile Projects\\B12\\Tandrel input|C:\\Work\\input.ips|P1\\??"},
         none()},
        {kWestern, copyinput(".text vxApi_CopyOutDocument " + localKanji), one(inputReply),
         one("ERROR -> copyOutInputFile -> reply holds a character the host's code page lacks, not sent\n")},
        // The separator in a field the macro tool splits at moves its fields.
        {kUtf8, copyinput(".text vxApi_GetDocumentNamePath P1\\a|b"), one(inputReply),
         one("ERROR -> copyOutInputFile -> reply field holds the separator |, not sent\n")},
        {kUtf8, copyinput(".text vxApi_GetProjectNamePath P1\\a|b"),
         {inputReply, "vba run CopyoutTandrelInputFile Projects\\B12\\Tandrel input|C:\\Work\\input.ips|P1\\a|b"},
         none()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + ": " + c.lines.back() + " after " + c.lines[c.lines.size() - 2]);
        Host h;
        h.setCodePage(c.codePage);
        h.runAll(c.lines);
        EXPECT_EQ(h.keyins(), c.keyins);
        EXPECT_EQ(h.messages(), c.messages);
    }
}

// In 932 the second byte of a double-byte character can be 0x7C '|' (ポ 掛
// 芸 竹) or 0x5C '\' (表 ソ 能 十): a text scanned byte by byte would split
// there. Every field of every reply, and the name adddgn registers, holds
// such characters here and goes out whole.
const char* kSecondBytesVault = u8R"({
  "projects": [{"id": 12, "parent": 0, "name": "ポンプ", "description": "竹表"}],
  "documents": [
    {"project": 12, "id": 345, "name": "ポンプ図", "fileName": "ポンプ図.ソ表", "file": "files/p.dgn"},
    {"project": 12, "id": 346, "name": "掛芸", "fileName": "掛芸.dgn", "file": "files/p.dgn"}
  ]
})";

TEST(CodePages, SecondBytesThatLookLikeSeparatorsAreCharacters) {
    Host h;
    h.setCodePage(kJapanese);
    vbtest::writeFile(h.root() / "vault" / "files" / "p.dgn", "pump");
    h.loadVault(kSecondBytesVault, h.root() / "vault");
    const std::string folder = u8"C:\\能\\十ポ";
    h.runAll({".dialog document 12 345", "load vaultbridge getinput", u8"load vaultbridge copyinput " + folder,
              ".dialog project 12", "load vaultbridge getoutput",
              u8"load vaultbridge getdgn C:\\予\\掛芸.dgn " + folder});
    EXPECT_EQ(h.messages(), none());
    EXPECT_EQ(h.keyins(),
              (std::vector<std::string>{
                  "vba run SetTandrelInputFile projectId: 12 documentId: 345",
                  u8"vba run CopyoutTandrelInputFile ポンプ\\ポンプ図|C:\\能\\十ポ\\ポンプ図.ソ表|竹表",
                  u8"vba run SetTandrelOutputFolder ポンプ,12",
                  u8"vba run CopyOutQuorinFileComplete C:\\能\\十ポ\\掛芸.dgn",
              }));
    EXPECT_EQ(vbtest::readFile(h.local(u8"C:\\能\\十ポ\\掛芸.dgn")), "pump");

    // adddgn searches and registers the name whole, extension included.
    vbtest::writeFile(h.local(u8"C:\\予\\ポンプ図.ソ表"), "revised");
    h.mark();
    h.run(u8"load vaultbridge adddgn 12 C:\\予\\ポンプ図.ソ表");
    EXPECT_EQ(h.messages(), none());
    EXPECT_EQ(h.calls("vxApi_SelectDocumentsByNameProp").at(0).args.at(2), u8"\"ポンプ図.ソ表\"");
    EXPECT_EQ(h.count("vxApi_DeleteDocument"), 1) << "the document of that file name is replaced";
    ASSERT_EQ(h.count("vxApi_CreateDocument"), 1);
    EXPECT_EQ(h.calls("vxApi_CreateDocument")[0].args.at(9), u8"\"ポンプ図.ソ表\"");
}

// Error lines are for reading: a vault text the code page lacks a character
// of still shows, with '?' for that character; a line cut at its buffer ends
// between two characters, and one that ends in a newline keeps it.
TEST(CodePages, ErrorLinesShowEveryTextAndAreCutBetweenCharacters) {
    struct Case {
        int codePage;
        std::string message;
        std::string line;
    } cases[] = {
        {kUtf8, u8"Fehler ß 平", u8"Fehler ß 平"},
        {kWestern, u8"Fehler ß 平", u8"Fehler ß ?"},
        {kJapanese, u8"Fehler ß 平", u8"Fehler ? 平"},
        // 29 bytes of the line's start, 225 for the text, and the newline.
        {kUtf8, repeat(u8"平", 300), repeat(u8"平", 75)},       // 225 bytes
        // 224 bytes: the 113th would need 226; the line's own " - " goes on in the last byte.
        {kJapanese, repeat(u8"平", 300), repeat(u8"平", 112) + " "},
        {kWestern, repeat(u8"平", 300), std::string(225, '?')},
        {kUtf8, "a" + repeat(u8"平", 300), "a" + repeat(u8"平", 74) + " -"},  // 223 bytes, then 2 of " - "
        // A pair across the cut is left out whole, never halved into a '?'.
        {kUtf8, std::string(224, 'a') + repeat(u8"😀", 30), std::string(224, 'a') + " "},
        {kUtf8, "a" + repeat(u8"😀", 100), "a" + repeat(u8"😀", 56)},  // 225 bytes, cut between pairs
        {kUtf8, std::string(222, 'a') + u8"😀" + repeat(u8"平", 30), std::string(222, 'a') + " - "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + ": " + c.message.substr(0, 40));
        Host h;
        h.setCodePage(c.codePage);
        h.runAll({".fail vxApi_CopyOutDocument 0", ".error 7 " + c.message, "load vaultbridge copyinput C:\\Work"});
        ASSERT_EQ(h.messages().size(), 1u);
        const std::string start = "ERROR -> copyOutInputFile -> " + c.line;
        const std::string got = h.messages()[0];
        if (c.message.size() < 100) {
            EXPECT_EQ(got, start + " -  - ProjectId=0 DocumentId=0\n");  // .error gives no detail
        } else {
            EXPECT_EQ(got, start + "\n");
        }
        EXPECT_EQ(got.find("\\x"), std::string::npos) << "a byte that is no character";
    }
}

TEST(CodePages, FileNamesAreSearchedAndRegisteredUnderTheirOwnName) {
    for (int cp : {kUtf8, kJapanese}) {
        SCOPED_TRACE(cp);
        Host h;
        h.setCodePage(cp);
        vbtest::writeFile(h.root() / "vault" / "files" / "part.dgn", "part");
        h.loadVault(kPartVault, h.root() / "vault");
        vbtest::writeFile(h.local(u8"C:\\Work\\part図.dgn"), "new");
        h.mark();
        h.run(u8"load vaultbridge adddgn 12 C:\\Work\\part図.dgn");
        EXPECT_TRUE(h.messages().empty()) << testing::PrintToString(h.messages());
        EXPECT_EQ(h.count("vxApi_DeleteDocument"), 0) << "part.dgn is another document";
        ASSERT_EQ(h.count("vxApi_CreateDocument"), 1);
        EXPECT_EQ(h.calls("vxApi_CreateDocument")[0].args.at(9), u8"\"part図.dgn\"");
        auto listing = h.vaultListing();
        EXPECT_NE(std::find(listing.begin(), listing.end(), "  #345 part.dgn"), listing.end());

        // 表 is 0x95 0x5C in 932: its second byte is a backslash, and the
        // file name is still the whole name.
        h.mark();
        h.run(u8"load vaultbridge getdgn C:\\Any\\表.dgn C:\\Out");
        EXPECT_EQ(h.keyins(), std::vector<std::string>{u8"vba run CopyOutQuorinFileComplete C:\\Out\\表.dgn"});
        EXPECT_EQ(h.calls("vxApi_SelectDocumentsByNameProp").at(0).args.at(2), u8"\"表.dgn\"");
        EXPECT_EQ(vbtest::readFile(h.local(u8"C:\\Out\\表.dgn")), "part");
    }
}

// A key-in the host's code page cannot hold never reaches a plug-in under a
// substitute: the session refuses it before anything runs.
TEST(CodePages, AKeyinTheCodePageCannotHoldIsRefused) {
    Host h;
    h.setCodePage(kWestern);
    EXPECT_EQ(h.refuse(u8"load vaultbridge adddgn 12 C:\\Work\\part図.dgn"),
              "the host's code page 1252 cannot hold this key-in");
    EXPECT_EQ(h.count("vaultbridge.QelMain"), 0);
    h.run(u8"load vaultbridge getdgn C:\\Work\\Café.dgn C:\\Out");
    EXPECT_EQ(h.calls("vxApi_SelectDocumentsByNameProp").at(0).args.at(2), u8"\"Café.dgn\"");
}

// An injected text that reaches the plug-in as host text is refused the same
// way when the code page cannot hold it; one the operation hands back wide
// holds any text.
TEST(CodePages, AnInjectedTextTheCodePageCannotHoldIsRefused) {
    struct Case {
        int codePage;
        std::string line;
        bool refused;
    } cases[] = {
        {kWestern, u8".text qelCnv_convertUnicodeToMultibyte C:\\Work\\part図.dgn", true},
        {kWestern, u8".text qelFile_parseName part図", true},
        {kWestern, u8".text qelFile_buildName C:\\図.dgn", true},
        {kJapanese, u8".text qelFile_buildName C:\\é.dgn", true},
        {kJapanese, u8".text qelFile_buildName C:\\図.dgn", false},
        {kWestern, u8".text qelFile_buildName C:\\é.dgn", false},
        {kWestern, u8".text qelCnv_convertMultibyteToUnicode part図", false},
        {kWestern, u8".text vxApi_GetProjectNamePath P1\\平面", false},
        {kWestern, u8".text qelSystem_getCfgVar 図", true},
        {kWestern, u8".text vxApi_SplitPath 図.dgn", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " in " + std::to_string(c.codePage));
        Host h;
        h.setCodePage(c.codePage);
        if (c.refused)
            EXPECT_EQ(h.refuse(c.line), "the host's code page " + std::to_string(c.codePage) + " cannot hold this text");
        else
            h.run(c.line);
    }
}

// The guide's list of the operations whose armed text reaches the plug-in in
// the host's code page is the table's: those for which .text refuses a text
// the code page cannot hold.
TEST(CodePages, TheGuidesListOfHostTextOperationsIsTheTables) {
    std::set<std::string> table, guide;
    Host h;
    h.setCodePage(kWestern);
    static const std::regex row(R"(^PLATFORM_(OP|KERNEL32)\([^,]+, *([A-Za-z_][A-Za-z0-9_]*),.*PLATFORM_FAULTABLE)");
    for (const auto& ops : std::filesystem::directory_iterator(std::string(VB_SOURCE_DIR) + "/platform/operations")) {
        if (ops.path().extension() != ".ops") continue;
        std::istringstream rows(vbtest::readFile(ops.path()));
        for (std::string line; std::getline(rows, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, row)) continue;
            char err[512] = "";
            const std::string text = ".text " + m[2].str() + u8" 図";
            bool refused = simw_check_line(text.c_str(), err, sizeof err) != 0;
            if (refused && std::string(err).find("cannot hold") != std::string::npos) table.insert(m[2]);
        }
    }
    const std::string doc = vbtest::readFile(std::string(VB_SOURCE_DIR) + "/docs/hostsim.md");
    const size_t at = doc.find("an operation that hands the plug-in host text:");
    ASSERT_NE(at, std::string::npos) << "the list is not in docs/hostsim.md";
    const std::string list = doc.substr(at, doc.find(')', at) - at);
    static const std::regex name("`([A-Za-z_][A-Za-z0-9_]*)`");
    for (std::sregex_iterator it(list.begin(), list.end(), name), end; it != end; ++it) guide.insert((*it)[1]);
    EXPECT_EQ(guide, table);
    EXPECT_TRUE(table.count("qelFile_parseName")) << "no host-text operation found";
}

// Every operation whose row gives a text takes .text, and the armed text
// is what the plug-in then reads from it.
TEST(CodePages, AnArmedTextIsWhatThePlugInReads) {
    {
        // The switch variable, read with no buffer: defined.
        Host h;
        h.runAll({".open 12 345", ".text qelSystem_getCfgVar 1"});
        h.mark();
        h.run("load propstamp");
        auto defines = h.defines();
        EXPECT_NE(std::find(defines.begin(), defines.end(), "TOLVERAN_QN_VAULTID=12"), defines.end());
    }
    {
        // The file name a registration looks for comes from the path split.
        Host h;
        h.runAll({"load vaultbridge getdgn plan.dgn C:\\Work", ".text vxApi_SplitPath other.dgn"});
        h.mark();
        h.run("load vaultbridge adddgn 12 C:\\Work\\plan.dgn");
        ASSERT_EQ(h.count("vxApi_SelectDocumentsByNameProp"), 1);
        EXPECT_EQ(h.calls("vxApi_SelectDocumentsByNameProp").at(0).args.at(2), "\"other.dgn\"");
    }
}

// ---------------------------------------------------------------------------
// propstamp: values with '?' for what the code page lacks; names whole or not
// at all.

TEST(CodePages, ValuesGetTheDefaultCharacterAndPathsAreExactOrEmpty) {
    const std::string name = u8"Plan Ā € é 平 \U0001D538 end";
    struct Case {
        int codePage;
        std::string folder;  // the folder's name, below "Projects/"
        std::string docName, pathName;
    } cases[] = {
        // 600 平 take 1800 bytes in 65001 and 1200 in 932, and in 1252 each is
        // the default character: no path the plug-in cut or filled with '?'
        // is defined as if it named the folder.
        {kUtf8, repeat(u8"平", 600), name, ""},
        {kWestern, repeat(u8"平", 600), u8"Plan ? € é ? ? end", ""},
        {kJapanese, repeat(u8"平", 600), u8"Plan ? ? ? 平 ? end", ""},
        {kWestern, u8"平面", u8"Plan ? € é ? ? end", ""},
        // 9 + 1014 bytes: 1023, the most the value holds.
        {kUtf8, repeat(u8"平", 338), name, "Projects/" + repeat(u8"平", 338)},
        {kJapanese, repeat(u8"平", 507), u8"Plan ? ? ? 平 ? end", "Projects/" + repeat(u8"平", 507)},
        {kUtf8, repeat(u8"平", 339), name, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + std::to_string(c.folder.size()));
        Host h;
        h.setCodePage(c.codePage);
        h.loadVault(pstest::smallVault(h.root(), c.folder, name, "plan.dgn"), h.root());
        h.runAll({"load propstamp", ".open 57 312"});
        auto d = h.defines();
        EXPECT_EQ(lastValue(d, "QNVAR_DOCNAME"), c.docName);
        EXPECT_EQ(lastValue(d, "QNVAR_VAULTPATHNAME"), c.pathName);
        // 1023 bytes of path leave no room for "/plan.dgn".
        EXPECT_EQ(lastValue(d, "QNVAR_FULLFILEPATHNAME"), "");
        for (const auto& line : d) EXPECT_EQ(line.find("\\x"), std::string::npos) << line;
    }
}

TEST(CodePages, ColumnNamesAreWholeOrSkippedAndNeverMerged) {
    struct Case {
        int codePage;
        std::string columns;                // JSON names after o_projectno and o_itemno
        std::vector<std::string> defined;   // QNVAR_ variables of the columns, in order
    } cases[] = {
        // Two names that differ in a character 1252 lacks: the one it can hold is published.
        {kWestern, u8R"("Maß €", "Maß Ā")", {u8"QNVAR_MAß_€=v1"}},
        {kUtf8, u8R"("Maß €", "Maß Ā")", {u8"QNVAR_MAß_€=v1", u8"QNVAR_MAß_Ā=v2"}},
        {kWestern, u8R"("平面", "立面")", {}},
        {kJapanese, u8R"("平面", "立面")", {u8"QNVAR_平面=v1", u8"QNVAR_立面=v2"}},
        // ヂ is 0x83 0x61 in 932, ア 0x83 0x41: upper-casing the second byte
        // would make the first name the second.
        {kJapanese, u8R"("ヂ x", "ア x")", {u8"QNVAR_ヂ_X=v1", u8"QNVAR_ア_X=v2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + ": " + c.columns);
        Host h;
        h.setCodePage(c.codePage);
        h.loadVault(pstest::tableVault(h, "\"o_projectno\", \"o_itemno\", " + c.columns, R"(["57", "312", "v1", "v2"])"),
                    h.root());
        h.runAll({"load propstamp", ".open 57 312"});
        std::vector<std::string> columns;
        for (const auto& line : h.defines())
            if (line.rfind("QNVAR_O_", 0) != 0 && line.rfind("QNVAR_", 0) == 0 && line.find("=v") != std::string::npos)
                columns.push_back(line);
        EXPECT_EQ(columns, c.defined);
    }
}

}  // namespace
