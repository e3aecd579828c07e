// The vault folder on disk: the load, the save with its temporaries and
// their clean-up, the stored files' names, the folder's lock and a starting
// vault.
#include "vault_folder.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#endif

#include <map>
#include <set>

#include "process.hpp"
#include "world.hpp"

namespace sim {

namespace fs = std::filesystem;

namespace {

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

// A vault's names are anybody's: an error line shows them escaped, as the
// transcript does.
std::string escaped(const std::string& name) { return escapeText(name, false); }
std::string escaped(const LocalPlace& file) { return escaped(localPathOf(file).u8string()); }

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
// A save replaces only these, and removes one once no document lists it; any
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
Failure loadWith(std::string json, const FileLoader& loader, const std::string& name, const FolderFiles* folder) {
    // What PowerShell 5's ">" writes is named, not read as bytes of no JSON.
    if (json.compare(0, 2, "\xFF\xFE") == 0 || json.compare(0, 2, "\xFE\xFF") == 0)
        return name + ": the file is UTF-16; save it as UTF-8";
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
        return name + ": " + e;
    }
    world().loaded = v;
    world().vault = std::move(v);
    world().vaultChanged = false;
    listed = {};
    if (folder) listed = {folderIdentity(folder->base), folder->read};
    return std::nullopt;
}

Failure loadFromFolder(std::string json, const fs::path& base, const std::string& name) {
    FolderFiles files{base, {}, {}};
    return loadWith(std::move(json), std::ref(files), name, &files);
}

// The temporary a save writes beside a file: ".NAME.tmp-PID".
std::string temporaryPrefix(const std::string& name) { return "." + name + ".tmp-"; }

LocalPlace temporaryOf(const LocalPlace& file) {
    LocalPlace t = file;
    t.parts.back() = temporaryPrefix(file.parts.back()) + std::to_string(ownProcessId());
    return t;
}

// Each folder a save writes to (by its key), and the names of the files in
// it that the save owns.
using SavedFolders = std::map<std::string, std::pair<LocalPlace, std::set<std::string>>>;

// A save cut short between creating its temporary and renaming it (a killed
// run) leaves the temporary behind. The next save removes, in the folders it
// writes to, the temporaries whose process is gone, or is this one (a run
// keeps none open between saves): those of the files it owns (vault.json and
// the stored files, by their names) and those of the stored files of created
// documents, which no vault.json lists until their first save is done. A
// temporary of a run that is saving right now stays, and so does a link or a
// folder of that name: a save only ever creates regular files.
void removeStaleTemporaries(const SavedFolders& folders) {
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
Failure writeAtomically(const LocalPlace& file, const std::string& bytes) {
    LocalPlace tmp = temporaryOf(file);
    if (!createNewFile(tmp, bytes, true)) return "cannot write " + escaped(tmp);
    if (!replaceLocalFile(tmp, file, true)) {
        removePlainFile(tmp);
        return "cannot replace " + escaped(file);
    }
    return std::nullopt;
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
// named as a created document's (choice 2 on), free in the vault, in this
// save, and on disk, where a file the vault owns and no document lists any
// more counts as free (it is removed at the end of the save anyway).
std::optional<std::pair<std::string, LocalPlace>> freeStoredFile(const fs::path& top, const Document& d,
                                                                 const std::set<std::string>& placed,
                                                                 const std::set<std::string>& ours) {
    size_t sep = d.file.find_last_of("/\\");
    std::string folder = sep == std::string::npos ? "" : d.file.substr(0, sep + 1);
    std::string leaf = safeFileName(d.fileName) ? d.fileName : d.file.substr(folder.size());
    for (int i = 2; i < 10000; ++i) {
        std::string f = createdStoredFile(folder, d.project, d.id, i, leaf);
        if (world().vault.storesFile(f)) continue;
        auto p = placeIn(top, f);
        if (!p || placed.count(p->key())) continue;
        if (!ours.count(p->key()) && localKind(*p) != LocalKind::Missing) continue;
        return std::make_pair(f, *p);
    }
    return std::nullopt;
}

// A stored file the save writes: the document's, and where it goes.
struct Write {
    Document* d;
    std::string file;
    LocalPlace place;
};

// Settles every stored file's place before anything is written: `writes`
// gets the files to write, `placed` every document's stored file (by key).
// A document whose stored file is not one the folder lists, and whose name is
// taken there, gets a name that is free; one the folder lists that holds the
// document's bytes already is not written again.
Failure planWrites(const fs::path& base, const std::set<std::string>& ours, std::vector<Write>& writes,
                   std::set<std::string>& placed) {
    for (auto& d : world().vault.documents) {
        auto place = placeIn(base, d.file);
        if (!place || !plainWay(*place))
            return "the stored file " + escaped(d.file) + " of document " + documentIds(d) +
                   " leads through a link or a file in the vault folder; nothing saved";
        Write wr{&d, d.file, *place};
        std::string key = place->key();
        if (!ours.count(key) && (localKind(*place) != LocalKind::Missing || placed.count(key))) {
            auto free = freeStoredFile(base, d, placed, ours);
            if (!free) return "no free name for the stored file of document " + documentIds(d) + "; nothing saved";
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
    return std::nullopt;
}

// The folders a save writes to, with the files it owns in each: vault.json,
// every document's stored file, those the folder listed, and those it writes.
SavedFolders savedFolders(const fs::path& base, const LocalPlace& jsonFile, const std::vector<Write>& writes) {
    SavedFolders folders;
    auto note = [&](const LocalPlace& file) {
        LocalPlace parent = file;
        parent.parts.pop_back();
        auto& entry = folders.try_emplace(parent.key(), parent, std::set<std::string>{}).first->second;
        entry.second.insert(file.parts.back());
    };
    note(jsonFile);
    for (const auto& d : world().vault.documents)
        if (auto p = placeIn(base, d.file)) note(*p);
    for (const auto& f : listed.files)
        if (auto p = placeIn(base, f)) note(*p);
    for (const auto& wr : writes) note(wr.place);
    return folders;
}

// The lock of the vault folder a run that saves holds from its load to its
// last save, so that two runs never save one vault at once.
const char* const kLockName = ".hostsim-lock";
FileLock vaultLock;

}  // namespace

Failure loadVault(std::string json, const FileLoader& loader, const std::string& name) {
    return loadWith(std::move(json), loader, name, nullptr);
}

Failure loadVaultFolder(const fs::path& base) {
    std::string name = (base / "vault.json").string();
    LocalPlace file = folderPlace(base).child("vault.json");
    std::string json;
    switch (readPlainFile(file, json)) {
        case PlainRead::Read: break;
        case PlainRead::Link: return name + ": not a path inside the vault folder (it is reached through a link)";
        case PlainRead::NotRegular:
            return name + ": not a regular file (a FIFO, a device or a folder): hostsim reads only files";
        case PlainRead::Missing:
        case PlainRead::Unreadable: return name + ": cannot read the file";
    }
    return loadFromFolder(std::move(json), base, name);
}

Failure loadVaultFolderText(std::string json, const fs::path& base) {
    return loadFromFolder(std::move(json), base, "vault.json");
}

// Every stored file's place is settled before anything is written, so a save
// refused for a file that would leave the vault folder writes nothing, and a
// save never replaces a file the vault does not list. Each file is replaced,
// never written into; the stored files the vault listed and no document
// lists any more go once vault.json no longer names them.
Failure saveVaultFolder(const fs::path& base) {
    World& w = world();
    LocalPlace top = folderPlace(base);
    LocalPlace jsonFile = top.child("vault.json");
    if (localKind(top) != LocalKind::Folder)
        return (base / "vault.json").u8string() + ": not a path inside the vault folder";
    bool sameFolder = listed.folder && *listed.folder == folderIdentity(base);
    std::set<std::string> none;
    const std::set<std::string>& ours = sameFolder ? listed.files : none;
    std::vector<Write> writes;
    std::set<std::string> placed;
    if (Failure f = planWrites(base, ours, writes, placed)) return f;

    // From here on the folder is written.
    if (!sameFolder) listed = {folderIdentity(base), {}};
    removeStaleTemporaries(savedFolders(base, jsonFile, writes));
    for (auto& wr : writes) {
        LocalPlace parent = wr.place;
        parent.parts.pop_back();
        if (!makeLocalFolders(parent)) return "cannot make the folder of " + escaped(wr.file);
        if (Failure f = writeAtomically(wr.place, wr.d->content)) return f;
        wr.d->file = wr.file;
        listed.files.insert(wr.place.key());
    }
    std::string json = vaultToJson(w.vault);
    auto existing = readLocalFile(jsonFile);
    if (!existing || *existing != json)
        if (Failure f = writeAtomically(jsonFile, json)) return f;
    // vault.json lists only what stands in placed now: the others are
    // orphans of this vault, replaced or deleted documents' files.
    for (const auto& f : listed.files)
        if (!placed.count(f))
            if (auto p = placeIn(base, f)) removePlainFile(*p);
    listed.files = placed;
    w.vaultChanged = false;
    return std::nullopt;
}

Failure lockVaultFolder(const fs::path& base, int waitMilliseconds) {
    vaultLock = FileLock();
    std::string holder;
    vaultLock = lockLocalFile(folderPlace(base).child(kLockName), waitMilliseconds, std::to_string(ownProcessId()),
                              holder);
    if (vaultLock.held()) return std::nullopt;
    std::string lock = (base / kLockName).u8string();
    LocalPlace folder = folderPlace(base);
    // No other run holds a lock file that is not there (Windows tells a
    // file that cannot be made there as one that is busy): say what stood in
    // the lock's way.
    if (holder.empty() || (holder == "?" && localKind(folder.child(kLockName)) == LocalKind::Missing)) {
        if (localKind(folder) != LocalKind::Folder)
            return lock + ": cannot lock the vault folder: there is no such folder; nothing saved";
        LocalKind inPlace = localKind(folder.child(kLockName));
        if (inPlace != LocalKind::Missing && inPlace != LocalKind::File)
            return lock + ": cannot lock the vault folder: a link or a folder stands in the lock file's place; "
                          "nothing saved";
        return lock + ": cannot lock the vault folder: the lock file cannot be made or written there (the folder "
                      "is read-only, or not yours to write); nothing saved";
    }
    return "the vault folder " + base.u8string() + " is locked by process " + escaped(holder) +
           " (another hostsim saving it); waited " + std::to_string(waitMilliseconds / 1000) + " s, nothing saved";
}

void unlockVaultFolder() { vaultLock = FileLock(); }

Failure makeStartingVaultFolder(const fs::path& dir) {
    fs::path base = fs::absolute(dir).lexically_normal();
    if (!base.has_filename()) base = base.parent_path();
    LocalPlace self{base.parent_path(), {base.filename().u8string()}, false};
    switch (localKind(self)) {
        case LocalKind::Missing: {
            std::error_code ec;
            fs::create_directories(base, ec);
            if (ec || localKind(self) != LocalKind::Folder) return "cannot be made";
            return std::nullopt;
        }
        case LocalKind::Folder: {
            auto names = listLocalFolder(LocalPlace{base, {}, false});
            if (names && names->empty()) return std::nullopt;
            return "holds something already: a starting vault goes into a new or empty folder";
        }
        default: return "is a link or no folder: a starting vault goes into a folder of its own";
    }
}

bool addStartingVaultFile(const fs::path& dir, const std::string& relative, const std::string& bytes) {
    auto file = placeIn(dir, relative);
    if (!file) return false;
    LocalPlace parent = *file;
    parent.parts.pop_back();
    return makeLocalFolders(parent) && createNewFile(*file, bytes, true);
}

}  // namespace sim
