// What a plug-in defines or sends for valid input it defines or sends under
// every host variant; what it cannot trust it defines empty rather than
// leaving an earlier document's value. Each table runs at a buffer's edges,
// under every variant of this run, with a second document after a first so
// that a stale value shows.

#include "harness.hpp"
#include "publisher_fixtures.hpp"

using vbtest::Host;

namespace {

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
    vbtest::useHostVariants(variant);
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
            for (const auto& variant : vbtest::hostVariantsOfThisRun()) {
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
    for (const auto& variant : vbtest::hostVariantsOfThisRun()) {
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
        for (const auto& variant : vbtest::hostVariantsOfThisRun()) {
            SCOPED_TRACE(std::string(c.what) + " under " + variant);
            Host h;
            h.setCodePage(c.codePage);
            h.loadVault(pstest::smallVault(h.root(), c.folder, "Plan", c.fileName), h.root());
            vbtest::useHostVariants(variant);
            h.runAll({"load propstamp", ".open 57 312"});
            EXPECT_EQ(cfg("QNVAR_FILENAME"), c.fileNameValue);
            EXPECT_EQ(cfg("QNVAR_VAULTPATHNAME"), c.pathValue);
            EXPECT_EQ(cfg("QNVAR_FULLFILEPATHNAME"), c.fullValue);
            EXPECT_EQ(cfg("QNVAR_VAULTDESC"), c.vaultDescValue);
        }
    }
}

// ---------------------------------------------------------------------------
// vaultbridge: vault paths at the 256-unit buffer, and the names the host parses.

// Folder 12 "P" holds document 12/1 "Short"; folder 14, named `name` and
// described `description`, holds document 14/1 "d". Each copies out as f.dgn.
std::string pathVault(Host& h, const std::string& name, const std::string& description) {
    vbtest::writeFile(h.root() / "files" / "f.dgn", "stored");
    return R"({"projects": [{"id": 12, "parent": 0, "name": "P", "description": "Pd"},
                           {"id": 14, "parent": 0, "name": ")" + name + R"(", "description": ")" + description + R"("}],
              "documents": [{"project": 12, "id": 1, "name": "Short", "fileName": "f.dgn", "file": "files/f.dgn"},
                            {"project": 14, "id": 1, "name": "d", "fileName": "f.dgn", "file": "files/f.dgn"}]})";
}

// Paths of 254 to 256 units, plain and ending in a pair, none of which the
// reply's 255 characters can carry with its fixed text: under every variant
// the reply is sent with that field empty, after a reply for a short
// document whose path must not carry over. A 254-unit document path once
// gave no reply at all, a 255-unit one or a failed lookup an empty field.
TEST(StaysDefined, AReplysVaultPathIsWholeOrEmptyAtTheBuffersEdgeUnderEveryVariant) {
    for (size_t units = 254; units <= 256; ++units) {
        for (bool pair : {false, true}) {
            // The document path is the folder's name, a backslash and "d".
            const std::string docFolder = textOfUnits('n', units - 2, pair);
            const std::string description = textOfUnits('s', units, pair);
            struct Case {
                const char* what;
                std::string name, description, reply;
            } cases[] = {
                {"the document path", docFolder, "Short folder", "|C:\\Work\\f.dgn|Short folder"},
                {"the folder path", "N", description, "N\\d|C:\\Work\\f.dgn|"},
            };
            for (const auto& c : cases) {
                for (const auto& variant : vbtest::hostVariantsOfThisRun()) {
                    SCOPED_TRACE(std::string(c.what) + " of " + std::to_string(units) +
                                 (pair ? " units ending in a pair" : " units") + " under " + variant);
                    Host h;
                    h.loadVault(pathVault(h, c.name, c.description), h.root());
                    vbtest::useHostVariants(variant);
                    h.runAll({".dialog document 12 1", "load vaultbridge getinput", "load vaultbridge copyinput C:\\Work",
                              ".dialog document 14 1", "load vaultbridge getinput"});
                    h.mark();
                    h.run("load vaultbridge copyinput C:\\Work");
                    EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run CopyoutTandrelInputFile " + c.reply});
                    EXPECT_TRUE(h.messages().empty());
                }
            }
            // getoutput: the folder's path of names, empty, the id still there.
            for (const auto& variant : vbtest::hostVariantsOfThisRun()) {
                SCOPED_TRACE("getoutput, " + std::to_string(units) + " units under " + variant);
                Host h;
                h.loadVault(pathVault(h, textOfUnits('n', units, pair), "d"), h.root());
                vbtest::useHostVariants(variant);
                h.runAll({".dialog project 12", "load vaultbridge getoutput", ".dialog project 14"});
                h.mark();
                h.run("load vaultbridge getoutput");
                EXPECT_EQ(h.keyins(), std::vector<std::string>{"vba run SetTandrelOutputFolder ,14"});
            }
        }
    }
}

