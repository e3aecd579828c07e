// What the hostsim suites share: hostsim run in-process on strings, a folder
// of the test's own, a folder's files with their bytes, text lines, and the
// guide's marked blocks.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.hpp"
#include "process.hpp"
#include "runner.hpp"

namespace vbtest {

struct Result {
    int code;
    std::string out, err;
};

inline Result hostsim(const std::vector<std::string>& args, const std::string& input = "", bool terminal = false) {
    std::istringstream in(input);
    std::ostringstream out, err;
    int code = hostsim::run(args, {in, terminal, out, err});
    return {code, out.str(), err.str()};
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A name for this run of the tests: Wine hands out the same process ids run
// after run, and a folder an earlier run could not remove must not be taken
// for this run's own.
inline std::string runName() {
    static const std::string name =
        std::to_string(sim::ownProcessId()) + "-" +
        std::to_string(std::chrono::system_clock::now().time_since_epoch().count() % 1000000000);
    return name;
}

// A folder of the test's own, removed at its end.
class TempDir {
public:
    TempDir() {
        static int count = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("hostsim-test-" + runName() + "-" + std::to_string(++count));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return path_ / std::filesystem::u8path(name); }
    const std::filesystem::path& path() const { return path_; }
    // The path as hostsim takes its arguments: UTF-8.
    std::string str(const std::string& name = "") const { return (name.empty() ? path_ : *this / name).u8string(); }

private:
    std::filesystem::path path_;
};

// The current folder of one test, restored at its end.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::filesystem::path& p) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    ~ScopedCurrentDir() { std::filesystem::current_path(old_); }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    std::filesystem::path old_;
};

// Every file below dir with its bytes: "no file changed" compares these.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), dir).generic_string()] = readFile(e.path());
    return files;
}

// The guide, docs/hostsim.md, as the source tree holds it.
inline std::string guideText() {
    std::ifstream in(std::string(VB_SOURCE_DIR) + "/docs/hostsim.md", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The indented block after each "<!-- KIND NAME -->" of the guide, by name,
// its lines without their indent. A blank line between the marker and its
// block is markdown's, not the block's; one inside a block is part of it
// when the block goes on.
inline std::map<std::string, std::vector<std::string>> guideBlocks(const std::string& guide, const std::string& kind) {
    std::map<std::string, std::vector<std::string>> out;
    const std::string marker = "<!-- " + kind + " ";
    for (size_t at = guide.find(marker); at != std::string::npos; at = guide.find(marker, at + 1)) {
        size_t nameEnd = guide.find(" -->", at);
        std::string name = guide.substr(at + marker.size(), nameEnd - at - marker.size());
        std::istringstream rest(guide.substr(guide.find('\n', at) + 1));
        std::string line;
        auto& block = out[name];
        while (std::getline(rest, line) && (line.rfind("    ", 0) == 0 || line.empty())) {
            if (line.empty()) {
                if (rest.peek() != ' ') break;
                if (!block.empty()) block.push_back("");
                continue;
            }
            block.push_back(line.substr(4));
        }
    }
    return out;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// What of a session's transcript a replay can give: the key-ins that load
// a plug-in, and what the plug-ins send, write and define. The script's
// comments, directives and the host's own lines are no part of a recording.
inline std::vector<std::string> pluginsPart(const std::string& transcript) {
    std::vector<std::string> out;
    for (const auto& l : lines(transcript))
        for (const char* kind : {"> load ", "keyin: ", "message: ", "error: ", "print: ", "define: "})
            if (l.rfind(kind, 0) == 0) out.push_back(l);
    return out;
}

}  // namespace vbtest
