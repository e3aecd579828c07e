// Local files of the simulated machine follow Windows' rules on every build:
// names compare without case, a component's trailing dots and blanks are
// dropped, reserved device names name no file, paths past 260 characters
// work, and a file another program holds open opens only with a share mode
// that allows what that program does. Each case gives one result natively
// and under Wine.
#include <nlohmann/json.hpp>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "harness.hpp"

namespace fs = std::filesystem;
using vbtest::Host;
using vbtest::readFile;
using vbtest::writeFile;

namespace {

const std::string kLocalPlan = "the local plan";

// The document listed as "#ID NAME" in the vault's listing, if any.
bool listed(Host& h, const std::string& entry) {
    for (const auto& line : h.vaultListing())
        if (line.find(entry) != std::string::npos) return true;
    return false;
}

std::string copyOutRefused(const std::string& why, const std::string& local, const std::string& folder) {
    return "ERROR -> copyOutQuorinFile -> " + why + " - " + local + " - ProjectId=12 DocumentId=345 - Output Folder: " +
           folder;
}

// Removes a folder and everything below it, however long the paths (the
// host's own clean-up reaches no path past 260 characters on Windows).
bool removeTree(const fs::path& dir) {
#if defined(_WIN32)
    std::wstring d = dir.wstring();
    if (d.rfind(L"\\\\?\\", 0) != 0) d = L"\\\\?\\" + fs::absolute(dir).wstring();
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((d + L"\\*").c_str(), &data);
    bool ok = true;
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring n = data.cFileName;
            if (n == L"." || n == L"..") continue;
            std::wstring p = d + L"\\" + n;
            ok = ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? removeTree(fs::path(p)) : DeleteFileW(p.c_str()) != 0) && ok;
        } while (FindNextFileW(h, &data));
        FindClose(h);
    }
    return RemoveDirectoryW(d.c_str()) != 0 && ok;
#else
    std::error_code ec;
    fs::remove_all(dir, ec);
    return !ec;
#endif
}

}  // namespace

// Names of the simulated machine as Windows reads them: the same result on
// every build, whatever the real file system below the root does.
TEST(WindowsNames, LocalNamesFollowWindowsRulesOnEveryBuild) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> messages, keyins;
        const char* listedAfter;  // an entry the vault lists afterwards, or ""
        const char* fileAfter;    // a file below the root afterwards (its path there), or ""
    } cases[] = {
        {"a registration names the file without case",
         {"load vaultbridge adddgn 12 C:\\WORK\\PLAN.DGN"}, {}, {}, "#345 PLAN.DGN", ""},
        {"a copy-out into a folder spelled in another case goes into that folder",
         {"load vaultbridge getdgn section.dgn c:\\work"}, {},
         {"vba run CopyOutQuorinFileComplete c:\\work\\section.dgn"}, "", "C/Work/section.dgn"},
        {"trailing dots of a folder are dropped",
         {"load vaultbridge getdgn section.dgn C:\\Work.."}, {},
         {"vba run CopyOutQuorinFileComplete C:\\Work..\\section.dgn"}, "", "C/Work/section.dgn"},
        {"a file name with a trailing dot is the file without it",
         {"load vaultbridge adddgn 12 C:\\Work\\plan.dgn."}, {}, {}, " plan.dgn.", ""},
        {"a reserved device name as the folder",
         {"load vaultbridge getdgn plan.dgn C:\\Work\\CON"},
         {copyOutRefused("Cannot create the local folder", "C:\\Work\\CON", "C:\\Work\\CON")}, {}, "", ""},
        {"a reserved device name with an extension as the folder",
         {"load vaultbridge getdgn plan.dgn C:\\Work\\aux.txt"},
         {copyOutRefused("Cannot create the local folder", "C:\\Work\\aux.txt", "C:\\Work\\aux.txt")}, {}, "", ""},
        {"a reserved device name in the middle of the folder",
         {"load vaultbridge getdgn plan.dgn C:\\COM1\\Work"},
         {copyOutRefused("Cannot create the local folder", "C:\\COM1\\Work", "C:\\COM1\\Work")}, {}, "", ""},
        // Natively the folder a?b was once made, and the copy written, where
        // Windows refuses the name.
        {"a character Windows refuses in the folder",
         {"load vaultbridge getdgn plan.dgn C:\\Work\\a?b"},
         {copyOutRefused("Cannot create the local folder", "C:\\Work\\a?b", "C:\\Work\\a?b")}, {}, "", ""},
        {"a bar in the folder",
         {"load vaultbridge getdgn plan.dgn C:\\Work\\a|b"},
         {copyOutRefused("Cannot create the local folder", "C:\\Work\\a|b", "C:\\Work\\a|b")}, {}, "", ""},
        {"a reserved device name as the file to register",
         {"load vaultbridge adddgn 12 C:\\Work\\NUL"},
         {"ERROR -> addFileToVault -> no such file, nothing deleted or registered: C:\\Work\\NUL\n"}, {}, "#345 plan.dgn",
         ""},
        {"a plug-in's file is found without case", {"load VaultBridge getdgn section.dgn C:\\Out"}, {},
         {"vba run CopyOutQuorinFileComplete C:\\Out\\section.dgn"}, "", "C/Out/section.dgn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        writeFile(h.root() / "C" / "Work" / "plan.dgn", kLocalPlan);
        h.mark();
        h.runAll(c.lines);
        EXPECT_EQ(h.messages(), c.messages);
        EXPECT_EQ(h.keyins(), c.keyins);
        if (*c.listedAfter) {
            EXPECT_TRUE(listed(h, c.listedAfter)) << c.listedAfter;
        }
        if (*c.fileAfter) {
            EXPECT_TRUE(fs::is_regular_file(h.root() / fs::u8path(c.fileAfter))) << c.fileAfter;
        }
        // No second spelling of a folder or file was made beside the first.
        std::vector<std::string> work;
        for (const auto& e : fs::directory_iterator(h.root() / "C")) work.push_back(e.path().filename().u8string());
        for (const auto& n : work) EXPECT_TRUE(n == "Work" || n == "Out") << n;
    }
}

