// "hostsim test DIR [NAME...]": a folder of golden sessions played the way a
// snapshot tool plays its snapshots. Each NAME.session runs on a fresh world
// and a fresh root folder of its own (with NAME.root/ and DIR/common.root/
// copied in), with the arguments in NAME.args (paths in it relative to DIR),
// and its transcript is held against NAME.expected.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <set>

#include "diff.hpp"
#include "display.hpp"
#include "files.hpp"
#include "hostsim.hpp"
#include "junit.hpp"
#include "simworld.h"
#include "text.hpp"

namespace fs = std::filesystem;

namespace hostsim {

namespace {

const std::string kRecording = ".rec.jsonl";

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

const char* const kSuiteUsage =
    "test takes [--update] [--print] [--filter REGEX] [--junit FILE] "
    "[--host-variant NAME[,NAME...] | --host-variant-from REPORT], "
    "one folder and session names";

// The words of an arguments file: split at blanks and line ends; a word in
// double or single quotes may hold blanks. A quote left open is named.
std::string splitWords(const std::string& text, std::vector<std::string>& words) {
    std::string word;
    bool inWord = false;
    char quote = 0;
    size_t line = 1, opened = 0;
    for (char c : text) {
        if (c == '\n') ++line;
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            opened = line;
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
    if (quote)
        return std::string("line ") + std::to_string(opened) + ": the quote " + quote + " is never closed";
    if (inWord) words.push_back(word);
    return "";
}

// A session's name comes from its file's name: it must be a file name and
// nothing more, since it names the session's other files beside it.
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

std::string joined(const std::vector<std::string>& lines, const std::string& indent = "") {
    std::string out;
    for (const auto& l : lines) out += indent + l + "\n";
    return out;
}

// A session's options from its NAME.args, with relative paths made relative
// to the suite's folder; the reason the arguments are unusable, or "".
std::string sessionOptions(const fs::path& dir, const std::string& name, Options& o) {
    fs::path argsFile = dir / fs::u8path(name + ".args");
    std::error_code ec;
    if (fs::exists(fs::symlink_status(argsFile, ec))) {
        std::string text, why;
        if (!readTextFile(argsFile, text, why)) return name + ".args: " + why;
        std::vector<std::string> words;
        std::string bad = splitWords(text, words);
        if (bad.empty()) bad = parseArgs(words, o);
        if (!bad.empty()) return name + ".args: " + bad;
        const char* own = o.rootGiven           ? "--root (each session of a suite gets a root folder of its own)"
                          : !o.check.empty()    ? "--check (NAME.expected is the expected transcript)"
                          : !o.output.empty()   ? "--output (the suite keeps NAME.actual beside a failing session)"
                          : o.save              ? "--save (a session must leave its suite's vault as it found it, "
                                                  "or it passes once and then drifts)"
                          : !o.script.empty()   ? "a script (NAME.session is the script)"
                          : !o.record.empty()   ? "--record-session (a suite plays sessions and records none)"
                          : !o.boundary.empty() ? "--record (a suite plays sessions and records none)"
                          : o.help || o.version ? "--help or --version"
                                                : nullptr;
        if (own) return name + ".args: " + own + " has no place here";
    }
    for (std::string* p : {&o.vault, &o.plugins, &o.hostVariantsFrom})
        if (!p->empty() && fs::u8path(*p).is_relative()) {
            fs::path joined = dir / fs::u8path(*p);
#if defined(_WIN32)
            // Windows takes "a\..\b" as "b" by the letters; the file layer
            // under Wine wants it so too.
            joined = joined.lexically_normal();
#endif
            *p = joined.u8string();
        }
    std::string bad = readVariantReport(o);
    if (!bad.empty()) return name + ".args: " + bad;
    o.script = (dir / fs::u8path(name + ".session")).u8string();
    std::string text, why;
    if (!readTextFile(o.script, text, why)) return name + ".session: " + why;
    o.scriptText = std::move(text);
    return "";
}

// The session's fresh root: the common fixtures first, then its own.
std::string fillRoot(const fs::path& dir, const std::string& name, const fs::path& root) {
    std::error_code ec;
    for (const std::string& fixture : {std::string("common.root"), name + ".root"}) {
        fs::path from = dir / fs::u8path(fixture);
        fs::file_status st = fs::symlink_status(from, ec);
        if (!fs::exists(st)) continue;
        std::string why;
        if (isLink(from) || !fs::is_directory(st)) return fixture + ": not a folder (a fixture folder is one)";
        if (!copyTree(from, root, fixture, why)) return why;
    }
    return "";
}

struct Command {
    bool update = false, print = false;
    std::string dir, filter, junit, variants;  // variants: --host-variant, for the sessions that name none
    std::string variantsFrom;                  // --host-variant-from: a report read into variants
    std::vector<std::string> names;
};

// The command's words; the reason they are unusable, or "".
std::string readCommand(const std::vector<std::string>& args, Command& c) {
    bool filtered = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string* value = a == "--filter"         ? &c.filter
                             : a == "--junit"        ? &c.junit
                             : a == "--host-variant" ? &c.variants
                             : a == "--host-variant-from" ? &c.variantsFrom
                                                     : nullptr;
        if (value) {
            if (i + 1 >= args.size() || args[i + 1].empty()) return a + " needs a value";
            *value = args[++i];
            filtered = filtered || value == &c.filter;
        } else if (a == "--update") {
            c.update = true;
        } else if (a == "--print") {
            c.print = true;
        } else if (!a.empty() && a[0] == '-') {
            return kSuiteUsage + std::string(", not ") + a;
        } else if (c.dir.empty()) {
            c.dir = a;
        } else {
            c.names.push_back(a);
        }
    }
    if (c.dir.empty()) return "test needs the folder of the sessions";
    if (c.update && c.print) return "test takes --update or --print, not both: --print writes nothing";
    if (filtered) {
        try {
            std::regex r(c.filter);
        } catch (const std::regex_error&) {
            return "--filter: not a regular expression: " + c.filter;
        }
    }
    // "test suite/x.session" is that one session of its folder.
    fs::path d = fs::u8path(c.dir);
    std::error_code ec;
    if (d.extension() == ".session" && fs::is_regular_file(d, ec)) {
        c.names.insert(c.names.begin(), d.stem().u8string());
        c.dir = d.has_parent_path() ? d.parent_path().u8string() : ".";
    }
    for (auto& n : c.names)
        if (n.size() > 8 && n.compare(n.size() - 8, 8, ".session") == 0) n.resize(n.size() - 8);
    return "";
}

// What became of one session.
struct Outcome {
    // Unwritten: a new snapshot, shown but not written without --update.
    enum Kind { Pass, Fail, New, Updated, Unwritten } kind = Fail;
    std::string line;    // the status line's text after the name
    std::string detail;  // printed below it
};

class Suite {
public:
    Suite(Command c, Streams io) : c_(std::move(c)), io_(io), colour_(colourWanted(io.outIsTerminal)) {}

