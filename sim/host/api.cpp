// The world core's control interface (simworld.h).
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#endif

#include <algorithm>
#include <map>
#include <set>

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
std::string escapeSlot;
std::string jsonSlot;

long long ownProcessId() {
#if defined(_WIN32)
    return static_cast<long long>(_getpid());
#else
    return static_cast<long long>(getpid());
#endif
}

// Whether a process of that id runs now. One that cannot be asked about
// (another user's) counts as running.
bool processRunning(long long pid) {
#if defined(_WIN32)
    if (pid <= 0 || pid > 0xFFFFFFFFll) return false;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
#else
    if (pid <= 0 || pid > INT_MAX) return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// What the vault folder on disk lists: the folder (resolved) and the stored
// files (resolved) of the vault.json last read from it or written to it,
// with the files this run saved there. --save replaces only these; any other
// file in the folder is someone else's.
struct Listed {
    std::optional<fs::path> folder;
    std::set<fs::path> files;
} listed;

// A vault's files, read only inside its folder: a file whose path, links
// followed, leaves the folder is not read. Remembers the last one refused
// and every resolved path it read.
struct FolderFiles {
    fs::path base;
    std::string refused;
    std::set<fs::path> read;

    std::optional<std::string> operator()(const std::string& f) {
        auto p = resolveInside(base, base / fs::u8path(f));
        if (!p) {
            refused = f;
            return std::nullopt;
        }
        refused.clear();
        read.insert(*p);
        return readLocalFile(*p);
    }
};

// A vault read from its text. The parser stops at the first file the loader
// cannot give and names it missing at its JSON path; when the loader refused
// it for leading outside the folder, the error says so at the same path, as
// for a path that leaves the folder as written.
// The text is the loader's own: it is released once read, before the vault is
// copied, so a large vault is not in memory as text and twice as a vault.
int loadWith(std::string json, const FileLoader& loader, const std::string& name, const FolderFiles* folder,
             char* err, int capacity) {
    // What PowerShell 5's ">" writes is named, not read as bytes of no JSON.
    if (json.compare(0, 2, "\xFF\xFE") == 0 || json.compare(0, 2, "\xFE\xFF") == 0) {
        putError(err, capacity, name + ": the file is UTF-16; save it as UTF-8");
        return 1;
    }
    Vault v;
    std::string e = parseVault(json, loader, v);
    std::string().swap(json);
    if (!e.empty()) {
        if (folder && !folder->refused.empty()) {
            const std::string& f = folder->refused;
            size_t colon = e.find(": ");
            std::string tail = ": " + f;
            if (colon != std::string::npos && e.size() >= tail.size() &&
                e.compare(e.size() - tail.size(), tail.size(), tail) == 0)
                e = e.substr(0, colon) + ": not a path inside the vault folder: " + f;
        }
        putError(err, capacity, name + ": " + e);
        return 1;
    }
    world().loaded = v;
    world().vault = std::move(v);
    world().vaultChanged = false;
    listed = {};
    if (folder) listed = {resolveInside(folder->base, folder->base), folder->read};
    return 0;
}

int loadFromFolder(std::string json, const fs::path& base, const std::string& name, char* err, int capacity) {
    FolderFiles files{base, {}, {}};
    return loadWith(std::move(json), std::ref(files), name, &files, err, capacity);
}

// The temporary a save writes beside a file: ".NAME.tmp-PID".
std::string temporaryPrefix(const std::string& name) { return "." + name + ".tmp-"; }

fs::path temporaryOf(const fs::path& file) {
    return file.parent_path() /
           fs::u8path(temporaryPrefix(file.filename().u8string()) + std::to_string(ownProcessId()));
}

// A save cut short between creating its temporary and renaming it (a killed
// run) leaves the temporary behind. The next save removes the temporaries of
// the files it owns (vault.json and the stored files, by their names) whose
// process is gone, or is this one: a run keeps none open between saves. A
// temporary of a run that is saving right now stays, and so does a link or a
// folder of that name: a save only ever creates regular files.
void removeStaleTemporaries(const std::map<fs::path, std::set<std::string>>& namesByFolder) {
    for (const auto& [folder, names] : namesByFolder) {
        std::vector<fs::path> stale;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string entry = it->path().filename().u8string();
            for (const auto& name : names) {
                std::string prefix = temporaryPrefix(name);
                if (entry.size() <= prefix.size() || entry.size() > prefix.size() + 18 ||
                    entry.compare(0, prefix.size(), prefix) != 0)
                    continue;
                std::string pid = entry.substr(prefix.size());
                if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
                long long id = std::stoll(pid);
                if (id == ownProcessId() || !processRunning(id)) stale.push_back(it->path());
            }
        }
        for (const auto& p : stale) removePlainFile(p);
    }
}

