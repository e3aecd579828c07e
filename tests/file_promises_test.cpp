// The stand-in's promises about files: a drive path stays below the root and a
// vault's file inside the vault folder, and no link is followed on the way,
// not even one that stays inside; --save replaces only
// the files the vault lists and leaves no temporary behind, neither after a
// failure nor, at the next save, after a run that was killed.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>

#include "codepage.hpp"
#include "harness.hpp"
#include "hostsim_support.hpp"
#include "links.hpp"
#include "process.hpp"
#include "runner.hpp"
#include "simworld_ops.h"

#if defined(_WIN32)
#include <tlhelp32.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#endif
#include <atomic>
#include <thread>

namespace fs = std::filesystem;
using vbtest::Host;
using vbtest::Result;
using vbtest::TempDir;
using vbtest::readFile;
using vbtest::writeFile;

namespace {

using vbtest::Links;
#if defined(_WIN32)
using vbtest::linuxPath;
using vbtest::runOnTheLinuxSide;
#endif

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

// Document 2/6 created from the local file C:\Work\new.dgn ("new content")
// under fileName, as a plug-in creates one: 1 when it was.
int createNewDocument(const Host& h, const WideChar* fileName = SIM_WIDE("new.dgn")) {
    writeFile(h.local("C:\\Work\\new.dgn"), "new content");
    VxId id = 6;
    return simw_vxApi_CreateDocument(&id, 2, 0, 0, 0, 3, 0, 0, SIM_WIDE("C:\\Work\\new.dgn"), fileName, SIM_WIDE("New"),
                                     SIM_WIDE(""), SIM_WIDE(""), 0, 0, 0, 0, 0);
}

}  // namespace

// --- Below the root ----------------------------------------------------------

