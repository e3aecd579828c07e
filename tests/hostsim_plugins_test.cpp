// The plug-in libraries as an administrator meets them in hostsim: a library
// that does not load is an error with the path tried and the system's own
// reason, an unload of what is not loaded is one too, and --version says
// which build of each plug-in is in the folder.
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>

#include "hostsim_support.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace fs = std::filesystem;
using vbtest::contains;
using vbtest::lines;
using vbtest::Result;
using vbtest::TempDir;
using vbtest::writeFile;

namespace {

using vbtest::hostsim;  // (in here, where it hides no namespace of that name)

#if defined(_WIN32)
const std::string kSuffix = ".dll";
const std::string kToolsLibrary = "cadtools.dll";
#else
const std::string kSuffix = ".so";
const std::string kToolsLibrary = "libcadtools.so";
#endif

// What the system itself says when it cannot open this library, asked
// directly: dlerror's text (past the path it begins with), or Windows'
// FormatMessageW text for LoadLibraryW's error code, the file's name for its
// "%1", and the code after it.
std::string systemReason(const fs::path& library) {
#if defined(_WIN32)
    HMODULE h = LoadLibraryW(library.c_str());
    EXPECT_EQ(h, nullptr) << library;
    if (h) FreeLibrary(h);
    DWORD code = GetLastError();
    wchar_t text[512] = L"";
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 512,
                             nullptr);
    while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L' ')) --n;
    std::wstring wide(text, n);
    size_t insert = wide.find(L"%1");
    if (insert != std::wstring::npos) wide.replace(insert, 2, library.filename().wstring());
    EXPECT_FALSE(wide.empty()) << code;
    return fs::path(wide).u8string() + " (error " + std::to_string(code) + ")";
#else
    void* h = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_EQ(h, nullptr) << library;
    if (h) dlclose(h);
    std::string e = dlerror();
    std::string prefix = library.string() + ": ";
    return e.compare(0, prefix.size(), prefix) == 0 ? e.substr(prefix.size()) : e;
#endif
}

void copyLibrary(const std::string& from, const fs::path& to) {
    fs::copy_file(vbtest::binaryDir() / from, to, fs::copy_options::overwrite_existing);
}