// adddgn: a file name of 254 or 255 characters is registered under it, under
// every variant; the parts the vault's split gives are pieces of the path,
// which no vault cut. A 255-character name was once refused as "longer than
// 255 characters". A path of 256 does not fit the joined arguments.
TEST(StaysDefined, AFileNameOf255CharactersIsRegisteredUnderEveryVariant) {
    struct Case {
        std::string fileName;
        bool registered;
    } cases[] = {
        {std::string(254, 'a'), true},
        {std::string(255, 'a'), true},
        {std::string(251, 'a') + ".dgn", true},
        {std::string(256, 'a'), false},
    };
    for (const auto& c : cases) {
        for (const auto& variant : vbtest::hostVariantsOfThisRun()) {
            SCOPED_TRACE(std::to_string(c.fileName.size()) + " under " + variant);
            Host h;
            if (c.registered) vbtest::writeFile(h.local("C:\\" + c.fileName), "local");
            vbtest::useHostVariants(variant);
            h.mark();
            h.run("load vaultbridge adddgn 12 " + c.fileName);
            auto created = h.calls("vxApi_CreateDocument");
            if (c.registered) {
                ASSERT_EQ(created.size(), 1u);
                EXPECT_EQ(created[0].args.at(9), "\"" + c.fileName + "\"");
                EXPECT_TRUE(h.messages().empty());
            } else {
                EXPECT_TRUE(created.empty());
                EXPECT_EQ(h.messages(),
                          std::vector<std::string>{"ERROR -> adddgn -> path longer than 255 characters, nothing registered\n"});
            }
        }
    }
}

// getdgn: the host parses the file argument; the name and extension it gives
// back must be the argument's final component. A colon past a drive is part
// of the name: plan.abcdefgh:x has the 11-character extension .abcdefgh:x,
// which a host that cuts silently once made .abcdef, and plan.abcdef was
// fetched in its place. In 932 a character whose second byte is a backslash
// (表 is 0x95 0x5C) is no separator.
TEST(StaysDefined, GetdgnFetchesTheNamedFileOrNothingUnderEveryVariant) {
    struct Case {
        int codePage;
        std::string file, reply, message;
    } cases[] = {
        {65001, "plan.abcdefgh:x", "", "ERROR -> copyOutFindFile -> file name or extension too long, nothing fetched\n"},
        {65001, "D:\\Old\\plan.abcdef", "vba run CopyOutQuorinFileComplete C:\\Work\\plan.abcdef", ""},
        {65001, "C:plan.abcdef", "vba run CopyOutQuorinFileComplete C:\\Work\\plan.abcdef", ""},
        {932, u8"D:\\表\\表.dgn", u8"vba run CopyOutQuorinFileComplete C:\\Work\\表.dgn", ""},
    };
    for (const auto& c : cases) {
        for (const auto& variant : vbtest::hostVariantsOfThisRun()) {
            SCOPED_TRACE(c.file + " under " + variant);
            Host h;
            h.setCodePage(c.codePage);
            vbtest::writeFile(h.root() / "files" / "f.dgn", "stored");
            h.loadVault(u8R"({"projects": [{"id": 12, "parent": 0, "name": "P", "description": "P"}],
                "documents": [{"project": 12, "id": 1, "name": "a", "fileName": "plan.abcdef", "file": "files/f.dgn"},
                              {"project": 12, "id": 2, "name": "b", "fileName": "表.dgn", "file": "files/f.dgn"}]})",
                        h.root());
            vbtest::useHostVariants(variant);
            h.mark();
            h.run("load vaultbridge getdgn " + c.file + " C:\\Work");
            EXPECT_EQ(h.keyins(), c.reply.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.reply});
            EXPECT_EQ(h.messages(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
            EXPECT_TRUE(c.message.empty() || h.vaultCalls().empty());
        }
    }
}

}  // namespace
