// "hostsim test DIR [NAME...]": a folder of golden sessions played the way a
// snapshot tool plays its snapshots. Each NAME.session runs on a fresh world
// and a fresh root folder of its own (with NAME.root/ and DIR/common.root/
// copied in), with the arguments in NAME.args (paths in it relative to DIR),
// and its transcript is held against NAME.expected.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <system_error>
#include <thread>

#if !defined(_WIN32)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <re2/re2.h>

#include "diff.hpp"
#include "edit_distance.hpp"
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

#if !defined(_WIN32)
// Why a path of NAME.args is one written for Windows that names nothing
// here, with the fix; "" for any other.
std::string windowsPathHere(const fs::path& dir, const std::string& p) {
    bool drive = p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
    if (p.empty() || (!drive && p.find('\\') == std::string::npos)) return "";
    std::error_code ec;
    if (fs::exists(fs::symlink_status(fs::u8path(p).is_relative() ? dir / fs::u8path(p) : fs::u8path(p), ec)))
        return "";
    if (drive) return "a Windows drive path, which names no file on this system: give the folder as a path of this "
                      "system, relative to the suite's folder";
    std::string fixed = p;
    std::replace(fixed.begin(), fixed.end(), '\\', '/');
    return "a Windows path (its separator is \\), which names no file on this system: write it with / (" + fixed + ")";
}
#endif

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
#if !defined(_WIN32)
    // A path written for Windows names no file here: said so, with the fix.
    for (const auto& [option, p] : {std::pair<const char*, std::string*>{"--vault", &o.vault}, {"--plugins", &o.plugins}}) {
        std::string why = windowsPathHere(dir, *p);
        if (!why.empty()) return name + ".args: " + option + " " + *p + ": " + why;
    }
#endif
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

// --filter's pattern, compiled by RE2: matching takes time linear in the
// name and memory within max_mem, however the pattern nests or repeats.
std::unique_ptr<RE2> filterPattern(const std::string& pattern) {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(8 << 20);
    return std::make_unique<RE2>(pattern, options);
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
        auto r = filterPattern(c.filter);
        if (!r->ok()) return "--filter: not a regular expression: " + c.filter + " (" + r->error() + ")";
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
    enum Kind { Pass, Fail, New, Updated, Unwritten, kKinds } kind = Fail;
    bool ran = false;    // the session played to its end: a Fail is its transcript's
    std::string line;    // the status line's text after the name
    std::string detail;  // printed below it
};

// The folder's own name, whatever way DIR was written ("." or "../suite/").
std::string folderName(const fs::path& dir) {
    std::error_code ec;
    fs::path p = fs::absolute(dir, ec).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    std::string name = p.filename().u8string();
    return name.empty() ? dir.u8string() : name;
}

// A word of a command as a shell takes it back.
std::string shellWord(const std::string& w) {
    bool plain = !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_./:@%+=,-\\", c) != nullptr;
    });
    if (plain) return w;
#if defined(_WIN32)
    return "\"" + w + "\"";
#else
    std::string out = "'";
    for (char c : w) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
#endif
}

#if defined(_WIN32)
bool isStandardOutput(const fs::path&) { return false; }
bool isStreamDevice(const fs::path&) { return false; }
bool writeStream(const fs::path&, const std::string&, std::string&) { return false; }
#else
// Whether p (its links followed) is the file this process's standard output is.
bool isStandardOutput(const fs::path& p) {
    struct stat target, out;
    return ::stat(p.c_str(), &target) == 0 && ::fstat(1, &out) == 0 && target.st_dev == out.st_dev &&
           target.st_ino == out.st_ino;
}