// Each case is a library in a plug-ins folder of the test's own that a load
// key-in cannot use. The host's error output names the path it tried and the
// reason; standard error has the line; the session goes on and hostsim ends
// with exit code 1.
TEST(PluginLoad, ALibraryThatDoesNotLoadIsAnErrorWithThePathAndTheSystemsReason) {
    struct Case {
        const char* what;
        std::string name;
        std::function<void(const fs::path&)> make;  // puts the library there, if anything
        bool systemsReason;                         // the reason is the system's, not the host's own
    } cases[] = {
        {"a library that is not there", "absent", [](const fs::path&) {}, true},
        {"a file that is no library", "garbage",
         [](const fs::path& p) { writeFile(p, "this is not a shared library, whatever its name says\n"); }, true},
        {"a library without QelMain", "tools", [](const fs::path& p) { copyLibrary(kToolsLibrary, p); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir / "plugins");
        fs::path library = dir / "plugins" / (c.name + kSuffix);
        c.make(library);
        std::string reason = c.systemsReason ? systemReason(library) : "no entry point QelMain";
        ASSERT_FALSE(reason.empty());
        EXPECT_EQ(std::regex_match(reason, std::regex("error [0-9]+")), false) << reason;

        writeFile(dir / "session", "load " + c.name + " words\n.print cfg NOTHING_\nvba run Later\n");
        Result r = hostsim({"--plugins", dir.str("plugins"), "--root", dir.str("root"), dir.str("session")});
        EXPECT_EQ(r.code, 1);
        const std::string where = library.u8string() + ": " + reason;
        EXPECT_EQ(lines(r.out), (std::vector<std::string>{"> load " + c.name + " words",
                                                          "error: Unable to load plug-in " + c.name + ": " + where,
                                                          "> vba run Later"}));
        EXPECT_EQ(r.err, "hostsim: " + dir.str("session") + ":1: plug-in " + c.name + " did not load: " + where + "\n");

        // At the prompt, too: the session goes on, and the exit code is 1.
        Result prompt = hostsim({"--plugins", dir.str("plugins"), "--root", dir.str("root")},
                                "load " + c.name + "\nvba run Later\n", true);
        EXPECT_EQ(prompt.code, 1);
        EXPECT_TRUE(contains(prompt.err, "hostsim: line 1: plug-in " + c.name + " did not load: " + where + "\n"))
            << prompt.err;
        EXPECT_TRUE(contains(prompt.out, "> vba run Later\n")) << prompt.out;
    }
}

// .unload of a plug-in that is not loaded (never, or no longer) is reported
// when it runs; the session goes on and ends with exit code 1. The plug-ins
// that are loaded unload as before.
TEST(PluginLoad, AnUnloadOfAPlugInThatIsNotLoadedIsAnError) {
    struct Case {
        std::string script;
        std::string said;  // "" when all is well
    } cases[] = {
        {".unload vaultbridge\nvba run Later\n", ":1: no plug-in vaultbridge is loaded: nothing to unload\n"},
        {"load vaultbridge getinput\n.unload vaultbridge\n.unload vaultbridge\nvba run Later\n",
         ":3: no plug-in vaultbridge is loaded: nothing to unload\n"},
        {"load vaultbridge getinput\n.unload VaultBridge\nvba run Later\n", ""},
        {"load propstamp\n.unload vaultbridge\nvba run Later\n", ":2: no plug-in vaultbridge is loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        writeFile(dir / "session", c.script);
        Result r = hostsim({"--root", dir.str("root"), dir.str("session")});
        EXPECT_EQ(r.code, c.said.empty() ? 0 : 1);
        EXPECT_TRUE(contains(r.err, c.said)) << r.err;
        if (c.said.empty()) {
            EXPECT_EQ(r.err, "");
        }
        EXPECT_TRUE(contains(r.out, "> vba run Later\n")) << r.out;
    }
}

// The project version, as the top-level CMakeLists.txt gives it.
std::string projectVersion() {
    std::ifstream in(fs::u8path(VB_SOURCE_DIR) / "CMakeLists.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, std::regex(R"(project\(\w+ VERSION ([0-9.]+))")));
    return m.size() > 1 ? m[1].str() : "?";
}

#if defined(_WIN32)
// The description a plug-in's build gives its version resource.
std::string pluginDescription(const std::string& plugin) {
    std::ifstream in(fs::u8path(VB_SOURCE_DIR) / plugin / "CMakeLists.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, std::regex("vb_plugin\\(" + plugin + "\\s+DESCRIPTION \"([^\"]*)\"")));
    return m.size() > 1 ? m[1].str() : "?";
}
#endif

// What --version says of one plug-in: on Windows its version resource's file
// version, in the four parts Explorer shows, and description; elsewhere the
// build's version.
std::string versionOf(const std::string& plugin) {
#if defined(_WIN32)
    return projectVersion() + ".0  " + pluginDescription(plugin);
#else
    (void)plugin;
    return projectVersion() + ".0 (hostsim's build: a Linux library carries no version resource)";
#endif
}

TEST(Version, HostsimAndEachPlugInInTheFolderSayWhichBuildTheyAre) {
    Result r = hostsim({"--version"});
    EXPECT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> said = lines(r.out);
    ASSERT_GE(said.size(), 4u) << r.out;
    EXPECT_EQ(said[0], "hostsim " + projectVersion());
    EXPECT_EQ(said[1], "plug-ins in " + vbtest::binaryDir().u8string() + ":");
    for (const std::string plugin : {"propstamp", "vaultbridge"}) {
        SCOPED_TRACE(plugin);
        std::regex line("  " + plugin + "\\" + kSuffix + " +(.*)");
        std::smatch m;
        bool found = false;
        for (const auto& l : said)
            if (std::regex_match(l, m, line)) {
                found = true;
                EXPECT_EQ(m[1].str(), versionOf(plugin));
            }
        EXPECT_TRUE(found) << r.out;
    }
    // No stand-in library is listed: none of them is a plug-in.
    for (const char* lib : {"cadhost", "cadtools", "simworld", "vaultcli"}) EXPECT_FALSE(contains(r.out, lib)) << lib;
}

// A copy of a built library with one text of it replaced by another of the
// same length: an import of a library or a function that is not there.
void patchedLibrary(const std::string& from, const fs::path& to, const std::string& text, const std::string& by) {
    std::string bytes = vbtest::readFile(vbtest::binaryDir() / from);
    ASSERT_EQ(text.size(), by.size());
    size_t found = 0;
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1), ++found)
        bytes.replace(at, text.size(), by);
    ASSERT_GT(found, 0u) << text;
    writeFile(to, bytes);
}

#if defined(_WIN32)
const std::string kToolsImport = "cadtools.dll", kMissingTools = "cadtoolz.dll";
#else
const std::string kToolsImport = "libcadtools.so", kMissingTools = "libcadtoolz.so";
#endif

// What --version lists for a vaultbridge whose imports cannot all be had.
// Windows says only "module not found" or "procedure not found", so the
// library or function is read from the import table: the DLL is still read,
// and the fault follows its version line. dlerror names it itself.
std::vector<std::string> unloadable(const std::string& library, const std::string& function) {
    const std::string vb = "vaultbridge" + kSuffix;
#if defined(_WIN32)
    std::string why = function.empty() ? "needs " + library + ", which cannot be found"
                                       : "imports " + function + " from " + library + ", which does not export it";
    return {"  " + vb + "  " + versionOf("vaultbridge"), std::string(vb.size() + 4, ' ') + "cannot be loaded: it " + why};
#else
    std::string why = function.empty() ? library + ": cannot open shared object file: No such file or directory"
                                       : "undefined symbol: " + function;
    return {"  " + vb + "  cannot be opened: " + why, "  (no plug-in: no library here that exports QelMain)"};
#endif
}

// Each case is a plug-ins folder with one thing wrong: --version names the
// library and the fault, lists what is sound as before, and exits with 1.
TEST(Version, WhatWouldKeepTheHostFromLoadingAPlugInIsNamedAndFails) {
    const std::string vb = "vaultbridge" + kSuffix;
    auto sound = [&](const fs::path& dir) {
        copyLibrary(vb, dir / vb);
        copyLibrary("vaultbridge.rsc", dir / "vaultbridge.rsc");
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> listed;  // the lines after "plug-ins in ...:"
        std::string said;                 // standard error, past the folder's name
    } cases[] = {
        {"a file that is no library",
         [&](const fs::path& d) {
             sound(d);
             writeFile(d / ("broken" + kSuffix), "not a library\n");
         },
         {"  broken" + kSuffix + "       cannot be opened: {broken}", "  " + vb + "  " + versionOf("vaultbridge")},
         "1 library here would not load as the host needs (see above)"},
        {"a library without QelMain",
         [&](const fs::path& d) {
             sound(d);
             copyLibrary(kToolsLibrary, d / ("tools" + kSuffix));
         },
         {"  tools" + kSuffix + "        no plug-in: it does not export QelMain, so the host cannot start it",
          "  " + vb + "  " + versionOf("vaultbridge")},
         "1 library here would not load as the host needs (see above)"},
        {"a library it needs is missing",
         [&](const fs::path& d) {
             patchedLibrary(vb, d / vb, kToolsImport, kMissingTools);
             copyLibrary("vaultbridge.rsc", d / "vaultbridge.rsc");
         },
         unloadable(kMissingTools, ""),
         "1 library here would not load as the host needs (see above)"},
        {"a function it imports is missing",
         [&](const fs::path& d) {
             patchedLibrary(vb, d / vb, "qelFile_parseName", "qelFile_parseNamz");
             copyLibrary("vaultbridge.rsc", d / "vaultbridge.rsc");
         },
         unloadable(kToolsImport, "qelFile_parseNamz"),
         "1 library here would not load as the host needs (see above)"},
        {"a library built for another processor",
         [&](const fs::path& d) {
             std::string bytes = vbtest::readFile(vbtest::binaryDir() / vb);
#if defined(_WIN32)
             // The file header's machine, past the PE signature.
             uint32_t header = 0;
             std::memcpy(&header, bytes.data() + 0x3c, sizeof header);
             bytes[header + 4] = '\x64';
             bytes[header + 5] = '\x86';
#else
             bytes[4] = 1;  // ELFCLASS32
#endif
             writeFile(d / vb, bytes);
             copyLibrary("vaultbridge.rsc", d / "vaultbridge.rsc");
         },
#if defined(_WIN32)
         {"  " + vb + "  cannot be opened: {reason}: a 64-bit (x64) library, and the host and its plug-ins are 32-bit x86",
#else
         {"  " + vb + "  cannot be opened: wrong ELF class: ELFCLASS32",
#endif
          "  (no plug-in: no library here that exports QelMain)"},
         "1 library here would not load as the host needs (see above)"},
        {"another plug-in under this one's name",
         [&](const fs::path& d) {
             copyLibrary("propstamp" + kSuffix, d / vb);
             copyLibrary("vaultbridge.rsc", d / "vaultbridge.rsc");
         },
         {"  " + vb + "  " + versionOf("propstamp"),
          std::string(vb.size() + 4, ' ') + "built as propstamp" + kSuffix + ", not as " + vb +
              ": another plug-in under this one's name"},
         "1 library here would not load as the host needs (see above)"},
        {"another plug-in's resource file",
         [&](const fs::path& d) {
             copyLibrary(vb, d / vb);
             copyLibrary("propstamp.rsc", d / "vaultbridge.rsc");
         },
         {"  " + vb + "  " + versionOf("vaultbridge"),
          std::string(vb.size() + 4, ' ') + "vaultbridge.rsc is the resource file of propstamp, not of vaultbridge"},
         "1 library here would not load as the host needs (see above)"},
        {"no resource file",
         [&](const fs::path& d) { copyLibrary(vb, d / vb); },
         {"  " + vb + "  " + versionOf("vaultbridge"),
          std::string(vb.size() + 4, ' ') +
              "no vaultbridge.rsc beside it: the plug-in says \"Unable to load Resource File.\""},
         "1 library here would not load as the host needs (see above)"},
        {"a resource file that is none",
         [&](const fs::path& d) {
             copyLibrary(vb, d / vb);
             writeFile(d / "vaultbridge.rsc", "name = vaultbridge\n");
         },
         {"  " + vb + "  " + versionOf("vaultbridge"),
          std::string(vb.size() + 4, ' ') + "vaultbridge.rsc is no resource file (its first line is not QELRSC 1)"},
         "1 library here would not load as the host needs (see above)"},
        {"an empty folder", [](const fs::path&) {}, {"  (no plug-in: no library here that exports QelMain)"},
         "no plug-in here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir / "");
        Result r = hostsim({"--version", "--plugins", dir.str()});
        EXPECT_EQ(r.code, 1);
        std::vector<std::string> listed = lines(r.out);
        ASSERT_GE(listed.size(), 2u) << r.out;
        EXPECT_EQ(listed[1], "plug-ins in " + dir.str() + ":");
        listed.erase(listed.begin(), listed.begin() + 2);
        std::vector<std::string> expected = c.listed;
        for (auto& l : expected) {
            if (contains(l, "{broken}"))
                l.replace(l.find("{broken}"), 8, systemReason(dir / ("broken" + kSuffix)));
            if (contains(l, "{reason}")) l.replace(l.find("{reason}"), 8, systemReason(dir / vb));
        }
        EXPECT_EQ(listed, expected) << r.out;
        EXPECT_EQ(r.err, "hostsim: " + dir.str() + ": " + c.said + "\n");
    }
    Result r = hostsim({"--version", "--plugins", "no-such-folder"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.out, "  (the folder cannot be read: ")) << r.out;
    EXPECT_TRUE(contains(r.err, "hostsim: no-such-folder: cannot read the folder: ")) << r.err;
}

#if defined(_WIN32)
// A library the plug-in needs is there, but one that library needs is not:
// Windows still says only "module not found", and the import tables are
// followed down to the one that is missing. (A Linux build has no such
// case of its own: dlerror names the missing library at any depth.)
TEST(Version, ALibraryMissingBehindAnotherIsNamedWithTheWayToIt) {
    TempDir dir, libraries;
    patchedLibrary("vaultbridge.dll", dir / "vaultbridge.dll", "cadtools.dll", "cadtoolx.dll");
    copyLibrary("vaultbridge.rsc", dir / "vaultbridge.rsc");
    patchedLibrary("cadtools.dll", libraries / "cadtoolx.dll", "simworld.dll", "simworlz.dll");
    // Where the system looks for what a DLL imports, besides hostsim's folder.
    ASSERT_TRUE(SetDllDirectoryW(fs::path(libraries.str()).c_str()));
    Result r = hostsim({"--version", "--plugins", dir.str()});
    writeFile(dir / "session", "load vaultbridge getinput\n");
    Result load = hostsim({"--plugins", dir.str(), "--root", dir.str("root"), dir.str("session")});
    SetDllDirectoryW(nullptr);
    EXPECT_EQ(r.code, 1);
    const std::string why = "it needs cadtoolx.dll, which needs simworlz.dll, which cannot be found";
    EXPECT_EQ(lines(r.out).at(3), "                   cannot be loaded: " + why) << r.out;
    EXPECT_TRUE(contains(load.err, "(error 126): " + why + "\n")) << load.err;
}
#endif

// A plug-in that needs a library that is not there: the load error names
// that library, not the plug-in the system says it cannot find.
TEST(PluginLoad, AMissingLibraryThePlugInNeedsIsNamed) {
    TempDir dir;
    const std::string vb = "vaultbridge" + kSuffix;
    patchedLibrary(vb, dir / "plugins" / vb, kToolsImport, kMissingTools);
    copyLibrary("vaultbridge.rsc", dir / "plugins/vaultbridge.rsc");
    writeFile(dir / "session", "load vaultbridge getinput\n");
    Result r = hostsim({"--plugins", dir.str("plugins"), "--root", dir.str("root"), dir.str("session")});
    EXPECT_EQ(r.code, 1);
    std::string where = (dir / "plugins" / vb).u8string() + ": ";
#if defined(_WIN32)
    where += systemReason(dir / "plugins" / vb) + ": it needs cadtoolz.dll, which cannot be found";
#else
    where += "libcadtoolz.so: cannot open shared object file: No such file or directory";
#endif
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"> load vaultbridge getinput",
                                                      "error: Unable to load plug-in vaultbridge: " + where}));
    EXPECT_EQ(r.err, "hostsim: " + dir.str("session") + ":1: plug-in vaultbridge did not load: " + where + "\n");
}

