// The stand-in's promises about files: a drive path stays below the root and a
// vault's file inside the vault folder, links included; --save replaces only
// the files the vault lists and leaves no temporary behind, neither after a
// failure nor, at the next save, after a run that was killed.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "harness.hpp"
#include "links.hpp"
#include "runner.hpp"
#include "simworld_ops.h"

#if defined(_WIN32)
#include <tlhelp32.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using vbtest::Host;
using vbtest::readFile;
using vbtest::writeFile;

namespace {

long long ownProcessId() {
#if defined(_WIN32)
    return static_cast<long long>(GetCurrentProcessId());
#else
    return static_cast<long long>(getpid());
#endif
}

// A folder of the test's own, removed at its end (its links, not what they
// lead to).
class TempDir {
public:
    TempDir() {
        static int count = 0;
        path_ = fs::temp_directory_path() /
                ("files-test-" + std::to_string(ownProcessId()) + "-" + std::to_string(++count));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& name) const { return path_ / fs::u8path(name); }
    const fs::path& path() const { return path_; }
    std::string str(const std::string& name) const { return (*this / name).u8string(); }

private:
    fs::path path_;
};

using vbtest::Links;

// Every file below dir with its bytes, and every folder (as "NAME/"), links
// not followed: "nothing written there" compares these.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = fs::relative(it->path(), dir).generic_string();
        if (it->is_directory())
            out[name + "/"] = "";
        else
            out[name] = readFile(it->path());
    }
    return out;
}

std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : snapshot(dir))
        if (name.find(".tmp-") != std::string::npos) out.push_back(name);
    return out;
}

struct Result {
    int code;
    std::string out, err;
};

Result runHostsim(const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    int code = hostsim::run(args, {in, false, out, err});
    return {code, out.str(), err.str()};
}

std::string loadError(const fs::path& vault) {
    char err[512] = "";
    EXPECT_NE(simw_load_vault_dir(vault.u8string().c_str(), err, sizeof err), 0) << vault.u8string();
    return err;
}

// A vault of one folder and one document, whose stored file is `file`.
std::string vaultWithFile(const std::string& file) {
    return R"({"projects": [{"id": 2, "parent": 0, "name": "P"}],
               "applications": [{"extension": ".dgn", "id": 3}],
               "documents": [{"project": 2, "id": 5, "name": "A", "fileName": "a.dgn", "file": ")" +
           file + R"("}]})";
}

const std::string kOutside = "outside bytes";

}  // namespace

// --- Below the root ----------------------------------------------------------

