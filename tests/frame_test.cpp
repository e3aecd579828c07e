// vaultbridge's frame: loading, the reload hook, the end-of-run step, the
// vault-integration check, the resource file and the sub-command table.
#include "harness.hpp"

namespace fs = std::filesystem;
using vbtest::Host;

namespace {

// Key-in expected whenever the dialog answered with project 12 and document 346. It is compared as
// a whole string, so it must change together with the ".dialog document 12 346" lines of the tests
// that use it.
const std::string kSet346 = "vba run SetTandrelInputFile projectId: 12 documentId: 346";

// Two loads without an unload between them: the first runs QelMain, the second only the reload
// hook. The counts cover the whole run, so a resource file opened or a function set again on the
// reload would show as 2.
TEST(Frame, LoadCallsQelMainOnceAndLaterKeyinsReachTheReloadHook) {
    Host h;
    h.runAll({".dialog document 12 346", "load vaultbridge getinput", ".dialog document 12 345",
              "load vaultbridge getinput"});
    EXPECT_EQ(h.count("vaultbridge.QelMain"), 1);
    EXPECT_EQ(h.count("vaultbridge.reloadHook"), 1);
    EXPECT_EQ(h.count("qelResource_openFile"), 1);
    EXPECT_EQ(h.count("qelSystem_setFunction"), 1);
    // The second key-in carries 345, which shows that the reload asks the dialog again instead of
    // repeating the remembered 346.
    EXPECT_EQ(h.keyins(), (std::vector<std::string>{kSet346,
                                                     "vba run SetTandrelInputFile projectId: 12 documentId: 345"}));
}

TEST(Frame, EndRunOnceAfterTheLoadingKeyinOnly) {
    Host h;
    h.run("load vaultbridge getoutput");
    EXPECT_EQ(h.count("qelDialog_cmdNumberQueue"), 1);
    EXPECT_EQ(h.count("qelState_startDefaultCommand"), 1);
    auto q = h.calls("qelDialog_cmdNumberQueue").at(0);
    EXPECT_EQ(q.args, (std::vector<std::string>{"0", "0x79020000", "\"VAULTBRIDGE\"", "1"}));
    // The queue comes after the task id was asked for, and before the default command.
    auto names = h.callNames();
    // Index of the first call with that name. A call that never happened gets names.size(), so a
    // missing name on the left of EXPECT_LT fails the check instead of slipping through.
    auto at = [&](const std::string& op) { return std::find(names.begin(), names.end(), op) - names.begin(); };
    EXPECT_LT(at("qelSystem_getCurrTaskID"), at("qelDialog_cmdNumberQueue"));
    EXPECT_LT(at("qelDialog_cmdNumberQueue"), at("qelState_startDefaultCommand"));

    // Counting starts afresh here; without the mark, the calls of the first key-in would still be
    // counted and the zeros below could not hold.
    h.mark();
    h.run("load vaultbridge getoutput");
    EXPECT_EQ(h.count("qelDialog_cmdNumberQueue"), 0);
    EXPECT_EQ(h.count("qelState_startDefaultCommand"), 0);
}

TEST(Frame, WithoutTheVaultIntegrationNothingRuns) {
    Host h;
    h.runAll({".task VLK off", ".dialog document 12 346", "load vaultbridge getinput"});
    EXPECT_EQ(h.texts(SIMW_EVENT_PRINT), std::vector<std::string>{"Quorin Not Initialized"});
    EXPECT_EQ(h.count("qelDialog_cmdNumberQueue"), 2);  // inside the dispatch and after it
    EXPECT_EQ(h.count("qelState_startDefaultCommand"), 2);
    EXPECT_EQ(h.count("vxApi_DocumentSelectDlg"), 0);
    // This conversion is how a reset of the working folder shows up in the call list; the
    // sub-command tests below expect exactly one of them when the integration is present.
    EXPECT_EQ(h.count("qelCnv_convertMultibyteToUnicode"), 0);  // the working folder is not reset
    EXPECT_TRUE(h.keyins().empty());

    h.mark();
    h.run("load vaultbridge getinput");
    EXPECT_EQ(h.texts(SIMW_EVENT_PRINT), std::vector<std::string>{"Quorin Not Initialized"});
    // One instead of two: the dispatch still ends the run itself when the integration is absent,
    // but the step after it belongs to the loading key-in alone.
    EXPECT_EQ(h.count("qelDialog_cmdNumberQueue"), 1);
    EXPECT_EQ(h.count("qelState_startDefaultCommand"), 1);

    // Once the task is back, the same loaded plug-in answers again.
    h.mark();
    // No new .dialog line is needed: the dialog was not opened while the task was off, and the
    // answer given at the start still serves.
    h.runAll({".task VLK on", "load vaultbridge getinput"});
    EXPECT_EQ(h.keyins(), std::vector<std::string>{kSet346});
}

// The counterpart of the reload case: with an unload in between, the second load goes through
// QelMain again, so the function is set and the end-of-run step queued once more.
TEST(Frame, AFreshLoadAfterAnUnloadStartsOver) {
    Host h;
    h.runAll({".dialog document 12 346", "load vaultbridge getinput", ".unload vaultbridge"});
    h.mark();
    h.run("load vaultbridge getoutput");
    EXPECT_EQ(h.count("vaultbridge.QelMain"), 1);
    EXPECT_EQ(h.count("qelSystem_setFunction"), 1);
    EXPECT_EQ(h.count("qelDialog_cmdNumberQueue"), 1);
}

TEST(Frame, AFreshLoadForgetsTheRememberedDocuments) {
    Host h;
    // Both key-ins leave document ids behind in the loaded plug-in, which copyinput and freedgn
    // would pick up if they outlived the unload.
    h.runAll({".dialog document 12 346", "load vaultbridge getinput", "load vaultbridge getdgn plan.dgn C:\\Work",
              ".unload vaultbridge"});
    h.mark();
    h.runAll({"load vaultbridge copyinput C:\\Work", "load vaultbridge freedgn"});
    EXPECT_EQ(h.count("vaultbridge.QelMain"), 1);
    auto copy = h.calls("vxApi_CopyOutDocument");
    // ASSERT rather than EXPECT, because copy[0] below must not be read from an empty list.
    ASSERT_EQ(copy.size(), 1u);
    // With surviving state the ids chosen before the unload would appear here; zeros mean nothing
    // was remembered.
    EXPECT_EQ(copy[0].args.at(0), "0");
    EXPECT_EQ(copy[0].args.at(1), "0");
    EXPECT_EQ(h.calls("vxApi_FreeDocument").at(0).args, (std::vector<std::string>{"0", "0", "0"}));
}

// The plug-in copied into a folder of the test's own, with the resource
// file the case gives (or none).
class ResourceFile : public ::testing::TestWithParam<const char*> {};

TEST_P(ResourceFile, AnUnusableOneIsReportedAndStartUpGoesOn) {
    Host h;
    fs::path dir = h.root() / "plugins";
    fs::create_directories(dir);
    // Both suffixes are tried and only the one that exists is copied, so the case runs whichever
    // kind of library the build made.
    for (const char* ext : {".so", ".dll"})
        if (fs::exists(vbtest::binaryDir() / (std::string("vaultbridge") + ext)))
            fs::copy_file(vbtest::binaryDir() / (std::string("vaultbridge") + ext), dir / (std::string("vaultbridge") + ext));
    // Null means that no file is written at all. The empty string is not null, so it writes an
    // empty file, which is a case of its own.
    if (GetParam()) vbtest::writeFile(dir / "vaultbridge.rsc", GetParam());
    simw_set_plugin_dir(dir.string().c_str());
    h.runAll({".dialog document 12 346", "load vaultbridge getinput"});
    // The plug-in folder is set through a free function, not on h, so it is put back for the tests
    // that follow. This comes before the checks.
    simw_set_plugin_dir(vbtest::binaryDir().string().c_str());
    EXPECT_EQ(h.texts(SIMW_EVENT_ERROR), std::vector<std::string>{"Unable to load Resource File."});
    // The error must not stop the start-up: the sub-command still does its work and the end-of-run
    // step is still queued.
    EXPECT_EQ(h.keyins(), std::vector<std::string>{kSet346});
    EXPECT_EQ(h.count("qelDialog_cmdNumberQueue"), 1);
}

INSTANTIATE_TEST_SUITE_P(Missing, ResourceFile, ::testing::Values(nullptr));
// An empty file, a wrong first line, and an accepted-looking first line followed by an entry
// without an equals sign.
INSTANTIATE_TEST_SUITE_P(Malformed, ResourceFile,
                         ::testing::Values("", "not a resource file\n", "QELRSC 1\nno equals sign here\n"));

TEST(Frame, TheShippedResourceFileOpens) {
    Host h;
    h.run("load vaultbridge");
    EXPECT_TRUE(h.texts(SIMW_EVENT_ERROR).empty());
    EXPECT_EQ(h.calls("qelResource_openFile").at(0).args, (std::vector<std::string>{"&handle", "null", "0"}));
}

TEST(SubCommands, AnyMixOfCaseSelectsTheSameOperation) {
    // Each spelling gets its own Host, so each goes through a first load and none leans on state
    // left by the one before.
    for (const char* name : {"getoutput", "GETOUTPUT", "GetOutput", "gEtOuTpUt"}) {
        SCOPED_TRACE(name);
        Host h;
        h.runAll({".dialog project 77", std::string("load vaultbridge ") + name});
        EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run SetTandrelOutputFolder Projects\\B12\\Output,77"});
    }
}

TEST(SubCommands, NoSubCommandOrAnUnknownOneRunsNothingButResetsTheWorkingFolder) {
    // The word must match whole: "getinputs" is too long and "get" too short. Two blanks make the
    // sub-command an empty word, so "getinput" is not seen as one. An unknown name is ignored even
    // with arguments that look right.
    for (const char* keyin : {"load vaultbridge", "load vaultbridge getinputs", "load vaultbridge get",
                              "load vaultbridge  getinput", "load vaultbridge deldgn 77 C:\\Work\\part.dgn"}) {
        SCOPED_TRACE(keyin);
        Host h;
        h.run(keyin);
        EXPECT_TRUE(h.keyins().empty());
        EXPECT_TRUE(h.messages().empty());
        auto conv = h.calls("qelCnv_convertMultibyteToUnicode");
        ASSERT_EQ(conv.size(), 1u);
        EXPECT_EQ(conv[0].args, (std::vector<std::string>{"\"C:\\QN_Tandrel\"", "-1", "buf", "256"}));
        EXPECT_TRUE(h.vaultCalls().empty());
    }
}

TEST(SubCommands, MissingArgumentsAreRefusedWithALineNamingWhatIsMissing) {
    struct Case {
        const char* keyin;
        const char* line;
    } cases[] = {
        {"load vaultbridge getdgn", "ERROR -> getdgn -> no file name given\n"},
        {"load vaultbridge adddgn", "ERROR -> adddgn -> no vault id given\n"},
    };
    // Here no word at all follows the sub-command. An adddgn with an id but no path gets further
    // and is refused with another line, tested below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyin);
        Host h;
        h.run(c.keyin);
        EXPECT_EQ(h.messages(), std::vector<std::string>{c.line});
        EXPECT_TRUE(h.keyins().empty());
        EXPECT_TRUE(h.vaultCalls().empty());
    }
}