// --version --expect holds the folder to what must be there. Each case is a
// folder and an expectation; the faults are one line each on standard
// error, after the folder's name, and any of them makes the exit code 1.
TEST(Version, ExpectNamesEveryFaultAgainstWhatMustBeThereInALineOfItsOwn) {
    const std::string vb = "vaultbridge" + kSuffix, ps = "propstamp" + kSuffix;
    const std::string version = projectVersion() + ".0";
    const std::string both = "vaultbridge=" + version + ",propstamp=" + version;
    auto plugin = [](const fs::path& d, const std::string& name) {
        copyLibrary(name + kSuffix, d / (name + kSuffix));
        copyLibrary(name + ".rsc", d / (name + ".rsc"));
    };
    auto installed = [&](const fs::path& d) {
        plugin(d, "vaultbridge");
        plugin(d, "propstamp");
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string expect;
        std::vector<std::string> faults;  // standard error, past "hostsim: DIR: "
    } cases[] = {
        {"both at the version", installed, both, {}},
        {"a later version than the one expected", installed, "vaultbridge=0.9,propstamp=1", {}},
        {"names in another case", installed, "VaultBridge=" + version + ",PROPSTAMP=" + version, {}},
        {"a plug-in missing", [&](const fs::path& d) { plugin(d, "propstamp"); }, both,
         {vb + ": missing (expected at " + version + " or later)"}},
        {"an older one", installed, "vaultbridge=" + projectVersion() + ".1,propstamp=" + version,
         {vb + ": " + version + ", older than the expected " + projectVersion() + ".1"}},
        {"a plug-in not expected", installed, "vaultbridge=" + version, {ps + ": a plug-in that is not expected here"}},
        {"a resource file missing",
         [&](const fs::path& d) {
             installed(d);
             fs::remove(d / "propstamp.rsc");
         },
         both, {ps + ": no propstamp.rsc beside it: the plug-in says \"Unable to load Resource File.\""}},
#if defined(_WIN32)
        // (A Linux library says nothing of its build: there a recording build
        // cannot be told from the plain one.)
        {"a recording build left installed",
         [&](const fs::path& d) {
             installed(d);
             copyLibrary("recording/" + vb, d / vb);
         },
         both, {vb + ": a recording build, for a support case only: put the plain plug-in back"}},
#endif
        {"a library that is none, and several faults at once",
         [&](const fs::path& d) {
             plugin(d, "vaultbridge");
             fs::remove(d / "vaultbridge.rsc");
             writeFile(d / ("broken" + kSuffix), "not a library\n");
         },
         "vaultbridge=" + version + ",hostprobe=" + version,
         {"hostprobe" + kSuffix + ": missing (expected at " + version + " or later)",
          "broken" + kSuffix + ": cannot be opened: {broken}",
          vb + ": no vaultbridge.rsc beside it: the plug-in says \"Unable to load Resource File.\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir / "");
        Result r = hostsim({"--version", "--plugins", dir.str(), "--expect", c.expect});
        std::string err;
        for (std::string f : c.faults) {
            if (contains(f, "{broken}")) f.replace(f.find("{broken}"), 8, systemReason(dir / ("broken" + kSuffix)));
            err += "hostsim: " + dir.str() + ": " + f + "\n";
        }
        EXPECT_EQ(r.err, err) << r.out;
        EXPECT_EQ(r.code, c.faults.empty() ? 0 : 1);
        EXPECT_EQ(contains(r.out, "\nas expected: " + c.expect + "\n"), c.faults.empty()) << r.out;
    }
    // An expectation that says nothing usable is refused before anything is read.
    for (const char* bad : {"vaultbridge", "vaultbridge=", "=1.0", "vaultbridge=1.0.0.0.0", "vaultbridge=1..0",
                            "vaultbridge=1.x", "vaultbridge=1,", "vaultbridge=1,VAULTBRIDGE=2", "../x=1"}) {
        SCOPED_TRACE(bad);
        Result r = hostsim({"--version", "--expect", bad});
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(contains(r.err, "hostsim: --expect ")) << r.err;
    }
    Result alone = hostsim({"--expect", both});
    EXPECT_EQ(alone.code, 2);
    EXPECT_TRUE(contains(alone.err, "hostsim: --expect goes with --version")) << alone.err;
}

}  // namespace
