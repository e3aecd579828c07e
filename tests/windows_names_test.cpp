// The Windows name rules on their own (sim/model/windows_names.cpp): what
// names one local file, what names a device, and how a path text splits,
// called directly with tables of names at the rules' edges.
#include <gtest/gtest.h>

#include <string>

#include "codepage.hpp"
#include "windows_names.hpp"
#include "world.hpp"

namespace {

TEST(WindowsNameRules, NamesFoldToTheUpperCaseWindowsComparesIn) {
    struct Case {
        const char* name;
        const char* folded;
    } cases[] = {
        {"plan.dgn", "PLAN.DGN"},
        {u8"\u00e9t\u00e9 \u00ff", u8"\u00c9T\u00c9 \u0178"},  // Latin-1, and the y with diaeresis outside it
        {u8"\u00f7\u00df", u8"\u00f7\u00df"},                   // the division sign and sharp s stay
        {u8"\u0101\u0148\u017e", u8"\u0100\u0147\u017d"},      // Latin Extended-A: even and odd upper cases
        {u8"\u0131\u0130\u0149\u017f", u8"\u0131\u0130\u0149\u017f"},  // dotless i, dotted I, and kin stay
        {u8"\u03b1\u03c2\u03c9", u8"\u0391\u03c2\u03a9"},      // Greek: the final sigma stays
        {u8"\u0430\u044f\u0451\u045f", u8"\u0410\u042f\u0401\u040f"},  // Cyrillic
        {u8"\u5e73\u9762\U0001F600", u8"\u5e73\u9762\U0001F600"},      // no case: as written
    };
    for (const auto& c : cases) EXPECT_EQ(sim::foldedName(c.name), c.folded) << c.name;
}

TEST(WindowsNameRules, TrailingDotsAndBlanksAreDroppedAndDeviceNamesNameNoFile) {
    struct Case {
        const char* component;
        const char* read;  // as Windows reads it
        bool device;
    } cases[] = {
        {"plan.dgn", "plan.dgn", false},     {"plan.dgn. .", "plan.dgn", false}, {"...", "", false},
        {" lead", " lead", false},           {"CON", "CON", true},               {"con.txt", "con.txt", true},
        {"nul .dgn", "nul .dgn", true},      {"AUX.tar.gz", "AUX.tar.gz", true}, {"prn. ", "prn", true},
        {"COM1", "COM1", true},              {"lpt9.x", "lpt9.x", true},         {"COM0", "COM0", false},
        {"COM10", "COM10", false},           {"CONX", "CONX", false},            {"xCON", "xCON", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sim::windowsComponent(c.component), c.read) << c.component;
        EXPECT_EQ(sim::reservedDeviceName(sim::windowsComponent(c.component)), c.device) << c.component;
    }
}

TEST(WindowsNameRules, PathsOfOneFileNormalizeToOneText) {
    struct Case {
        const char* path;
        const char* normal;
    } cases[] = {
        {"C:\\Work\\plan.dgn", "C:\\WORK\\PLAN.DGN"},
        {"c:/work//Plan.dgn. ", "C:\\WORK\\PLAN.DGN"},
        {"C:\\Work..\\.\\a", "C:\\WORK\\.\\A"},  // "." and ".." are kept as they stand
        {"\\\\server\\share\\x", "\\\\SERVER\\SHARE\\X"},  // a UNC start keeps its two separators
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sim::normalizeWindowsPath(c.path), c.normal) << c.path;
}

TEST(WindowsNameRules, APathSplitsCharacterByCharacterInItsCodePage) {
    // U+8868 is 0x95 0x5C in code page 932: its second byte is a '\' that
    // separates nothing.
    const std::string table = "\x95\x5c";
    struct Case {
        std::string path;
        int codePage;
        sim::PathParts parts;
    } cases[] = {
        {"C:\\Work\\plan.v2.dgn", 65001, {"C:", "\\Work\\", "plan.v2", ".dgn"}},
        {"plan", 1252, {"", "", "plan", ""}},
        {"C:\\a.b\\c", 1252, {"C:", "\\a.b\\", "c", ""}},  // a period of the folder is no extension
        {"C:\\" + table + ".dgn", 932, {"C:", "\\", table, ".dgn"}},
        {"C:\\" + table + "\\x", 932, {"C:", "\\" + table + "\\", "x", ""}},
    };
    for (const auto& c : cases) {
        sim::PathParts p = sim::splitWindowsPath(c.path, c.codePage);
        EXPECT_EQ(p.device, c.parts.device) << c.path;
        EXPECT_EQ(p.directory, c.parts.directory) << c.path;
        EXPECT_EQ(p.name, c.parts.name) << c.path;
        EXPECT_EQ(p.extension, c.parts.extension) << c.path;
    }
}

}  // namespace
