// getinput and getoutput: the dialogs, the replies, the remembered choice and
// the release of the dialog's id arrays.
#include "harness.hpp"

using vbtest::Host;

namespace {

// The replies for no usable choice. They carry no ids, and the tests compare the whole key-in list
// with them, so a second or leftover Set reply fails too.
const std::string kBrowseInput = "vba run BrowseTandrelInputFile";
const std::string kBrowseOutput = "vba run BrowseTandrelOutputFolder";

TEST(GetInput, AChoiceIsRememberedReportedAndItsArraysReleasedOnce) {
    Host h;
    // The dialog's answer has to be set before the load, because the dialog call made during
    // getinput consumes it.
    h.runAll({".dialog document 12 345", "load vaultbridge getinput"});
    EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run SetTandrelInputFile projectId: 12 documentId: 345"});
    auto dlg = h.calls("vxApi_DocumentSelectDlg");
    ASSERT_EQ(dlg.size(), 1u);
    EXPECT_EQ(dlg[0].args, (std::vector<std::string>{"0x10B5", "0x416"}));
    // Two calls alone would also fit one array freed twice, so the outstanding count must reach 0
    // and no bad free may be recorded.
    EXPECT_EQ(h.count("vxApi_Free"), 2);
    EXPECT_EQ(simw_dialog_arrays_outstanding(), 0);
    EXPECT_EQ(simw_bad_frees(), 0);
    EXPECT_TRUE(h.messages().empty());
    // Arrays are released before the reply goes out.
    auto names = h.callNames();
    // The two releases fill consecutive places, so with the first at index n the reply must sit at
    // n + 2, with no call between them.
    EXPECT_EQ(std::find(names.begin(), names.end(), "qelInput_sendKeyin") - names.begin(),
              std::find(names.begin(), names.end(), "vxApi_Free") - names.begin() + 2);
}

TEST(GetInput, ResultsOtherThanOneAnswerBrowseAndTouchNothing) {
    // Only a result of exactly 1 is a choice: 2, which is also positive, and -1 count as a refusal
    // just like 0.
    for (const char* answer : {".dialog document cancel", ".dialog document result 2", ".dialog document result -1",
                               ".dialog document result 0"}) {
        SCOPED_TRACE(answer);
        Host h;
        // A real choice is made first, so that a refusal answered from the remembered ids 12 and
        // 345 would show up as a Set reply.
        h.runAll({".dialog document 12 345", "load vaultbridge getinput", answer});
        // The first getinput has already replied and released its arrays; the mark keeps those
        // calls out of the checks below.
        h.mark();
        h.run("load vaultbridge getinput");
        EXPECT_EQ(h.keyins(), std::vector<std::string>{kBrowseInput});
        EXPECT_EQ(h.count("vxApi_Free"), 0);
        EXPECT_TRUE(h.messages().empty());
    }
}

TEST(GetInput, ALaterChoiceReplacesTheEarlierOne) {
    Host h;
    // The cancel in between must not block the later choice. The ids are a negative number and the
    // largest 32-bit signed one: getinput reports -7 as it is, while getoutput takes no id below
    // 1.
    h.runAll({".dialog document 12 345", "load vaultbridge getinput", ".dialog document cancel",
              "load vaultbridge getinput", ".dialog document -7 2147483647 unlisted"});
    h.mark();
    h.run("load vaultbridge getinput");
    EXPECT_EQ(h.keyins(),
              std::vector<std::string>{"vba run SetTandrelInputFile projectId: -7 documentId: 2147483647"});
}

TEST(GetInput, AResultOfOneWithoutArraysIsNoChoice) {
    Host h;
    // The result is forced to 1 with no arrays handed out, so the result alone must not lead to a
    // Set reply or to a release.
    h.runAll({".fail vxApi_DocumentSelectDlg 1", "load vaultbridge getinput"});
    EXPECT_EQ(h.keyins(), std::vector<std::string>{kBrowseInput});
    EXPECT_EQ(simw_bad_frees(), 0);
}

TEST(GetOutput, AChosenFolderIsReportedWithItsNamePath) {
    Host h;
    h.runAll({".dialog project 77", "load vaultbridge getoutput"});
    EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run SetTandrelOutputFolder Projects\\B12\\Output,77"});
    auto dlg = h.calls("vxApi_SelectProjectDlg");
    ASSERT_EQ(dlg.size(), 1u);
    EXPECT_EQ(dlg[0].args, (std::vector<std::string>{"0", "\"Orlenza - Tandrel\"", "0"}));
    auto path = h.calls("vxApi_GetProjectNamePath");
    ASSERT_EQ(path.size(), 1u);
    // The path is asked for by the id the dialog returned, into a buffer of 256.
    EXPECT_EQ(path[0].args, (std::vector<std::string>{"77", "0", "'\\'", "buf", "256"}));
}

TEST(GetOutput, TheReplyCarriesThePathTheVaultReports) {
    Host h;
    // A path other than the default one shows that the reply takes its text from the lookup.
    h.runAll({".dialog project 77", ".text vxApi_GetProjectNamePath Plans\\Output", "load vaultbridge getoutput"});
    EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run SetTandrelOutputFolder Plans\\Output,77"});
}

TEST(GetOutput, NoPositiveIdAnswersBrowseWithoutAPathLookup) {
    for (const char* answer : {".dialog project cancel", ".dialog project 0", ".dialog project -5"}) {
        SCOPED_TRACE(answer);
        Host h;
        h.runAll({answer, "load vaultbridge getoutput"});
        EXPECT_EQ(h.keyins(), std::vector<std::string>{kBrowseOutput});
        // The id is tested before the lookup, so a refused id never reaches the vault.
        EXPECT_EQ(h.count("vxApi_GetProjectNamePath"), 0);
    }
}

TEST(GetOutput, AFailedPathLookupStillAnswersSetWithAnEmptyPath) {
    Host h;
    h.runAll({".dialog project 4040 unlisted", "load vaultbridge getoutput"});
    // The space and the comma stay when the path is empty, which keeps the id in its place after
    // the comma.
    EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run SetTandrelOutputFolder ,4040"});
}

// A positive id is always answered with the Set reply. A path the key-in
// line cannot carry whole, or that a control character would split, goes
// out empty, as a path the vault cannot give does; it is never sent cut.
TEST(GetOutput, APathTheKeyinLineCannotCarryGoesOutEmpty) {
    // With 221 characters the line is 31 + 221 + 3 = 255 long and is carried; 222 makes 256 and
    // the path is dropped. The paths with control characters are far shorter, so length cannot be
    // what empties them.
    struct Case {
        std::string path;
        bool carried;
    } cases[] = {
        // "vba run SetTandrelOutputFolder " is 31 characters, ",77" three more.
        {std::string(221, 'p'), true},
        {std::string(222, 'p'), false},
        {std::string(255, 'p'), false},
        {"Plans\nOutput", false},
        {"Plans\tOutput", false},
        {"Plans\rload vaultbridge adddgn 1 x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.size());
        Host h;
        h.runAll({".dialog project 77", ".text vxApi_GetProjectNamePath " + c.path});
        // .text takes the rest of its line: a line break has to be put in directly.
        h.run("load vaultbridge getoutput");
        EXPECT_EQ(h.keyins(),
                  std::vector<std::string>{"vba run SetTandrelOutputFolder " + (c.carried ? c.path : "") + ",77"});
        // Dropping the path is silent: the empty field in the reply is the only sign of it.
        EXPECT_TRUE(h.messages().empty());
    }
}

}  // namespace
