// propstamp's seventeen document rows: names, values, the twins' order, the
// conditions of the later rows, and texts that do not fit their buffers.
#include "publisher_fixtures.hpp"

using pstest::definitions;
using pstest::demoRows;
using pstest::lastValue;
using vbtest::Host;

namespace {

// The definitions of the rows only: the attribute record of 12/345 follows them.
std::vector<std::string> rowDefinitions(const Host& h, size_t count) {
    auto d = h.defines();
    // Resizing only downwards keeps a short list short. Otherwise resize would pad it with empty
    // strings, and missing rows would look like empty definitions.
    if (d.size() > count) d.resize(count);
    return d;
}

// Keeps the order of the rows that remain, since the callers compare whole lists. Suffixes match
// by equality, so one that names no row removes nothing and the caller's comparison fails.
std::vector<pstest::Row> without(std::vector<pstest::Row> rows, std::vector<std::string> suffixes) {
    std::vector<pstest::Row> out;
    for (auto& r : rows)
        if (std::find(suffixes.begin(), suffixes.end(), r.suffix) == suffixes.end()) out.push_back(r);
    return out;
}

TEST(DocumentRows, WithoutTheSwitchExactlyTheSeventeenQnvarVariablesInOrder) {
    Host h;
    h.runAll({"load propstamp", ".open 12 345"});
    EXPECT_EQ(rowDefinitions(h, 17), definitions(demoRows(), false));
    // rfind from position 0 can match only at the start, which makes it a prefix test. The loop
    // runs over the attribute record's definitions too, not just the rows.
    for (const auto& d : h.defines()) EXPECT_EQ(d.rfind("TOLVERAN_QN_", 0), std::string::npos) << d;
}

// The switch counts by being defined, whatever its value: bare, "0" and "no" all give 17 rows and
// 17 twins, 34 definitions.
TEST(DocumentRows, WithTheSwitchEachTwinStandsOnItsRowsSide) {
    for (const char* sw : {".cfg USE_TOLVERAN_QN_PREFIX", ".cfg USE_TOLVERAN_QN_PREFIX 0",
                           ".cfg USE_TOLVERAN_QN_PREFIX no"}) {
        SCOPED_TRACE(sw);
        Host h;
        h.runAll({"load propstamp", sw, ".open 12 345"});
        EXPECT_EQ(rowDefinitions(h, 34), definitions(demoRows(), true));
        // A null buffer of size 0 can learn only whether the variable exists, which is why a value
        // of "0" or "no" cannot turn the twins off.
        for (const auto& c : h.calls("qelSystem_getCfgVar"))
            EXPECT_EQ(c.args, (std::vector<std::string>{"null", "\"USE_TOLVERAN_QN_PREFIX\"", "0"}));
    }
}

TEST(DocumentRows, TheSwitchIsAskedAfreshForEveryTwin) {
    Host h;
    // The third test of the switch, the one for DOCNAME, finds it undefined.
    h.runAll({"load propstamp", pstest::kSwitch, ".fail qelSystem_getCfgVar 2 nth 3", ".open 12 345"});
    auto want = definitions(demoRows(), true);
    // The text must equal an entry of want, because erase needs a valid iterator; change it
    // together with the demo row.
    want.erase(std::find(want.begin(), want.end(), "TOLVERAN_QN_DOCNAME=Ground floor plan"));
    EXPECT_EQ(rowDefinitions(h, 33), want);
    // One question for each of the 17 rows and one for each of the 5 attribute definitions: the
    // failed third one is neither repeated nor carried over to later rows.
    EXPECT_EQ(h.count("qelSystem_getCfgVar"), 17 + 5);

    // Removed between two publications, the switch is not remembered.
    h.runAll({".uncfg USE_TOLVERAN_QN_PREFIX"});
    // From here defines() shows the second publication alone; without the mark the list would
    // begin with the first one's twins.
    h.mark();
    h.run(".open 12 345");
    EXPECT_EQ(rowDefinitions(h, 17), definitions(demoRows(), false));
}

TEST(DocumentRows, ADocumentSelectionOtherThanOneDefinesNothing) {
    for (const char* fault : {".fail vxApi_SelectDocument 0", ".fail vxApi_SelectDocument 2",
                              ".fail vxApi_SelectDocument -1"}) {
        SCOPED_TRACE(fault);
        Host h;
        h.runAll({"load propstamp", pstest::kSwitch, fault});
        h.mark();
        h.run(".open 12 345");
        EXPECT_TRUE(h.defines().empty());
        // The whole list is compared, so the publication must stop right after the selection. Not
        // even the two id rows, whose values come with the event, are defined.
        EXPECT_EQ(h.vaultCalls(), std::vector<std::string>{"vxApi_SelectDocument"});
    }
}

TEST(DocumentRows, AFailedConditionSkipsItsRowsAndThePublicationGoesOn) {
    // A fault without "nth" hits the first call only. That is how the two vxApi_GetProjectNamePath
    // cases differ: the first call feeds VAULTPATHDESC, the second VAULTPATHNAME and the full path
    // built from it. For the project, 2 is as much a failure as 0, since exactly one must be
    // selected.
    struct Case {
        const char* fault;
        std::vector<std::string> skipped;
    } cases[] = {
        {".fail vxApi_SelectState 0", {"DOCSTATENAME"}},
        {".fail vxApi_SelectState -3", {"DOCSTATENAME"}},
        {".fail vxApi_SelectWorkflow 0", {"DOCWORKFLOWNAME"}},
        {".fail vxApi_GetProjectNamePath 0", {"VAULTPATHDESC"}},
        {".fail vxApi_GetProjectNamePath 0 nth 2", {"VAULTPATHNAME", "FULLFILEPATHNAME"}},
        {".fail vxApi_SelectProject 0", {"VAULTNAME", "VAULTDESC"}},
        {".fail vxApi_SelectProject 2", {"VAULTNAME", "VAULTDESC"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Host h;
        h.runAll({"load propstamp", pstest::kSwitch, c.fault, ".open 12 345"});
        // The skipped rows go before the twins are added, so a skipped row must lose its twin as
        // well.
        auto want = definitions(without(demoRows(), c.skipped), true);
        auto columns = definitions(pstest::demoColumns(), true);
        want.insert(want.end(), columns.begin(), columns.end());  // the attribute record still follows
        EXPECT_EQ(h.defines(), want);
    }
}

TEST(DocumentRows, AStateThatSelectsNothingLeavesTheEarlierName) {
    Host h;
    h.runAll({"load propstamp", ".open 12 345"});
    h.mark();
    h.run(".open 77 501");
    // lastValue gives "<undefined>" when the publication made no such definition, which keeps a
    // skipped row apart from one defined empty.
    EXPECT_EQ(lastValue(h.defines(), "QNVAR_DOCSTATENAME"), "<undefined>");
    EXPECT_EQ(h.calls("vxApi_SelectState").at(0).args, std::vector<std::string>{"0"});
    // This reads the variable itself rather than the recorded calls: "Released" is still there
    // from document 12/345.
    EXPECT_STREQ(simw_cfg_get("QNVAR_DOCSTATENAME"), "Released");
}

// Printed as unsigned, these ids would come out as 4294967291 and 2147483648. The second is the
// smallest 32-bit int, which has no positive counterpart.
TEST(DocumentRows, IdsAreSignedDecimals) {
    Host h;
    // A selection reported as found for ids the vault does not hold: its texts are null.
    h.runAll({"load propstamp", ".fail vxApi_SelectDocument 1", ".open -5 -2147483648"});
    auto d = h.defines();
    // An ASSERT, because the lines below index the first three definitions and must not run on a
    // shorter list.
    ASSERT_GE(d.size(), 3u);
    EXPECT_EQ(d[0], "QNVAR_VAULTID=-5");
    EXPECT_EQ(d[1], "QNVAR_DOCID=-2147483648");
    EXPECT_EQ(d[2], "QNVAR_DOCNAME=");  // a null text is an empty value
}

TEST(DocumentRows, TheFullFilePathIsTheNamePathASlashAndTheFileName) {
    // The slash is added even when the file name is empty, so the full path then ends in "/" and
    // is still defined.
    struct Case {
        std::string fileName;
        std::string fullPath;
    } cases[] = {
        {"plan.dgn", "Projects/B12/plan.dgn"},
        {"", "Projects/B12/"},
        {"a b.dgn", "Projects/B12/a b.dgn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        Host h;
        h.loadVault(pstest::smallVault(h.root(), "B12", "Plan", c.fileName), h.root());
        h.runAll({"load propstamp", ".open 57 312"});
        auto d = h.defines();
        EXPECT_EQ(lastValue(d, "QNVAR_VAULTID"), "57");
        EXPECT_EQ(lastValue(d, "QNVAR_DOCID"), "312");
        EXPECT_EQ(lastValue(d, "QNVAR_FILENAME"), c.fileName);
        EXPECT_EQ(lastValue(d, "QNVAR_VAULTPATHNAME"), "Projects/B12");
        EXPECT_EQ(lastValue(d, "QNVAR_FULLFILEPATHNAME"), c.fullPath);
    }
}

// A full path that cannot be held whole is defined empty: a cut one names
// another file, and leaving the row out would keep an earlier document's.
TEST(DocumentRows, AFullFilePathThatDoesNotFitIsDefinedEmpty) {
    struct Case {
        size_t folder, fileName;
        bool whole;
    } cases[] = {
        // "Projects/" is 9 bytes; the path, a slash and the file name must fit in 1023.
        {500, 300, true},    // a file name past 255 bytes still makes it into the path
        {900, 113, true},    // 9 + 900 + 1 + 113 = 1023
        {900, 114, false},   // one byte more
        {1013, 1, false},    // 9 + 1013 + 1 + 1 = 1024 bytes
        {100, 1100, false},  // the file name was cut itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.folder) + " " + std::to_string(c.fileName));
        Host h;
        std::string folder(c.folder, 'f'), fileName(c.fileName, 'n');
        h.loadVault(pstest::smallVault(h.root(), folder, "Plan", fileName), h.root());
        h.runAll({"load propstamp", pstest::kSwitch, ".open 57 312"});
        auto d = h.defines();
        // The longest path here is 9 + 1013 = 1022 bytes, so the name path is whole in every case
        // and only the join with the slash and file name can overflow.
        std::string path = ("Projects/" + folder).substr(0, 1023);
        EXPECT_EQ(lastValue(d, "QNVAR_VAULTPATHNAME"), path);
        std::string want = c.whole ? path + "/" + fileName : "";
        // An expected "" demands a definition with an empty value; a row left out would read
        // "<undefined>" and fail.
        EXPECT_EQ(lastValue(d, "QNVAR_FULLFILEPATHNAME"), want);
        EXPECT_EQ(lastValue(d, "TOLVERAN_QN_FULLFILEPATHNAME"), want);
    }
}

TEST(DocumentRows, TextsLongerThanTheBufferAreCutAt1023Characters) {
    // The .text directive changes only the next call of its operation, so name must be the row
    // that operation serves first.
    struct Case {
        const char* op;
        std::string name;
    } cases[] = {
        {"vxApi_GetDocumentStringProperty", "QNVAR_DOCNAME"},
        {"vxApi_GetStateStringProperty", "QNVAR_DOCSTATENAME"},
        {"vxApi_GetProjectStringProperty", "QNVAR_VAULTNAME"},
    };
    for (const auto& c : cases) {
        // 1023 characters just fit, 1024 lose one, and 5000 are far beyond; all three must end as
        // the same 1023.
        for (int n : {1023, 1024, 5000}) {
            SCOPED_TRACE(std::string(c.op) + " " + std::to_string(n));
            Host h;
            h.runAll({"load propstamp", std::string(".text ") + c.op + " long " + std::to_string(n), ".open 12 345"});
            EXPECT_EQ(lastValue(h.defines(), c.name), std::string(1023, 'x'));
        }
    }
}

TEST(DocumentRows, ANullTextIsAnEmptyValue) {
    struct Case {
        const char* op;
        const char* name;
    } cases[] = {
        {"vxApi_GetDocumentStringProperty", "QNVAR_DOCNAME"},
        {"vxApi_GetWorkflowStringProperty", "QNVAR_DOCWORKFLOWNAME"},
        {"vxApi_GetProjectStringProperty", "QNVAR_VAULTNAME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        Host h;
        h.runAll({"load propstamp", std::string(".text ") + c.op + " null", ".open 12 345"});
        // The switch is off, so there are no twins: 17 rows and 5 attribute definitions. A null
        // text therefore drops no row, unlike a failed selection.
        EXPECT_EQ(h.defines().size(), 17u + 5u);
        EXPECT_EQ(lastValue(h.defines(), c.name), "");
    }
}

}  // namespace
