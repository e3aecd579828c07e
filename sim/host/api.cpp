// The world core's control interface (simworld.h).
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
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

// The vault folder as a place of its own: its stored files are walked to
// from it (paths.cpp), never through a link.
LocalPlace folderPlace(const fs::path& base) { return LocalPlace{base, {}, false}; }

// A folder's identity across spellings of its path (relative or absolute,
// "." and ".." in it); a spelling through a link counts as another folder,
// whose files this run never listed.
fs::path folderIdentity(const fs::path& base) {
    std::error_code ec;
    fs::path p = fs::absolute(base, ec).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();  // "vault/" is "vault"
    return ec ? base : p;
}

// What the vault folder on disk lists: the folder and the stored files (by
// their place's key) of the vault.json last read from it or written to it.
// --save replaces only these, and removes one once no document lists it; any
// other file in the folder is someone else's.
struct Listed {
    std::optional<fs::path> folder;
    std::set<std::string> files;
} listed;

// A vault's files, read only inside its folder and never through a link.
// Remembers the last one refused and every file it read.
struct FolderFiles {
    fs::path base;
    std::string refused;
    std::set<std::string> read;

    std::optional<std::string> operator()(const std::string& f) {
        auto p = placeIn(base, f);
        auto bytes = p ? readLocalFile(*p) : std::nullopt;
        if (!bytes) {
            // A file that is there but cannot be read as itself is one
            // reached through a link, or no file at all.
            refused = p && localKind(*p) == LocalKind::Missing ? "" : f;
            return std::nullopt;
        }
        refused.clear();
        read.insert(p->key());
        return bytes;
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
    if (folder) listed = {folderIdentity(folder->base), folder->read};
    return 0;
}

int loadFromFolder(std::string json, const fs::path& base, const std::string& name, char* err, int capacity) {
    FolderFiles files{base, {}, {}};
    return loadWith(std::move(json), std::ref(files), name, &files, err, capacity);
}

// The temporary a save writes beside a file: ".NAME.tmp-PID".
std::string temporaryPrefix(const std::string& name) { return "." + name + ".tmp-"; }

LocalPlace temporaryOf(const LocalPlace& file) {
    LocalPlace t = file;
    t.parts.back() = temporaryPrefix(file.parts.back()) + std::to_string(ownProcessId());
    return t;
}

// A stored file's name as a save gives a created document: "P-ID-...".
bool createdStoredName(const std::string& name) {
    size_t a = name.find_first_not_of("0123456789");
    if (a == 0 || a == std::string::npos || name[a] != '-') return false;
    size_t b = name.find_first_not_of("0123456789", a + 1);
    return b != a + 1 && b != std::string::npos && name[b] == '-';
}

// A save cut short between creating its temporary and renaming it (a killed
// run) leaves the temporary behind. The next save removes, in the folders it
// writes to, the temporaries whose process is gone, or is this one (a run
// keeps none open between saves): those of the files it owns (vault.json and
// the stored files, by their names) and those of the stored files of created
// documents, which no vault.json lists until their first save is done. A
// temporary of a run that is saving right now stays, and so does a link or a
// folder of that name: a save only ever creates regular files.
void removeStaleTemporaries(const std::map<std::string, std::pair<LocalPlace, std::set<std::string>>>& folders) {
    for (const auto& [key, folder] : folders) {
        const auto& [place, names] = folder;
        auto entries = listLocalFolder(place);
        if (!entries) continue;
        for (const auto& entry : *entries) {
            size_t tmp = entry.rfind(".tmp-");
            if (entry.size() < 2 || entry[0] != '.' || tmp == std::string::npos || tmp < 2) continue;
            std::string name = entry.substr(1, tmp - 1), pid = entry.substr(tmp + 5);
            if (pid.empty() || pid.size() > 18 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
            if (!names.count(name) && !createdStoredName(name)) continue;
            long long id = std::stoll(pid);
            if (id == ownProcessId() || !processRunning(id)) removePlainFile(place.child(entry));
        }
    }
}

// Replace a file in the vault folder with bytes so that a reader, or a run
// that is cut short, sees the old file or the new one, never a torn one, and
// so that nothing is ever written into the file that is there, whatever it
// is or links to: write a temporary beside it, created exclusively and
// flushed to the disk, rename it over (the folder synced after). Every
// failure removes the temporary again.
bool writeAtomically(const LocalPlace& file, const std::string& bytes, std::string& err) {
    LocalPlace tmp = temporaryOf(file);
    if (!createNewFile(tmp, bytes, true)) {
        err = "cannot write " + localPathOf(tmp).u8string();
        return false;
    }
    if (!replaceLocalFile(tmp, file, true)) {
        removePlainFile(tmp);
        err = "cannot replace " + localPathOf(file).u8string();
        return false;
    }
    return true;
}

// Whether every folder on the way to a stored file is a plain folder of the
// vault folder, or not there yet: a link or a file on the way is refused.
bool plainWay(const LocalPlace& file) {
    LocalPlace step{file.top, {}, false};
    for (size_t i = 0; i + 1 < file.parts.size(); ++i) {
        step.parts.push_back(file.parts[i]);
        LocalKind k = localKind(step);
        if (k == LocalKind::Missing) return true;
        if (k != LocalKind::Folder) return false;
    }
    return true;
}

std::string documentIds(const Document& d) { return std::to_string(d.project) + "/" + std::to_string(d.id); }

// A stored file for a document whose own name is taken: in the same folder,
// named as a created document's (FOLDER-ID-N-FILENAME), free in the vault, in
// this save, and on disk, where a file the vault owns and no document lists
// any more counts as free (it is removed at the end of the save anyway).
std::optional<std::pair<std::string, LocalPlace>> freeStoredFile(const fs::path& top, const Document& d,
                                                                 const std::set<std::string>& placed,
                                                                 const std::set<std::string>& ours) {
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
        auto p = placeIn(top, f);
        if (!p || placed.count(p->key())) continue;
        if (!ours.count(p->key()) && localKind(*p) != LocalKind::Missing) continue;
        return std::make_pair(f, *p);
    }
    return std::nullopt;
}

// The lock of the vault folder a run that saves holds from its load to its
// last save, so that two runs never save one vault at once.
const char* const kLockName = ".hostsim-lock";
FileLock vaultLock;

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
        LocalPlace file = folderPlace(base).child("vault.json");
        auto json = readLocalFile(file);
        if (!json) {
            LocalKind k = localKind(file);
            putError(err, capacity, name + (k == LocalKind::Missing || k == LocalKind::File
                                                ? ": cannot read the file"
                                                : ": not a path inside the vault folder (it is reached through a link)"));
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

int simw_lock_vault_dir(const char* dir, int waitMilliseconds, char* err, int capacity) {
    return guarded(1, [&] {
        fs::path base = fs::u8path(dir ? dir : ".");
        vaultLock = FileLock();
        std::string holder;
        vaultLock = lockLocalFile(folderPlace(base).child(kLockName), waitMilliseconds,
                                  std::to_string(ownProcessId()), holder);
        if (vaultLock.held()) return 0;
        std::string lock = (base / kLockName).u8string();
        if (holder.empty())
            putError(err, capacity, lock + ": cannot lock the vault folder (no such folder, or a link or a folder "
                                           "in the lock file's place); nothing saved");
        else
            putError(err, capacity, "the vault folder " + base.u8string() + " is locked by process " +
                                        escapeText(holder, false) + " (another hostsim saving it); waited " +
                                        std::to_string(waitMilliseconds / 1000) + " s, nothing saved");
        return 1;
    });
}

void simw_unlock_vault_dir(void) { vaultLock = FileLock(); }

int simw_new_vault_folder(const char* dir, char* err, int capacity) {
    return guarded(1, [&] {
        fs::path base = fs::absolute(fs::u8path(dir ? dir : ".")).lexically_normal();
        if (!base.has_filename()) base = base.parent_path();
        LocalPlace self{base.parent_path(), {base.filename().u8string()}, false};
        switch (localKind(self)) {
            case LocalKind::Missing: {
                std::error_code ec;
                fs::create_directories(base, ec);
                if (ec || localKind(self) != LocalKind::Folder) {
                    putError(err, capacity, "cannot be made");
                    return 1;
                }
                return 0;
            }
            case LocalKind::Folder: {
                auto names = listLocalFolder(LocalPlace{base, {}, false});
                if (names && names->empty()) return 0;
                putError(err, capacity, "holds something already: a starting vault goes into a new or empty folder");
                return 1;
            }
            default:
                putError(err, capacity, "is a link or no folder: a starting vault goes into a folder of its own");
                return 1;
        }
    });
}

int simw_new_vault_file(const char* dir, const char* relative, const char* bytes, int length) {
    return guarded(1, [&] {
        auto file = placeIn(fs::u8path(dir ? dir : "."), relative ? relative : "");
        if (!file || length < 0 || (length > 0 && !bytes)) return 1;
        LocalPlace parent = *file;
        parent.parts.pop_back();
        return makeLocalFolders(parent) && createNewFile(*file, std::string(bytes, static_cast<size_t>(length)), true)
                   ? 0
                   : 1;
    });
}

// Every stored file's place is settled before anything is written, so a save
// refused for a file that would leave the vault folder writes nothing. A
// document whose stored file is not one the folder lists, and whose name is
// taken there, gets a name that is free: --save never replaces a file the
// vault does not list. Each file is replaced, never written into; the stored
// files the vault listed and no document lists any more go once vault.json
// no longer names them.
int simw_save_vault_dir(const char* dir, char* err, int capacity) {
    return guarded(1, [&] {
        fs::path base = fs::u8path(dir ? dir : ".");
        World& w = world();
        LocalPlace top = folderPlace(base);
        LocalPlace jsonFile = top.child("vault.json");
        if (localKind(top) != LocalKind::Folder) {
            putError(err, capacity, (base / "vault.json").u8string() + ": not a path inside the vault folder");
            return 1;
        }
        bool sameFolder = listed.folder && *listed.folder == folderIdentity(base);
        std::set<std::string> none;
        const std::set<std::string>& ours = sameFolder ? listed.files : none;

        struct Write {
            Document* d;
            std::string file;
            LocalPlace place;
        };
        std::vector<Write> writes;
        std::set<std::string> placed;  // every document's stored file, by key
        for (auto& d : w.vault.documents) {
            auto place = placeIn(base, d.file);
            if (!place || !plainWay(*place)) {
                putError(err, capacity, "the stored file " + d.file + " of document " + documentIds(d) +
                                            " leads through a link or a file in the vault folder; nothing saved");
                return 1;
            }
            Write wr{&d, d.file, *place};
            std::string key = place->key();
            if (!ours.count(key) && (localKind(*place) != LocalKind::Missing || placed.count(key))) {
                auto free = freeStoredFile(base, d, placed, ours);
                if (!free) {
                    putError(err, capacity, "no free name for the stored file of document " + documentIds(d) +
                                                "; nothing saved");
                    return 1;
                }
                wr.file = free->first;
                wr.place = free->second;
            } else if (ours.count(key) && !placed.count(key)) {
                auto existing = readLocalFile(*place);
                if (existing && *existing == d.content) {
                    placed.insert(key);
                    continue;
                }
            }
            placed.insert(wr.place.key());
            writes.push_back(std::move(wr));
        }

        // From here on the folder is written.
        if (!sameFolder) listed = {folderIdentity(base), {}};
        std::map<std::string, std::pair<LocalPlace, std::set<std::string>>> folders;
        auto note = [&](const LocalPlace& file) {
            LocalPlace parent = file;
            parent.parts.pop_back();
            auto& entry = folders.try_emplace(parent.key(), parent, std::set<std::string>{}).first->second;
            entry.second.insert(file.parts.back());
        };
        note(jsonFile);
        for (const auto& d : w.vault.documents)
            if (auto p = placeIn(base, d.file)) note(*p);
        for (const auto& f : listed.files)
            if (auto p = placeIn(base, f)) note(*p);
        for (const auto& wr : writes) note(wr.place);
        removeStaleTemporaries(folders);
        std::string e;
        for (auto& wr : writes) {
            LocalPlace parent = wr.place;
            parent.parts.pop_back();
            if (!makeLocalFolders(parent) || !writeAtomically(wr.place, wr.d->content, e)) {
                putError(err, capacity, e.empty() ? "cannot make the folder of " + wr.file : e);
                return 1;
            }
            wr.d->file = wr.file;
            listed.files.insert(wr.place.key());
        }
        std::string json = vaultToJson(w.vault);
        auto existing = readLocalFile(jsonFile);
        if ((!existing || *existing != json) && !writeAtomically(jsonFile, json, e)) {
            putError(err, capacity, e);
            return 1;
        }
        // vault.json lists only what stands in placed now: the others are
        // orphans of this vault, replaced or deleted documents' files.
        for (const auto& f : listed.files)
            if (!placed.count(f))
                if (auto p = placeIn(base, f)) removePlainFile(*p);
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

int simw_end_session(void) {
    return guarded(0, [] { return warnHandlersThatNeverRan(); });
}

// The C interface's kinds are the table's.
#define SIMW_EVENT_SAME(kind, constant, json, prefix, body) \
    static_assert(SIMW_EVENT_##constant == static_cast<int>(EventKind::kind), "SIMW_EVENT_" #constant);
SIM_EVENT_KINDS(SIMW_EVENT_SAME)
#undef SIMW_EVENT_SAME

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
    return guarded<const char*>("", [&] {
        static std::string slot;
        const Event* e = eventAt(i);
        if (!e || a < 0 || static_cast<size_t>(a) >= e->args.size()) return "";
        slot = tracedValue(e->args[static_cast<size_t>(a)]);
        return slot.c_str();
    });
}

const char* simw_event_result(int i) {
    return guarded<const char*>("", [&] {
        static std::string slot;
        const Event* e = eventAt(i);
        slot = e ? tracedResult(*e) : "";
        return slot.c_str();
    });
}

int simw_event_running(int i) {
    const Event* e = eventAt(i);
    return e && e->kind == EventKind::Call && !e->result ? 1 : 0;
}

const char* simw_event_out(int i) {
    const Event* e = eventAt(i);
    return e && e->out ? e->out->c_str() : "";
}

const char* simw_event_json(int i) {
    return guarded<const char*>("", [&] {
        static std::string slot;
        const Event* e = eventAt(i);
        slot = e ? eventJson(*e) : "";
        return slot.c_str();
    });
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
        std::string path = localPathOf(*local).u8string();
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