#if !defined(_WIN32)
// A rename is an entry of the folder: it survives a power loss once the
// folder itself is on the disk.
bool syncFolder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // A file system that cannot sync a folder (EINVAL) keeps nothing to sync.
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}
#endif

// Replace path (resolved, inside the vault folder) with bytes so that a
// reader, or a run that is cut short, sees the old file or the new one, never
// a torn one: write a temporary beside it, created exclusively and flushed to
// the disk, rename it over, then sync the folder. Every failure removes the
// temporary again. On Windows MOVEFILE_WRITE_THROUGH returns only when the
// rename is on the disk: the folder needs nothing more there.
bool writeAtomically(const fs::path& path, const std::string& bytes, std::string& err) {
    fs::path tmp = temporaryOf(path);
    if (!createNewFile(tmp, bytes, true)) {
        err = "cannot write " + tmp.u8string();
        return false;
    }
    struct RemoveUnlessRenamed {
        const fs::path& tmp;
        bool renamed = false;
        ~RemoveUnlessRenamed() {
            if (!renamed) removePlainFile(tmp);
        }
    } guard{tmp};
#if defined(_WIN32)
    bool ok = MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    bool ok = std::rename(tmp.c_str(), path.c_str()) == 0;
#endif
    if (!ok) {
        err = "cannot replace " + path.u8string();
        return false;
    }
    guard.renamed = true;
#if !defined(_WIN32)
    if (!syncFolder(path.parent_path())) {
        err = "cannot sync the folder of " + path.u8string();
        return false;
    }
#endif
    return true;
}

bool takenOnDisk(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

std::string documentIds(const Document& d) { return std::to_string(d.project) + "/" + std::to_string(d.id); }

// A stored file for a document whose own name is taken on disk by a file the
// vault does not list: in the same folder, named as a created document's
// (FOLDER-ID-N-FILENAME), free in the vault, in this save and on disk.
std::optional<std::pair<std::string, fs::path>> freeStoredFile(const fs::path& top, const Document& d,
                                                               const std::set<fs::path>& placed) {
    size_t sep = d.file.find_last_of("/\\");
    std::string folder = sep == std::string::npos ? "" : d.file.substr(0, sep + 1);
    std::string leaf = d.file.substr(folder.size());
    const std::string& n = d.fileName;
    if (!n.empty() && n != "." && n != ".." && n.find_first_of("\\/:") == std::string::npos) leaf = n;
    const auto& docs = world().vault.documents;
    for (int i = 2; i < 10000; ++i) {
        std::string f = folder + std::to_string(d.project) + "-" + std::to_string(d.id) + "-" + std::to_string(i) +
                        "-" + leaf;
        if (std::any_of(docs.begin(), docs.end(), [&](const Document& o) { return iequals(o.file, f); })) continue;
        auto p = resolveInside(top, top / fs::u8path(f));
        if (!p || takenOnDisk(*p) || placed.count(*p)) continue;
        return std::make_pair(f, *p);
    }
    return std::nullopt;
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
        std::string name = (base / "vault.json").string();
        auto file = resolveInside(base, base / "vault.json");
        if (!file) {
            putError(err, capacity, name + ": not a path inside the vault folder (a link leads out of it)");
            return 1;
        }
        auto json = readLocalFile(*file);
        if (!json) {
            putError(err, capacity, name + ": cannot read the file");
            return 1;
        }
        return loadFromFolder(std::move(*json), base, name, err, capacity);
    });
}

