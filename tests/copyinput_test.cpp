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

// What the key-in line or the message center cannot carry whole is refused
// (a reply) or cut (an error line), never written past its buffer.
TEST(CopyInput, TextsThatDoNotFitAreRefusedOrCut) {
    const std::string tooLong = "ERROR -> copyOutInputFile -> reply longer than 255 characters, not sent\n";
    const std::string control = "ERROR -> copyOutInputFile -> reply holds a control character, not sent\n";
    // "vba run CopyoutTandrelInputFile " is 32 characters, the file field
    // "C:\Work\input.ips" 17, the two bars 2: 204 are left for the paths.
    struct Case {
        std::string docPath, folderPath, message;  // empty message: the reply is sent
    } cases[] = {
        {std::string(100, 'd'), std::string(104, 'f'), ""},
        {std::string(100, 'd'), std::string(105, 'f'), tooLong},
        {std::string(210, 'd'), "P1", tooLong},
        // A path that fills the vault's buffer may be one it cut: left out,
        // as a path the vault cannot give is.
        {std::string(255, 'd'), "P1", ""},
        {"P1\\Sub\tpart.dgn", "P1", control},
        {"P1", "P1\rload vaultbridge adddgn 1 x", control},
        // The macro tool splits at the first two bars: one in the document
        // path would move the fields; one in the last field moves none.
        {"P1\\a|b", "P1", "ERROR -> copyOutInputFile -> reply field holds the separator |, not sent\n"},
        {"P1", "P1|P2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.docPath.size() + c.folderPath.size());
        Host h;
        chooseInput(h, 12, 346);
        h.runAll({".text vxApi_GetDocumentNamePath " + c.docPath, ".text vxApi_GetProjectNamePath " + c.folderPath,
                  "load vaultbridge copyinput C:\\Work"});
        EXPECT_EQ(h.count("vxApi_FreeDocumentLeaveCopy"), 1);
        if (c.message.empty()) {
            const std::string docPath = c.docPath.size() < 255 ? c.docPath : "";
            EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run CopyoutTandrelInputFile " + docPath +
                                                           "|C:\\Work\\input.ips|" + c.folderPath});
            EXPECT_TRUE(h.messages().empty());
        } else {
            EXPECT_TRUE(h.keyins().empty());
            EXPECT_EQ(h.messages(), std::vector<std::string>{c.message});
        }
    }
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
