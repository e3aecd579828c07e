// "hostsim test [--update] DIR": a folder of golden sessions played the way a
// snapshot tool plays its snapshots. Each NAME.session runs on a fresh world
// and a root folder of its own, with the arguments in NAME.args (paths in it
// relative to DIR), and its transcript is held against NAME.expected.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "diff.hpp"
#include "hostsim.hpp"
#include "simworld.h"
#include "text.hpp"

namespace fs = std::filesystem;

namespace hostsim {

namespace {

// The words of an arguments file: split at blanks and line ends; a word in
// double or single quotes may hold blanks.
std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::optional<std::string> readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return s.str();
}

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

long processId() {
#if defined(_WIN32)
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

// A session's options from its NAME.args, with relative paths made relative
// to the suite's folder; the reason the arguments are unusable, or "".
std::string sessionOptions(const fs::path& dir, const std::string& name, Options& o) {
    fs::path argsFile = dir / fs::u8path(name + ".args");
    std::error_code ec;
    if (fs::exists(argsFile, ec)) {
        auto text = readText(argsFile);
        if (!text) return name + ".args: cannot read the file";
        std::string bad = parseArgs(splitWords(*text), o);
        if (!bad.empty()) return name + ".args: " + bad;
        const char* own = o.rootGiven           ? "--root (each session of a suite gets a root folder of its own)"
                          : !o.check.empty()    ? "--check (NAME.expected is the expected transcript)"
                          : !o.script.empty()   ? "a script (NAME.session is the script)"
                          : o.help || o.version ? "--help or --version"
                                                : nullptr;
        if (own) return name + ".args: " + own + " has no place here";
    }
    for (std::string* p : {&o.vault, &o.plugins})
        if (!p->empty() && fs::u8path(*p).is_relative()) *p = (dir / fs::u8path(*p)).u8string();
    o.script = (dir / fs::u8path(name + ".session")).u8string();
    return "";
}

bool writeExpected(const fs::path& p, const std::vector<std::string>& lines) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    for (const auto& l : lines) out << l << '\n';
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

int runSuite(const std::vector<std::string>& args, Streams io) {
    bool update = false;
    std::string dirName, variants;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--update" && !update) {
            update = true;
        } else if (a == "--host-variant" && i + 1 < args.size() && variants.empty() && !args[i + 1].empty()) {
            variants = args[++i];
            char why[512];
            if (simw_check_host_variants(variants.c_str(), why, sizeof why) != 0) {
                io.err << "hostsim: test --host-variant: " << why << "\n" << std::flush;
                return 2;
            }
        } else if (!a.empty() && a[0] != '-' && dirName.empty()) {
            dirName = a;
        } else {
            io.err << "hostsim: test takes [--update], [--host-variant NAME[,NAME...]] and one folder, not " << a << "\n" << kUsage << std::flush;
            return 2;
        }
    }
    if (dirName.empty()) {
        io.err << "hostsim: test needs the folder of the sessions\n" << kUsage << std::flush;
        return 2;
    }
    fs::path dir = fs::u8path(dirName);
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".session" && it->is_regular_file(ec))
            names.push_back(it->path().stem().u8string());
    if (ec) {
        io.err << "hostsim: " << dirName << ": cannot read the folder\n" << std::flush;
        return 1;
    }
    if (names.empty()) {
        io.err << "hostsim: " << dirName << ": no NAME.session in it\n" << std::flush;
        return 1;
    }
    std::sort(names.begin(), names.end());

    // The sessions' root folders, one a session, below one of the run's own.
    static int runs = 0;
    fs::path roots = fs::temp_directory_path() /
                     ("hostsim-suite-" + std::to_string(processId()) + "-" + std::to_string(++runs));
    fs::remove_all(roots, ec);

    auto started = std::chrono::steady_clock::now();
    int passed = 0, failed = 0, updated = 0;
    for (const auto& name : names) {
        Options o;
        std::string bad = sessionOptions(dir, name, o);
        if (!bad.empty()) {
            io.out << "FAIL    " << name << ": " << escapeControls(bad) << "\n" << std::flush;
            ++failed;
            continue;
        }
        // A session whose transcript depends on the host's answers names its
        // variants in NAME.args; every other one plays under the suite's.
        if (o.hostVariants.empty()) o.hostVariants = variants;
        fs::path root = roots / fs::u8path(name);
        fs::create_directories(root, ec);
        o.root = root.u8string();
        Played p = play(o);

        fs::path expectedFile = dir / fs::u8path(name + ".expected");
        auto text = readText(expectedFile);
        std::vector<std::string> expected = text ? textLines(*text) : std::vector<std::string>{};
        std::string diff = unifiedDiff(expected, p.transcript, name + ".expected", "transcript");
        bool same = text && diff.empty();
        if (p.code != 0) {
            // A session that failed as it ran is never written as expected.
            io.out << "FAIL    " << name << ": hostsim ended with exit code " << p.code << "\n";
            for (const auto& l : textLines(p.err)) io.out << "    " << l << "\n";
            if (!same) io.out << (text ? diff : "    (no " + name + ".expected)\n");
            ++failed;
        } else if (same) {
            io.out << "pass    " << name << "\n";
            ++passed;
        } else if (update) {
            if (writeExpected(expectedFile, p.transcript)) {
                io.out << "updated " << name << ".expected\n";
                ++updated;
            } else {
                io.out << "FAIL    " << name << ": cannot write " << name << ".expected\n";
                ++failed;
            }
        } else {
            io.out << "FAIL    " << name << ": "
                   << (text ? "the transcript differs from " + name + ".expected\n" + diff
                            : "no " + name + ".expected (--update writes it)\n");
            ++failed;
        }
        io.out.flush();
        fs::remove_all(root, ec);
    }
    fs::remove_all(roots, ec);

    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.2f s", seconds);
    io.out << names.size() << (names.size() == 1 ? " session" : " sessions") << " in " << took << ": " << passed
           << " passed";
    if (update) io.out << ", " << updated << " updated";
    io.out << ", " << failed << " failed\n" << std::flush;
    return failed == 0 ? 0 : 1;
}

}  // namespace hostsim