int simw_load_vault_text(const char* json, const char* baseDir, char* err, int capacity) {
    return guarded(1, [&] {
        return loadFromFolder(json ? json : "", fs::u8path(baseDir ? baseDir : "."), "vault.json", err, capacity);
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
        return loadWith(std::move(*json), find, "demo vault.json", nullptr, err, capacity);
    });
}

// Every stored file's place is settled before anything is written, so a save
// refused for a file that would leave the vault folder writes nothing. A
// document whose stored file is not one the folder lists, and whose name is
// taken there on disk, gets a name that is free: --save never replaces a
// file the vault does not list.
int simw_save_vault_dir(const char* dir, char* err, int capacity) {
    return guarded(1, [&] {
        fs::path base = fs::u8path(dir ? dir : ".");
        World& w = world();
        auto top = resolveInside(base, base);
        auto jsonFile = resolveInside(base, base / "vault.json");
        if (!top || !jsonFile) {
            putError(err, capacity, (base / "vault.json").u8string() + ": not a path inside the vault folder");
            return 1;
        }
        bool sameFolder = listed.folder && *listed.folder == *top;
        std::set<fs::path> none;
        const std::set<fs::path>& ours = sameFolder ? listed.files : none;

        struct Write {
            Document* d;
            std::string file;
            fs::path path;
        };
        std::vector<Write> writes;
        std::set<fs::path> placed;  // every document's stored file, resolved
        for (auto& d : w.vault.documents) {
            auto path = resolveInside(*top, *top / fs::u8path(d.file));
            if (!path) {
                putError(err, capacity, "the stored file " + d.file + " of document " + documentIds(d) +
                                            " leads outside the vault folder; nothing saved");
                return 1;
            }
            Write wr{&d, d.file, *path};
            if (!ours.count(*path) && (takenOnDisk(*path) || placed.count(*path))) {
                auto free = freeStoredFile(*top, d, placed);
                if (!free) {
                    putError(err, capacity, "no free name for the stored file of document " + documentIds(d) +
                                                "; nothing saved");
                    return 1;
                }
                wr.file = free->first;
                wr.path = free->second;
            } else if (ours.count(*path)) {
                auto existing = readLocalFile(*path);
                if (existing && *existing == d.content) {
                    placed.insert(*path);
                    continue;
                }
            }
            placed.insert(wr.path);
            writes.push_back(std::move(wr));
        }

        // From here on the folder is written.
        if (!sameFolder) listed = {top, {}};
        std::map<fs::path, std::set<std::string>> names{{jsonFile->parent_path(), {jsonFile->filename().u8string()}}};
        for (const auto& p : placed) names[p.parent_path()].insert(p.filename().u8string());
        removeStaleTemporaries(names);
        std::string e;
        for (auto& wr : writes) {
            std::error_code ec;
            fs::create_directories(wr.path.parent_path(), ec);
            if (!writeAtomically(wr.path, wr.d->content, e)) {
                putError(err, capacity, e);
                return 1;
            }
            wr.d->file = wr.file;
            listed.files.insert(wr.path);
        }
        std::string json = vaultToJson(w.vault);
        auto existing = readLocalFile(*jsonFile);
        if ((!existing || *existing != json) && !writeAtomically(*jsonFile, json, e)) {
            putError(err, capacity, e);
            return 1;
        }
        listed.files = placed;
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

const char* simw_escape_text(const char* text, int length) {
    escapeSlot = text && length > 0 ? escapeText(std::string(text, static_cast<size_t>(length)), false) : "";
    return escapeSlot.c_str();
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
