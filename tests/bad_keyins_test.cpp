// Bad key-ins: missing, empty, over-long and malformed words for every
// sub-command, each with the outcome it must have. The host splits a key-in
// at every single blank (two blanks give an empty word) and takes a key-in
// line of any length, so 1000-character words do reach the plug-in; what the
// plug-in sends back is held to the host's 255 characters.
#include "harness.hpp"

using vbtest::Host;

namespace {

std::string fill(const std::string& head, size_t total, const std::string& tail = "", char c = 'a') {
    return head + std::string(total - head.size() - tail.size(), c) + tail;
}

// A message line as the plug-in writes it: cut to its 255 characters. A line
// that ends in a newline keeps it when cut.
std::string cut(const std::string& line) {
    if (!line.empty() && line.back() == '\n') return line.substr(0, 254) + "\n";
    return line.substr(0, 255);
}

struct Case {
    std::string words;  // after "load vaultbridge "
    std::string reply;  // the one reply sent; empty: none
    std::string line;   // the one error line, exactly; empty: none
    bool vault;         // whether any vault operation is called
    bool changesVault;  // whether the vault's documents or out marks change
};

const std::string kInputReply = "vba run CopyoutTandrelInputFile Projects\\B12\\Tandrel input|";
const std::string kInputFolder = "|All projects\\Building 12";

std::vector<Case> cases() {
    const std::string replyTooLong =
        "ERROR -> copyOutFindFile -> reply would be longer than 255 characters, nothing fetched\n";
    const std::string folder255 = fill("C:\\", 255), folder256 = fill("C:\\", 256), folder1000 = fill("C:\\", 1000);
    const std::string file255 = fill("", 255, ".dgn"), file256 = fill("", 256, ".dgn"),
                      file1000 = fill("", 1000, ".dgn");
    const std::string path255 = fill("C:\\Work\\", 255, ".dgn"), path256 = fill("C:\\Work\\", 256, ".dgn"),
                      path1000 = fill("C:\\Work\\", 1000, ".dgn");
    const std::string folderTooLong =
        "ERROR -> copyOutInputFile -> folder longer than 255 characters, nothing copied\n";
    const std::string fetchFolderTooLong =
        "ERROR -> copyOutFindFile -> folder longer than 255 characters, nothing fetched\n";
    const std::string fetchFileTooLong =
        "ERROR -> copyOutFindFile -> file longer than 255 characters, nothing fetched\n";
    const std::string pathTooLong = "ERROR -> adddgn -> path longer than 255 characters, nothing registered\n";
    const std::string noPath = "ERROR -> addFileToVault -> no file path given, nothing deleted or registered\n";
    const std::string notFound = "ERROR -> copyOutFindFile... No document matches the search - ProjectId=0 FileName=";
    auto noVault = [](long long vault) {
        return "ERROR -> addFileToVault -> vault id " + std::to_string(vault) +
               " is no vault folder, nothing deleted or registered\n";
    };
    auto noFolder = [](long long vault, int doc) {
        const std::string v = std::to_string(vault);
        return "VaultId=" + v + " lDocumentId=" + std::to_string(doc) + " - Folder not found - ProjectId=" + v +
               " - plan.dgn";
    };
    return {
        // The sub-command word: matched whole, ignoring case; anything else runs nothing.
        {"", "", "", false, false},
        {" getinput", "", "", false, false},  // the sub-command is the empty word
        {"getinput\t", "", "", false, false},
        {"GetInput", "vba run BrowseTandrelInputFile", "", true, false},
        {std::string(255, 'g'), "", "", false, false},
        {std::string(256, 'g'), "", "", false, false},
        {std::string(1000, 'g'), "", "", false, false},
        // getinput and getoutput read no words: whatever follows is ignored.
        {"getinput extra words", "vba run BrowseTandrelInputFile", "", true, false},
        {"getinput " + std::string(1000, 'w'), "vba run BrowseTandrelInputFile", "", true, false},
        {"getinput \x01\x02", "vba run BrowseTandrelInputFile", "", true, false},
        {"getoutput " + std::string(1000, 'w'), "vba run BrowseTandrelOutputFolder", "", true, false},
        // copyinput FOLDER: without one, the default working folder.
        {"copyinput", kInputReply + "C:\\QN_Tandrel\\input.ips" + kInputFolder, "", true, false},
        {"copyinput ", "",
         "ERROR -> copyOutInputFile -> Invalid argument - no target folder - ProjectId=12 DocumentId=346\n", true,
         false},
        // The folder is one word: a blank ends it, and the reply says where the copy went.
        {"copyinput C:\\My Work", kInputReply + "C:\\My\\input.ips" + kInputFolder, "", true, false},
        {"copyinput C:\\Work\\a\tb", "",
         "ERROR -> copyOutInputFile -> folder holds a control character, nothing copied\n", false, false},
        {"copyinput C:\\Work\\a\001b", "",
         "ERROR -> copyOutInputFile -> folder holds a control character, nothing copied\n", false, false},
        // The local path does not fit the copy-out's buffer: the vault refuses
        // it, or copies out and reports it cut or not at all; no reply either way.
        {"copyinput " + folder255, "",
         vbtest::hostVariantIs("lookup-cut")         ? "ERROR -> copyOutInputFile -> reply longer than 255 characters, not sent\n"
         : vbtest::hostVariantIs("lookup-untouched") ? "ERROR -> copyOutInputFile -> the copy-out named no local file, reply not sent\n"
                                                     : "ERROR -> copyOutInputFile -> Buffer too small - the local path has 265 "
                                                       "characters - ProjectId=12 DocumentId=346\n",
         true, false},
        {"copyinput " + folder256, "", folderTooLong, false, false},
        {"copyinput " + folder1000, "", folderTooLong, false, false},
        // getdgn FILE [FOLDER]
        {"getdgn", "", "ERROR -> getdgn -> no file name given\n", false, false},
        {"getdgn ", "", notFound + " - WorkingFilename=", true, false},
        {"getdgn plan.dgn", "vba run CopyOutQuorinFileComplete C:\\QN_Tandrel\\plan.dgn", "", true, true},
        {"getdgn plan.dgn ", "",
         "ERROR -> copyOutQuorinFile -> Invalid argument - no target folder - ProjectId=12 DocumentId=345 - Output "
         "Folder: ",
         true, false},
        {"getdgn C:\\My Work\\plan.dgn C:\\Out", "", notFound + "My - WorkingFilename=My", true, false},
        {"getdgn plan.dgn C:\\My Out", "vba run CopyOutQuorinFileComplete C:\\My\\plan.dgn", "", true, true},
        // A file name no reply could carry: refused before the vault is asked,
        // so nothing is left copied out unreported.
        {"getdgn pl\tan.dgn C:\\Out", "", "ERROR -> copyOutFindFile -> file holds a control character, nothing fetched\n",
         false, false},
        {"getdgn plan.dgn\x01 C:\\Out", "",
         "ERROR -> copyOutFindFile -> file holds a control character, nothing fetched\n", false, false},
        {"getdgn plan.dgn C:\\O\tut", "",
         "ERROR -> copyOutFindFile -> folder holds a control character, nothing fetched\n", false, false},
        // No reply could name a local copy of a name this long: nothing is fetched.
        {"getdgn " + file255 + " C:\\Out", "", replyTooLong, false, false},
        {"getdgn " + file256 + " C:\\Out", "", fetchFileTooLong, false, false},
        {"getdgn " + file1000 + " C:\\Out", "", fetchFileTooLong, false, false},
        {"getdgn plan.longext C:\\Out", "",
         "ERROR -> copyOutFindFile -> file name or extension too long, nothing fetched\n", false, false},
        {"getdgn plan.dgn " + folder255, "", replyTooLong, false, false},
        {"getdgn plan.dgn " + folder256, "", fetchFolderTooLong, false, false},
        {"getdgn plan.dgn " + folder1000, "", fetchFolderTooLong, false, false},
        // freedgn reads no words; before any getdgn it releases project 0, document 0.
        {"freedgn " + std::string(1000, 'w'), "", "", true, false},
        // adddgn VAULTID PATH...
        {"adddgn", "", "ERROR -> adddgn -> no vault id given\n", false, false},
        {"adddgn ", "", noVault(0), false, false},
        {"adddgn 12", "", noPath, false, false},
        // A vault id that is no number reads as 0, and no folder has an id of
        // 0 or below: refused before the vault is asked, so a search across
        // every folder can never delete a document of another one.
        {"adddgn  C:\\Work\\plan.dgn", "", noVault(0), false, false},
        {"adddgn abc C:\\Work\\plan.dgn", "", noVault(0), false, false},
        {"adddgn -5 C:\\Work\\plan.dgn", "", noVault(-5), false, false},
        // Beyond 32 bits the id is held at the nearest limit.
        {"adddgn 99999999999 C:\\Work\\plan.dgn", "", noFolder(2147483647, 0), true, false},
        {"adddgn -99999999999 C:\\Work\\plan.dgn", "", noVault(-2147483647 - 1), false, false},
        {"adddgn " + std::string(1000, '9') + " C:\\Work\\plan.dgn", "", noFolder(2147483647, 0), true, false},
        // Digits are read up to the first other character.
        {"adddgn 12abc C:\\Work\\plan.dgn", "", "", true, true},
        // The path's words are joined: a path with blanks arrives whole.
        {"adddgn 12 C:\\My Work\\plan.dgn", "", "", true, true},
        {"adddgn 12 C:\\Work\\pl\tan.dgn", "",
         "ERROR -> addFileToVault -> no such file, nothing deleted or registered: C:\\Work\\pl\tan.dgn\n", false,
         false},
        {"adddgn 12 " + path255, "",
         cut("ERROR -> addFileToVault -> no such file, nothing deleted or registered: " + path255 + "\n"), false,
         false},
        {"adddgn 12 " + path256, "", pathTooLong, false, false},
        {"adddgn 12 " + path1000, "", pathTooLong, false, false},
        // deldgn has no operation, whatever its words.
        {"deldgn abc C:\\Work\\plan.dgn", "", "", false, false},
        {"deldgn " + std::string(1000, 'w'), "", "", false, false},
    };
}

TEST(BadKeyins, EachHasItsOneOutcome) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(testing::PrintToString(c.words.substr(0, 60)) + " (" + std::to_string(c.words.size()) + ")");
        Host h;
        vbtest::writeFile(h.local("C:\\Work\\plan.dgn"), "plan");
        vbtest::writeFile(h.local("C:\\My Work\\plan.dgn"), "plan");
        h.runAll({".dialog document 12 346", "load vaultbridge getinput"});
        const auto listing = h.vaultListing();
        h.mark();
        h.run("load vaultbridge " + c.words);
        EXPECT_EQ(h.keyins(), c.reply.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.reply});
        EXPECT_EQ(h.messages(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        bool vault = false;
        for (const auto& op : h.callNames()) vault = vault || op.rfind("vxApi_", 0) == 0;
        EXPECT_EQ(vault, c.vault);
        if (!c.changesVault) {
            EXPECT_EQ(h.vaultListing(), listing);
        }
    }
}

// propstamp reads no words of its key-in: any it is given change nothing.
TEST(BadKeyins, ThePublisherIgnoresTheWordsOfItsKeyin) {
    std::vector<std::string> normal;
    {
        Host h;
        h.runAll({".open 12 345", "load propstamp"});
        normal = h.defines();
    }
    for (const std::string& words :
         {std::string(" "), std::string("  x"), std::string("\t\x01"), std::string(1000, 'w')}) {
        SCOPED_TRACE(words.size());
        Host h;
        h.runAll({".open 12 345", "load propstamp " + words});
        EXPECT_EQ(h.defines(), normal);
        EXPECT_TRUE(h.messages().empty());
        EXPECT_TRUE(h.keyins().empty());
    }
}

}  // namespace
