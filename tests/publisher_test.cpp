// propstamp's frame: the hooks it registers, the moments it publishes, the
// query for the active document, and the quiet paths.
#include "publisher_fixtures.hpp"

namespace fs = std::filesystem;
using vbtest::Host;

namespace {

// Gives the first argument of each logged qelSystem_setFunction call, in call order, so a
// comparison with it checks the order of registration as well as the kinds. After h.mark() it sees
// only the calls made since.
std::vector<std::string> hookKinds(const Host& h) {
    std::vector<std::string> kinds;
    for (const auto& c : h.calls("qelSystem_setFunction")) kinds.push_back(c.args.at(0));
    return kinds;
}

// Holds only while USE_TOLVERAN_QN_PREFIX is not set: with the switch each row also gets its twin,
// and the 22 definitions become 44. A row added to demoRows() or demoColumns() must be counted
// here too.
const size_t kDemoDefinitions = 17 + 5;  // the rows and the attribute record of 12/345

TEST(Publisher, LoadRegistersItsHooksAndPublishesForTheActiveDocument) {
    Host h;
    h.runAll({".open 12 345", "load propstamp"});
    EXPECT_EQ(hookKinds(h), (std::vector<std::string>{"2", "4", "1"}));
    EXPECT_EQ(h.calls("propstamp.QelMain").at(0).result, "0");
    EXPECT_EQ(h.calls("qelResource_openFile").at(0).args, (std::vector<std::string>{"&handle", "null", "0"}));
    auto query = h.calls("vkmMain_getActiveMDocument");
    // An assertion that ends the test, because query[0] is read next; it also rules out a second
    // query in the same load.
    ASSERT_EQ(query.size(), 1u);
    EXPECT_EQ(query[0].args,
              (std::vector<std::string>{"&type", "&project", "&document", "0", "&model", "buf", "256"}));
    EXPECT_EQ(h.calls("vxApi_SelectDocument").at(0).args, (std::vector<std::string>{"12", "345"}));
    EXPECT_EQ(h.defines().size(), kDemoDefinitions);
    // The hooks are in place before the first publication starts.
    auto names = h.callNames();
    // A name that is absent gives names.size() as its position, so a missing registration fails
    // here too; that the query is present was asserted above.
    EXPECT_LT(std::find(names.begin(), names.end(), "qelSystem_setFunction") - names.begin(),
              std::find(names.begin(), names.end(), "vkmMain_getActiveMDocument") - names.begin());
}

// The first load finds no document open and the .open that follows publishes; the mark leaves both
// out, so the 22 definitions counted are those of the second load alone.
TEST(Publisher, AReloadPublishesAtOnceAndRegistersOnlyTheOpenHookAgain) {
    Host h;
    h.runAll({"load propstamp", ".open 12 345"});
    h.mark();
    h.run("load propstamp again");
    EXPECT_EQ(h.count("propstamp.reloadHook"), 1);
    EXPECT_EQ(h.count("propstamp.QelMain"), 0);
    EXPECT_EQ(h.count("qelResource_openFile"), 0);
    EXPECT_EQ(hookKinds(h), std::vector<std::string>{"1"});
    EXPECT_EQ(h.defines().size(), kDemoDefinitions);
}

// The values 2 and -1 tell a test for non-zero from one for exactly 1 or for a positive number.
TEST(Publisher, TheOpenHookPublishesOnAnyNonZeroSecondArgument) {
    for (const char* arg : {"1", "2", "-1"}) {
        SCOPED_TRACE(arg);
        Host h;
        h.run("load propstamp");
        h.mark();
        h.run(std::string(".open 12 345 ") + arg);
        EXPECT_EQ(h.calls("propstamp.documentOpenHook").at(0).result, "0");
        EXPECT_EQ(h.count("qelSystem_setFunction"), 0);
        EXPECT_EQ(h.defines().size(), kDemoDefinitions);
    }
}

// The prefix switch is set so that a hook which looked it up before testing its argument would
// show a further call here.
TEST(Publisher, TheOpenHookWithZeroMakesNoCallAtAll) {
    Host h;
    h.runAll({"load propstamp", pstest::kSwitch});
    h.mark();
    h.run(".open 12 345 0");
    EXPECT_EQ(h.callNames(), std::vector<std::string>{"propstamp.documentOpenHook"});
    EXPECT_EQ(h.calls("propstamp.documentOpenHook").at(0).result, "0");
    EXPECT_TRUE(h.transcript().empty());
}

// A local file, an unknown document id in project 12, and a project id of 4040. The transcript
// holds the echoed key-in alone, which excludes definitions and error lines alike.
TEST(Publisher, ADocumentOutsideTheVaultDefinesAndReportsNothing) {
    for (const char* open : {".open-local C:\\Work\\sketch.dgn", ".open 12 999", ".open 4040 1"}) {
        SCOPED_TRACE(open);
        Host h;
        h.runAll({open, "load propstamp"});
        EXPECT_EQ(h.calls("propstamp.QelMain").at(0).result, "0");
        EXPECT_EQ(h.transcript(), std::vector<std::string>{"> load propstamp"});
        EXPECT_EQ(h.count("vxApi_SelectLinks"), 0);
    }
}

TEST(Publisher, ALaterDocumentLeavesWhatItDoesNotProduceAtTheEarlierValue) {
    Host h;
    h.runAll({"load propstamp", ".open 12 345", ".open 77 501"});
    // 77/501 has neither state nor workflow nor attribute record.
    EXPECT_STREQ(simw_cfg_get("QNVAR_DOCID"), "501");
    // A publication defines what it has and clears nothing, so these three still come from 12/345.
    // They are read from the host's variables, since the log of definitions would not show what is
    // in force.
    EXPECT_STREQ(simw_cfg_get("QNVAR_DOCSTATENAME"), "Released");
    EXPECT_STREQ(simw_cfg_get("QNVAR_DOCWORKFLOWNAME"), "Design review");
    EXPECT_STREQ(simw_cfg_get("QNVAR_SHEET_NO"), "A-101");
    // A document the vault does not know changes nothing at all.
    h.mark();
    h.run(".open-local C:\\Work\\sketch.dgn");
    EXPECT_TRUE(h.defines().empty());
    EXPECT_STREQ(simw_cfg_get("QNVAR_DOCID"), "501");
    EXPECT_STREQ(simw_cfg_get("QNVAR_FULLFILEPATHNAME"), "Projects/B12/Output/section.dgn");
}

TEST(Publisher, WithoutItsResourceFileItStartsSilentlyAndPublishes) {
    Host h;
    fs::path dir = h.root() / "plugins";
    fs::create_directories(dir);
    // Only the plug-in's binary is copied, under whichever extension this build has, so the new
    // folder lacks the resource file.
    for (const char* ext : {".so", ".dll"})
        if (fs::exists(vbtest::binaryDir() / (std::string("propstamp") + ext)))
            fs::copy_file(vbtest::binaryDir() / (std::string("propstamp") + ext), dir / (std::string("propstamp") + ext));
    simw_set_plugin_dir(dir.string().c_str());
    h.runAll({".open 12 345", "load propstamp"});
    // Set back before the checks, since at(0) throws when no such call was logged and would skip a
    // reset placed after it.
    simw_set_plugin_dir(vbtest::binaryDir().string().c_str());
    EXPECT_NE(h.calls("qelResource_openFile").at(0).result, "0");
    EXPECT_EQ(h.calls("propstamp.QelMain").at(0).result, "0");
    EXPECT_TRUE(h.texts(SIMW_EVENT_ERROR).empty());
    EXPECT_EQ(h.defines().size(), kDemoDefinitions);
}

// The counterpart of the test above: 0 is the result of a successful open, so the non-zero one
// there comes from the missing file.
TEST(Publisher, TheShippedResourceFileOpens) {
    Host h;
    h.run("load propstamp");
    EXPECT_EQ(h.calls("qelResource_openFile").at(0).result, "0");
}

TEST(Publisher, TheUnloadHookDoesNothingAndAFreshLoadStartsOver) {
    Host h;
    h.runAll({"load propstamp", ".open 12 345"});
    h.mark();
    h.run(".unload propstamp");
    EXPECT_EQ(h.callNames(), std::vector<std::string>{"propstamp.unloadHook"});
    EXPECT_EQ(h.calls("propstamp.unloadHook").at(0).result, "0");
    h.mark();
    // No second .open is needed, as the document stays active across the unload. QelMain and all
    // three registrations show that this load does not take the reload path.
    h.run("load propstamp");
    EXPECT_EQ(h.count("propstamp.QelMain"), 1);
    EXPECT_EQ(hookKinds(h), (std::vector<std::string>{"2", "4", "1"}));
    EXPECT_EQ(h.defines().size(), kDemoDefinitions);
}

}  // namespace