    int run() {
        fs::path dir = fs::u8path(c_.dir);
        std::error_code ec;
        std::set<std::string> sessions, expected;
        bool folder = fs::is_directory(dir, ec);
        for (fs::directory_iterator it(dir, ec), end; folder && !ec && it != end; it.increment(ec)) {
            std::string ext = it->path().extension().u8string(), stem = it->path().stem().u8string();
            // A NAME.session that is no regular file (a FIFO) is named, not passed over.
            if (ext == ".session" && !it->is_directory(ec)) sessions.insert(stem);
            // A recording of the platform boundary is a case too: its replay
            // against NAME.expected.
            std::string file = it->path().filename().u8string();
            if (endsWith(file, kRecording) && file.size() > kRecording.size() && !it->is_directory(ec)) {
                std::string n = file.substr(0, file.size() - kRecording.size());
                sessions.insert(n);
                recordings_.insert(n);
            }
            if (ext == ".expected") expected.insert(stem);
        }
        if (!folder || ec) {
            std::string what = fs::exists(dir, ec) && !folder ? "not a folder: test takes the folder of the sessions "
                                                                "(or one NAME.session in it)"
                                                              : "cannot read the folder";
            return refuse(what);
        }
        std::vector<std::string> names;
        for (const auto& n : c_.names) {
            if (!sessions.count(n)) return refuse("no " + n + ".session in it");
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        }
        if (c_.names.empty()) names.assign(sessions.begin(), sessions.end());
        if (!c_.filter.empty()) {
            std::regex r(c_.filter);
            names.erase(std::remove_if(names.begin(), names.end(),
                                       [&](const std::string& n) { return !std::regex_search(n, r); }),
                        names.end());
            if (names.empty()) return refuse("no session's name matches --filter " + c_.filter);
        }
        if (names.empty()) return refuse("no NAME.session in it");

        // The sessions' root folders, one a session, below a folder this run
        // made for itself: the only folder it removes.
        runFolder_ = makeOwnFolder(fs::temp_directory_path(ec), "hostsim-suite");
        if (runFolder_.empty()) {
            io_.err << "hostsim: cannot make a folder of this run's own in " << fs::temp_directory_path(ec).u8string()
                    << "\n" << std::flush;
            return 1;
        }
        auto started = std::chrono::steady_clock::now();
        for (size_t i = 0; i < names.size(); ++i) playOne(dir, names[i], i, names.size());
        removeTree(runFolder_);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        // An expected transcript whose session is gone is named, when the
        // whole folder was played.
        size_t stale = 0;
        if (c_.names.empty() && c_.filter.empty() && !c_.print)
            for (const auto& e : expected)
                if (!sessions.count(e)) {
                    io_.out << painted("stale  ", colour::kYellow, colour_) << " " << escapeControls(e)
                            << ".expected: there is no " << escapeControls(e) << ".session\n";
                    ++stale;
                }
        bool reportFailed = !c_.junit.empty() && !writeReport(seconds);
        if (!c_.print) summary(names.size(), stale, seconds);
        io_.out << std::flush;
        return failed_ == 0 && !reportFailed ? 0 : 1;
    }

private:
    int refuse(const std::string& what) {
        io_.err << "hostsim: " << escapeControls(c_.dir) << ": " << escapeControls(what) << "\n" << std::flush;
        return 1;
    }

