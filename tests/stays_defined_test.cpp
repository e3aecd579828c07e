// What a plug-in defines or sends for valid input it defines or sends under
// every host variant; what it cannot trust it defines empty rather than
// leaving an earlier document's value. Each table runs at a buffer's edges,
// under every variant of this run, with a second document after a first so
// that a stale value shows.
#include <cstdlib>
#include <optional>

#include "harness.hpp"
#include "publisher_fixtures.hpp"

using vbtest::Host;

namespace {

// The variants a case runs under: the one of a variant run of the tests, or
// every one in the plain run.
std::vector<std::string> variantsOfThisRun() {
    if (const char* run = std::getenv("VB_HOST_VARIANT")) return {run};
    std::vector<std::string> names;
    for (int i = 0; i < simw_host_variant_count(); ++i) names.push_back(simw_host_variant_name(i));
    return names;
}

void useVariant(const std::string& variant) {
    char err[512];
    ASSERT_EQ(simw_set_host_variants(variant.c_str(), err, sizeof err), 0) << err;
}

std::string repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

std::string cfg(const std::string& name) {
    const char* v = simw_cfg_get(name.c_str());
    return v ? v : "<undefined>";
}

const std::string kEmoji = u8"\U0001F600";  // two UTF-16 units, four bytes in 65001

// A text of `units` UTF-16 units of letter c, or of letters and one emoji at its end.
std::string textOfUnits(char c, size_t units, bool endsInPair) {
    return endsInPair ? std::string(units - 2, c) + kEmoji : std::string(units, c);
}

// ---------------------------------------------------------------------------
// propstamp: the folder's paths at the 1024-unit buffer.

// Two top folders: "Before" (30) with document 30/1, then the one under
// test (20), whose name and description are given, with document 20/1 "a".
std::string twoFolderVault(Host& h, const std::string& name, const std::string& description) {
    vbtest::writeFile(h.root() / "files" / "doc.bin", "content");
    return R"({"projects": [{"id": 30, "parent": 0, "name": "Before", "description": "Earlier folder"},
                           {"id": 20, "parent": 0, "name": ")" + name + R"(", "description": ")" + description + R"("}],
              "documents": [{"project": 30, "id": 1, "name": "Earlier", "fileName": "before.dgn", "file": "files/doc.bin"},
                            {"project": 20, "id": 1, "name": "Edge", "fileName": "a", "file": "files/doc.bin"}]})";
}

// The rows 13 to 15 after the earlier document and then the one under test.
struct Paths {
    std::string desc, name, full;
};

Paths publishAfterAnother(const std::string& variant, const std::string& name, const std::string& description) {
    Host h;
    h.loadVault(twoFolderVault(h, name, description), h.root());
    useVariant(variant);
    h.runAll({"load propstamp", ".cfg USE_TOLVERAN_QN_PREFIX", ".open 30 1", ".open 20 1"});
    // A twin always carries its variable's value.
    for (const char* s : {"VAULTPATHDESC", "VAULTPATHNAME", "FULLFILEPATHNAME"})
        EXPECT_EQ(cfg(std::string("TOLVERAN_QN_") + s), cfg(std::string("QNVAR_") + s)) << s;
    return {cfg("QNVAR_VAULTPATHDESC"), cfg("QNVAR_VAULTPATHNAME"), cfg("QNVAR_FULLFILEPATHNAME")};
}

