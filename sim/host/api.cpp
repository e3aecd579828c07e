// The world core's control interface (simworld.h).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "call.hpp"
#include "host.hpp"
#include "demo_vault.hpp"
#include "simworld.h"

using namespace sim;
namespace fs = std::filesystem;

namespace {

void putError(char* err, int capacity, const std::string& text) {
    if (err && capacity > 0) fillNarrow(err, capacity, text);
}

const Event* eventAt(int i) {
    auto& ev = world().events;
    return i >= 0 && static_cast<size_t>(i) < ev.size() ? &ev[static_cast<size_t>(i)] : nullptr;
}

std::string lineSlot;
std::string cfgSlot;
std::string jsonSlot;

std::optional<std::string> readFile(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int loadWith(const std::string& json, const FileLoader& loader, const std::string& name, char* err, int capacity) {
    Vault v;
    std::string e = parseVault(json, loader, v);
    if (!e.empty()) {
        putError(err, capacity, name + ": " + e);
        return 1;
    }
    world().loaded = v;
    world().vault = std::move(v);
    world().vaultChanged = false;
    return 0;
}

// Replace path with bytes so that a reader, or a run that is cut short, sees
// the old file or the new one, never a torn one: write a temporary beside
// it, flush it to the disk, then rename it over.
bool writeAtomically(const fs::path& path, const std::string& bytes, std::string& err) {
#if defined(_WIN32)
    int pid = _getpid();
#else
    int pid = static_cast<int>(getpid());
#endif
    fs::path tmp = path.parent_path() / fs::u8path("." + path.filename().u8string() + ".tmp-" + std::to_string(pid));
#if defined(_WIN32)
    FILE* f = _wfopen(tmp.c_str(), L"wb");
#else
    FILE* f = std::fopen(tmp.c_str(), "wb");
#endif
    if (!f) {
        err = "cannot write " + tmp.u8string();
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
#if defined(_WIN32)
    ok = ok && _commit(_fileno(f)) == 0;
#else
    ok = ok && fsync(fileno(f)) == 0;
#endif
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (!ok) {
        err = "cannot write " + tmp.u8string();
        fs::remove(tmp, ec);
        return false;
    }
#if defined(_WIN32)
    ok = MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    ok = std::rename(tmp.c_str(), path.c_str()) == 0;
#endif
    if (!ok) {
        err = "cannot replace " + path.u8string();
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

struct Prompts {
    SimwDocumentPrompt document = nullptr;
    SimwProjectPrompt project = nullptr;
    void* context = nullptr;
} prompts;

}  // namespace

extern "C" {

void simw_reset(void) {
    guarded(0, [] {
        resetWorld();
        return 0;
    });
}

void simw_add_builtin_plugin(const char* name, SimwPluginMain main, const char* resourceDir) {
    guarded(0, [&] {
        if (name && main) world().builtins[name] = {main, resourceDir ? resourceDir : ""};
        return 0;
    });
}

// Folder names are UTF-8 on every platform.
void simw_set_plugin_dir(const char* dir) { world().pluginDir = fs::u8path(dir ? dir : ""); }
void simw_set_root(const char* dir) { world().root = fs::u8path(dir ? dir : ""); }

int simw_load_vault_dir(const char* dir, char* err, int capacity) {
    return guarded(1, [&] {
        fs::path base = fs::u8path(dir ? dir : ".");
        auto json = readFile(base / "vault.json");
        if (!json) {
            putError(err, capacity, (base / "vault.json").string() + ": cannot read the file");
            return 1;
        }
        return loadWith(*json, [&](const std::string& f) { return readFile(base / fs::u8path(f)); },
                        (base / "vault.json").string(), err, capacity);
    });
}

int simw_load_vault_text(const char* json, const char* baseDir, char* err, int capacity) {
    return guarded(1, [&] {
        fs::path base = fs::u8path(baseDir ? baseDir : ".");
        return loadWith(json ? json : "", [&](const std::string& f) { return readFile(base / fs::u8path(f)); },
                        "vault.json", err, capacity);
    });
}

int simw_load_demo_vault(char* err, int capacity) {
    return guarded(1, [&] {
        auto find = [](const std::string& name) -> std::optional<std::string> {
            for (size_t i = 0; i < kDemoFileCount; ++i)
                if (name == kDemoFiles[i].name)
                    return std::string(reinterpret_cast<const char*>(kDemoFiles[i].data), kDemoFiles[i].size);
            return std::nullopt;
        };
        auto json = find("vault.json");
        if (!json) {
            putError(err, capacity, "the demo vault is missing");
            return 1;
        }
        return loadWith(*json, find, "demo vault.json", err, capacity);
    });
}

int simw_save_vault_dir(const char* dir, char* err, int capacity) {
    return guarded(1, [&] {
        fs::path base = fs::u8path(dir ? dir : ".");
        std::string e;
        World& w = world();
        for (const auto& d : w.vault.documents) {
            fs::path f = base / fs::u8path(d.file);
            auto existing = readFile(f);
            if (existing && *existing == d.content) continue;
            std::error_code ec;
            fs::create_directories(f.parent_path(), ec);
            if (!writeAtomically(f, d.content, e)) {
                putError(err, capacity, e);
                return 1;
            }
        }
        std::string json = vaultToJson(w.vault);
        auto existing = readFile(base / "vault.json");
        if ((!existing || *existing != json) && !writeAtomically(base / "vault.json", json, e)) {
            putError(err, capacity, e);
            return 1;
        }
        w.vaultChanged = false;
        return 0;
    });
}

int simw_vault_changed(void) { return world().vaultChanged ? 1 : 0; }

const char* simw_vault_json(void) {
    return guarded<const char*>("", [] {
        jsonSlot = vaultToJson(world().vault);
        return jsonSlot.c_str();
    });
}

int simw_run_line(const char* line, char* err, int capacity) {
    return guarded(1, [&] {
        std::string e = runSessionLine(line ? line : "");
        if (e.empty()) return 0;
        putError(err, capacity, e);
        return 1;
    });
}

int simw_check_line(const char* line, char* err, int capacity) {
    return guarded(1, [&] {
        std::string e = checkSessionLine(line ? line : "");
        if (e.empty()) return 0;
        putError(err, capacity, e);
        return 1;
    });
}

void simw_clear_events(void) { world().events.clear(); }

int simw_event_count(void) { return static_cast<int>(world().events.size()); }

int simw_event_kind(int i) {
    const Event* e = eventAt(i);
    return e ? static_cast<int>(e->kind) : -1;
}

const char* simw_event_line(int i) {
    return guarded<const char*>("", [&] {
        const Event* e = eventAt(i);
        lineSlot = e ? eventLine(*e) : "";
        return lineSlot.c_str();
    });
}

const char* simw_event_text(int i) {
    const Event* e = eventAt(i);
    return e ? e->text.c_str() : "";
}

int simw_event_message_type(int i) {
    const Event* e = eventAt(i);
    return e ? e->messageType : 0;
}

const char* simw_event_op(int i) {
    const Event* e = eventAt(i);
    return e ? e->op.c_str() : "";
}

int simw_event_argc(int i) {
    const Event* e = eventAt(i);
    return e ? static_cast<int>(e->args.size()) : 0;
}

const char* simw_event_arg(int i, int a) {
    const Event* e = eventAt(i);
    if (!e || a < 0 || static_cast<size_t>(a) >= e->args.size()) return "";
    return e->args[static_cast<size_t>(a)].c_str();
}

const char* simw_event_result(int i) {
    const Event* e = eventAt(i);
    return e ? e->result.c_str() : "";
}

const char* simw_event_out(int i) {
    const Event* e = eventAt(i);
    return e ? e->out.c_str() : "";
}

const char* simw_cfg_get(const char* name) {
    if (!name) return nullptr;
    World& w = world();
    auto it = w.cfg.find(utf8ToHost(w.codePage, name));
    if (it == w.cfg.end()) return nullptr;
    cfgSlot = w.shown(it->second);
    return cfgSlot.c_str();
}

int simw_set_code_page(int codePage) {
    if (!knownCodePage(codePage)) return 1;
    world().codePage = codePage;
    return 0;
}

int simw_code_page(void) { return world().codePage; }

int simw_local_path(const char* windowsPath, char* out, int capacity) {
    return guarded(1, [&] {
        auto local = mapLocalPath(windowsPath ? windowsPath : "");
        if (!local) return 1;
        std::string path = local->u8string();
        if (!out || capacity < 1 || path.size() >= static_cast<size_t>(capacity)) return 1;
        fillNarrow(out, capacity, path);
        return 0;
    });
}

int simw_directive_count(void) { return static_cast<int>(directivesEnd() - directivesBegin()); }

static const DirectiveInfo* directiveAt(int i) {
    return i >= 0 && i < simw_directive_count() ? directivesBegin() + i : nullptr;
}

const char* simw_directive_name(int i) { return directiveAt(i) ? directiveAt(i)->name : ""; }
const char* simw_directive_usage(int i) { return directiveAt(i) ? directiveAt(i)->usage : ""; }
const char* simw_directive_meaning(int i) { return directiveAt(i) ? directiveAt(i)->meaning : ""; }

int simw_operation_count(void) { return static_cast<int>(operationsEnd() - operationsBegin()); }

static const Operation* operationAt(int i) {
    return i >= 0 && i < simw_operation_count() ? operationsBegin() + i : nullptr;
}

const char* simw_operation_name(int i) { return operationAt(i) ? operationAt(i)->header : ""; }
const char* simw_operation_traced(int i) { return operationAt(i) ? operationAt(i)->traced : ""; }
int simw_operation_faultable(int i) { return operationAt(i) && operationAt(i)->faultable ? 1 : 0; }

int simw_dialog_arrays_outstanding(void) { return static_cast<int>(world().dialogArrays.size()); }
int simw_bad_frees(void) { return world().badFrees; }

void simw_arm_fault(const char* operation, int kind, int result, const char* text, int nth) {
    guarded(0, [&] {
        if (!operation || nth < 1) return 0;
        Fault f;
        f.kind = kind == SIMW_FAULT_NULL_TEXT ? Fault::Kind::NullText
                 : kind == SIMW_FAULT_TEXT    ? Fault::Kind::Text
                                              : Fault::Kind::Result;
        f.result = result;
        f.text = text ? text : "";
        f.countdown = nth;
        world().faults[operation].push_back(f);
        return 0;
    });
}

void simw_set_prompts(SimwDocumentPrompt document, SimwProjectPrompt project, void* context) {
    prompts = {document, project, context};
    World& w = world();
    w.documentPrompt = nullptr;
    w.projectPrompt = nullptr;
    if (document)
        w.documentPrompt = [] {
            DocumentAnswer a;
            a.result = prompts.document(prompts.context, &a.project, &a.document);
            return a;
        };
    if (project) w.projectPrompt = [] { return prompts.project(prompts.context); };
}

}  // extern "C"
