// "hostsim --version": hostsim's own version, from the build, and what each
// plug-in library in the plug-ins folder says of itself. A Windows DLL says
// it in its version resource (file version and description); a Linux library
// carries none, so there the build's version stands for it. Whatever would
// keep the host from loading a plug-in, or make it load the wrong one, is
// named with the library, and makes the report a failure. With --expect the
// folder is also held to what must be there: each plug-in named at its
// version or a later one, no other plug-in, and no recording build.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

#include "hostsim.hpp"
#include "system_text.hpp"
#include "text.hpp"

#ifndef HOSTSIM_VERSION
#error "HOSTSIM_VERSION (the project version) comes from the build"
#endif

namespace fs = std::filesystem;

namespace hostsim {

namespace {

struct Library {
    std::string file;
    bool plugin = false;  // it exports QelMain
    std::string error;    // why it cannot be opened, or ""
    std::string version, description;
    std::string builtAs;  // the file name its build gave it, or "" when it says none
    std::vector<std::string> faults;
};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The platform libraries and the stand-in's own core: beside hostsim, and no
// plug-ins. Any other library without QelMain is one the host cannot start.
bool platformLibrary(const std::string& file) {
    std::string name = lower(file);
    name = name.substr(0, name.rfind('.'));
    if (name.rfind("lib", 0) == 0) name.erase(0, 3);
    for (const char* known : {"cadhost", "cadtools", "vaultcli", "vaultgen", "vaultwin", "vlkapi", "simworld", "kernel32"})
        if (name == known) return true;
    return false;
}

#if defined(_WIN32)
const char* kSuffix = ".dll";

using sim::utf8;

// A value of the resource's first language, or "".
std::string versionValue(const std::vector<BYTE>& info, const wchar_t* name) {
    struct Translation {
        WORD language, codePage;
    }* translations = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &bytes) ||
        bytes < sizeof(Translation))
        return "";
    wchar_t key[96];
    swprintf(key, sizeof key / sizeof key[0], L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language,
             translations[0].codePage, name);
    wchar_t* value = nullptr;
    UINT chars = 0;
    if (!VerQueryValueW(info.data(), key, reinterpret_cast<void**>(&value), &chars) || !value) return "";
    std::wstring text(value, chars);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return utf8(text.data(), text.size());
}

// The file version, description and original file name of the version
// resource. The version is the fixed one in four parts, which Explorer
// shows; the text one when there is no fixed one.
void readVersionResource(const fs::path& path, Library& lib) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> info(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, info.data())) return;
    lib.description = versionValue(info, L"FileDescription");
    lib.builtAs = versionValue(info, L"OriginalFilename");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT bytes = 0;
    if (VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &bytes) && fixed && bytes >= sizeof *fixed)
        lib.version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
                      "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                      std::to_string(LOWORD(fixed->dwFileVersionLS));
    else
        lib.version = versionValue(info, L"FileVersion");
}

void describe(const fs::path& path, Library& lib) {
    // Mapped without running its start-up code or loading what it imports:
    // its export, its imports and its resource are looked at.
    HMODULE h = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!h) {
        DWORD code = GetLastError();
        lib.error = sim::loadFailure(code, path.wstring(), path.filename().u8string());
        return;
    }
    lib.plugin = GetProcAddress(h, "QelMain") != nullptr;
    std::string missing = lib.plugin ? sim::importFault(h) : "";
    FreeLibrary(h);
    if (!missing.empty()) lib.faults.push_back("cannot be loaded: it " + missing);
    if (lib.plugin) readVersionResource(path, lib);
}

std::string versionLine(const Library& lib) {
    if (lib.version.empty() && lib.description.empty()) return "no version resource";
    return (lib.version.empty() ? "(no file version)" : lib.version) +
           (lib.description.empty() ? "" : "  " + lib.description);
}

bool isLibrary(const fs::path& p) { return lower(p.extension().u8string()) == kSuffix; }

#else
const char* kSuffix = ".so";

// The project's version in the four parts a version resource holds, as
// Explorer shows a file version.
std::string fourParts(std::string v) {
    for (size_t dots = static_cast<size_t>(std::count(v.begin(), v.end(), '.')); dots < 3; ++dots) v += ".0";
    return v;
}

// The name the library was linked under (its DT_SONAME): the name its build
// gave the file, as a DLL's OriginalFilename is.
std::string sharedObjectName(void* h) {
    link_map* map = nullptr;
    if (dlinfo(h, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld) return "";
    ElfW(Addr) strings = 0;
    ElfW(Xword) soname = 0;
    bool named = false;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_STRTAB) strings = d->d_un.d_ptr;
        if (d->d_tag == DT_SONAME) {
            soname = d->d_un.d_val;
            named = true;
        }
    }
    if (!named || strings == 0) return "";
    // The loader has made the table's address absolute; a table still at its
    // link-time address lies below the library's base.
    if (strings < map->l_addr) strings += map->l_addr;
    return reinterpret_cast<const char*>(strings + soname);
}