// A pipe or a character device (a terminal, /dev/null), its links followed:
// written into, as nothing can replace it. A link to a regular file is not.
bool isStreamDevice(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

bool writeStream(const fs::path& p, const std::string& text, std::string& why) {
    // A pipe's reader may open it a moment later; one that does not come in
    // five seconds is said so, rather than waited for without end.
    int fd = -1;
    for (int tries = 0; tries < 500; ++tries) {
        fd = ::open(p.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 || errno != ENXIO) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0) {
        why = errno == ENXIO ? "a pipe that nobody reads" : std::generic_category().message(errno);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = std::generic_category().message(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        why = std::generic_category().message(errno);
        return false;
    }
    return true;
}
#endif

// What a suite's folder holds, by the names of its files.
struct Folder {
    std::set<std::string> sessions, recordings, expected, actual, args, roots;
    std::vector<std::pair<std::string, std::string>> misspelt;  // a file, and the name it may have meant

    void add(const fs::directory_entry& e) {
        std::error_code ec;
        std::string file = e.path().filename().u8string(), stem = e.path().stem().u8string(),
                    ext = e.path().extension().u8string();
#if defined(_WIN32)
        // Windows' names compare without case: a.Expected is a.expected there.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
        bool isFolder = e.is_directory(ec);
        // A NAME.session that is no regular file (a FIFO) is named, not passed over.
        if (ext == ".session" && !isFolder) return (void)sessions.insert(stem);
        // A recording of the platform boundary is a case too: its replay
        // against NAME.expected.
        if (endsWith(file, kRecording) && file.size() > kRecording.size() && !isFolder) {
            std::string n = file.substr(0, file.size() - kRecording.size());
            sessions.insert(n);
            recordings.insert(n);
            return;
        }
        if (ext == ".expected") return (void)expected.insert(stem);
        if (ext == ".actual") return (void)actual.insert(stem);
        if (ext == ".args") return (void)args.insert(stem);
        if (ext == ".root" && isFolder) {
            if (stem != "common") roots.insert(stem);
            return;
        }
        // A name one or two letters from a suite's own (".sesion", ".Expected",
        // "x.arg") is a file the suite would pass over in silence.
        static const char* const kOwn[] = {".session", ".expected", ".args", ".actual", ".root"};
        if (ext.size() < 2) return;
        for (const char* own : kOwn)
            if ((std::string(own) == ".root") == isFolder && sim::editDistance(ext, own, 2) <= 2) {
                misspelt.emplace_back(file + (isFolder ? "/" : ""), stem + own + (isFolder ? "/" : ""));
                return;
            }
    }
};

class Suite {
public:
    Suite(Command c, Streams io) : c_(std::move(c)), io_(io), colour_(colourWanted(io.outIsTerminal)) {}

    int run() {
        fs::path dir = fs::u8path(c_.dir);
        std::error_code ec;
        Folder f;
        bool folder = fs::is_directory(dir, ec);
        for (fs::directory_iterator it(dir, ec), end; folder && !ec && it != end; it.increment(ec)) f.add(*it);
        if (!folder && fs::exists(dir, ec))
            return refuse("not a folder: test takes the folder of the sessions (or one NAME.session in it)");
        if (!folder) fs::directory_iterator(dir, ec);  // for the system's reason
        if (!folder || ec) return refuse("cannot read the folder: " + ec.message());
        recordings_ = f.recordings;
        std::vector<std::string> names;
        for (const auto& n : c_.names) {
            if (!f.sessions.count(n)) return refuse("no " + n + ".session in it");
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        }
        if (c_.names.empty()) names.assign(f.sessions.begin(), f.sessions.end());
        if (!c_.filter.empty()) {
            auto r = filterPattern(c_.filter);
            names.erase(std::remove_if(names.begin(), names.end(),
                                       [&](const std::string& n) { return !RE2::PartialMatch(n, *r); }),
                        names.end());
            if (names.empty()) return refuse("no session's name matches --filter " + c_.filter);
        }
        if (names.empty()) return refuse("no NAME.session in it");
        reportStream();
        if (!c_.junit.empty() && !reportToOut_) {
            std::set<std::string> all = f.sessions;
            all.insert(f.expected.begin(), f.expected.end());
            std::string why = reportClash(dir, all, names);
            if (!why.empty()) {
                io_.err << "hostsim: " << escapeControls(why) << "\n" << std::flush;
                return kBadUsage;
            }
        }

        // The sessions' root folders, one a session, below a folder this run
        // made for itself: the only folder it removes.
        runFolder_ = makeOwnFolder(fs::temp_directory_path(ec), "hostsim-suite");
        if (runFolder_.empty()) {
            io_.err << "hostsim: cannot make a folder of this run's own in "
                    << escapeControls(fs::temp_directory_path(ec).u8string())
                    << "\n" << std::flush;
            return 1;
        }
        auto started = std::chrono::steady_clock::now();
        for (size_t i = 0; i < names.size(); ++i) playOne(dir, names[i], i, names.size());
        removeTree(runFolder_);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        // The files of sessions that are gone, and files whose name fits no
        // session, are named when the whole folder was played.
        if (c_.names.empty() && c_.filter.empty() && !c_.print) strayFiles(f);
        bool reportFailed = !c_.junit.empty() && !writeReport(dir, seconds);
        if (!c_.print) summary(names.size(), seconds);
        lines() << std::flush;
        return failed_ == 0 && unwritten_ == 0 && misnamed_ == 0 && !reportFailed ? 0 : 1;
    }

private:
    int refuse(const std::string& what) {
        io_.err << "hostsim: " << escapeControls(c_.dir) << ": " << escapeControls(what) << "\n" << std::flush;
        return 1;
    }

    // Why the report may not be written where --junit says: it would replace
    // a file of the suite, or of a vault a session plays on; or "".
    std::string reportClash(const fs::path& dir, const std::set<std::string>& all,
                            const std::vector<std::string>& played) {
        RunInputs inputs;
        for (const auto& n : all)
            for (const std::string ext : {".session", ".args", ".expected", kRecording.c_str()})
                inputs.add(dir / fs::u8path(n + ext), "the suite's " + n + ext);
        for (const auto& n : played) {
            Options o;
            char err[1024];
            if (sessionOptions(dir, n, o).empty() && !o.vault.empty() &&
                simw_load_vault_dir(o.vault.c_str(), err, sizeof err) == 0)
                inputs.addLoadedVault(fs::u8path(o.vault));
        }
        simw_reset();
        return inputs.clash("--junit", c_.junit);
    }

    void playOne(const fs::path& dir, const std::string& name, size_t index, size_t count) {
        auto started = std::chrono::steady_clock::now();
        Outcome o = judge(dir, name, index, count);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        bool passed = o.kind != Outcome::Fail && o.kind != Outcome::Unwritten;
        if (o.kind == Outcome::Fail) ++failed_;
        if (o.kind == Outcome::Pass) ++passed_;
        if (o.kind == Outcome::New || o.kind == Outcome::Unwritten) ++new_;
        if (o.kind == Outcome::Unwritten) ++unwritten_;
        if (o.kind == Outcome::Updated) ++updated_;
        if (!c_.print) status(o.kind, escapeControls(name) + o.line, o.detail);
        cases_.push_back({name, seconds, passed, o.line.size() > 2 ? o.line.substr(2) : "", o.detail,
                          o.kind == Outcome::Fail && !o.ran});
    }

    // One status line and what goes below it.
    void status(Outcome::Kind kind, const std::string& text, const std::string& detail) {
        static const char* const kWords[] = {"pass   ", "FAIL   ", "new    ", "updated", "new    "};
        static const char* const kColours[] = {colour::kGreen, colour::kRed, colour::kYellow, colour::kYellow,
                                               colour::kRed};
        static_assert(std::size(kWords) == Outcome::kKinds && std::size(kColours) == Outcome::kKinds);
        lines() << painted(kWords[kind], kColours[kind], colour_) << " " << text << "\n" << detail << std::flush;
    }

    // The command that takes this session's transcript as its expected one.
    std::string acceptCommand(const std::string& name) const {
        std::string variants = c_.variants.empty() ? "" : " --host-variant " + shellWord(c_.variants);
        return "hostsim test --update" + variants + " " + shellWord(c_.dir) + " " + shellWord(name);
    }

    // The files of a session that is gone, and names that fit no session:
    // an .expected or an .actual left behind is named; an .args or a .root/
    // without its session, or a misspelt name, is an error.
    void strayFiles(const Folder& f) {
        auto stale = [&](const std::set<std::string>& stems, const std::string& ext) {
            for (const auto& e : stems)
                if (!f.sessions.count(e)) {
                    lines() << painted("stale  ", colour::kYellow, colour_) << " " << escapeControls(e + ext)
                            << ": there is no " << escapeControls(e) << ".session\n";
                    ++stale_;
                }
        };
        stale(f.expected, ".expected");
        stale(f.actual, ".actual");
        auto orphan = [&](const std::string& stem, const std::string& ext) {
            std::string near;
            for (const auto& n : f.sessions)
                if (sim::editDistance(stem, n, 2) <= 2) near = n;
            misnamed(stem + ext, "there is no " + stem + ".session, so nothing plays with it" +
                                     (near.empty() ? "" : " (did you mean " + near + ext + "?)"));
        };
        for (const auto& a : f.args)
            if (!f.sessions.count(a)) orphan(a, ".args");
        for (const auto& r : f.roots)
            if (!f.sessions.count(r)) orphan(r, ".root/");
        for (const auto& [file, meant] : f.misspelt)
            misnamed(file, "not a name of a suite's files (NAME.session, .expected, .args, .root/); did you mean " +
                               meant + "?");
    }

    void misnamed(const std::string& file, const std::string& why) {
        ++misnamed_;
        status(Outcome::Fail, escapeControls(file) + ": " + escapeControls(why), "");
        cases_.push_back({file, 0, false, why, "", true});
    }

    // Plays one session and says how it went; writes what the suite keeps
    // beside it (NAME.expected with --update, NAME.actual for a failure).
    Outcome judge(const fs::path& dir, const std::string& name, size_t index, size_t count) {
        Played p;
        std::string unplayable = playCase(dir, name, index, p);
        if (!unplayable.empty()) return failed(unplayable);
        if (c_.print) {
            if (count > 1) io_.out << "== " << escapeControls(name) << "\n";
            io_.out << joined(p.transcript) << std::flush;
            io_.err << p.err << std::flush;
            if (p.code != 0) return failed("hostsim ended with exit code " + std::to_string(p.code));
            return {Outcome::Pass, true, "", ""};
        }
        return verdict(dir, name, p);
    }

    static Outcome failed(const std::string& why, const std::string& detail = "", bool ran = false) {
        return {Outcome::Fail, ran, ": " + escapeControls(why), detail};
    }

    // Plays the case NAME (its session, or its recording); why it could not
    // be played, or "".
    std::string playCase(const fs::path& dir, const std::string& name, size_t index, Played& p) {
        if (!plainName(name)) return "not a plain file name: a session is NAME.session with NAME a file name";
        std::error_code ec;
        if (recordings_.count(name)) {
            if (fs::exists(fs::symlink_status(dir / fs::u8path(name + ".session"), ec)))
                return name + ".session and " + name + kRecording + ": one case a name";
            p = replay((dir / fs::u8path(name + kRecording)).u8string(), "", false);
            return "";
        }
        Options o;
        std::string bad = sessionOptions(dir, name, o);
        if (!bad.empty()) return bad;
        // A session whose transcript depends on the host's answers names its
        // variants in NAME.args; every other one plays under the suite's.
        if (o.hostVariants.empty()) o.hostVariants = c_.variants;
        fs::path root = runFolder_ / std::to_string(index + 1);
        if (!fs::create_directory(root, ec)) return "cannot make the session's root folder";
        bad = fillRoot(dir, name, root);
        if (!bad.empty()) return bad;
        o.root = root.u8string();
        p = play(o);
        removeTree(root);
        return "";
    }

    // The session's transcript held against NAME.expected, and what that
    // writes: NAME.expected with --update, NAME.actual when it did not pass.
    Outcome verdict(const fs::path& dir, const std::string& name, const Played& p) {
        std::vector<std::string> actual = comparedLines(p.transcript);
        fs::path expectedFile = dir / fs::u8path(name + ".expected");
        fs::path actualFile = dir / fs::u8path(name + ".actual");
        std::error_code ec;
        bool there = fs::exists(fs::symlink_status(expectedFile, ec));
        std::string text, why;
        bool read = there && readTextFile(expectedFile, text, why);
        if (there && !read) return failed(name + ".expected: " + why);
        std::string diff = read ? unifiedDiff(comparedLines(textLines(text)), actual, name + ".expected", "transcript") : "";
        std::string shownDiff = showDiff(diff, colour_);

        if (p.code != 0) {
            // A session that failed as it ran is never written as expected.
            keepActual(actualFile, actual);
            std::string detail = joined(textLines(p.err), "    ");
            detail += !read ? "    (no " + escapeControls(name) + ".expected)\n" : shownDiff;
            return failed("hostsim ended with exit code " + std::to_string(p.code), detail);
        }
        if (read && diff.empty()) {
            removeStaleActual(actualFile);
            return {Outcome::Pass, true, "", ""};
        }
        // A new snapshot is listed as new, and shown, so it is read before it
        // is kept; without --update it is not written.
        std::string shown = joined(escapeLinesList(actual), "    ");
        if (c_.update) {
            if (!replaceFile(expectedFile, joined(actual), why)) return failed("cannot write " + name + ".expected: " + why);
            removeStaleActual(actualFile);
            if (read) return {Outcome::Updated, true, ".expected", shownDiff};
            return {Outcome::New, true, ".expected written; its transcript:", shown};
        }
        keepActual(actualFile, actual);
        if (!read)
            return {Outcome::Unwritten, true,
                    ": no " + escapeControls(name) + ".expected yet (" + escapeControls(acceptCommand(name)) +
                        " writes it); its transcript:",
                    shown};
        return failed("the transcript differs from " + name + ".expected (the transcript is in " + name + ".actual; " +
                          acceptCommand(name) + " accepts it)",
                      shownDiff, true);
    }

    // The transcript of a failing session beside its expected one, for a
    // diff tool; a link there is left alone, and said so.
    void keepActual(const fs::path& p, const std::vector<std::string>& actual) {
        std::string why;
        if (!replaceFile(p, joined(actual), why))
            io_.err << "hostsim: " << escapeControls(p.u8string()) << ": not written: " << why << "\n" << std::flush;
    }

    // A passing session's NAME.actual is out of date: it goes.
    void removeStaleActual(const fs::path& p) { removeFile(p); }

    // Transcript lines as a terminal may show them.
    static std::vector<std::string> escapeLinesList(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(escapeControls(l));
        return out;
    }

    // Where the verdicts go: standard error when the report takes standard
    // output, so that what goes there is the report alone.
    std::ostream& lines() { return reportToOut_ ? io_.err : io_.out; }

    // A report to standard output ("-", /dev/stdout) is written into it, and
    // one to a pipe or a device as a stream (writeReport); any other is a
    // file, replaced.
    void reportStream() {
        reportToOut_ = !c_.junit.empty() && (c_.junit == "-" || isStandardOutput(fs::u8path(c_.junit)));
        if (reportToOut_) colour_ = false;
    }

    bool writeReport(const fs::path& dir, double seconds) {
        std::string why = "cannot write to standard output";
        std::string report = junitReport(folderName(dir), cases_, seconds);
        fs::path file = fs::u8path(c_.junit);
        bool written = reportToOut_         ? static_cast<bool>(io_.out << report << std::flush)
                       : isStreamDevice(file) ? writeStream(file, report, why)
                                              : replaceFile(file, report, why);
        if (written) return true;
        io_.err << "hostsim: " << escapeControls(c_.junit) << ": cannot write the report: " << why << "\n" << std::flush;
        return false;
    }

    void summary(size_t count, double seconds) {
        char took[32];
        std::snprintf(took, sizeof took, "%.2f s", seconds);
        std::ostream& out = lines();
        out << count << (count == 1 ? " session" : " sessions") << " in " << took << ": " << passed_ << " passed";
        if (new_) out << ", " << new_ << " new";
        if (c_.update) out << ", " << updated_ << " updated";
        out << ", " << failed_ << " failed";
        if (stale_) out << ", " << stale_ << " stale";
        if (misnamed_) out << ", " << misnamed_ << (misnamed_ == 1 ? " file" : " files") << " without a session";
        out << "\n";
    }

    Command c_;
    Streams io_;
    bool colour_;
    fs::path runFolder_;
    std::set<std::string> recordings_;  // the names of NAME.rec.jsonl
    std::vector<CaseReport> cases_;
    bool reportToOut_ = false;  // --junit names standard output
    int passed_ = 0, failed_ = 0, new_ = 0, unwritten_ = 0, updated_ = 0, stale_ = 0, misnamed_ = 0;
};

}  // namespace

int runSuite(const std::vector<std::string>& args, Streams io) {
    Command c;
    std::string bad = readCommand(args, c);
    if (!bad.empty()) {
        io.err << "hostsim: " << escapeControls(bad) << "\n" << kUsage << std::flush;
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
            io.err << "hostsim: test --host-variant: " << escapeControls(why) << "\n" << std::flush;
            return 2;
        }
    }
    return Suite(std::move(c), io).run();
}

}  // namespace hostsim
