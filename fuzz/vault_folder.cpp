// The vault folder under a fuzzed sequence of loads, key-ins that change the
// vault, saves, and files, folders and links planted between them. After
// every step:
// - vault.json is whole and valid, and every stored file it lists is there
//   as a regular file of the folder;
// - nothing outside the folder changed (the links planted lead there);
// - no temporary of this process outlives the step;
// - after a save that succeeded, vault.json is the vault that was saved,
//   and a reload gives that vault again.
//
// A line is one step:
//   load | save | KEYIN (the words after "load vaultbridge")
//   plant file|folder|link-out|link-in|link-dangling N   (N picks a name)
//   remove N
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string.h>

#include "operations.h"
#include "support.hpp"

extern "C" int QelMain(int argc, char* argv[]);

namespace fs = std::filesystem;

namespace {

// The names a step may plant or remove: the vault's own files and folder,
// a created document's stored file, and the temporaries a save writes.
const std::vector<std::string>& plantable() {
    static const std::vector<std::string> names = [] {
        std::string pid = std::to_string(::getpid());
        return std::vector<std::string>{
            "vault.json",          "files",
            "files/plan.dgn",      "files/section.dgn",
            "files/input.ips",     "files/12-345-plan.dgn",
            "files/77-501-plan.dgn", "files/12-345-2-plan.dgn",
            ".vault.json.tmp-" + pid, "files/.plan.dgn.tmp-" + pid,
            "files/.12-345-plan.dgn.tmp-" + pid, "files/.12-345-plan.dgn.tmp-2147483640",
            "store",               "store/plan.dgn",
        };
    }();
    return names;
}

fs::path gBase, gVault, gOutside;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const fs::path& p, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream(p, std::ios::binary) << bytes;
}

// Every entry below dir, links not followed, with a regular file's bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = fs::relative(it->path(), dir, ec).generic_string();
        auto st = it->symlink_status(ec);
        if (fs::is_symlink(st))
            out[name] = "link -> " + fs::read_symlink(it->path(), ec).string();
        else if (fs::is_directory(st))
            out[name + "/"] = "";
        else
            out[name] = readAll(it->path());
    }
    return out;
}

std::map<std::string, std::string> gOutsideBefore;

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "vault folder: %s\n", what.c_str());
    std::abort();
}

// A fresh vault folder (the demo vault's files), an outside folder that
// links lead to, and a local file to register.
void freshFolders() {
    std::error_code ec;
    fs::remove_all(gVault, ec);
    fs::remove_all(gOutside, ec);
    fs::create_directories(gVault / "files");
    for (const char* f : {"plan.dgn", "section.dgn", "input.ips"})
        fs::copy_file(fs::path(VB_SOURCE_DIR) / "examples/demo/files" / f, gVault / "files" / f, ec);
    fs::copy_file(fs::path(VB_SOURCE_DIR) / "examples/demo/vault.json", gVault / "vault.json", ec);
    put(gOutside / "victim.dgn", "outside bytes");
    fs::create_directories(gOutside / "folder");
    gOutsideBefore = snapshot(gOutside);
}

void plant(const std::string& kind, const fs::path& at) {
    std::error_code ec;
    fs::remove_all(at, ec);
    fs::create_directories(at.parent_path(), ec);
    if (kind == "file") {
        put(at, "planted");
    } else if (kind == "folder") {
        fs::create_directories(at, ec);
    } else if (kind == "link-out") {
        fs::create_symlink(at.filename() == "files" ? gOutside / "folder" : gOutside / "victim.dgn", at, ec);
    } else if (kind == "link-in") {
        fs::create_symlink(at.filename() == "files" ? gVault / "store" : gVault / "files/section.dgn", at, ec);
    } else if (kind == "link-dangling") {
        fs::create_symlink(gOutside / "missing", at, ec);
    }
}

void checkFolder(const std::string& step) {
    if (snapshot(gOutside) != gOutsideBefore) finding("a file outside the folder changed after: " + step);
    std::string tmp = ".tmp-" + std::to_string(::getpid());
    for (const auto& [name, bytes] : snapshot(gVault))
        if (name.size() >= tmp.size() && name.compare(name.size() - tmp.size(), tmp.size(), tmp) == 0 &&
            std::find(plantable().begin(), plantable().end(), name) == plantable().end())
            finding("a temporary outlived the step " + step + ": " + name);
}

// After a save that succeeded: vault.json is what was saved, whole, every
// stored file it lists a regular file of the folder, and it loads again as
// the same vault.
void checkSaved(const std::string& step) {
    std::string saved = simw_vault_json();
    struct stat st;
    if (lstat((gVault / "vault.json").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) finding("no vault.json after " + step);
    std::string json = readAll(gVault / "vault.json");
    if (json != saved) finding("vault.json is not the vault saved by " + step);
    auto v = nlohmann::json::parse(json, nullptr, false);
    if (v.is_discarded()) finding("vault.json is no JSON after " + step);
    for (const auto& d : v.value("documents", nlohmann::json::array())) {
        std::string f = d.value("file", "");
        if (lstat((gVault / f).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            finding("the stored file " + f + " is not there after " + step);
    }
    char err[512];
    if (simw_load_vault_dir(gVault.c_str(), err, sizeof err) != 0) finding(std::string("no reload: ") + err);
    if (std::string(simw_vault_json()) != saved) finding("a reload gives another vault after " + step);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpPlugin("vaultbridge", QelMain);
    if (gBase.empty()) {
        std::error_code ec;
        fs::path shm = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        gBase = shm / ("vbfuzz-folder-" + std::to_string(::getpid()));
        gVault = gBase / "vault";
        gOutside = gBase / "outside";
        std::atexit([] {
            std::error_code e;
            fs::remove_all(gBase, e);
        });
    }
    fuzz::beginInput();
    memset(&bridgeState, 0, sizeof bridgeState);
    freshFolders();
    char localPath[1024];
    if (simw_local_path("C:\\Work\\plan.dgn", localPath, sizeof localPath) == 0) put(localPath, "local plan");
    char err[512];
    if (simw_load_vault_dir(gVault.c_str(), err, sizeof err) != 0) finding(std::string("the demo vault: ") + err);
    for (const std::string& line : fuzz::lines(data, size, 24, 300)) {
        std::istringstream words(line);
        std::string command, kind, number;
        words >> command;
        if (command == "load") {
            simw_load_vault_dir(gVault.c_str(), err, sizeof err);
        } else if (command == "save") {
            if (simw_save_vault_dir(gVault.c_str(), err, sizeof err) == 0) checkSaved(line);
        } else if (command == "plant" || command == "remove") {
            if (command == "plant") words >> kind;
            words >> number;
            const auto& names = plantable();
            size_t n = static_cast<size_t>(std::strtoul(number.c_str(), nullptr, 10)) % names.size();
            fs::path at = gVault / names[n];
            std::error_code ec;
            if (command == "remove")
                fs::remove_all(at, ec);
            else
                plant(kind, at);
            gOutsideBefore = snapshot(gOutside);  // what a step of the fuzzer's own did
        } else if (!line.empty() && line[0] != '.' && fuzz::acceptable(line)) {
            fuzz::runLine("load vaultbridge " + line);
        }
        checkFolder(line);
    }
    fuzz::endInput();
    return 0;
}