void describe(const fs::path& path, Library& lib) {
    // Bound now, as the loader binds a plug-in: a missing library or symbol
    // is named by dlerror.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        lib.error = e ? e : "no reason given";
        std::string prefix = path.string() + ": ";
        if (lib.error.compare(0, prefix.size(), prefix) == 0) lib.error.erase(0, prefix.size());
        return;
    }
    lib.plugin = dlsym(h, "QelMain") != nullptr;
    if (lib.plugin) {
        lib.builtAs = sharedObjectName(h);
        lib.version = fourParts(HOSTSIM_VERSION);
    }
    dlclose(h);
}

std::string versionLine(const Library&) {
    return fourParts(HOSTSIM_VERSION) + " (hostsim's build: a Linux library carries no version resource)";
}

bool isLibrary(const fs::path& p) { return p.extension() == kSuffix; }
#endif

// The plug-in a resource file names in its "name = ..." line, or "".
std::string resourceName(const fs::path& path, bool& usable) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    usable = false;
    if (!std::getline(in, line)) return "";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    usable = line == "QELRSC 1";
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        auto trim = [](std::string& s) {
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t") + 1);
        };
        trim(key);
        trim(value);
        if (key == "name") return value;
    }
    return "";
}

// What is wrong with a plug-in's resource file: missing, no resource file
// at all, or another plug-in's.
void checkResource(const fs::path& dir, const std::string& stem, std::vector<std::string>& faults) {
    fs::path rsc = dir / fs::u8path(stem + ".rsc");
    std::error_code ec;
    if (!fs::is_regular_file(rsc, ec)) {
        faults.push_back("no " + stem + ".rsc beside it: the plug-in says \"Unable to load Resource File.\"");
        return;
    }
    bool usable = false;
    std::string name = resourceName(rsc, usable);
    if (!usable)
        faults.push_back(stem + ".rsc is no resource file (its first line is not QELRSC 1)");
    else if (!name.empty() && lower(name) != lower(stem))
        faults.push_back(stem + ".rsc is the resource file of " + name + ", not of " + stem);
}

// A version's numbers, four of them (missing ones are 0); false for a text
// that is no version of up to four numbers.
bool versionParts(const std::string& text, std::vector<unsigned long>& parts) {
    parts.clear();
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, '.')) {
        if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        parts.push_back(std::stoul(part));
    }
    if (parts.empty() || parts.size() > 4 || text.back() == '.') return false;
    parts.resize(4, 0);
    return true;
}

struct Expected {
    std::string name;  // the plug-in, without its suffix
    std::string version;
};

// --expect's NAME=VERSION[,NAME=VERSION...]; the reason it is unusable, or "".
std::string parseExpected(const std::string& text, std::vector<Expected>& expected) {
    expected.clear();
    std::stringstream in(text);
    std::string item;
    std::vector<unsigned long> parts;
    while (std::getline(in, item, ',')) {
        size_t eq = item.find('=');
        Expected e{item.substr(0, eq), eq == std::string::npos ? "" : item.substr(eq + 1)};
        if (e.name.empty() || e.name.find_first_of("/\\:") != std::string::npos || !versionParts(e.version, parts))
            return "--expect takes NAME=VERSION[,NAME=VERSION...] (vaultbridge=1.0.0.0), not " + text;
        for (const auto& other : expected)
            if (lower(other.name) == lower(e.name)) return "--expect names " + e.name + " twice";
        expected.push_back(e);
    }
    if (expected.empty() || text.back() == ',')
        return "--expect takes NAME=VERSION[,NAME=VERSION...] (vaultbridge=1.0.0.0), not " + text;
    return "";
}

