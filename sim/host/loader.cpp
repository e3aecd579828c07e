// The simulated CAD host's plug-in loader: it loads a plug-in library on the
// first key-in that names it, calls its entry point and later its hooks, and
// unloads it.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>

#include "boundary.hpp"
#include "call.hpp"
#include "host.hpp"
#include "simworld_ops.h"
#include "system_text.hpp"

namespace sim {

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
// A plug-in's imports of the Windows file functions (the rows of
// kernel32.ops) are bound to the world core's file layer, so that its drive paths map below the root as every
// other file operation of the stand-in does, the same as in a native build.
struct Rebinding {
    const char* name;
    ULONG_PTR to;
};

void bindFileFunctions(HMODULE module) {
    static const Rebinding kFileFunctions[] = {
#define PLATFORM_KERNEL32(result, name, params, args, faults, resultRole, roles) \
    {#name, reinterpret_cast<ULONG_PTR>(&simw_##name)},
#include "kernel32.ops"
#undef PLATFORM_KERNEL32
    };
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "kernel32.dll") != 0 || !d->OriginalFirstThunk)
            continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Rebinding& r : kFileFunctions) {
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), r.name) != 0) continue;
                DWORD old = 0;
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
                slots->u1.Function = r.to;
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            }
        }
    }
}
const char* kLibrarySuffix = ".dll";

void* openLibrary(const std::filesystem::path& p, std::string& err) {
    HMODULE h = LoadLibraryW(p.c_str());
    if (!h) {
        DWORD code = GetLastError();
        err = loadFailure(code, p.wstring(), p.filename().u8string());
    } else {
        bindFileFunctions(h);
    }
    return reinterpret_cast<void*>(h);
}
void* librarySymbol(void* h, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(h), name));
}
void closeLibrary(void* h) { FreeLibrary(static_cast<HMODULE>(h)); }

#else
const char* kLibrarySuffix = ".so";
// dlerror's text, without the library's path when it begins with it: the
// path is shown once, by the caller.
void* openLibrary(const std::filesystem::path& p, std::string& err) {
    void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        err = e ? e : "no reason given";
        std::string prefix = p.string() + ": ";
        if (err.compare(0, prefix.size(), prefix) == 0 && err.size() > prefix.size()) err.erase(0, prefix.size());
    }
    return h;
}
void* librarySymbol(void* h, const char* name) { return dlsym(h, name); }
void closeLibrary(void* h) { dlclose(h); }
#endif

std::vector<std::string> gFailures;

Plugin* findPlugin(const std::string& name) {
    for (auto& p : world().plugins)
        if (iequals(p->name, name)) return p.get();
    return nullptr;
}

// Calls into a plug-in with the host's bookkeeping around it: the plug-in is
// the current task, the call shows in the trace like a platform call, and it
// passes the boundary's seam as a hook call.
template <typename F>
int callPlugin(Plugin& p, HookCall hook, std::vector<std::string> args, F&& body) {
    World& w = world();
    Event e;
    e.kind = EventKind::Call;
    e.op = p.name + "." + hook.hook;
    e.args = std::move(args);
    size_t index = w.events.size();
    w.events.push_back(std::move(e));
    Plugin* saved = w.current;
    w.current = &p;
    hook.plugin = p.name.c_str();
    if (Boundary* b = boundary()) b->hookCalled(hook);
    int r = body();
    if (Boundary* b = boundary()) b->hookReturned(hook, r);
    w.current = saved;
    w.events.at(index).result = std::to_string(r);
    return r;
}

HookCall withWords(const char* what, int argc, char** argv) {
    HookCall h{};
    h.hook = what;
    h.argc = argc;
    h.argv = argv;
    return h;
}

std::vector<std::string> quoted(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (const auto& s : words) out.push_back(argText(s.c_str()));
    return out;
}

}  // namespace