    void playOne(const fs::path& dir, const std::string& name, size_t index, size_t count) {
        auto started = std::chrono::steady_clock::now();
        Outcome o = judge(dir, name, index, count);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        bool passed = o.kind != Outcome::Fail && o.kind != Outcome::Unwritten;
        if (!passed) ++failed_;
        if (o.kind == Outcome::Pass) ++passed_;
        if (o.kind == Outcome::New) ++new_;
        if (o.kind == Outcome::Updated) ++updated_;
        if (!c_.print) {
            static const char* const kWords[] = {"pass   ", "FAIL   ", "new    ", "updated", "new    "};
            static const char* const kColours[] = {colour::kGreen, colour::kRed, colour::kYellow, colour::kYellow,
                                                   colour::kRed};
            io_.out << painted(kWords[o.kind], kColours[o.kind], colour_) << " " << escapeControls(name) << o.line
                    << "\n" << o.detail << std::flush;
        }
        cases_.push_back({name, seconds, passed, o.line.size() > 2 ? o.line.substr(2) : "", o.detail});
    }

    // Plays one session and says how it went; writes what the suite keeps
    // beside it (NAME.expected with --update, NAME.actual for a failure).
    Outcome judge(const fs::path& dir, const std::string& name, size_t index, size_t count) {
        Outcome out;
        auto fail = [&](const std::string& why, const std::string& detail = "") {
            out.kind = Outcome::Fail;
            out.line = ": " + escapeControls(why);
            out.detail = detail;
            return out;
        };
        if (!plainName(name)) return fail("not a plain file name: a session is NAME.session with NAME a file name");
        Played p;
        std::error_code ec;
        if (recordings_.count(name)) {
            if (fs::exists(fs::symlink_status(dir / fs::u8path(name + ".session"), ec)))
                return fail(name + ".session and " + name + kRecording + ": one case a name");
            p = replay((dir / fs::u8path(name + kRecording)).u8string(), "", false);
        } else {
            Options o;
            std::string bad = sessionOptions(dir, name, o);
            if (!bad.empty()) return fail(bad);
            // A session whose transcript depends on the host's answers names its
            // variants in NAME.args; every other one plays under the suite's.
            if (o.hostVariants.empty()) o.hostVariants = c_.variants;
            fs::path root = runFolder_ / std::to_string(index + 1);
            if (!fs::create_directory(root, ec)) return fail("cannot make the session's root folder");
            bad = fillRoot(dir, name, root);
            if (!bad.empty()) return fail(bad);
            o.root = root.u8string();
            p = play(o);
            removeTree(root);
        }

        if (c_.print) {
            if (count > 1) io_.out << "== " << escapeControls(name) << "\n";
            io_.out << joined(p.transcript) << std::flush;
            io_.err << p.err << std::flush;
            if (p.code != 0) return fail("hostsim ended with exit code " + std::to_string(p.code));
            out.kind = Outcome::Pass;
            return out;
        }

        std::vector<std::string> actual = comparedLines(p.transcript);
        fs::path expectedFile = dir / fs::u8path(name + ".expected");
        fs::path actualFile = dir / fs::u8path(name + ".actual");
        bool there = fs::exists(fs::symlink_status(expectedFile, ec));
        std::string text, why;
        bool read = there && readTextFile(expectedFile, text, why);
        if (there && !read && isLink(expectedFile) && !fs::exists(expectedFile, ec)) why = "a link that leads to no file";
        if (there && !read) return fail(name + ".expected: " + why);
        std::vector<std::string> expected = comparedLines(textLines(text));
        std::string diff = read ? unifiedDiff(expected, actual, name + ".expected", "transcript") : "";
        std::string shownDiff = showDiff(diff, colour_);

        if (p.code != 0) {
            // A session that failed as it ran is never written as expected.
            keepActual(actualFile, actual);
            std::string detail = joined(textLines(p.err), "    ");
            detail += !read ? "    (no " + escapeControls(name) + ".expected)\n" : shownDiff;
            return fail("hostsim ended with exit code " + std::to_string(p.code), detail);
        }
        if (read && diff.empty()) {
            removeStaleActual(actualFile);
            out.kind = Outcome::Pass;
            return out;
        }
        // A new snapshot is listed as new, and shown, so it is read before it
        // is kept; without --update it is not written.
        std::string shown = joined(escapeLinesList(actual), "    ");
        if (!read && !c_.update) {
            keepActual(actualFile, actual);
            out.kind = Outcome::Unwritten;
            out.line = ": no " + escapeControls(name) + ".expected yet (--update writes it); its transcript:";
            out.detail = shown;
            return out;
        }
        if (c_.update) {
            if (!replaceFile(expectedFile, joined(actual), why)) return fail("cannot write " + name + ".expected: " + why);
            removeStaleActual(actualFile);
            out.kind = read ? Outcome::Updated : Outcome::New;
            out.line = read ? ".expected" : ".expected written; its transcript:";
            out.detail = read ? shownDiff : shown;
            return out;
        }
        keepActual(actualFile, actual);
        return fail("the transcript differs from " + name + ".expected (the transcript is in " + name + ".actual)",
                    shownDiff);
    }

