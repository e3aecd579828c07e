#include "support.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "invariants.hpp"

namespace fs = std::filesystem;

namespace fuzz {

namespace {
fs::path gRoot;
unsigned gInputs = 0;
}  // namespace

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    // The copy-outs write a file for nearly every input: in memory where the
    // machine offers it, so that the disk does not set the pace.
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    // The scratch folder holds the root and the plug-in folder and nothing
    // else: a file that appears beside them left the root.
    gRoot = base / ("vbfuzz-" + std::to_string(::getpid()));
    fs::create_directories(gRoot / "plugins");
    fs::create_directories(gRoot / "root");
    simw_set_root((gRoot / "root").string().c_str());
    simw_set_plugin_dir((gRoot / "plugins").string().c_str());
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(gRoot, ec);
    });
}

void setUpPlugin(const char* name, SimwPluginMain main) {
    static bool registered = false;
    if (registered) return;
    registered = true;
    setUp();
    simw_add_builtin_plugin(name, main, (std::string(VB_SOURCE_DIR "/") + name).c_str());
}

void chooseHost(uint8_t choice) {
    const int codePages[] = {65001, 1252, 932};
    simw_set_code_page(codePages[choice % 3]);
    // The variants by family, in the order simw_host_variant_name lists them:
    // three a family.
    std::string list;
    unsigned rest = choice / 3u;
    for (int family = 0; family < 3; ++family, rest /= 3u) {
        const char* name = simw_host_variant_name(family * 3 + static_cast<int>(rest % 3u));
        if (name) list += std::string(list.empty() ? "" : ",") + name;
    }
    if (simw_set_host_variants(list.c_str(), nullptr, 0) != 0) std::abort();
}

void beginInput() {
    setUp();
    if (++gInputs % 4096 == 0) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(gRoot / "root", ec)) fs::remove_all(e.path(), ec);
    }
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    simw_reset();
    char err[256];
    if (simw_load_demo_vault(err, sizeof err) != 0) {
        std::fprintf(stderr, "demo vault: %s\n", err);
        std::abort();
    }
}

void endInput() {
    checkInvariants();
    simw_reset();  // unloads the plug-in: every input starts from a fresh load
}

std::vector<std::string> lines(const uint8_t* data, size_t size, size_t maxLines, size_t maxLength) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < size && out.size() < maxLines; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == '\n') {
            out.push_back(cur);
            cur.clear();
        } else if (cur.size() < maxLength) {
            cur += c;
        }
    }
    if (!cur.empty() && out.size() < maxLines) out.push_back(cur);
    return out;
}

bool acceptable(const std::string& line) {
    if (line.rfind(".text", 0) == 0 && line.find(" long ") != std::string::npos) {
        size_t at = line.find(" long ") + 6;
        return std::strtol(line.c_str() + at, nullptr, 10) <= 4096;
    }
    return true;
}

void runLine(const std::string& line) {
    char err[256];
    int before = simw_event_count();
    if (simw_check_line(line.c_str(), err, sizeof err) != 0) {
        if (simw_run_line(line.c_str(), err, sizeof err) == 0 || simw_event_count() != before) {
            std::fprintf(stderr, "a refused line ran: %.200s\n", line.c_str());
            std::abort();
        }
        return;
    }
    simw_run_line(line.c_str(), err, sizeof err);
}

void checkInvariants() {
    invariants::Scope scope;
    scope.scratch = gRoot;
    scope.own = {"plugins", "root"};
    const std::vector<std::string> broken = invariants::violations(scope);
    if (broken.empty()) return;
    for (const auto& v : broken) std::fprintf(stderr, "%s\n", v.c_str());
    std::abort();
}

}  // namespace fuzz
