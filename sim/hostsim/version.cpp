// "hostsim --version": hostsim's own version, from the build, and what each
// plug-in library in the plug-ins folder says of itself. A Windows DLL says
// it in its version resource (file version and description); a Linux library
// carries none, so there the build's version stands for it.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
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
};

#if defined(_WIN32)
const char* kSuffix = ".dll";

using sim::systemText;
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

void describe(const fs::path& path, Library& lib) {
    // Mapped without running its start-up code or loading what it imports:
    // only its export is looked at.
    HMODULE h = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!h) {
        lib.error = systemText(GetLastError(), path.filename().u8string());
        return;
    }
    lib.plugin = GetProcAddress(h, "QelMain") != nullptr;
    FreeLibrary(h);
    if (!lib.plugin) return;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> info(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, info.data())) return;
    lib.version = versionValue(info, L"FileVersion");
    lib.description = versionValue(info, L"FileDescription");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT bytes = 0;
    if (lib.version.empty() && VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &bytes) && fixed)
        lib.version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
                      "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                      std::to_string(LOWORD(fixed->dwFileVersionLS));
}

std::string versionLine(const Library& lib) {
    if (lib.version.empty() && lib.description.empty()) return "no version resource";
    return (lib.version.empty() ? "(no file version)" : lib.version) +
           (lib.description.empty() ? "" : "  " + lib.description);
}

bool isLibrary(const fs::path& p) {
    std::string ext = p.extension().u8string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == kSuffix;
}

#else
const char* kSuffix = ".so";

void describe(const fs::path& path, Library& lib) {
    void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        lib.error = e ? e : "no reason given";
        std::string prefix = path.string() + ": ";
        if (lib.error.compare(0, prefix.size(), prefix) == 0) lib.error.erase(0, prefix.size());
        return;
    }
    lib.plugin = dlsym(h, "QelMain") != nullptr;
    dlclose(h);
}

std::string versionLine(const Library&) {
    return std::string(HOSTSIM_VERSION) + " (hostsim's build: a Linux library carries no version resource)";
}

bool isLibrary(const fs::path& p) { return p.extension() == kSuffix; }
#endif

}  // namespace

std::string versionReport(const fs::path& pluginDir) {
    std::string out = std::string("hostsim ") + HOSTSIM_VERSION + "\nplug-ins in " + pluginDir.u8string() + ":\n";
    std::vector<Library> libs;
    std::error_code ec;
    for (fs::directory_iterator it(pluginDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isLibrary(it->path()) || !it->is_regular_file(ec)) continue;
        Library lib;
        lib.file = it->path().filename().u8string();
        describe(it->path(), lib);
        if (lib.plugin || !lib.error.empty()) libs.push_back(std::move(lib));
    }
    if (ec) return out + "  (the folder cannot be read)\n";
    std::sort(libs.begin(), libs.end(), [](const Library& a, const Library& b) { return a.file < b.file; });
    size_t width = 0;
    for (const auto& lib : libs) width = std::max(width, lib.file.size());
    for (const auto& lib : libs)
        out += "  " + escapeControls(lib.file) + std::string(width - lib.file.size() + 2, ' ') +
               escapeControls(lib.error.empty() ? versionLine(lib) : "cannot be opened: " + lib.error) + "\n";
    if (libs.empty()) out += std::string("  (no plug-in: no library here that exports QelMain)\n");
    return out;
}

}  // namespace hostsim
