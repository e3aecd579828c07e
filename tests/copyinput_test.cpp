// copyinput: the copy-out of the chosen input document, its release with the
// local copy left in place, the reply and the error line.
#include "harness.hpp"

using vbtest::Host;

namespace {

const std::string kInputBytes = "TANDREL 1\nspan=12.5\nload=3.2\n";  // examples/demo/files/input.ips

void chooseInput(Host& h, int project, int document) {
    h.runAll({".dialog document " + std::to_string(project) + " " + std::to_string(document),
              "load vaultbridge getinput"});
    h.mark();
}

TEST(CopyInput, CopiesReleasesLeavesTheCopyAndReports) {
    Host h;
    chooseInput(h, 12, 346);
    h.run("load vaultbridge copyinput C:\\Work");
    EXPECT_EQ(h.keyins(), std::vector<std::string>{
                              "vba run CopyoutTandrelInputFile Projects\\B12\\Tandrel input|C:\\Work\\input.ips|"
                              "All projects\\Building 12"});
    EXPECT_TRUE(h.messages().empty());
    EXPECT_EQ(h.vaultCalls(), (std::vector<std::string>{"vxApi_CopyOutDocument", "vxApi_GetDocumentNamePath",
                                                        "vxApi_GetProjectNamePath", "vxApi_FreeDocumentLeaveCopy"}));
    EXPECT_EQ(h.calls("vxApi_CopyOutDocument").at(0).args,
              (std::vector<std::string>{"12", "346", "\"C:\\Work\"", "buf", "256"}));
    EXPECT_EQ(h.calls("vxApi_GetDocumentNamePath").at(0).args,
              (std::vector<std::string>{"12", "346", "0", "'\\'", "buf", "256"}));
    EXPECT_EQ(h.calls("vxApi_GetProjectNamePath").at(0).args,
              (std::vector<std::string>{"12", "1", "'\\'", "buf", "256"}));
    EXPECT_EQ(h.calls("vxApi_FreeDocumentLeaveCopy").at(0).args, (std::vector<std::string>{"12", "346", "0"}));
    EXPECT_EQ(vbtest::readFile(h.local("C:\\Work\\input.ips")), kInputBytes);
    // Released: the out mark is gone, the local copy stays.
    EXPECT_EQ(h.vaultListing().at(3), "    #346 input.ips");
}

TEST(CopyInput, TheReplyCarriesTheThreeTextsTheVaultReportsInOrder) {
    Host h;
    chooseInput(h, 12, 345);
    h.runAll({".text vxApi_CopyOutDocument C:\\Work\\part.dgn", ".text vxApi_GetDocumentNamePath P1\\Sub\\part.dgn",
              ".text vxApi_GetProjectNamePath P1\\Sub", "load vaultbridge copyinput C:\\Work"});
    EXPECT_EQ(h.keyins(),
              std::vector<std::string>{"vba run CopyoutTandrelInputFile P1\\Sub\\part.dgn|C:\\Work\\part.dgn|P1\\Sub"});
}

// The two lookups share one buffer: a failed second lookup must not repeat
// the first one's text in the folder field.
TEST(CopyInput, AFailedPathLookupLeavesItsOwnFieldEmpty) {
    struct Case {
        const char* fault;
        const char* reply;
    } cases[] = {
        {".fail vxApi_GetProjectNamePath 0",
         "vba run CopyoutTandrelInputFile Projects\\B12\\Tandrel input|C:\\Work\\input.ips|"},
        {".fail vxApi_GetDocumentNamePath 0", "vba run CopyoutTandrelInputFile |C:\\Work\\input.ips|All projects\\Building 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Host h;
        chooseInput(h, 12, 346);
        h.runAll({c.fault, "load vaultbridge copyinput C:\\Work"});
        EXPECT_EQ(h.keyins(), std::vector<std::string>{c.reply});
    }
}

TEST(CopyInput, AFailedCopyOutWritesOneLineAndNothingElse) {
    Host h;
    chooseInput(h, 12, 345);
    h.runAll({".fail vxApi_CopyOutDocument 0", ".error 7 M", ".error-detail D", "load vaultbridge copyinput C:\\Out"});
    const std::string line = "ERROR -> copyOutInputFile -> M - D - ProjectId=12 DocumentId=345\n";
    EXPECT_EQ(h.messages(), std::vector<std::string>{line});
    EXPECT_EQ(h.calls("qelOutput_messageCenter").at(0).args,
              (std::vector<std::string>{"10", "\"" + line + "\"", "\"" + line + "\"", "0"}));
    EXPECT_TRUE(h.keyins().empty());
    EXPECT_EQ(h.vaultCalls(), (std::vector<std::string>{"vxApi_CopyOutDocument", "vxApi_GetLastErrorDetail",
                                                        "vxApi_GetLastErrorMessage"}));
}

// A copy-out that reports success and names no local file: the macro tool
// must not be sent to open an empty path; the document is released as usual.
TEST(CopyInput, ACopyOutThatNamesNoLocalFileIsReportedAndStillReleased) {
    Host h;
    chooseInput(h, 12, 346);
    h.runAll({".fail vxApi_CopyOutDocument 1", "load vaultbridge copyinput C:\\Work"});
    EXPECT_TRUE(h.keyins().empty());
    EXPECT_EQ(h.messages(),
              std::vector<std::string>{"ERROR -> copyOutInputFile -> the copy-out named no local file, reply not sent\n"});
    EXPECT_EQ(h.vaultCalls(), (std::vector<std::string>{"vxApi_CopyOutDocument", "vxApi_FreeDocumentLeaveCopy"}));
    EXPECT_EQ(h.calls("vxApi_FreeDocumentLeaveCopy").at(0).args, (std::vector<std::string>{"12", "346", "0"}));
}

TEST(CopyInput, BeforeAnyGetinputTheCopyOutIsTriedForProjectZeroDocumentZero) {
    Host h;
    h.run("load vaultbridge copyinput C:\\Work");
    EXPECT_EQ(h.calls("vxApi_CopyOutDocument").at(0).args,
              (std::vector<std::string>{"0", "0", "\"C:\\Work\"", "buf", "256"}));
    EXPECT_EQ(h.messages(), std::vector<std::string>{"ERROR -> copyOutInputFile -> Document not found - ProjectId=0 "
                                                     "DocumentId=0 - ProjectId=0 DocumentId=0\n"});
    EXPECT_TRUE(h.keyins().empty());
}

TEST(CopyInput, NullErrorTextsPrintAsEmpty) {
    Host h;
    h.runAll({".fail vxApi_CopyOutDocument 0", ".text vxApi_GetLastErrorMessage null",
              ".text vxApi_GetLastErrorDetail null", "load vaultbridge copyinput C:\\Work"});
    EXPECT_EQ(h.messages(), std::vector<std::string>{"ERROR -> copyOutInputFile ->  -  - ProjectId=0 DocumentId=0\n"});
}

TEST(CopyInput, EachKeyinCopiesTheSameDocumentIntoItsOwnFolderAsGiven) {
    Host h;
    chooseInput(h, 12, 346);
    h.runAll({"load vaultbridge copyinput C:\\Work\\", "load vaultbridge copyinput D:/Other", "load vaultbridge copyinput"});
    auto copies = h.calls("vxApi_CopyOutDocument");
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].args.at(2), "\"C:\\Work\\\"");
    EXPECT_EQ(copies[1].args.at(2), "\"D:/Other\"");
    EXPECT_EQ(copies[2].args.at(2), "\"C:\\QN_Tandrel\"");  // no folder word: the default working folder
    for (const auto& c : copies) EXPECT_EQ(c.args.at(1), "346");
    for (const char* p : {"C:\\Work\\input.ips", "D:\\Other\\input.ips", "C:\\QN_Tandrel\\input.ips"})
        EXPECT_EQ(vbtest::readFile(h.local(p)), kInputBytes) << p;
    EXPECT_EQ(h.keyins().size(), 3u);
}