// How adddgn's words become the vault id and the path, seen in the calls of
// the registration: the file check takes the path, the search the vault id.
TEST(SubCommands, AdddgnReadsTheVaultIdLikeStrtolAndJoinsThePathWords) {
    struct Case {
        // Traced for "77   C:\\My  Work\\part 2.dgn": after 77 come two empty words, which are
        // dropped, then "C:\\My", an empty word, "Work\\part" and "2.dgn". Joined with single
        // blanks they give back "C:\\My  Work\\part 2.dgn" with its double blank.
        std::string words;  // after "load vaultbridge adddgn "
        // The id expected, as text: "12abc" stops at the first non-digit and gives 12, "abc" gives
        // 0, and values beyond 32 bits end at the nearest limit, so 99999999999 becomes
        // 2147483647.
        std::string vaultId, path;
    } cases[] = {
        {"77 C:\\Work\\plan.dgn", "77", "C:\\Work\\plan.dgn"},
        {"77 C:\\My Work\\part 2.dgn", "77", "C:\\My Work\\part 2.dgn"},
        {"77 C:\\My Work\\a b c.dgn", "77", "C:\\My Work\\a b c.dgn"},
        // Empty words before the first non-empty one add nothing, after it one blank each.
        {"77  C:\\Work\\plan.dgn", "77", "C:\\Work\\plan.dgn"},
        {"77   C:\\My  Work\\part 2.dgn", "77", "C:\\My  Work\\part 2.dgn"},
        {"77 C:\\Work\\plan.dgn ", "77", "C:\\Work\\plan.dgn "},
        // Words split at blanks only: a tab is part of a word, and strtol skips it.
        {"\t12abc C:\\Work\\plan.dgn", "12", "C:\\Work\\plan.dgn"},
        {"abc C:\\Work\\plan.dgn", "0", "C:\\Work\\plan.dgn"},
        {"+12 C:\\Work\\plan.dgn", "12", "C:\\Work\\plan.dgn"},
        {"99999999999 C:\\Work\\plan.dgn", "2147483647", "C:\\Work\\plan.dgn"},
        {"-99999999999 C:\\Work\\plan.dgn", "-2147483648", "C:\\Work\\plan.dgn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        Host h;
        // Every path in the table exists on disk, so the file check passes and the run reaches the
        // search and the registration. A new row with another path needs its file here.
        for (const char* f : {"C:\\Work\\plan.dgn", "C:\\Work\\plan.dgn ", "C:\\My Work\\part 2.dgn",
                              "C:\\My Work\\a b c.dgn", "C:\\My  Work\\part 2.dgn"})
            vbtest::writeFile(h.local(f), "x");
        h.run("load vaultbridge adddgn " + c.words);
        // No folder has an id of 0 or below: the id read shows in the refusal.
        if (std::stoll(c.vaultId) <= 0) {
            EXPECT_EQ(h.messages(), std::vector<std::string>{"ERROR -> addFileToVault -> vault id " + c.vaultId +
                                                             " is no vault folder, nothing deleted or registered\n"});
            // The refusal comes before the file is even opened, so these rows can check the id
            // only, not the path.
            EXPECT_EQ(h.count("CreateFileW"), 0);
            continue;
        }
        EXPECT_EQ(h.calls("CreateFileW").at(0).args.at(0), "\"" + c.path + "\"");
        auto search = h.calls("vxApi_SelectDocumentsByNameProp");
        ASSERT_EQ(search.size(), 1u);
        EXPECT_EQ(search[0].args.at(0), c.vaultId);
        EXPECT_EQ(h.calls("vxApi_CreateDocument").at(0).args.at(8), "\"" + c.path + "\"");
    }
}

TEST(SubCommands, AdddgnWithAVaultIdAndNoPathIsRefused) {
    // The trailing blank of the second key-in yields an empty word, which adds nothing, so both
    // end with an empty path. The id is a usable 77, leaving the path as the only reason to
    // refuse.
    for (const char* keyin : {"load vaultbridge adddgn 77", "load vaultbridge adddgn 77 "}) {
        SCOPED_TRACE(keyin);
        Host h;
        h.run(keyin);
        EXPECT_EQ(h.messages(),
                  std::vector<std::string>{"ERROR -> addFileToVault -> no file path given, nothing deleted or registered\n"});
        EXPECT_TRUE(h.vaultCalls().empty());
    }
}

TEST(SubCommands, AnAdddgnPathLongerThanItsBufferIsRefusedBeforeAnyVaultCall) {
    Host h;
    // "C:\\" and 250 letters make 253 characters, which alone would fit in 255; the blank and
    // "b.dgn" bring it to 259. So the limit has to be checked on the joined path, not word by
    // word.
    h.run("load vaultbridge adddgn 77 C:\\" + std::string(250, 'a') + " b.dgn");
    EXPECT_EQ(h.messages(), std::vector<std::string>{"ERROR -> adddgn -> path longer than 255 characters, nothing registered\n"});
    EXPECT_TRUE(h.vaultCalls().empty());
}

}  // namespace