// Every library of the folder worth naming, in the order of their names:
// the plug-ins, and whatever would not load as the host needs. error is ""
// or why the folder cannot be read.
std::vector<Library> scan(const fs::path& pluginDir, std::string& error) {
    std::vector<Library> libs;
    std::error_code ec;
    fs::directory_iterator it(pluginDir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!isLibrary(it->path()) || !it->is_regular_file(ec)) continue;
        Library lib;
        lib.file = it->path().filename().u8string();
        describe(it->path(), lib);
        if (!lib.plugin && lib.error.empty() && !platformLibrary(lib.file))
            lib.faults.push_back("no plug-in: it does not export QelMain, so the host cannot start it");
        if (lib.plugin) {
            std::string stem = it->path().stem().u8string();
            if (!lib.builtAs.empty() && lower(lib.builtAs) != lower(lib.file))
                lib.faults.push_back("built as " + lib.builtAs + ", not as " + lib.file +
                                     ": another plug-in under this one's name");
            checkResource(pluginDir, stem, lib.faults);
        }
        if (lib.plugin || !lib.error.empty() || !lib.faults.empty()) libs.push_back(std::move(lib));
    }
    error = ec ? ec.message() : "";
    std::sort(libs.begin(), libs.end(), [](const Library& a, const Library& b) { return a.file < b.file; });
    return libs;
}

// What keeps the folder from being what --expect says, one line a fault:
// an expected plug-in missing, older or a recording build, a plug-in not
// expected, and whatever the listing names against a library.
std::vector<std::string> unexpected(const std::vector<Library>& libs, const std::vector<Expected>& expected) {
    std::vector<std::string> faults;
    std::vector<unsigned long> want, have;
    for (const auto& e : expected) {
        std::string file = e.name + kSuffix;
        auto lib = std::find_if(libs.begin(), libs.end(), [&](const Library& l) { return lower(l.file) == lower(file); });
        if (lib == libs.end()) {
            faults.push_back(file + ": missing (expected at " + e.version + " or later)");
        } else if (lib->plugin) {
            versionParts(e.version, want);
            if (!versionParts(lib->version, have))
                faults.push_back(file + ": no file version (expected " + e.version + ")");
            else if (have < want)
                faults.push_back(file + ": " + lib->version + ", older than the expected " + e.version);
            const std::string recording = ", recording build";
            if (lib->description.size() >= recording.size() &&
                lib->description.compare(lib->description.size() - recording.size(), recording.size(), recording) == 0)
                faults.push_back(file + ": a recording build, for a support case only: put the plain plug-in back");
        }
    }
    for (const auto& lib : libs) {
        bool named = std::any_of(expected.begin(), expected.end(),
                                 [&](const Expected& e) { return lower(e.name + kSuffix) == lower(lib.file); });
        if (lib.plugin && !named) faults.push_back(lib.file + ": a plug-in that is not expected here");
        if (!lib.error.empty()) faults.push_back(lib.file + ": cannot be opened: " + lib.error);
        for (const auto& f : lib.faults) faults.push_back(lib.file + ": " + f);
    }
    return faults;
}

}  // namespace

std::string checkExpected(const std::string& expect) {
    std::vector<Expected> expected;
    return parseExpected(expect, expected);
}

std::string versionReport(const fs::path& pluginDir, const std::string& expect, std::vector<std::string>& faults) {
    faults.clear();
    std::string out = std::string("hostsim ") + HOSTSIM_VERSION + "\nplug-ins in " + escapeControls(pluginDir.u8string()) + ":\n";
    std::string error;
    std::vector<Library> libs = scan(pluginDir, error);
    if (!error.empty()) {
        faults.push_back("cannot read the folder: " + error);
        return out + "  (the folder cannot be read: " + escapeControls(error) + ")\n";
    }
    size_t width = 0;
    for (const auto& lib : libs) width = std::max(width, lib.file.size());
    bool plugins = false;
    size_t faulty = 0;
    for (const auto& lib : libs) {
        std::string said = !lib.error.empty() ? "cannot be opened: " + lib.error
                           : lib.plugin       ? versionLine(lib)
                                              : lib.faults.front();
        out += "  " + escapeControls(lib.file) + std::string(width - lib.file.size() + 2, ' ') + escapeControls(said) +
               "\n";
        for (size_t i = lib.plugin ? 0 : 1; i < lib.faults.size(); ++i)
            out += std::string(width + 4, ' ') + escapeControls(lib.faults[i]) + "\n";
        plugins = plugins || (lib.plugin && lib.error.empty());
        if (!lib.error.empty() || !lib.faults.empty()) ++faulty;
    }
    if (!plugins) out += std::string("  (no plug-in: no library here that exports QelMain)\n");
    if (!expect.empty()) {
        std::vector<Expected> expected;
        parseExpected(expect, expected);
        faults = unexpected(libs, expected);
        if (faults.empty()) out += "as expected: " + escapeControls(expect) + "\n";
    } else if (faulty) {
        faults.push_back(std::to_string(faulty) + (faulty == 1 ? " library" : " libraries") +
                         " here would not load as the host needs (see above)");
    } else if (!plugins) {
        faults.push_back("no plug-in here");
    }
    return out;
}

}  // namespace hostsim