    // The transcript of a failing session beside its expected one, for a
    // diff tool; a link there is left alone, and said so.
    void keepActual(const fs::path& p, const std::vector<std::string>& actual) {
        std::string why;
        if (!replaceFile(p, joined(actual), why))
            io_.err << "hostsim: " << escapeControls(p.u8string()) << ": not written: " << why << "\n" << std::flush;
    }

    // A passing session's NAME.actual is out of date: it goes.
    void removeStaleActual(const fs::path& p) {
        std::error_code ec;
        if (!isLink(p) && fs::is_regular_file(fs::symlink_status(p, ec))) fs::remove(p, ec);
    }

    // Transcript lines as a terminal may show them.
    static std::vector<std::string> escapeLinesList(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(escapeControls(l));
        return out;
    }

    bool writeReport(double seconds) {
        std::string why;
        fs::path report = fs::u8path(c_.junit);
        if (replaceFile(report, junitReport(fs::u8path(c_.dir).filename().u8string().empty()
                                                ? c_.dir
                                                : fs::u8path(c_.dir).filename().u8string(),
                                            cases_, seconds),
                        why))
            return true;
        io_.err << "hostsim: " << escapeControls(c_.junit) << ": cannot write the report: " << why << "\n" << std::flush;
        return false;
    }

    void summary(size_t count, size_t stale, double seconds) {
        char took[32];
        std::snprintf(took, sizeof took, "%.2f s", seconds);
        io_.out << count << (count == 1 ? " session" : " sessions") << " in " << took << ": " << passed_ << " passed";
        if (new_) io_.out << ", " << new_ << " new";
        if (c_.update) io_.out << ", " << updated_ << " updated";
        io_.out << ", " << failed_ << " failed";
        if (stale) io_.out << ", " << stale << " stale";
        io_.out << "\n";
    }

    Command c_;
    Streams io_;
    bool colour_;
    fs::path runFolder_;
    std::set<std::string> recordings_;  // the names of NAME.rec.jsonl
    std::vector<CaseReport> cases_;
    int passed_ = 0, failed_ = 0, new_ = 0, updated_ = 0;
};

}  // namespace

int runSuite(const std::vector<std::string>& args, Streams io) {
    Command c;
    std::string bad = readCommand(args, c);
    if (!bad.empty()) {
        io.err << "hostsim: " << bad << "\n" << kUsage << std::flush;
        return 2;
    }
    if (!c.variantsFrom.empty()) {
        if (!c.variants.empty()) {
            io.err << "hostsim: test --host-variant or --host-variant-from: name the variants one way\n" << std::flush;
            return 2;
        }
        bad = variantsFromReport(c.variantsFrom, c.variants);
        if (!bad.empty()) {
            io.err << "hostsim: test " << bad << "\n" << std::flush;
            return 1;
        }
    }
    if (!c.variants.empty()) {
        char why[512];
        if (simw_check_host_variants(c.variants.c_str(), why, sizeof why) != 0) {
            io.err << "hostsim: test --host-variant: " << why << "\n" << std::flush;
            return 2;
        }
    }
    return Suite(std::move(c), io).run();
}

}  // namespace hostsim
