// The plug-in libraries as an administrator meets them in hostsim: a library
// that does not load is an error with the path tried and the system's own
// reason, an unload of what is not loaded is one too, and --version says
// which build of each plug-in is in the folder.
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
// version and description; elsewhere the build's version.
std::string versionOf(const std::string& plugin) {
#if defined(_WIN32)
    return projectVersion() + "  " + pluginDescription(plugin);
#else
    (void)plugin;
    return projectVersion() + " (hostsim's build: a Linux library carries no version resource)";
#endif
}

TEST(Version, HostsimAndEachPlugInInTheFolderSayWhichBuildTheyAre) {
    Result r = hostsim({"--version"});
    EXPECT_EQ(r.code, 0) << r.err;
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

// Another folder: its plug-in is listed, a library that does not open is named
// with the reason, and a library that is no plug-in is left out.
TEST(Version, AnotherFolderListsItsPlugInsAndWhatCannotBeOpened) {
    TempDir dir;
    copyLibrary("vaultbridge" + kSuffix, dir / ("vaultbridge" + kSuffix));
    copyLibrary(kToolsLibrary, dir / ("tools" + kSuffix));
    writeFile(dir / ("broken" + kSuffix), "not a library\n");
    writeFile(dir / "vaultbridge.rsc", "QELRSC 1\n");
    std::string brokenReason = systemReason(dir / ("broken" + kSuffix));
    Result r = hostsim({"--version", "--plugins", dir.str()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                                "hostsim " + projectVersion(),
                                "plug-ins in " + dir.str() + ":",
                                "  broken" + kSuffix + "       cannot be opened: " + brokenReason,
                                "  vaultbridge" + kSuffix + "  " + versionOf("vaultbridge"),
                            }));
    TempDir empty;
    r = hostsim({"--version", "--plugins", empty.str()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(lines(r.out).at(2), "  (no plug-in: no library here that exports QelMain)");
}

}  // namespace