// A document whose file name Windows refuses (a reserved device name, a
// character such as * or |) is not copied out: the
// vault cannot write it, on every build, with the same line. The native
// build once wrote a*b.dgn, a|b.ips, a<b.dgn and a?b.dgn where Windows
// refuses them.
TEST(WindowsNames, ADocumentNamedAsWindowsRefusesIsNotCopiedOut) {
    for (const char* name : {"NUL", "CON", "COM1", "AUX.txt", "lpt9.dgn", "Prn.", "a*b.dgn", "a|b.ips", "a<b.dgn",
                             "a>b.dgn", "a?b.dgn", "a\"b.dgn"}) {
        SCOPED_TRACE(name);
        Host h;
        fs::path dir = h.root() / "vault";
        writeFile(dir / "files" / "device.dgn", "stored");
        nlohmann::json v = {{"projects", {{{"id", 12}, {"parent", 0}, {"name", "B12"}}}},
                            {"documents",
                             {{{"project", 12}, {"id", 345}, {"name", "Device"}, {"fileName", name},
                               {"file", "files/device.dgn"}}}}};
        h.loadVault(v.dump(), dir);
        h.mark();
        h.run(std::string("load vaultbridge getdgn ") + name + " C:\\Work");
        EXPECT_EQ(h.messages(), std::vector<std::string>{copyOutRefused("Cannot write the local file",
                                                                        std::string("C:\\Work\\") + name, "C:\\Work")});
        EXPECT_TRUE(h.keyins().empty());
    }
}

// A local path far past 260 characters below a long root: a copy-out, the
// input copy and a registration work as with a short one, on every build.
TEST(LongPaths, CopyOutsAndRegistrationsWorkPast260Characters) {
    Host h;
    fs::path longRoot = h.root() / std::string(150, 'r');
    fs::create_directories(longRoot);
    simw_set_root(longRoot.u8string().c_str());
    struct CleanUp {
        const Host& h;
        fs::path tree;
        ~CleanUp() {
            simw_set_root(h.root().u8string().c_str());
            EXPECT_TRUE(removeTree(tree));
        }
    } cleanUp{h, longRoot};
    const std::string folder = "C:\\" + std::string(60, 'a') + "\\" + std::string(60, 'b');
    ASSERT_GT(longRoot.u8string().size() + folder.size() + std::string("\\section.dgn").size(), 260u);
    h.mark();
    h.runAll({"load vaultbridge getdgn plan.dgn " + folder, ".dialog document 12 346", "load vaultbridge getinput",
              "load vaultbridge copyinput " + folder, "load vaultbridge adddgn 77 " + folder + "\\plan.dgn"});
    EXPECT_EQ(h.messages(), std::vector<std::string>{});
    auto keyins = h.keyins();
    ASSERT_EQ(keyins.size(), 3u);
    EXPECT_EQ(keyins[0], "vba run CopyOutQuorinFileComplete " + folder + "\\plan.dgn");
    EXPECT_NE(keyins[2].find(folder), std::string::npos) << keyins[2];
    fs::path local = longRoot / "C" / std::string(60, 'a') / std::string(60, 'b');
#if defined(_WIN32)
    local = fs::path(L"\\\\?\\" + fs::absolute(local).wstring());
#endif
    EXPECT_TRUE(fs::is_regular_file(local / "plan.dgn"));
    EXPECT_TRUE(fs::is_regular_file(local / "input.ips"));
    EXPECT_TRUE(listed(h, "#502 plan.dgn"));
}