// A link below the root that leads out of it is refused like a path that
// cannot be mapped: the copy-out or the registration fails with the vault's
// error, and nothing outside is written (or read into the vault). A link
// that stays below the root is followed.
TEST(Root, ALinkOutOfTheRootIsRefusedLikeAPathThatCannotBeMapped) {
    struct Case {
        const char* name;
        const char* linkAt;  // below the root
        const char* target;  // "outside", "outside/victim.dgn", or below the root ("root/...")
        bool relative;
        const char* keyin;
        std::vector<std::string> messages, keyins;
    } cases[] = {
        {"a copy-out into a linked folder", "C/evil", "outside", false, "load vaultbridge getdgn plan.dgn C:\\evil",
         {"ERROR -> copyOutQuorinFile -> Cannot create the local folder - C:\\evil - ProjectId=12 DocumentId=345 - "
          "Output Folder: C:\\evil"},
         {}},
        {"a copy-out into a new folder below a linked one", "C/evil", "outside", false,
         "load vaultbridge getdgn plan.dgn C:\\evil\\deeper",
         {"ERROR -> copyOutQuorinFile -> Cannot create the local folder - C:\\evil\\deeper - ProjectId=12 "
          "DocumentId=345 - Output Folder: C:\\evil\\deeper"},
         {}},
        {"a copy-out into a drive that is a link", "D", "outside", false, "load vaultbridge getdgn plan.dgn D:\\",
         {"ERROR -> copyOutQuorinFile -> Cannot create the local folder - D:\\ - ProjectId=12 DocumentId=345 - "
          "Output Folder: D:\\"},
         {}},
        {"a copy-out through a relative link", "C/up", "outside", true, "load vaultbridge getdgn plan.dgn C:\\up",
         {"ERROR -> copyOutQuorinFile -> Cannot create the local folder - C:\\up - ProjectId=12 DocumentId=345 - "
          "Output Folder: C:\\up"},
         {}},
        {"a copy-out onto a linked file", "C/Work/plan.dgn", "outside/victim.dgn", false,
         "load vaultbridge getdgn plan.dgn C:\\Work",
         {"ERROR -> copyOutQuorinFile -> Cannot write the local file - C:\\Work\\plan.dgn - ProjectId=12 "
          "DocumentId=345 - Output Folder: C:\\Work"},
         {}},
        {"a registration through a linked folder", "C/evil", "outside", false,
         "load vaultbridge adddgn 77 C:\\evil\\victim.dgn",
         {"ERROR -> addFileToVault -> no such file, nothing deleted or registered: C:\\evil\\victim.dgn\n"},
         {}},
        {"a registration of a linked file", "C/Work/victim.dgn", "outside/victim.dgn", false,
         "load vaultbridge adddgn 77 C:\\Work\\victim.dgn",
         {"ERROR -> addFileToVault -> no such file, nothing deleted or registered: C:\\Work\\victim.dgn\n"},
         {}},
        {"a copy-out through a link that stays below the root", "C/alias", "root/C/Work", false,
         "load vaultbridge getdgn plan.dgn C:\\alias",
         {},
         {"vba run CopyOutQuorinFileComplete C:\\alias\\plan.dgn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        TempDir dir;
        Links links;
        writeFile(dir / "outside/victim.dgn", kOutside);
        fs::create_directories(h.root() / "C" / "Work");
        std::string target = c.target;
        fs::path to = target.rfind("root/", 0) == 0 ? h.root() / fs::u8path(target.substr(5)) : dir / target;
        links.make(to, h.root() / fs::u8path(c.linkAt), c.relative);
        if (HasFatalFailure()) return;
        auto outside = snapshot(dir / "outside");
        auto listing = h.vaultListing();
        h.mark();
        h.run(c.keyin);
        EXPECT_EQ(h.messages(), c.messages);
        EXPECT_EQ(h.keyins(), c.keyins);
        EXPECT_EQ(snapshot(dir / "outside"), outside);
        EXPECT_EQ(std::string(simw_vault_json()).find(kOutside), std::string::npos);
        if (c.keyins.empty()) {
            EXPECT_EQ(h.vaultListing(), listing);
        } else {
            EXPECT_TRUE(fs::is_regular_file(h.root() / "C" / "Work" / "plan.dgn"));
        }
    }
}

// The plug-in looks at a file through the Windows file functions before it
// asks the vault; each of them, and the vault's creation on its own, refuses
// a path that leads out of the root through a link.
TEST(Root, EveryFileOperationOfTheStandInRefusesALinkOutOfTheRoot) {
    struct Case {
        const char* name;
        std::function<bool()> refused;
    } cases[] = {
        {"GetFileAttributesW",
         [] { return simw_GetFileAttributesW(L"C:\\evil\\victim.dgn") == INVALID_FILE_ATTRIBUTES; }},
        {"CreateFileW",
         [] {
             HANDLE f = simw_CreateFileW(L"C:\\evil\\victim.dgn", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
             if (f == INVALID_HANDLE_VALUE) return true;
             simw_CloseHandle(f);
             return false;
         }},
        {"vxApi_CreateDocument",
         [] {
             VxId id = 0;
             return simw_vxApi_CreateDocument(&id, 77, 0, 0, 0, 3, 0, 0, L"C:\\evil\\victim.dgn", L"victim.dgn",
                                              L"Victim", L"", L"", 0, 0, 0, 0, 0) == 0 &&
                    std::string(simw_vault_json()).find("victim.dgn") == std::string::npos;
         }},
        {"vxApi_CopyOutDocument",
         [] {
             wchar_t local[256];
             return simw_vxApi_CopyOutDocument(12, 345, L"C:\\evil", local, 256) == 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        TempDir dir;
        Links links;
        writeFile(dir / "outside/victim.dgn", kOutside);
        links.make(dir / "outside", h.root() / "C" / "evil");
        if (HasFatalFailure()) return;
        auto outside = snapshot(dir / "outside");
        EXPECT_TRUE(c.refused());
        EXPECT_EQ(snapshot(dir / "outside"), outside);
        // The same path through the link's own target is there: only the link is refused.
        EXPECT_TRUE(fs::is_regular_file(h.root() / "C" / "evil" / "victim.dgn"));
    }
}

// --- In the vault folder -------------------------------------------------------

// Loading reads a vault's files only inside its folder: one reached through a
// link that leads out is refused at its JSON path, as a path that leaves the
// folder as written is. A link that stays inside is followed.
TEST(VaultFolder, AFileReachedThroughALinkOutOfTheFolderIsRefusedAtItsJsonPath) {
    struct Case {
        const char* name;
        const char* linkAt;  // in the vault folder
        const char* target;  // "outside/..." or "vault/..."
        const char* error;   // after "DIR/vault.json: "; empty: the vault loads
    } cases[] = {
        {"the files folder is a link", "files", "outside",
         "documents[0].file: not a path inside the vault folder: files/a.dgn"},
        {"the stored file is a link", "files/a.dgn", "outside/a.dgn",
         "documents[0].file: not a path inside the vault folder: files/a.dgn"},
        {"vault.json is a link", "vault.json", "outside/vault.json",
         "not a path inside the vault folder (a link leads out of it)"},
        {"a link that stays inside", "files", "vault/store", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        TempDir dir;
        Links links;
        writeFile(dir / "outside/a.dgn", kOutside);
        writeFile(dir / "outside/vault.json", vaultWithFile("store/a.dgn"));
        writeFile(dir / "vault/store/a.dgn", "stored a");
        if (std::string(c.linkAt) != "vault.json") writeFile(dir / "vault/vault.json", vaultWithFile("files/a.dgn"));
        links.make(dir / c.target, dir / "vault" / c.linkAt);
        if (HasFatalFailure()) return;
        if (*c.error) {
            EXPECT_EQ(loadError(dir / "vault"), (dir / "vault" / "vault.json").string() + ": " + c.error);
        } else {
            char err[512] = "";
            ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
            h.run("load vaultbridge getdgn a.dgn C:\\Work");
            EXPECT_EQ(readFile(h.local("C:\\Work\\a.dgn")), "stored a");
        }
    }
}

// A stored file that would be written outside the vault folder through a
// link refuses the save before anything is written.
TEST(VaultFolder, ASaveThatWouldWriteThroughALinkOutOfTheFolderWritesNothing) {
    TempDir dir;
    Links links;
    writeFile(dir / "vault/vault.json", vaultWithFile("store/a.dgn"));
    writeFile(dir / "vault/store/a.dgn", "stored a");
    fs::create_directories(dir / "outside");
    links.make(dir / "outside", dir / "vault" / "files");
    if (HasFatalFailure()) return;
    writeFile(dir / "root/C/Work/new.dgn", "new content");
    writeFile(dir / "session", "load vaultbridge adddgn 2 C:\\Work\\new.dgn\n");
    auto vault = snapshot(dir / "vault");
    Result r = runHostsim({"--vault", dir.str("vault"), "--save", "--root", dir.str("root"), dir.str("session")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot save the vault: the stored file files/2-6-new.dgn of document 2/6 leads outside "
                         "the vault folder; nothing saved"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(snapshot(dir / "outside").empty());
    EXPECT_EQ(snapshot(dir / "vault"), vault);
}

// --- --save --------------------------------------------------------------------

// A created document's stored file gets a name that is free on disk as well
// as in the vault: a file in the folder that the vault does not list is never
// replaced. What this run saved is the vault's own from then on: a later
// save neither renames nor copies it again.
TEST(Save, AFileTheVaultDoesNotListIsNeverReplaced) {
    struct Case {
        const char* name;
        std::vector<std::string> unlisted;  // in the vault folder before the save
        const char* stored;                 // the new document's stored file
    } cases[] = {
        {"nothing in the way", {}, "files/2-6-new.dgn"},
        {"its name is taken", {"files/2-6-new.dgn"}, "files/2-6-2-new.dgn"},
        {"the next name is taken too", {"files/2-6-new.dgn", "files/2-6-2-new.dgn"}, "files/2-6-3-new.dgn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        TempDir dir;
        writeFile(dir / "vault/vault.json", vaultWithFile("files/a.dgn"));
        writeFile(dir / "vault/files/a.dgn", "stored a");
        for (const auto& f : c.unlisted) writeFile(dir / "vault" / f, "someone else's " + f);
        writeFile(h.local("C:\\Work\\new.dgn"), "new content");
        char err[512] = "";
        ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
        VxId id = 6;
        ASSERT_EQ(simw_vxApi_CreateDocument(&id, 2, 0, 0, 0, 3, 0, 0, L"C:\\Work\\new.dgn", L"new.dgn", L"New", L"",
                                            L"", 0, 0, 0, 0, 0),
                  1);
        ASSERT_EQ(simw_save_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
        auto saved = snapshot(dir / "vault");
        for (const auto& f : c.unlisted) EXPECT_EQ(saved[f], "someone else's " + f) << f;
        EXPECT_EQ(saved[c.stored], "new content");
        auto json = nlohmann::json::parse(saved["vault.json"]);
        ASSERT_EQ(json["documents"].size(), 2u);
        EXPECT_EQ(json["documents"][1]["file"], c.stored);

        // A later save in the same run keeps the file as it is.
        wchar_t local[256];
        ASSERT_EQ(simw_vxApi_CopyOutDocument(2, 6, L"C:\\Out", local, 256), 1);
        ASSERT_EQ(simw_save_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
        auto again = snapshot(dir / "vault");
        EXPECT_NE(again["vault.json"], saved["vault.json"]);
        again.erase("vault.json");
        saved.erase("vault.json");
        EXPECT_EQ(again, saved);

        // And the saved vault reads back.
        ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
    }
}

// A save that fails removes its temporary: nothing of it stays in the folder.
TEST(Save, AFailedSaveLeavesNoTemporary) {
    struct Case {
        const char* name;
        const char* inTheWay;  // a folder where the save must put a file
    } cases[] = {
        {"vault.json cannot be replaced", "vault.json"},
        {"a stored file cannot be replaced", "files/a.dgn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        TempDir dir;
        writeFile(dir / "vault/vault.json", vaultWithFile("files/a.dgn"));
        writeFile(dir / "vault/files/a.dgn", "stored a");
        writeFile(h.local("C:\\Work\\new.dgn"), "new content");
        char err[512] = "";
        ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
        VxId id = 6;
        ASSERT_EQ(simw_vxApi_CreateDocument(&id, 2, 0, 0, 0, 3, 0, 0, L"C:\\Work\\new.dgn", L"new.dgn", L"New", L"",
                                            L"", 0, 0, 0, 0, 0),
                  1);
        // A folder in the way, with a file in it so that no rename can take its place.
        fs::remove(dir / "vault" / c.inTheWay);
        writeFile(dir / "vault" / c.inTheWay / "keep", "keep");
        EXPECT_NE(simw_save_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0);
        EXPECT_NE(std::string(err).find("cannot replace"), std::string::npos) << err;
        EXPECT_EQ(temporaries(dir / "vault"), std::vector<std::string>{});
        EXPECT_EQ(readFile(dir / "vault" / c.inTheWay / "keep"), "keep");
    }
}

namespace {

// A process that runs now and is not this one.
long long anotherRunningProcess() {
#if defined(_WIN32)
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    long long found = 0;
    for (BOOL ok = Process32FirstW(snap, &e); ok && !found; ok = Process32NextW(snap, &e))
        if (e.th32ProcessID != 0 && e.th32ProcessID != GetCurrentProcessId()) found = e.th32ProcessID;
    CloseHandle(snap);
    return found;
#else
    return static_cast<long long>(getppid());
#endif
}

}  // namespace

// A run killed in the middle of a save leaves its temporary behind. The next
// save removes the temporaries of the files it owns whose process is gone (or
// is this very one), and nothing else.
TEST(Save, TemporariesOfKilledRunsAreRemovedAtTheNextSave) {
    long long running = anotherRunningProcess();
    ASSERT_NE(running, 0);
    const std::string gone = "2147483644";  // above any process id in use
    const std::string own = std::to_string(ownProcessId());
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {".vault.json.tmp-" + gone, true},
        {".vault.json.tmp-" + own, true},
        {"files/.a.dgn.tmp-" + gone, true},
        {".vault.json.tmp-" + std::to_string(running), false},  // a run saving right now
        {".other.json.tmp-" + gone, false},                      // no file of the vault
        {"files/.b.dgn.tmp-" + gone, false},
        {".vault.json.tmp-" + gone + "x", false},
        {".vault.json.tmp-", false},
    };
    Host h;
    TempDir dir;
    writeFile(dir / "vault/vault.json", vaultWithFile("files/a.dgn"));
    writeFile(dir / "vault/files/a.dgn", "stored a");
    for (const auto& c : cases) writeFile(dir / "vault" / c.name, "left behind");
    char err[512] = "";
    ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
    wchar_t local[256];
    ASSERT_EQ(simw_vxApi_CopyOutDocument(2, 5, L"C:\\Work", local, 256), 1);
    ASSERT_EQ(simw_save_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(dir / "vault" / c.name), !c.removed);
    }
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "vault/vault.json"))["documents"][0]["out"], true);
}

// A link in a temporary's place is never written through, nor removed as a
// stale temporary (a save makes only regular files): the save fails and
// writes nothing, neither where the link leads nor in the vault.
TEST(Save, ALinkInTheTemporarysPlaceIsNotWrittenThrough) {
    Host h;
    TempDir dir;
    Links links;
    writeFile(dir / "vault/vault.json", vaultWithFile("files/a.dgn"));
    writeFile(dir / "vault/files/a.dgn", "stored a");
    writeFile(dir / "outside/target", kOutside);
    std::string tmp = ".vault.json.tmp-" + std::to_string(ownProcessId());
    links.make(dir / "outside/target", dir / "vault" / tmp);
    if (HasFatalFailure()) return;
    char err[512] = "";
    ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
    wchar_t local[256];
    ASSERT_EQ(simw_vxApi_CopyOutDocument(2, 5, L"C:\\Work", local, 256), 1);
    auto before = snapshot(dir / "vault");
    EXPECT_NE(simw_save_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0);
    EXPECT_EQ(std::string(err), "cannot write " + (dir / "vault" / tmp).u8string());
    EXPECT_EQ(readFile(dir / "outside/target"), kOutside);
    EXPECT_EQ(snapshot(dir / "vault"), before);
    EXPECT_EQ(simw_vault_changed(), 1);
}
