// The golden-suite runner on a fuzzed folder: names of any bytes, sessions,
// arguments, expected and actual files, fixture folders, and links and FIFOs
// among them, played with and without --update. Whatever it holds, nothing
// outside the folder and the run's own temporary folder changes, and the
// temporary folder is gone when the run ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "runner.hpp"

namespace fs = std::filesystem;

namespace {

fs::path gBase;  // holds outside/, suite/ and tmp/, and nothing else

// Every entry below dir, links not followed: a file's bytes, a link's target.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = fs::relative(it->path(), dir, ec).string();
        fs::file_status st = it->symlink_status(ec);
        if (fs::is_symlink(st)) {
            out[name] = "-> " + fs::read_symlink(it->path(), ec).string();
        } else if (fs::is_regular_file(st)) {
            FILE* f = std::fopen(it->path().c_str(), "rb");
            std::string bytes;
            char buf[4096];
            for (size_t n; f && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
            if (f) std::fclose(f);
            out[name] = bytes;
        } else {
            out[name] = fs::is_directory(st) ? "<dir>" : "<other>";
        }
    }
    return out;
}

void setUp() {
    if (!gBase.empty()) return;
    std::error_code ec;
    fs::path shm = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    gBase = shm / ("vbfuzz-suite-" + std::to_string(::getpid()));
    fs::create_directories(gBase / "outside/folder");
    fs::create_directories(gBase / "tmp");
    std::FILE* f = std::fopen((gBase / "outside/canary.txt").c_str(), "wb");
    std::fputs("someone else's\n", f);
    std::fclose(f);
    f = std::fopen((gBase / "outside/folder/deep.txt").c_str(), "wb");
    std::fputs("deeper\n", f);
    std::fclose(f);
    // The run's own temporary folder goes below tmp/.
    setenv("TMPDIR", (gBase / "tmp").c_str(), 1);
    std::atexit([] {
        std::error_code e;
        fs::remove_all(gBase, e);
    });
}

// A name from the input: any bytes but a separator and NUL, and an ending
// the suite looks for.
std::string entryName(const std::string& raw, unsigned char kind) {
    static const char* const kEndings[] = {".session", ".args", ".expected", ".actual", ".root", "", ".session",
                                           ".expected"};
    std::string name;
    for (char c : raw)
        if (c != '/' && c != '\0') name += c;
    if (name.size() > 40) name.resize(40);
    name += kEndings[kind % 8];
    if (name == "." || name == "..") name += "x";
    return name;
}

// A link's target: somewhere outside, inside, or nowhere.
std::string linkTarget(unsigned char pick) {
    static const char* const kTargets[] = {"../outside/canary.txt", "../outside/folder", "../outside/missing.txt",
                                           "..", "../..", "a.session", "/", "../tmp"};
    return kTargets[pick % 8];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    std::string input(reinterpret_cast<const char*>(data), size);
    // Arguments that load libraries from elsewhere are the machine's, not the suite's.
    if (input.find("--plugins") != std::string::npos) return 0;
    fs::path suite = gBase / "suite";
    std::error_code ec;
    fs::remove_all(suite, ec);
    fs::create_directories(suite);

    // Entries: a kind byte, a name up to '\x01', the content up to '\x02'.
    unsigned char flags = size ? data[0] : 0;
    size_t i = size ? 1 : 0;
    for (int n = 0; i + 2 < size && n < 16; ++n) {
        unsigned char kind = data[i++];
        size_t nameEnd = input.find('\x01', i);
        if (nameEnd == std::string::npos) break;
        size_t contentEnd = input.find('\x02', nameEnd + 1);
        if (contentEnd == std::string::npos) contentEnd = size;
        std::string name = entryName(input.substr(i, nameEnd - i), kind);
        std::string content = input.substr(nameEnd + 1, contentEnd - nameEnd - 1);
        i = contentEnd + 1;
        // A regular file of the content, a link, a FIFO, or a folder (a
        // fixture folder, with a link inside when the content says so).
        fs::path at = suite / name;
        // A later entry of the same name takes the place of the earlier one
        // (a FIFO there would block the harness's own write).
        fs::remove_all(at, ec);
        switch ((kind >> 3) % 4) {
        case 0: {
            std::FILE* f = std::fopen(at.c_str(), "wb");
            if (f) {
                std::fwrite(content.data(), 1, content.size(), f);
                std::fclose(f);
            }
            break;
        }
        case 1: fs::create_symlink(linkTarget(content.empty() ? 0 : content[0]), at, ec); break;
        case 2: ::mkfifo(at.c_str(), 0600); break;
        case 3: {
            fs::create_directories(at / "C" / "Work", ec);
            std::FILE* f = std::fopen((at / "C" / "Work" / "f.dgn").c_str(), "wb");
            if (f) std::fclose(f);
            if (!content.empty() && content[0] == 'l') fs::create_symlink("../../../../outside/canary.txt", at / "C" / "l", ec);
            break;
        }
        }
    }

    auto outside = snapshot(gBase / "outside");
    std::vector<std::string> args{"test"};
    if (flags & 1) args.push_back("--update");
    if ((flags & 6) == 2) args.push_back("--print");
    if (flags & 8) args.insert(args.end(), {"--junit", (suite / "report.xml").string()});
    args.push_back(suite.string());
    std::istringstream in;
    std::ostringstream out, err;
    hostsim::run(args, {in, false, out, err});

    if (snapshot(gBase / "outside") != outside) {
        std::fprintf(stderr, "a file outside the suite's folder changed\n");
        std::abort();
    }
    for (const auto& e : fs::directory_iterator(gBase / "tmp", ec)) {
        std::fprintf(stderr, "the run left %s in its temporary folder\n", e.path().c_str());
        std::abort();
    }
    for (const auto& e : fs::directory_iterator(gBase, ec)) {
        std::string name = e.path().filename().string();
        if (name != "outside" && name != "suite" && name != "tmp") {
            std::fprintf(stderr, "a file was written beside the suite's folder: %s\n", e.path().c_str());
            std::abort();
        }
    }
    return 0;
}