void loadKeyin(const std::vector<std::string>& words) {
    World& w = world();
    if (words.size() < 2 || words[1].empty()) {
        w.emit(EventKind::Error, "load: no plug-in named");
        hostFailed("load: no plug-in named");
        return;
    }
    std::vector<std::string> copy = words;  // the argument texts the plug-in sees
    std::vector<char*> argv;
    for (auto& s : copy) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(copy.size());

    if (Plugin* p = findPlugin(words[1])) {
        auto it = p->hooks.find(QEL_HOOK_RELOAD);
        if (it == p->hooks.end()) return;  // loaded, and no reload hook: nothing runs
        auto hook = reinterpret_cast<QelReloadHook>(it->second);
        callPlugin(*p, withWords("reloadHook", argc, argv.data()), quoted(words), [&] { return hook(argc, argv.data()); });
        return;
    }
    auto plugin = std::make_unique<Plugin>();
    plugin->name = words[1];
    plugin->taskId = upper(words[1]);
    plugin->library = w.pluginDir / fs::u8path(w.shown(words[1]) + kLibrarySuffix);
    // The host finds its plug-in's file without case, as Windows does.
    std::error_code ec;
    if (!fs::exists(plugin->library, ec))
        for (fs::directory_iterator it(w.pluginDir, ec), end; !ec && it != end; it.increment(ec))
            if (iequals(it->path().filename().u8string(), plugin->library.filename().u8string())) {
                plugin->library = it->path();
                break;
            }
    auto builtin = w.builtins.find(words[1]);
    if (builtin != w.builtins.end()) {
        plugin->library = builtin->second.resourceDir / fs::u8path(w.shown(words[1]));
        plugin->main = builtin->second.main;
        Plugin& p = *plugin;
        w.plugins.push_back(std::move(plugin));
        callPlugin(p, withWords("QelMain", argc, argv.data()), quoted(words), [&] { return p.main(argc, argv.data()); });
        return;
    }
    // A library that does not open, or is no plug-in, is the host's error
    // output and a failure of the line: the path tried and the system's text.
    auto refused = [&](const std::string& why) {
        std::string where = plugin->library.u8string() + ": " + why;
        w.emit(EventKind::Error, "Unable to load plug-in " + w.shown(words[1]) + ": " + where);
        hostFailed("plug-in " + w.shown(words[1]) + " did not load: " + where);
    };
    std::string err;
    plugin->handle = openLibrary(plugin->library, err);
    if (!plugin->handle) return refused(err);
    plugin->main = reinterpret_cast<QelMainFunc>(librarySymbol(plugin->handle, "QelMain"));
    if (!plugin->main) {
        closeLibrary(plugin->handle);
        return refused("no entry point QelMain");
    }
    Plugin& p = *plugin;
    w.plugins.push_back(std::move(plugin));
    callPlugin(p, withWords("QelMain", argc, argv.data()), quoted(words), [&] { return p.main(argc, argv.data()); });
}

void hostFailed(const std::string& what) { gFailures.push_back(what); }

std::vector<std::string> takeHostFailures() {
    std::vector<std::string> out;
    out.swap(gFailures);
    return out;
}

bool unloadPlugin(const std::string& name) {
    World& w = world();
    Plugin* p = findPlugin(name);
    if (!p) return false;
    auto it = p->hooks.find(QEL_HOOK_UNLOAD);
    if (it != p->hooks.end()) {
        auto hook = reinterpret_cast<QelUnloadHook>(it->second);
        HookCall call{};
        call.hook = "unloadHook";
        callPlugin(*p, call, {}, [&] { return hook(); });
    }
    if (p->handle) closeLibrary(p->handle);
    for (size_t i = 0; i < w.plugins.size(); ++i)
        if (w.plugins[i].get() == p) w.plugins.erase(w.plugins.begin() + static_cast<long>(i));
    return true;
}

void unloadAll() {
    while (!world().plugins.empty()) unloadPlugin(world().plugins.back()->name);
}

void resetWorld() {
    unloadAll();
    gFailures.clear();
    world().reset();
}

void openDocument(VxId project, VxId document, const std::string& fileName, int arg) {
    World& w = world();
    w.active = {project, document, fileName, true};
    std::vector<Plugin*> hooked;
    for (auto& p : w.plugins)
        if (p->hooks.count(QEL_HOOK_DOCUMENT_OPEN)) hooked.push_back(p.get());
    for (Plugin* p : hooked) {
        auto hook = reinterpret_cast<QelDocumentOpenHook>(p->hooks[QEL_HOOK_DOCUMENT_OPEN]);
        HookCall call{};
        call.hook = "documentOpenHook";
        call.fileName = fileName.c_str();
        call.arg = arg;
        callPlugin(*p, call, {argText(fileName.c_str()), argInt(arg)}, [&] { return hook(fileName.c_str(), arg); });
    }
    // Key-ins that the hooks sent run once the open has returned.
    if (!w.pendingKeyins.empty()) runKeyin("", false);
}

}  // namespace sim