// One rule for a vault path the reply cannot carry whole, whatever the cause
// (too long for the key-in line, a lookup that may have been cut or failed,
// a control character): that field goes out empty and the reply is sent. The
// document path is given the room first. Once a 254-unit path gave no reply,
// a 255-unit one an empty field: the macro tool could not tell which.
TEST(CopyInput, EachVaultPathIsSentWholeOrEmpty) {
    // "vba run CopyoutTandrelInputFile " is 32 characters, the file field
    // "C:\Work\input.ips" 17, the two bars 2: 204 are left for the paths.
    struct Case {
        std::string docPath, folderPath;
        std::string docField, folderField;
    } cases[] = {
        {std::string(100, 'd'), std::string(104, 'f'), std::string(100, 'd'), std::string(104, 'f')},
        {std::string(100, 'd'), std::string(105, 'f'), std::string(100, 'd'), ""},
        {std::string(204, 'd'), "P1", std::string(204, 'd'), ""},
        {std::string(205, 'd'), "P1", "", "P1"},
        // 254 and 255 units fill the vault's buffer of 256: perhaps cut.
        {std::string(254, 'd'), "P1", "", "P1"},
        {std::string(255, 'd'), "P1", "", "P1"},
        {"P1", std::string(255, 'f'), "P1", ""},
        {"P1\\Sub\tpart.dgn", "P1", "", "P1"},
        {"P1", "P1\rload vaultbridge adddgn 1 x", "P1", ""},
        // The macro tool splits at the first two bars: one in the last field moves none.
        {"P1", "P1|P2", "P1", "P1|P2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.docPath.size()) + " " + std::to_string(c.folderPath.size()));
        Host h;
        chooseInput(h, 12, 346);
        h.runAll({".text vxApi_GetDocumentNamePath " + c.docPath, ".text vxApi_GetProjectNamePath " + c.folderPath,
                  "load vaultbridge copyinput C:\\Work"});
        EXPECT_EQ(h.count("vxApi_FreeDocumentLeaveCopy"), 1);
        EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run CopyoutTandrelInputFile " + c.docField +
                                                       "|C:\\Work\\input.ips|" + c.folderField});
        EXPECT_TRUE(h.messages().empty());
    }
}