// Paths of 1020 to 1024 units, plain and ending in a pair, in 65001. Whole
// in the wide buffer (1023 units or fewer) and in the narrow value (1023
// bytes or fewer), a path is defined as it is, under every variant. One the
// value cannot hold whole is defined empty: cut, it would name another
// folder. Past the wide buffer, a vault that fails the call (lookup-fails,
// the default of its family) skips the rows, as the interface prescribes for a call that returns 0,
// and the earlier document's paths stay; one that cuts the path or leaves
// the buffer unwritten and answers success has the rows defined empty.
TEST(StaysDefined, FolderPathsAtTheWideBuffersEdgeAreWholeOrEmptyUnderEveryVariant) {
    const Paths earlier = {"Earlier folder", "Before", "Before/before.dgn"};
    for (size_t units = 1020; units <= 1024; ++units) {
        for (bool pair : {false, true}) {
            const std::string name = textOfUnits('n', units, pair);
            const std::string description = textOfUnits('d', units, pair);
            const size_t bytes = pair ? units + 2 : units;
            for (const auto& variant : variantsOfThisRun()) {
                SCOPED_TRACE(std::to_string(units) + (pair ? " units ending in a pair" : " units") + " under " +
                             variant);
                Paths got = publishAfterAnother(variant, name, description);
                Paths want;
                const bool lookupFails = variant != "lookup-cut" && variant != "lookup-untouched";
                if (units >= 1024 && lookupFails) {
                    want = earlier;
                } else if (units >= 1024 || bytes > 1023) {
                    want = {"", "", ""};
                } else {
                    // "/a" after the path: whole up to 1023 bytes.
                    want = {description, name, bytes + 2 <= 1023 ? name + "/a" : ""};
                }
                EXPECT_EQ(got.desc, want.desc);
                EXPECT_EQ(got.name, want.name);
                EXPECT_EQ(got.full, want.full);
            }
        }
    }
}

// A top folder without a description has an empty path of descriptions: the
// call succeeds, and the row is defined empty, not left at the earlier
// folder's path. An empty vault text is an empty value.
TEST(StaysDefined, AnEmptyPathIsAnEmptyValueUnderEveryVariant) {
    for (const auto& variant : variantsOfThisRun()) {
        SCOPED_TRACE(variant);
        Paths got = publishAfterAnother(variant, "Plain", "");
        EXPECT_EQ(got.desc, "");
        EXPECT_EQ(got.name, "Plain");
        EXPECT_EQ(got.full, "Plain/a");
    }
}

// A value that names something (the file name, the paths, the full file
// path) is exact or empty: with the default character for one the code page
// lacks, or cut by the plug-in, it would name another file or folder. A text
// only shown (the document's name, the folder's description) keeps them.
TEST(StaysDefined, ANameWithADefaultCharacterOrCutIsEmptyWhereAShownTextKeepsIt) {
    struct Case {
        const char* what;
        int codePage;
        std::string folder, fileName;
        std::string fileNameValue, pathValue, fullValue, vaultDescValue;
    } cases[] = {
        {"a file name 1252 lacks", 1252, "B12", u8"ポ表.dgn", "", "Projects/B12", "", "Folder"},
        {"a folder name 1252 lacks", 1252, u8"平面", "plan.dgn", "plan.dgn", "", "", "Folder"},
        {"both held in 932", 932, u8"平面", u8"ポ表.dgn", u8"ポ表.dgn", u8"Projects/平面", u8"Projects/平面/ポ表.dgn",
         "Folder"},
        // 400 平 take 1200 bytes in 65001, more than the value's 1023.
        {"a path the value cannot hold", 65001, repeat(u8"平", 400), "plan.dgn", "plan.dgn", "", "", "Folder"},
        {"a file name the value cannot hold", 65001, "B12", repeat(u8"平", 400), "", "Projects/B12", "", "Folder"},
    };
    for (const auto& c : cases) {
        for (const auto& variant : variantsOfThisRun()) {
            SCOPED_TRACE(std::string(c.what) + " under " + variant);
            Host h;
            h.setCodePage(c.codePage);
            h.loadVault(pstest::smallVault(h.root(), c.folder, "Plan", c.fileName), h.root());
            useVariant(variant);
            h.runAll({"load propstamp", ".open 57 312"});
            EXPECT_EQ(cfg("QNVAR_FILENAME"), c.fileNameValue);
            EXPECT_EQ(cfg("QNVAR_VAULTPATHNAME"), c.pathValue);
            EXPECT_EQ(cfg("QNVAR_FULLFILEPATHNAME"), c.fullValue);
            EXPECT_EQ(cfg("QNVAR_VAULTDESC"), c.vaultDescValue);
        }
    }
}

}  // namespace