// A link below the root is refused like a path that cannot be mapped,
// whether it leads out of the root or stays below it: the copy-out or the
// registration fails with the vault's error, and nothing outside is written
// (or read into the vault).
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
         {"ERROR -> copyOutQuorinFile -> Cannot create the local folder - C:\\alias - ProjectId=12 DocumentId=345 - "
          "Output Folder: C:\\alias"},
         {}},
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
        EXPECT_EQ(h.vaultListing(), listing);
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
         [] { return simw_GetFileAttributesW(SIM_WIDE("C:\\evil\\victim.dgn")) == INVALID_FILE_ATTRIBUTES; }},
        {"CreateFileW",
         [] {
             HANDLE f = simw_CreateFileW(SIM_WIDE("C:\\evil\\victim.dgn"), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
             if (f == INVALID_HANDLE_VALUE) return true;
             simw_CloseHandle(f);
             return false;
         }},
        {"vxApi_CreateDocument",
         [] {
             VxId id = 0;
             return simw_vxApi_CreateDocument(&id, 77, 0, 0, 0, 3, 0, 0, SIM_WIDE("C:\\evil\\victim.dgn"), SIM_WIDE("victim.dgn"),
                                              SIM_WIDE("Victim"), SIM_WIDE(""), SIM_WIDE(""), 0, 0, 0, 0, 0) == 0 &&
                    std::string(simw_vault_json()).find("victim.dgn") == std::string::npos;
         }},
        {"vxApi_CopyOutDocument",
         [] {
             WideChar local[256];
             return simw_vxApi_CopyOutDocument(12, 345, SIM_WIDE("C:\\evil"), local, 256) == 0;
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

// Loading reads a vault's files only inside its folder and never through a
// link: one reached through a link is refused at its JSON path, as a path
// that leaves the folder as written is, whether the link leads out or stays
// inside.
TEST(VaultFolder, AFileReachedThroughALinkOutOfTheFolderIsRefusedAtItsJsonPath) {
    struct Case {
        const char* name;
        const char* linkAt;  // in the vault folder
        const char* target;  // "outside/..." or "vault/..."
        const char* error;   // after "DIR/vault.json: "
    } cases[] = {
        {"the files folder is a link", "files", "outside",
         "documents[0].file: not a path inside the vault folder: files/a.dgn"},
        {"the stored file is a link", "files/a.dgn", "outside/a.dgn",
         "documents[0].file: not a path inside the vault folder: files/a.dgn"},
        {"vault.json is a link", "vault.json", "outside/vault.json",
         "not a path inside the vault folder (it is reached through a link)"},
        {"a link that stays inside", "files", "vault/store",
         "documents[0].file: not a path inside the vault folder: files/a.dgn"},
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
        EXPECT_EQ(loadError(dir / "vault"), (dir / "vault" / "vault.json").string() + ": " + c.error);
    }
}

// A vault.json that is no regular file is named for what it is: a FIFO (on
// Windows, which has none among its files, a folder) is not "reached
// through a link", and is never waited on.
TEST(VaultFolder, AVaultJsonThatIsNoRegularFileIsNamedForWhatItIs) {
    Host h;
    TempDir dir;
#if defined(_WIN32)
    fs::create_directories(dir / "vault/vault.json");
#else
    fs::create_directories(dir / "vault");
    vbtest::makeFifo(dir / "vault/vault.json");
    if (HasFatalFailure()) return;
#endif
    EXPECT_EQ(loadError(dir / "vault"), (dir / "vault" / "vault.json").string() +
                                            ": not a regular file (a FIFO, a device or a folder): hostsim reads only "
                                            "files");
}

// A stored file that would be written through a link (here one that leads
// out of the vault folder) refuses the save before anything is written.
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
    Result r = vbtest::hostsim({"--vault", dir.str("vault"), "--save", "--root", dir.str("root"), dir.str("session")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot save the vault: the stored file files/2-6-new.dgn of document 2/6 leads through "
                         "a link or a file in the vault folder; nothing saved"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(snapshot(dir / "outside"), (std::map<std::string, std::string>{}));
    EXPECT_EQ(snapshot(dir / "vault"), vault);
}

// A refused save names the stored file escaped, as the transcript shows a
// text: a plug-in chose the name, and a control character in it must not
// reach the terminal that shows the error.
TEST(VaultFolder, ARefusedSaveNamesTheStoredFileEscaped) {
    struct Case {
        const char* name;
        const WideChar* fileName;  // the created document's
        const char* shown;         // its stored file in the error
    } cases[] = {
        {"a terminal's escape", SIM_WIDE("new\x1b[2J.dgn"), "files/2-6-new\\x1B[2J.dgn"},
        {"a C1 control", SIM_WIDE("new\u009b2J.dgn"), "files/2-6-new\\u009B2J.dgn"},
        {"a line break and a tab", SIM_WIDE("new\n\t.dgn"), "files/2-6-new\\n\\t.dgn"},
        {"a quote, in a name the line puts in no quotes", SIM_WIDE("new\".dgn"), "files/2-6-new\".dgn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        TempDir dir;
        writeFile(dir / "vault/vault.json", vaultWithFile("store/a.dgn"));
        writeFile(dir / "vault/store/a.dgn", "stored a");
        writeFile(dir / "vault/files", "a file where the stored files' folder would go");
        char err[512] = "";
        ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
        ASSERT_EQ(createNewDocument(h, c.fileName), 1);
        auto before = snapshot(dir / "vault");
        EXPECT_NE(simw_save_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0);
        EXPECT_EQ(std::string(err), std::string("the stored file ") + c.shown +
                                        " of document 2/6 leads through a link or a file in the vault folder; "
                                        "nothing saved");
        EXPECT_EQ(snapshot(dir / "vault"), before);
    }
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
        char err[512] = "";
        ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
        ASSERT_EQ(createNewDocument(h), 1);
        ASSERT_EQ(simw_save_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
        auto saved = snapshot(dir / "vault");
        for (const auto& f : c.unlisted) EXPECT_EQ(saved[f], "someone else's " + f) << f;
        EXPECT_EQ(saved[c.stored], "new content");
        auto json = nlohmann::json::parse(saved["vault.json"]);
        ASSERT_EQ(json["documents"].size(), 2u);
        EXPECT_EQ(json["documents"][1]["file"], c.stored);

        // A later save in the same run keeps the file as it is.
        WideChar local[256];
        ASSERT_EQ(simw_vxApi_CopyOutDocument(2, 6, SIM_WIDE("C:\\Out"), local, 256), 1);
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
        char err[512] = "";
        ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
        ASSERT_EQ(createNewDocument(h), 1);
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
// save removes the temporaries of the files it owns, and of the stored files
// of created documents (which no vault.json lists before their first save),
// whose process is gone (or is this very one), and nothing else.
TEST(Save, TemporariesOfKilledRunsAreRemovedAtTheNextSave) {
    long long running = anotherRunningProcess();
    ASSERT_NE(running, 0);
    const std::string gone = "2147483644";  // above any process id in use
    const std::string own = std::to_string(sim::ownProcessId());
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {".vault.json.tmp-" + gone, true},
        {".vault.json.tmp-" + own, true},
        {"files/.a.dgn.tmp-" + gone, true},
        {"files/.12-347-huge.dgn.tmp-" + gone, true},  // a created document's first save, killed
        {"files/.12-347-huge.dgn.tmp-" + std::to_string(running), false},
        {"files/.x12-347-huge.dgn.tmp-" + gone, false},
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
    WideChar local[256];
    ASSERT_EQ(simw_vxApi_CopyOutDocument(2, 5, SIM_WIDE("C:\\Work"), local, 256), 1);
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
    std::string tmp = ".vault.json.tmp-" + std::to_string(sim::ownProcessId());
    links.make(dir / "outside/target", dir / "vault" / tmp);
    if (HasFatalFailure()) return;
    char err[512] = "";
    ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
    WideChar local[256];
    ASSERT_EQ(simw_vxApi_CopyOutDocument(2, 5, SIM_WIDE("C:\\Work"), local, 256), 1);
    auto before = snapshot(dir / "vault");
    EXPECT_NE(simw_save_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0);
    EXPECT_EQ(std::string(err), "cannot write " + (dir / "vault" / tmp).u8string());
    EXPECT_EQ(readFile(dir / "outside/target"), kOutside);
    EXPECT_EQ(snapshot(dir / "vault"), before);
    EXPECT_EQ(simw_vault_changed(), 1);
}

// --- What a save replaces and removes ---------------------------------------------

namespace {

// The documents of a saved vault: "PROJECT/ID fileName -> file".
std::vector<std::string> savedDocuments(const fs::path& vault) {
    std::vector<std::string> out;
    auto json = nlohmann::json::parse(readFile(vault / "vault.json"));
    for (const auto& d : json["documents"])
        out.push_back(std::to_string(d["project"].get<int>()) + "/" + std::to_string(d["id"].get<int>()) + " " +
                      d["fileName"].get<std::string>() + " -> " + d["file"].get<std::string>());
    return out;
}

// The stored files a saved vault lists, and the files in its folder.
std::set<std::string> listedFiles(const fs::path& vault) {
    std::set<std::string> out{"vault.json"};
    auto json = nlohmann::json::parse(readFile(vault / "vault.json"));
    for (const auto& d : json["documents"])
        out.insert(d["file"].get<std::string>());
    return out;
}

std::set<std::string> filesIn(const fs::path& vault) {
    std::set<std::string> out;
    for (const auto& [name, bytes] : snapshot(vault))
        if (name.back() != '/') out.insert(name);
    return out;
}

}  // namespace

// A document replaced again and again, run after run: the stored file of the
// replaced one goes once vault.json no longer lists it, and the replacement
// takes the same name each time, so nothing piles up. A file the vault never
// listed stays.
TEST(Save, AReplacedDocumentsStoredFileIsRemovedOnceNothingListsIt) {
    TempDir dir;
    writeFile(dir / "vault/vault.json", vaultWithFile("files/a.dgn"));
    writeFile(dir / "vault/files/a.dgn", "stored a");
    writeFile(dir / "vault/files/someone.dgn", "someone else's");
    writeFile(dir / "session", "load vaultbridge adddgn 2 C:\\Work\\a.dgn\n");
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        writeFile(dir / "root/C/Work/a.dgn", "version " + std::to_string(run));
        Result r = vbtest::hostsim({"--vault", dir.str("vault"), "--save", "--root", dir.str("root"), dir.str("session")});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(savedDocuments(dir / "vault"), std::vector<std::string>{"2/5 a.dgn -> files/2-5-a.dgn"});
        auto expected = listedFiles(dir / "vault");
        expected.insert("files/someone.dgn");
        EXPECT_EQ(filesIn(dir / "vault"), expected);
        EXPECT_EQ(readFile(dir / "vault/files/2-5-a.dgn"), "version " + std::to_string(run));
    }
    EXPECT_EQ(readFile(dir / "vault/files/someone.dgn"), "someone else's");
}

// A stored file turned into a link after the load (here to another
// document's stored file, or out of the folder) is replaced by the save,
// never written through: what it linked to keeps its bytes.
TEST(Save, AStoredFileIsReplacedNeverWrittenThroughWhateverItLinksTo) {
    struct Case {
        const char* name;
        const char* target;  // relative to the test folder
    } cases[] = {
        {"a link to another document's stored file", "vault/files/b.dgn"},
        {"a link out of the vault folder", "outside/target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        TempDir dir;
        Links links;
        writeFile(dir / "vault/vault.json", R"({"projects": [{"id": 2, "parent": 0, "name": "P"}],
            "applications": [{"extension": ".dgn", "id": 3}],
            "documents": [{"project": 2, "id": 5, "name": "A", "fileName": "a.dgn", "file": "files/2-5-a.dgn"},
                          {"project": 2, "id": 7, "name": "B", "fileName": "b.dgn", "file": "files/b.dgn"}]})");
        writeFile(dir / "vault/files/2-5-a.dgn", "stored a");
        writeFile(dir / "vault/files/b.dgn", "stored b");
        writeFile(dir / "outside/target", kOutside);
        char err[512] = "";
        ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
        fs::remove(dir / "vault/files/2-5-a.dgn");
        links.make(dir / c.target, dir / "vault/files/2-5-a.dgn");
        if (HasFatalFailure()) return;
        writeFile(h.local("C:\\Work\\a.dgn"), "new a");
        h.run("load vaultbridge adddgn 2 C:\\Work\\a.dgn");
        ASSERT_EQ(simw_save_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
        EXPECT_EQ(readFile(dir / "vault/files/b.dgn"), "stored b");
        EXPECT_EQ(readFile(dir / "outside/target"), kOutside);
        EXPECT_EQ(readFile(dir / "vault/files/2-5-a.dgn"), "new a");
        EXPECT_EQ(savedDocuments(dir / "vault"),
                  (std::vector<std::string>{"2/5 a.dgn -> files/2-5-a.dgn", "2/7 b.dgn -> files/b.dgn"}));
    }
}

// --- --new-vault ---------------------------------------------------------------------

// A starting vault goes only into a new or empty folder that is no link:
// over anything else nothing is written, neither there nor where a link
// leads.
TEST(NewVault, AFolderThatHoldsAnythingOrIsALinkIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&, Links&)> setUp;
        bool written;
    } cases[] = {
        {"a new folder", [](const TempDir&, Links&) {}, true},
        {"an empty folder", [](const TempDir& d, Links&) { fs::create_directories(d / "mine"); }, true},
        {"a stored file there", [](const TempDir& d, Links&) { writeFile(d / "mine/files/plan.dgn", "mine"); },
         false},
        {"the files folder a link out",
         [](const TempDir& d, Links& l) {
             fs::create_directories(d / "mine");
             l.make(d / "outside", d / "mine/files");
         },
         false},
        {"vault.json a link out",
         [](const TempDir& d, Links& l) {
             fs::create_directories(d / "mine");
             l.make(d / "outside/target", d / "mine/vault.json");
         },
         false},
        {"the folder itself a link to an empty folder",
         [](const TempDir& d, Links& l) {
             fs::create_directories(d / "empty");
             l.make(d / "empty", d / "mine");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Links links;
        writeFile(dir / "outside/target", kOutside);
        c.setUp(dir, links);
        if (HasFatalFailure()) return;
        auto before = snapshot(dir.path());
        Result r = vbtest::hostsim({"--new-vault", dir.str("mine")});
        EXPECT_EQ(r.code, c.written ? 0 : 1) << r.err;
        if (c.written) {
            EXPECT_EQ(filesIn(dir / "mine"), (std::set<std::string>{"files/plan.dgn", "files/section.dgn", "vault.json"}));
        } else {
            EXPECT_NE(r.err.find("; nothing written"), std::string::npos) << r.err;
            EXPECT_EQ(snapshot(dir.path()), before);
        }
    }
}

// --- The vault folder's lock ----------------------------------------------------------

namespace {

// hostsim as a process of its own, with no input and its output in files.
class Hostsim {
public:
    Hostsim(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
#if defined(_WIN32)
        std::wstring command = L"\"" + (vbtest::binaryDir() / "hostsim.exe").wstring() + L"\"";
        for (const auto& a : args) command += L" \"" + fs::u8path(a).wstring() + L"\"";
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        auto open = [&](const fs::path& p, DWORD access, DWORD disposition) {
            return CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        HANDLE in = open(L"NUL", GENERIC_READ, OPEN_EXISTING);
        HANDLE o = open(out, GENERIC_WRITE, CREATE_ALWAYS), e = open(err, GENERIC_WRITE, CREATE_ALWAYS);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = in;
        si.hStdOutput = o;
        si.hStdError = e;
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
            process_ = pi.hProcess;
            CloseHandle(pi.hThread);
        }
        for (HANDLE h : {in, o, e}) CloseHandle(h);
#else
        std::vector<std::string> argv{(vbtest::binaryDir() / "hostsim").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = fork();
        if (pid_ == 0) {
            int in = open("/dev/null", O_RDONLY);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(98);
            std::vector<char*> cargv;
            for (auto& a : argv) cargv.push_back(a.data());
            cargv.push_back(nullptr);
            execv(cargv[0], cargv.data());
            _exit(97);
        }
#endif
    }
    Hostsim(const Hostsim&) = delete;
    Hostsim& operator=(const Hostsim&) = delete;
    ~Hostsim() { wait(); }

    // Its exit code; -1 when it did not start or did not end normally.
    int wait() {
#if defined(_WIN32)
        if (process_) {
            DWORD code = 0;
            WaitForSingleObject(process_, INFINITE);
            code_ = GetExitCodeProcess(process_, &code) ? static_cast<int>(code) : -1;
            CloseHandle(process_);
            process_ = nullptr;
        }
#else
        if (pid_ > 0) {
            int status = 0;
            code_ = waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
        }
#endif
        return code_;
    }

private:
#if defined(_WIN32)
    HANDLE process_ = nullptr;
#else
    pid_t pid_ = -1;
#endif
    int code_ = -1;
};

}  // namespace

// Four runs registering one document each into one vault at once: the lock
// makes them save one after the other, each loading what the one before it
// saved, so the vault lists all four and each stored file is its own. No
// lock file or temporary stays behind.
TEST(Lock, FourRunsSavingOneVaultAtOnceLoseNoUpdate) {
    TempDir dir;
    writeFile(dir / "vault/vault.json", vaultWithFile("files/a.dgn"));
    writeFile(dir / "vault/files/a.dgn", "stored a");
    const int kRuns = 4;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::unique_ptr<Hostsim>> runs;
        for (int i = 0; i < kRuns; ++i) {
            std::string n = "r" + std::to_string(round) + "-" + std::to_string(i);
            writeFile(dir / ("root-" + n) / "C/Work" / (n + ".dgn"), "content of " + n);
            writeFile(dir / ("session-" + n), "load vaultbridge adddgn 2 C:\\Work\\" + n + ".dgn\n");
            runs.push_back(std::make_unique<Hostsim>(
                std::vector<std::string>{"--vault", dir.str("vault"), "--save", "--root", dir.str("root-" + n),
                                         dir.str("session-" + n)},
                dir / ("out-" + n), dir / ("err-" + n)));
        }
        for (int i = 0; i < kRuns; ++i) {
            std::string n = "r" + std::to_string(round) + "-" + std::to_string(i);
            EXPECT_EQ(runs[static_cast<size_t>(i)]->wait(), 0) << readFile(dir / ("err-" + n));
        }
        auto json = nlohmann::json::parse(readFile(dir / "vault/vault.json"));
        std::set<std::string> names;
        for (const auto& d : json["documents"]) {
            std::string name = d["fileName"];
            names.insert(name);
            if (name != "a.dgn") {
                EXPECT_EQ(readFile(dir / "vault" / d["file"].get<std::string>()),
                          "content of " + name.substr(0, name.size() - 4));
            }
        }
        EXPECT_EQ(names.size(), static_cast<size_t>(1 + kRuns * (round + 1)));
        EXPECT_EQ(filesIn(dir / "vault"), listedFiles(dir / "vault"));
    }
}

// A run that finds the vault folder locked waits the time it was given, then
// fails naming the holder's process id, and writes nothing.
TEST(Lock, ARunThatFindsTheVaultLockedWaitsThenFailsNamingTheHolder) {
    TempDir dir;
    writeFile(dir / "vault/vault.json", vaultWithFile("files/a.dgn"));
    writeFile(dir / "vault/files/a.dgn", "stored a");
    writeFile(dir / "root/C/Work/new.dgn", "new");
    writeFile(dir / "session", "load vaultbridge adddgn 2 C:\\Work\\new.dgn\n");
    char err[512] = "";
    ASSERT_EQ(simw_lock_vault_dir(dir.str("vault").c_str(), 0, err, sizeof err), 0) << err;
    auto before = snapshot(dir / "vault");
    auto start = std::chrono::steady_clock::now();
    Hostsim second({"--vault", dir.str("vault"), "--save", "--lock-wait", "1", "--root", dir.str("root"),
                    dir.str("session")},
                   dir / "out", dir / "err");
    EXPECT_EQ(second.wait(), 1);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_NE(readFile(dir / "err").find("is locked by process " + std::to_string(sim::ownProcessId()) +
                                          " (another hostsim saving it); waited 1 s, nothing saved"),
              std::string::npos)
        << readFile(dir / "err");
    EXPECT_EQ(readFile(dir / "out"), "");
    EXPECT_EQ(snapshot(dir / "vault"), before);
    simw_unlock_vault_dir();
    EXPECT_FALSE(fs::exists(dir / "vault/.hostsim-lock"));

    // Released, the same run saves.
    Hostsim third({"--vault", dir.str("vault"), "--save", "--lock-wait", "1", "--root", dir.str("root"),
                   dir.str("session")},
                  dir / "out", dir / "err");
    EXPECT_EQ(third.wait(), 0) << readFile(dir / "err");
    EXPECT_EQ(savedDocuments(dir / "vault"),
              (std::vector<std::string>{"2/5 a.dgn -> files/a.dgn", "2/6 new.dgn -> files/2-6-new.dgn"}));
}

namespace {

// Whether a new file can be made in the folder.
bool writable(const fs::path& folder) {
    const fs::path probe = folder / ".probe";
    bool made = std::ofstream(probe).is_open();
    std::error_code ec;
    if (made) fs::remove(probe, ec);
    return made;
}

// A folder no file can be made in, not even by root: its rights taken away
// and the file system's immutable flag set (by the Linux side under Wine);
// given back at the end.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const fs::path& folder) : folder_(folder) {
        ok_ = set("chmod 0555 '%s'; chattr +i '%s' 2>/dev/null", false);
    }
    ~ReadOnlyFolder() { set("chattr -i '%s' 2>/dev/null; chmod 0755 '%s'", true); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool ok() const { return ok_; }

private:
    // Runs the shell command (the folder's Linux path for each %s); whether
    // the folder is then as writable as wanted.
    bool set(const char* command, bool wanted) {
#if defined(_WIN32)
        const std::string path = linuxPath(folder_);
#else
        const std::string path = folder_.string();
#endif
        char buf[2048];
        std::snprintf(buf, sizeof buf, command, path.c_str(), path.c_str());
#if defined(_WIN32)
        runOnTheLinuxSide("/bin/sh", {"-c", buf});
        for (int i = 0; i < 200 && writable(folder_) != wanted; ++i) Sleep(25);
#else
        (void)std::system(buf);
#endif
        return writable(folder_) == wanted;
    }
    fs::path folder_;
    bool ok_ = false;
};

}  // namespace

// A vault folder the run cannot make its lock file in is named as read-only
// (or not the user's to write), not as a folder that is missing or a link.
TEST(Lock, AReadOnlyVaultFolderIsNamedAsSuch) {
    TempDir dir;
    writeFile(dir / "vault/vault.json", vaultWithFile("files/a.dgn"));
    writeFile(dir / "vault/files/a.dgn", "stored a");
    ReadOnlyFolder readOnly(dir / "vault");
    if (!readOnly.ok()) GTEST_SKIP() << "no folder can be made read-only here";
    char err[512] = "";
    EXPECT_NE(simw_lock_vault_dir(dir.str("vault").c_str(), 0, err, sizeof err), 0);
    EXPECT_EQ(std::string(err), (dir / "vault" / ".hostsim-lock").u8string() +
                                    ": cannot lock the vault folder: the lock file cannot be made or written there "
                                    "(the folder is read-only, or not yours to write); nothing saved");
    simw_unlock_vault_dir();
}

// --- Races ------------------------------------------------------------------------------

namespace {

// Swaps a folder and a link again and again with renameat2(RENAME_EXCHANGE)
// until stopped: natively from a thread of the test, under Wine from a Linux
// process (perl's syscall), as Wine has no such call and renames what a
// link leads to rather than the link.
class Swapper {
public:
    // pause: seconds between two swaps under Wine, where one operation of
    // the stand-in takes milliseconds.
    Swapper(const fs::path& folder, const fs::path& link, const fs::path& stop, const char* pause = "0.005") {
#if defined(_WIN32)
        stop_ = stop;
        done_ = stop.parent_path() / (stop.filename().u8string() + ".done");
        const std::string script =
            "($a,$b,$s,$d,$p)=@ARGV;$t=time+60;$n=0;until(-e $s||time>$t){$n++ if syscall(316,-100,$a,-100,$b,2)==0;select(undef,undef,undef,$p)}"
            "syscall(316,-100,$a,-100,$b,2) if -l $a;open(F,chr(62).$d);print F $n;close F";
        runOnTheLinuxSide("/usr/bin/perl", {"-e", script, linuxPath(folder), linuxPath(link), linuxPath(stop),
                                            linuxPath(stop.parent_path()) + "/" + done_.filename().u8string(), pause});
#else
        (void)stop;
        (void)pause;
        thread_ = std::thread([this, folder, link] {
            while (!stopped_.load())
                if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
            // Leave the folder under its own name.
            struct stat st;
            if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        });
#endif
    }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;
    ~Swapper() { stop(); }
    // Stops it; the number of swaps made.
    long stop() {
#if defined(_WIN32)
        if (done_.empty()) return swaps_;
        writeFile(stop_, "stop");
        for (int i = 0; i < 400 && !fs::exists(done_); ++i) Sleep(25);
        swaps_ = std::atol(readFile(done_).c_str());
        done_.clear();
#else
        stopped_ = true;
        if (thread_.joinable()) thread_.join();
#endif
        return swaps_;
    }

private:
#if defined(_WIN32)
    fs::path stop_, done_;
#else
    std::thread thread_;
    std::atomic<bool> stopped_{false};
#endif
    long swaps_ = 0;
};

}  // namespace

// A folder below the root swapped for a link out of it, back and forth,
// while copy-outs and registrations run into it: every one either works in
// the folder itself or is refused, and nothing outside is written or read
// into the vault. Bounded in time, not only in count.
TEST(Race, AFolderSwappedForALinkDuringCopyOutsNeverLeadsOutside) {
    Host h;
    TempDir dir;
    Links links;
    writeFile(dir / "outside/plan.dgn", kOutside);
    fs::create_directories(h.root() / "C" / "Work");
    links.make(dir / "outside", h.root() / "C" / "swap");
    if (HasFatalFailure()) return;
    auto outside = snapshot(dir / "outside");
    Swapper swapper(h.root() / "C" / "Work", h.root() / "C" / "swap", dir / "stop");
    int done = 0, copied = 0, registered = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (; done < 3000 && std::chrono::steady_clock::now() < until; ++done) {
        h.mark();
        if (done % 2 == 0) {
            h.run("load vaultbridge getdgn plan.dgn C:\\Work");
            copied += static_cast<int>(h.keyins().size());
        } else {
            h.run("load vaultbridge adddgn 77 C:\\Work\\plan.dgn");
            registered += h.messages().empty() ? 1 : 0;
        }
        simw_clear_events();
    }
    long swaps = swapper.stop();
    std::cout << "[ race ] " << done << " key-ins, " << swaps << " swaps: " << copied << " copy-outs and "
              << registered << " registrations went through, the rest were refused\n";
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(snapshot(dir / "outside"), outside);
    EXPECT_EQ(std::string(simw_vault_json()).find(kOutside), std::string::npos);
}

// A folder of the default root swapped for a link to a folder outside, back
// and forth, while a run by hand empties the root: every entry is removed
// from a handle of its own folder, so what the link leads to keeps every
// file, though its folders have the names of the root's. A fresh folder and
// link each run, forty runs at most and ten seconds.
TEST(Race, EmptyingTheDefaultRootNeverFollowsAFolderSwappedForALink) {
    TempDir dir;
    Links links;
    for (int i = 0; i < 30; ++i) writeFile(dir / ("outside/d" + std::to_string(i % 3) + "/g" + std::to_string(i)), "theirs");
    auto outside = snapshot(dir / "outside");
    vbtest::ScopedCurrentDir here(dir.path());
    ASSERT_EQ(vbtest::hostsim({}).code, 0);  // makes hostsim-root, with its mark
    long swaps = 0;
    int run = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (; run < 40 && std::chrono::steady_clock::now() < until; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string n = std::to_string(run);
        for (int i = 0; i < 30; ++i)
            writeFile(dir / ("hostsim-root/sub" + n + "/d" + std::to_string(i % 3) + "/f" + std::to_string(i)), "ours");
        links.make(dir / "outside", dir / ("swap" + n));
        if (HasFatalFailure()) return;
        Swapper swapper(dir / ("hostsim-root/sub" + n), dir / ("swap" + n), dir / ("stop" + n));
        Result r = vbtest::hostsim({});
        swaps += swapper.stop();
        EXPECT_EQ(r.code, 0) << r.err;
        ASSERT_EQ(snapshot(dir / "outside"), outside);
    }
    std::cout << "[ race ] " << run << " runs emptied the root, " << swaps << " swaps\n";
    EXPECT_GT(swaps, 0);
    // With nothing swapped, a run leaves nothing in the root but its mark.
    // (Under Wine a folder that was swapped while its entries were removed
    // may stay: Wine removes by path name when a handle closes, and a name
    // that led elsewhere then leaves its file marked for removal.)
    writeFile(dir / "hostsim-root/fresh/d0/f", "ours");
    ASSERT_EQ(vbtest::hostsim({}).code, 0);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "hostsim-root")) left.push_back(e.path().filename().u8string());
    EXPECT_EQ(std::count(left.begin(), left.end(), "fresh"), 0);
#if !defined(_WIN32)
    EXPECT_EQ(left, std::vector<std::string>{".hostsim-root"});
#endif
}

// The vault's files folder swapped for a link out of the folder while saves
// run: a save writes into the folder itself or fails, never outside.
TEST(Race, TheFilesFolderSwappedForALinkDuringSavesNeverLeadsOutside) {
    Host h;
    TempDir dir;
    Links links;
    writeFile(dir / "vault/vault.json", vaultWithFile("files/a.dgn"));
    writeFile(dir / "vault/files/a.dgn", "stored a");
    fs::create_directories(dir / "outside");
    links.make(dir / "outside", dir / "vault" / "swap");
    if (HasFatalFailure()) return;
    char err[512] = "";
    ASSERT_EQ(simw_load_vault_dir(dir.str("vault").c_str(), err, sizeof err), 0) << err;
    Swapper swapper(dir / "vault" / "files", dir / "vault" / "swap", dir / "stop", "0.05");
    int done = 0, saved = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (; done < 1000 && std::chrono::steady_clock::now() < until; ++done) {
        writeFile(h.local("C:\\Work\\a.dgn"), "version " + std::to_string(done));
        h.run("load vaultbridge adddgn 2 C:\\Work\\a.dgn");
        saved += simw_save_vault_dir(dir.str("vault").c_str(), err, sizeof err) == 0 ? 1 : 0;
        simw_clear_events();
    }
    long swaps = swapper.stop();
    std::cout << "[ race ] " << done << " saves, " << swaps << " swaps: " << saved << " saved, the rest refused\n";
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(snapshot(dir / "outside"), (std::map<std::string, std::string>{}));
}