// A bar in the document path would move the fields after it: the reply is
// refused, the document copied and released all the same.
TEST(CopyInput, ABarInTheDocumentPathRefusesTheReply) {
    Host h;
    chooseInput(h, 12, 346);
    h.runAll({".text vxApi_GetDocumentNamePath P1\\a|b", "load vaultbridge copyinput C:\\Work"});
    EXPECT_EQ(h.count("vxApi_FreeDocumentLeaveCopy"), 1);
    EXPECT_TRUE(h.keyins().empty());
    EXPECT_EQ(h.messages(),
              std::vector<std::string>{"ERROR -> copyOutInputFile -> reply field holds the separator |, not sent\n"});
}

TEST(CopyInput, AnErrorLineLongerThanItsBufferIsCutKeepingItsStart) {
    Host h;
    h.runAll({".fail vxApi_CopyOutDocument 0", ".error 7 " + std::string(300, 'm'), "load vaultbridge copyinput C:\\Work"});
    auto m = h.messages();
    ASSERT_EQ(m.size(), 1u);
    // Cut, the line still ends in its newline.
    EXPECT_EQ(m[0], "ERROR -> copyOutInputFile -> " + std::string(254 - 29, 'm') + "\n");
}

TEST(CopyInput, AFolderLongerThanItsBufferIsRefusedBeforeAnyVaultCall) {
    Host h;
    chooseInput(h, 12, 346);
    h.run("load vaultbridge copyinput C:\\" + std::string(253, 'w'));
    EXPECT_EQ(h.messages(),
              std::vector<std::string>{"ERROR -> copyOutInputFile -> folder longer than 255 characters, nothing copied\n"});
    EXPECT_TRUE(h.vaultCalls().empty());
    EXPECT_TRUE(h.keyins().empty());

    h.mark();  // 255 characters still fit
    h.run("load vaultbridge copyinput C:\\" + std::string(252, 'w'));
    EXPECT_EQ(h.count("vxApi_CopyOutDocument"), 1);
}

}  // namespace
