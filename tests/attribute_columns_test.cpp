// propstamp's attribute columns: the record row 0 of the first link's table,
// the names made from the columns' names, the values, and the quiet ends.
#include "publisher_fixtures.hpp"

using pstest::definitions;
using pstest::lastValue;
using vbtest::Host;

namespace {

// The definitions after the seventeen rows (or thirty-four with twins).
std::vector<std::string> columnDefinitions(const Host& h, bool twins) {
    auto d = h.defines();
    size_t rows = twins ? 34 : 17;
    if (d.size() < rows) return {"<fewer than the rows>"};
    return std::vector<std::string>(d.begin() + static_cast<long>(rows), d.end());
}

// A table 9 of the given columns whose rows are the given ones, linked to 57/312.
using pstest::tableVault;

TEST(AttributeColumns, TheDemoRecordWithAndWithoutTwins) {
    for (bool twins : {false, true}) {
        SCOPED_TRACE(twins);
        Host h;
        h.run("load propstamp");
        if (twins) h.run(pstest::kSwitch);
        h.run(".open 12 345");
        EXPECT_EQ(columnDefinitions(h, twins), definitions(pstest::demoColumns(), twins));
    }
}

TEST(AttributeColumns, TheRecordIsRow0OfTheFirstLinksTableForThisDocument) {
    Host h;
    h.runAll({"load propstamp", ".open 12 345"});
    EXPECT_EQ(h.calls("vxApi_SelectLinks").at(0).args, (std::vector<std::string>{"12", "345"}));
    EXPECT_EQ(h.calls("vxApi_GetLinkNumericProperty").at(0).args, (std::vector<std::string>{"3", "0"}));
    auto where = h.calls("vxApi_SelectLinkDataByWhere");
    ASSERT_EQ(where.size(), 1u);
    EXPECT_EQ(where[0].args, (std::vector<std::string>{"5", "\"where o_projectno=12 and o_itemno=345\"", "&0"}));
    for (const auto& c : h.calls("vxApi_GetLinkDataColumnValue")) EXPECT_EQ(c.args.at(0), "0");
    for (const auto& c : h.calls("vxApi_GetLinkDataColumnStringProperty")) EXPECT_EQ(c.args.at(0), "5");
    // Once before the first column and once after each of the five.
    EXPECT_EQ(h.count("vxApi_GetLinkDataColumnCount"), 6);
}

TEST(AttributeColumns, NamesAreUpperCasedWithUnderscoresAndValuesKeptAsTheyAre) {
    Host h;
    h.loadVault(tableVault(h,
                           R"("o_projectno", "o_itemno", "Sheet No", "SHEET_NO", "DocName", "drawn  by x", "", "Notes")",
                           R"(["57", "312", "A-101", "B-202", "From the record", "Mixed Case  Value ", "lost", ""],
                              ["57", "312", "row 1", "row 1", "row 1", "row 1", "row 1", "row 1"],
                              ["57", "999", "other", "other", "other", "other", "other", "other"])"),
                h.root());
    h.runAll({"load propstamp", pstest::kSwitch, ".open 57 312"});
    EXPECT_EQ(columnDefinitions(h, true), (std::vector<std::string>{
                                              "QNVAR_O_PROJECTNO=57", "TOLVERAN_QN_O_PROJECTNO=57",
                                              "QNVAR_O_ITEMNO=312", "TOLVERAN_QN_O_ITEMNO=312",
                                              "QNVAR_SHEET_NO=A-101", "TOLVERAN_QN_SHEET_NO=A-101",
                                              "QNVAR_SHEET_NO=B-202", "TOLVERAN_QN_SHEET_NO=B-202",
                                              "QNVAR_DOCNAME=From the record", "TOLVERAN_QN_DOCNAME=From the record",
                                              "QNVAR_DRAWN__BY_X=Mixed Case  Value ",
                                              "TOLVERAN_QN_DRAWN__BY_X=Mixed Case  Value ",
                                              // the column without a name is skipped, the next one is not
                                              "QNVAR_NOTES= ", "TOLVERAN_QN_NOTES= ",
                                          }));
    EXPECT_STREQ(simw_cfg_get("QNVAR_SHEET_NO"), "B-202");
    EXPECT_STREQ(simw_cfg_get("QNVAR_DOCNAME"), "From the record");  // after the row's "Plan"
    EXPECT_EQ(h.count("vxApi_GetLinkDataColumnCount"), 9);
}

TEST(AttributeColumns, TheCountIsReadAgainAfterEveryColumn) {
    struct Case {
        const char* fault;
        size_t columns;
    } cases[] = {
        {".fail vxApi_GetLinkDataColumnCount 1 nth 2", 1},  // after the first column the record has one
        {".fail vxApi_GetLinkDataColumnCount 3 always", 3},
        {".fail vxApi_GetLinkDataColumnCount 0", 0},        // before the first: no columns at all
        {".fail vxApi_GetLinkDataColumnCount -1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Host h;
        h.runAll({"load propstamp", c.fault, ".open 12 345"});
        auto want = definitions(pstest::demoColumns(), false);
        want.resize(c.columns);
        EXPECT_EQ(columnDefinitions(h, false), want);
    }
}

TEST(AttributeColumns, NoLinkNoRowOrNoCountEndsQuietlyAfterTheRows) {
    struct Case {
        std::vector<std::string> lines;
        const char* lastCall;  // the last attribute call made
    } cases[] = {
        {{".open 12 346"}, "vxApi_SelectLinks"},  // a document without links
        {{".fail vxApi_SelectLinks 0", ".open 12 345"}, "vxApi_SelectLinks"},
        {{".fail vxApi_SelectLinks -2", ".open 12 345"}, "vxApi_SelectLinks"},
        {{".fail vxApi_SelectLinkDataByWhere 0", ".open 12 345"}, "vxApi_SelectLinkDataByWhere"},
        // Success reported, but no count written: the count set beforehand is 0.
        {{".fail vxApi_SelectLinkDataByWhere 1", ".open 12 345"}, "vxApi_SelectLinkDataByWhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.back());
        Host h;
        h.run("load propstamp");
        h.runAll(c.lines);
        EXPECT_EQ(h.defines().size(), 17u);
        EXPECT_EQ(h.callNames().back(), c.lastCall);
    }
    // A link whose table holds no row for the document.
    Host h;
    h.loadVault(tableVault(h, R"("o_projectno", "o_itemno", "Sheet No")", R"(["57", "311", "A-1"])"), h.root());
    h.runAll({"load propstamp", ".open 57 312"});
    EXPECT_EQ(h.defines().size(), 17u);
    EXPECT_EQ(h.count("vxApi_GetLinkDataColumnCount"), 0);
}

TEST(AttributeColumns, NullTextsAndLongOnes) {
    struct Case {
        const char* text;
        std::vector<std::string> want;  // the first column's definitions
    } cases[] = {
        {".text vxApi_GetLinkDataColumnValue null", {"QNVAR_O_PROJECTNO= "}},
        {".text vxApi_GetLinkDataColumnValue long 5000", {"QNVAR_O_PROJECTNO=" + std::string(1023, 'x')}},
        {".text vxApi_GetLinkDataColumnStringProperty null", {}},
        {".text vxApi_GetLinkDataColumnStringProperty some name", {"QNVAR_SOME_NAME=12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Host h;
        h.runAll({"load propstamp", c.text, ".open 12 345"});
        auto want = c.want;
        auto rest = definitions(pstest::demoColumns(), false);
        want.insert(want.end(), rest.begin() + 1, rest.end());
        EXPECT_EQ(columnDefinitions(h, false), want);
    }
}

// A name that would not fit a variable name whole under the longer prefix
// is skipped under both, so the two names always come as a pair.
TEST(AttributeColumns, ANameTooLongForTheTwinsNameSkipsTheColumn) {
    for (size_t n : {1011u, 1012u, 1017u, 1023u, 1100u}) {
        SCOPED_TRACE(n);
        Host h;
        std::string name(n, 'c');
        h.loadVault(tableVault(h, R"("o_projectno", "o_itemno", ")" + name + R"(", "After")",
                               R"(["57", "312", "long", "next"])"),
                    h.root());
        h.runAll({"load propstamp", pstest::kSwitch, ".open 57 312"});
        std::vector<std::string> want = {"QNVAR_O_PROJECTNO=57", "TOLVERAN_QN_O_PROJECTNO=57",
                                         "QNVAR_O_ITEMNO=312", "TOLVERAN_QN_O_ITEMNO=312"};
        std::string upper(n, 'C');
        if (n <= 1011) {
            want.push_back("QNVAR_" + upper + "=long");
            want.push_back("TOLVERAN_QN_" + upper + "=long");
        }
        want.push_back("QNVAR_AFTER=next");
        want.push_back("TOLVERAN_QN_AFTER=next");
        EXPECT_EQ(columnDefinitions(h, true), want);
    }
}

}  // namespace