// Another program keeps a local file open for writing (.hold): the check
// before a registration shares everything and only proves the file can be
// read, so a file the host keeps open is registered; one held sharing
// nothing is refused with nothing deleted; a copy-out cannot replace a held
// file at all. A release ends it; the path names the file as Windows reads it.
TEST(ShareModes, AFileAnotherProgramHoldsOpensOnlyWithACompatibleShareMode) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> messages;
        bool replaced;  // document 345 was replaced by the local file
    } cases[] = {
        {"held sharing reading and writing: registered",
         {".hold C:\\Work\\plan.dgn", "load vaultbridge adddgn 12 C:\\Work\\plan.dgn"}, {}, true},
        {"held sharing nothing: refused, nothing deleted",
         {".hold C:\\Work\\plan.dgn exclusive", "load vaultbridge adddgn 12 C:\\Work\\plan.dgn"},
         {"ERROR -> addFileToVault -> the file cannot be read, nothing deleted or registered: C:\\Work\\plan.dgn\n"},
         false},
        {"held under another spelling",
         {".hold c:\\WORK\\Plan.DGN. exclusive", "load vaultbridge adddgn 12 C:\\Work\\plan.dgn"},
         {"ERROR -> addFileToVault -> the file cannot be read, nothing deleted or registered: C:\\Work\\plan.dgn\n"},
         false},
        {"released again",
         {".hold C:\\Work\\plan.dgn exclusive", ".release C:\\Work\\plan.dgn",
          "load vaultbridge adddgn 12 C:\\Work\\plan.dgn"},
         {}, true},
        {"a copy-out into a file held sharing reading and writing",
         {".hold C:\\Work\\plan.dgn", "load vaultbridge getdgn plan.dgn C:\\Work"},
         {copyOutRefused("The file is in use by another program", "C:\\Work\\plan.dgn", "C:\\Work")}, false},
        {"a copy-out into a file held sharing nothing",
         {".hold C:\\Work\\plan.dgn exclusive", "load vaultbridge getdgn plan.dgn C:\\Work"},
         {copyOutRefused("The file is in use by another program", "C:\\Work\\plan.dgn", "C:\\Work")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        writeFile(h.root() / "C" / "Work" / "plan.dgn", kLocalPlan);
        h.mark();
        h.runAll(c.lines);
        EXPECT_EQ(h.messages(), c.messages);
        EXPECT_EQ(h.count("vxApi_DeleteDocument"), c.replaced ? 1 : 0);
        EXPECT_EQ(h.count("vxApi_CreateDocument"), c.replaced ? 1 : 0);
        EXPECT_EQ(readFile(h.root() / "C" / "Work" / "plan.dgn"), kLocalPlan);  // never written over
        EXPECT_TRUE(listed(h, "#345 plan.dgn"));
    }
}

TEST(ShareModes, HoldAndReleaseNeedALocalPath) {
    Host h;
    EXPECT_EQ(h.refuse(".hold"), "usage: .hold PATH [exclusive]");
    EXPECT_EQ(h.refuse(".release"), "usage: .release PATH");
    EXPECT_EQ(h.refuse(".hold \\\\server\\share\\a.dgn"), "not a local file's path: \\\\server\\share\\a.dgn");
    EXPECT_EQ(h.refuse(".hold C:\\Work\\NUL exclusive"), "not a local file's path: C:\\Work\\NUL");
}
