// hostsim: the CAD host simulator. Loads the plug-ins as the host does, runs
// key-ins from a session script, standard input or an interactive prompt,
// answers the vault's dialogs, and prints what the plug-ins send, write and
// define.
#include "runner.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <nlohmann/json.hpp>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "diff.hpp"
#include "display.hpp"
#include "files.hpp"
#include "hostsim.hpp"
#include "prompt.hpp"
#include "simworld.h"
#include "text.hpp"

namespace fs = std::filesystem;

namespace hostsim {

const char* const kUsage =
    "usage: hostsim [--vault DIR] [--plugins DIR] [--root DIR] [--codepage 65001|1252|932]\n"
    "               [--host-variant NAME[,NAME...]]\n"
    "               [--trace] [--save [--lock-wait SECONDS]] [--format text|jsonl] [--check EXPECTED]\n"
    "               [--output FILE] [SCRIPT]\n"
    "       hostsim test [--update] [--print] [--filter REGEX] [--junit FILE] [--host-variant NAME[,NAME...]]\n"
    "                    DIR [NAME...]\n"
    "       hostsim --record-session FILE [OPTIONS]\n"
    "       hostsim replay FILE [--plugins DIR] [--trace]\n"
    "       hostsim --new-vault DIR\n"
    "       hostsim --version [--plugins DIR]\n";

namespace {

// Every option with its meaning, for --help.
const char* const kOptions[][2] = {
    {"--vault DIR", "the vault: DIR/vault.json and its files, or that vault.json itself (default: the demo vault)"},
    {"--save", "write the vault back to DIR after each key-in that changed it (needs --vault)"},
    {"--lock-wait SECONDS", "how long --save waits while another run holds the vault folder's lock (default 20)"},
    {"--plugins DIR", "where the plug-in libraries and their .rsc files are (default: beside hostsim)"},
    {"--root DIR", "local files: X:\\a\\b is DIR/X/a/b (default: hostsim-root here)"},
    {"--codepage N", "the host's code page: 65001 (UTF-8, default), 1252 or 932"},
    {"--host-variant NAME[,NAME...]", "how the host answers where its interface leaves the answer open: "
                                      "one variant of each family at most (listed below)"},
    {"--trace", "also print every platform call"},
    {"--format jsonl", "print the transcript as JSON lines"},
    {"--check EXPECTED", "compare the transcript with a file: print only a diff and exit 1 when they differ, "
                         "or one pass line (the transcript itself goes to --output FILE)"},
    {"--output FILE", "write the transcript into FILE (replaced, never written through a link) instead of "
                      "standard output"},
    {"--record-session FILE", "write the lines typed (each dialog's answer as its .dialog line) to a new FILE, "
                              "a session to play again"},
    {"--record FILE", "write every call the plug-ins make and every hook the host calls into FILE (replaced, "
                      "never written through a link), a recording to replay"},
    {"replay FILE [--plugins DIR] [--trace]",
     "play a recording back against the plug-ins: the transcript, and at the first call that differs from the "
     "recording the recorded call and the one made, with the line, and exit code 1"},
    {"--new-vault DIR", "write a small commented vault to start from into DIR (a new or empty folder)"},
    {"--help", "this text"},
    {"--version", "hostsim's version, and the version and description of each plug-in in the plug-ins folder"},
    {"SCRIPT", "the session; without it (or -) lines come from standard input"},
    {"test [--update] DIR [NAME...]",
     "play every NAME.session in DIR (or the NAMEs) on a fresh root, NAME.root/ and common.root/ copied in, "
     "against its NAME.expected (with NAME.args); a failing one leaves NAME.actual; --update writes the "
     "transcripts that differ as the new expected files; --filter REGEX plays the names it matches; --print "
     "prints the transcripts and compares nothing; --junit FILE writes a JUnit XML report; --host-variant "
     "plays each session whose NAME.args names none under those variants"},
};

// The directives (or the one named, with or without its period), one usage
// a line, with what each does.
std::string directiveHelp(const std::string& only = "") {
    std::string out;
    for (int i = 0; i < simw_directive_count(); ++i) {
        if (!only.empty() && (only[0] == '.' ? only : "." + only) != simw_directive_name(i)) continue;
        std::string head = std::string("  ") + simw_directive_name(i) + " " + simw_directive_usage(i);
        out += head + "\n      " + simw_directive_meaning(i) + "\n";
    }
    return out;
}

std::string help() {
    std::string out = kUsage;
    out += "\nOptions:\n";
    for (const auto& o : kOptions) out += std::string("  ") + o[0] + "\n      " + o[1] + "\n";
    out += "\nHost variants (* the default of its family):\n";
    for (int i = 0; i < simw_host_variant_count(); ++i)
        out += std::string(simw_host_variant_is_default(i) ? "  * " : "    ") + simw_host_variant_name(i) + "\n      " +
               simw_host_variant_meaning(i) + "\n";
    out += "\nA session line that does not start with '.' is a host key-in (load NAME WORDS...,\n"
           "vba run MACRO ARGS); '#' starts a comment. Directives:\n";
    return out + directiveHelp();
}

}  // namespace

std::string parseArgs(const std::vector<std::string>& args, Options& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string* value = a == "--vault"     ? &o.vault
                             : a == "--plugins" ? &o.plugins
                             : a == "--root"    ? &o.root
                             : a == "--check"   ? &o.check
                             : a == "--format"  ? &o.format
                             : a == "--codepage" ? &o.codePage
                             : a == "--record-session" ? &o.record
                             : a == "--record" ? &o.boundary
                             : a == "--host-variant" ? &o.hostVariants
                             : a == "--lock-wait" ? &o.lockWait
                             : a == "--output"   ? &o.output
                                                : nullptr;
        if (value) {
            if (i + 1 >= args.size() || args[i + 1].empty()) return a + " needs a value";
            *value = args[++i];
            if (value == &o.root) o.rootGiven = true;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--save") {
            o.save = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return "unknown option " + a;
        } else if (o.script.empty()) {
            o.script = a;
        } else {
            return "one script at most: " + o.script + " and " + a;
        }
    }
    if (o.format != "text" && o.format != "jsonl") return "--format is text or jsonl, not " + o.format;
    if (o.codePage != "65001" && o.codePage != "1252" && o.codePage != "932")
        return "--codepage is 65001, 1252 or 932, not " + o.codePage;
    char variantError[512];
    if (simw_check_host_variants(o.hostVariants.c_str(), variantError, sizeof variantError) != 0)
        return std::string("--host-variant: ") + variantError;
    if (o.lockWait.size() > 4 || o.lockWait.find_first_not_of("0123456789") != std::string::npos)
        return "--lock-wait is a number of seconds, not " + o.lockWait;
    if (!o.record.empty() && !o.script.empty() && o.script != "-")
        return "--record-session records what is typed on standard input; " + o.script + " is a session already";
    if (o.save && o.vault.empty()) return "--save needs --vault: the demo vault is built in and cannot be saved";
    // The vault is a folder; the path of its vault.json names the same vault.
    if (!o.vault.empty()) {
        fs::path v = fs::u8path(o.vault);
        std::error_code ec;
        if (v.filename() == "vault.json" && !fs::is_directory(v, ec))
            o.vault = (v.has_parent_path() ? v.parent_path() : fs::path(".")).u8string();
    }
    return "";
}

namespace {

using Json = nlohmann::ordered_json;

const char* const kKindNames[] = {"input", "keyin", "message", "error",     "print",  "define",
                                  "cfg",   "vault", "call",    "directive", "warning"};

// A trace text in quotes, as Call formats it, back to the text.
std::string unquote(const std::string& q) {
    if (q.size() < 2 || q.front() != '"' || q.back() != '"') return q;
    std::string out;
    for (size_t i = 1; i + 1 < q.size(); ++i) {
        if (q[i] == '\\' && q[i + 1] == '"' && i + 2 < q.size()) ++i;
        out += q[i];
    }
    return out;
}

// One event as a JSON object on one line. Texts are the plug-ins' own,
// unescaped; call arguments and results as the trace formats them.
std::string jsonEvent(int i) {
    int kind = simw_event_kind(i);
    Json o;
    o["event"] = kind >= 0 && kind <= SIMW_EVENT_WARNING ? kKindNames[kind] : "unknown";
    if (kind == SIMW_EVENT_CALL) {
        o["op"] = simw_event_op(i);
        Json args = Json::array();
        for (int a = 0; a < simw_event_argc(i); ++a) args.push_back(simw_event_arg(i, a));
        o["args"] = std::move(args);
        o["result"] = simw_event_result(i);
        std::string out = simw_event_out(i);
        if (!out.empty()) o["out"] = unquote(out);
    } else if (kind == SIMW_EVENT_DEFINE || kind == SIMW_EVENT_CFG) {
        std::string t = simw_event_text(i);
        size_t eq = t.find('=');
        o["name"] = t.substr(0, eq);
        o["value"] = eq == std::string::npos ? "" : t.substr(eq + 1);
    } else {
        o["text"] = simw_event_text(i);
        if (kind == SIMW_EVENT_MESSAGE) o["type"] = simw_event_message_type(i);
    }
    std::string line = o.dump(-1, ' ', false, Json::error_handler_t::replace);
    // JSON escapes the C0 controls only; a C1 control (U+009B begins a
    // terminal's control sequence) is escaped too, so a line is safe to show.
    for (size_t at = line.find('\xC2'); at != std::string::npos; at = line.find('\xC2', at + 1)) {
        unsigned char next = at + 1 < line.size() ? static_cast<unsigned char>(line[at + 1]) : 0;
        if (next < 0x80 || next > 0x9F) continue;
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", next);
        line.replace(at, 2, escaped);
    }
    return line;
}

// The vault's folders and documents as an interactive dialog lists them.
struct Listing {
    struct Entry {
        int project = 0, document = 0;
        std::string path, fileName;
    };
    std::vector<Entry> folders, documents;
};

Listing listVault() {
    Listing l;
    Json v = Json::parse(simw_vault_json(), nullptr, false);
    if (!v.is_object()) return l;
    std::map<int, std::pair<int, std::string>> folders;  // id -> parent, name
    for (const auto& p : v.value("projects", Json::array()))
        folders[p.value("id", 0)] = {p.value("parent", 0), p.value("name", "")};
    auto path = [&](int id) {
        std::string out;
        for (size_t steps = 0; id != 0 && steps <= folders.size(); ++steps) {
            auto it = folders.find(id);
            if (it == folders.end()) break;
            out = out.empty() ? it->second.second : it->second.second + "\\" + out;
            id = it->second.first;
        }
        return out;
    };
    for (const auto& [id, f] : folders) l.folders.push_back({id, 0, path(id), ""});
    for (const auto& d : v.value("documents", Json::array()))
        l.documents.push_back({d.value("project", 0), d.value("id", 0),
                               path(d.value("project", 0)) + "\\" + d.value("name", ""), d.value("fileName", "")});
    return l;
}

// The whole numbers of an answer line; false when it holds anything else.
bool readNumbers(const std::string& line, std::vector<int>& out) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i == line.size()) break;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::string word = line.substr(start, i - start);
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(word.c_str(), &end, 10);
        // (A NUL byte inside the word ends it early for strtoll: not a number.)
        if (errno != 0 || end != word.c_str() + word.size() || v < INT32_MIN || v > INT32_MAX) return false;
        out.push_back(static_cast<int>(v));
    }
    return true;
}

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

class Runner {
public:
    // keepTranscript: the transcript is kept for transcript(); suite: the
    // session is one of a golden suite, where what is only a warning by hand
    // fails the session.
    Runner(Options o, Streams io, bool keepTranscript = false, bool suite = false)
        : o_(std::move(o)), io_(io), keep_(keepTranscript), suite_(suite) {}

    int run() {
        jsonl_ = o_.format == "jsonl";
        simw_set_plugin_dir((o_.plugins.empty() ? exeDir() : fs::u8path(o_.plugins)).u8string().c_str());
        simw_set_root(fs::absolute(fs::u8path(o_.root)).u8string().c_str());
        simw_set_code_page(std::stoi(o_.codePage));
        simw_set_host_variants(o_.hostVariants.c_str(), nullptr, 0);
        simw_reset();
        int code = start();
        simw_unlock_vault_dir();
        simw_set_prompts(nullptr, nullptr, nullptr);
        simw_set_code_page(65001);
        simw_set_host_variants(nullptr, nullptr, 0);
        simw_reset();
        return code;
    }

    const std::vector<std::string>& transcript() const { return transcript_; }

private:
    // Everything that can be refused is read and checked before the first
    // line runs, so a bad input runs nothing and writes nothing. Every bad
    // line is named, not only the first.
    int start() {
        char err[1024] = "";
        // A run that saves holds the vault folder's lock from its load on.
        if (o_.save && simw_lock_vault_dir(o_.vault.c_str(), std::stoi(o_.lockWait) * 1000, err, sizeof err) != 0)
            return fail(err);
        int loaded = o_.vault.empty() ? simw_load_demo_vault(err, sizeof err)
                                      : simw_load_vault_dir(o_.vault.c_str(), err, sizeof err);
        // A vault's names are anybody's: its errors quote them escaped.
        if (loaded != 0) return fail(escapeControls(err));

        bool interactive = o_.script.empty() && io_.inIsTerminal;
        std::vector<std::string> lines, bad;
        std::string name = "standard input";
        if (o_.scriptText) {
            name = o_.script;
            std::istringstream text(*o_.scriptText);
            readScript(text, name, lines, bad);
        } else if (!o_.script.empty() && o_.script != "-") {
            name = o_.script;
            std::error_code ec;
            std::ifstream file;
            if (!fs::is_directory(fs::u8path(o_.script), ec)) file.open(fs::u8path(o_.script), std::ios::binary);
            if (!file.is_open()) return fail(o_.script + ": cannot read the script");
            readScript(file, name, lines, bad);
            if (file.bad()) return fail(o_.script + ": cannot read the script");
        } else if (!interactive) {
            readScript(io_.in, name, lines, bad);
        }
        if (!bad.empty()) {
            for (const auto& b : bad) io_.err << "hostsim: " << b << "\n";
            if (bad.size() > 1) io_.err << "hostsim: " << name << ": " << bad.size() << " bad lines; none was run\n";
            io_.err << std::flush;
            return 1;
        }

        std::vector<std::string> expected;
        if (!o_.check.empty()) {
            std::string text, why;
            if (!readTextFile(fs::u8path(o_.check), text, why))
                return fail(o_.check + ": cannot read the expected transcript: " + why);
            expected = textLines(text);
        }
        // With --check or --output the transcript is kept, not printed.
        quiet_ = !o_.check.empty() || !o_.output.empty();
        keep_ = keep_ || quiet_;

        if (!o_.record.empty()) {
            std::string why = recording_.open(o_.record);
            if (!why.empty()) return fail(why);
        }
        int code = interactive ? runInteractive() : runLines(lines, name);
        if (code == 0) code = endSession(name);
        if (code != 0) return code;
        if (!o_.output.empty() && !writeOutput()) return 1;
        if (!o_.check.empty()) return checkAgainst(expected);
        return failedLines_ ? 1 : 0;
    }

    // Reads a script's lines and checks each: a NUL byte (which would cut
    // the line where it crosses into the world as a C string), a line too
    // long to be one, and whatever the session reader refuses. Reading stops
    // at a line that is too long.
    static void readScript(std::istream& in, const std::string& name, std::vector<std::string>& lines,
                           std::vector<std::string>& bad) {
        std::string line;
        char err[1024];
        for (;;) {
            LineRead r = readLine(in, line);
            if (r == LineRead::End) return;
            std::string at = name + ":" + std::to_string(lines.size() + 1) + ": ";
            // What Windows tools write: a byte-order mark before the first
            // line, or UTF-16 throughout.
            std::string encoding = lines.empty() && r == LineRead::Line ? takeByteOrderMark(line) : "";
            if (!encoding.empty()) {
                bad.push_back(name + ": " + encoding);
                return;
            }
            if (r == LineRead::TooLong) {
                bad.push_back(at + tooLong() + "; the rest of the input was not read");
                return;
            }
            std::string why = unusable(line);
            if (why.empty() && simw_check_line(line.c_str(), err, sizeof err) != 0)
                why = *err ? escapeControls(err) : "the stand-in could not read this line";
            if (!why.empty()) bad.push_back(at + why);
            lines.push_back(std::move(line));
        }
    }

    static std::string tooLong() {
        return "the line is longer than " + std::to_string(kMaxLineBytes >> 20) + " MiB (" +
               std::to_string(kMaxLineBytes) + " bytes), more than any session line needs";
    }

    // Why a line cannot go to the session reader at all, or "".
    static std::string unusable(const std::string& line) {
        size_t nul = line.find('\0');
        if (nul == std::string::npos) return "";
        return "a NUL byte at column " + std::to_string(nul + 1) + " (a session line is text; the line would end there)";
    }

    int fail(const std::string& what) {
        io_.err << "hostsim: " << what << "\n" << std::flush;
        return 1;
    }

    // A sound line that failed as it ran (a plug-in that did not load): it
    // is reported, the session goes on, and hostsim ends with exit code 1.
    void failedLine(const std::string& where, const char* err) {
        io_.err << "hostsim: " << where << ": " << escapeControls(err) << "\n" << std::flush;
        failedLines_ = true;
    }

    // The session's end: a warning in the transcript for each .on handler
    // that never ran. In a suite such a handler is an error of the session,
    // named on standard error: a misspelt macro name would pass by doing
    // nothing.
    int endSession(const std::string& name) {
        int from = simw_event_count();
        int unused = simw_end_session();
        std::vector<std::string> warnings;
        for (int i = from; i < simw_event_count(); ++i)
            if (simw_event_kind(i) == SIMW_EVENT_WARNING) warnings.push_back(simw_event_text(i));
        if (!print(true)) return 1;
        if (suite_ && unused) {
            for (const auto& w : warnings) io_.err << "hostsim: " << name << ": " << escapeControls(w) << "\n";
            io_.err << "hostsim: " << name << ": an .on handler that never ran fails the session "
                    << "(.on MACRO optional KEYIN may never run)\n" << std::flush;
            failedLines_ = true;
        }
        return 0;
    }

    int runLines(const std::vector<std::string>& lines, const std::string& name) {
        char err[1024] = "";
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!jsonl_ && !lines[i].empty() && lines[i][0] == '#') {
                // A comment shows where it stands, so the transcript reads
                // with the script's own explanations.
                std::string comment = lines[i];
                if (comment.back() == '\r') comment.pop_back();
                show(escapeControls(comment));
                if (!print(true)) return 1;
                continue;
            }
            int bad = simw_run_line(lines[i].c_str(), err, sizeof err);
            if (!print(true)) return 1;
            if (bad) failedLine(name + ":" + std::to_string(i + 1), err);
            record(lines[i]);
            if (!save()) return 1;
        }
        return 0;
    }

    int runInteractive() {
        simw_set_prompts(&Runner::askDocument, &Runner::askProject, this);
        source_ = lineSource(io_);
        io_.err << "hostsim: type key-ins and directives, one a line (.help lists the directives); "
#if defined(_WIN32)
                   "Ctrl-Z and Enter"
#else
                   "Ctrl-D"
#endif
                   " ends the session.\n";
        char err[1024] = "";
        std::string line;
        for (int lineNo = 1;; ++lineNo) {
            std::string at = "line " + std::to_string(lineNo);
            LineRead r = nextLine("hostsim> ", line);
            if (r == LineRead::End) {
                io_.err << "\n" << std::flush;
                return 0;
            }
            if (r == LineRead::TooLong) {
                io_.err << "hostsim: " << at << ": " << tooLong() << "; the rest of the input was not read\n"
                        << std::flush;
                return 1;
            }
            source_->remember(line);
            // A mistyped line is reported and the session goes on.
            std::string why = unusable(line);
            if (why.empty() && simw_check_line(line.c_str(), err, sizeof err) != 0) why = escapeControls(err);
            if (!why.empty()) {
                io_.err << "hostsim: " << at << ": " << why << "\n" << std::flush;
                continue;
            }
            std::string asked = trimmed(line);
            if (asked == ".help" || asked.rfind(".help ", 0) == 0) {
                io_.err << directiveHelp(trimmed(asked.substr(5))) << std::flush;
                continue;
            }
            int bad = simw_run_line(line.c_str(), err, sizeof err);
            if (!print(true)) return 1;
            if (bad) failedLine(at, err);
            record(line);
            if (!save()) return 1;
        }
    }

    // A line that ran goes to the recording, after the dialog answers it took.
    void record(const std::string& line) {
        if (!recording_.isOpen() || recordingFailed_ || recording_.ran(line)) return;
        fail("cannot write the recording " + o_.record + ": what it holds is incomplete");
        recordingFailed_ = failedLines_ = true;
    }

    // The next line of standard input at the prompt or in a dialog. After a
    // line too long to be one nothing more is read: what follows it is the
    // rest of that line.
    LineRead nextLine(const std::string& prompt, std::string& line) {
        if (inputGone_) return LineRead::End;
        LineRead r = source_->read(prompt, line);
        if (r == LineRead::TooLong) inputGone_ = true;
        return r;
    }

    // After each line that changed it, the vault goes back to its folder.
    bool save() {
        if (!o_.save || !simw_vault_changed()) return true;
        char err[1024] = "";
        if (simw_save_vault_dir(o_.vault.c_str(), err, sizeof err) == 0) return true;
        fail(std::string("cannot save the vault: ") + err);
        return false;
    }

    // Prints the events not yet shown. Between lines they are then forgotten;
    // inside a dialog a platform call is still open and they must stay.
    // False when the transcript could not be written: the run stops there.
    bool print(bool betweenLines) {
        int n = simw_event_count();
        for (; next_ < n; ++next_) {
            bool call = simw_event_kind(next_) == SIMW_EVENT_CALL;
            if (call && !o_.trace) continue;
            // A call still running has no result yet: it and what follows
            // it wait for the end of the line.
            std::string result = call ? simw_event_result(next_) : "";
            if (!betweenLines && call && (result.empty() || result == "?")) break;
            show(jsonl_ ? jsonEvent(next_) : std::string(simw_event_line(next_)));
        }
        io_.out.flush();
        if (betweenLines) {
            simw_clear_events();
            next_ = 0;
        }
        return static_cast<bool>(io_.out);
    }

    // One transcript line: printed, or kept for --check and --output.
    void show(std::string line) {
        if (!quiet_) io_.out << line << '\n';
        if (keep_) transcript_.push_back(std::move(line));
    }

    bool writeOutput() {
        std::string why;
        std::string text;
        for (const auto& l : transcript_) text += l + "\n";
        if (replaceFile(fs::u8path(o_.output), text, why)) return true;
        fail(o_.output + ": cannot write the transcript: " + why);
        return false;
    }

    // --check: only the diff, or one line that says the two are the same.
    int checkAgainst(const std::vector<std::string>& expected) {
        std::string d = unifiedDiff(comparedLines(expected), comparedLines(transcript_), o_.check, "transcript");
        if (!d.empty()) {
            io_.out << showDiff(d, colourWanted(io_.outIsTerminal)) << std::flush;
            return 1;
        }
        if (failedLines_) return 1;
        io_.out << painted("pass", colour::kGreen, colourWanted(io_.outIsTerminal)) << ": the transcript matches "
                << escapeControls(o_.check) << "\n" << std::flush;
        return 0;
    }

    // One answer line of a dialog; nullopt at the end of the input.
    std::optional<std::string> ask(const char* question) {
        std::string line;
        LineRead r = nextLine(question, line);
        if (r == LineRead::Line) return trimmed(line);
        if (r == LineRead::TooLong) {
            io_.err << "\nhostsim: the answer is longer than " << (kMaxLineBytes >> 20)
                    << " MiB; the dialog is cancelled and the rest of the input was not read\n";
            failedLines_ = true;
        }
        io_.err << "\n" << std::flush;
        return std::nullopt;
    }

    static int askDocument(void* context, int* projectId, int* documentId) {
        auto* self = static_cast<Runner*>(context);
        int chosen = self->chooseDocument(projectId, documentId);
        self->recording_.answer(chosen == 1 ? "document " + std::to_string(*projectId) + " " + std::to_string(*documentId)
                                            : "document cancel");
        return chosen;
    }

    int chooseDocument(int* projectId, int* documentId) {
        Runner* self = this;
        self->print(false);
        Listing l = listVault();
        std::ostream& err = self->io_.err;
        // Vault texts are anybody's: shown escaped, they cannot take the terminal over.
        err << "Document dialog: the vault's documents (folder id, document id, path, file name)\n";
        for (const auto& d : l.documents)
            err << "  " << d.project << " " << d.document << "  " << escapeControls(d.path) << "  ["
                << escapeControls(d.fileName) << "]\n";
        if (l.documents.empty()) err << "  (none)\n";
        for (;;) {
            auto line = self->ask("Choose FOLDER DOCUMENT (or DOCUMENT alone), or c to cancel: ");
            if (!line || *line == "c" || *line == "cancel") return 0;
            std::vector<int> n;
            const Listing::Entry* found = nullptr;
            int matches = 0;
            if (readNumbers(*line, n) && (n.size() == 1 || n.size() == 2))
                for (const auto& d : l.documents)
                    if (n.size() == 2 ? d.project == n[0] && d.document == n[1] : d.document == n[0]) {
                        found = &d;
                        ++matches;
                    }
            if (matches == 1) {
                *projectId = found->project;
                *documentId = found->document;
                return 1;
            }
            std::string answer = escapeControls(*line);
            err << (matches > 1 ? "more than one folder holds document " + answer + ": give the folder too\n"
                                : "no such document: " + answer + "\n");
        }
    }

    static int askProject(void* context) {
        auto* self = static_cast<Runner*>(context);
        int chosen = self->chooseProject();
        self->recording_.answer(chosen > 0 ? "project " + std::to_string(chosen) : "project cancel");
        return chosen;
    }

    int chooseProject() {
        Runner* self = this;
        self->print(false);
        Listing l = listVault();
        std::ostream& err = self->io_.err;
        err << "Folder dialog: the vault's folders (id, path)\n";
        for (const auto& f : l.folders) err << "  " << f.project << "  " << escapeControls(f.path) << "\n";
        if (l.folders.empty()) err << "  (none)\n";
        for (;;) {
            auto line = self->ask("Choose FOLDER, or c to cancel: ");
            if (!line || *line == "c" || *line == "cancel") return 0;
            std::vector<int> n;
            if (readNumbers(*line, n) && n.size() == 1)
                for (const auto& f : l.folders)
                    if (f.project == n[0]) return f.project;
            err << "no such folder: " << escapeControls(*line) << "\n";
        }
    }

    Options o_;
    Streams io_;
    bool jsonl_ = false;
    bool keep_ = false;  // the transcript is kept (--check, --output, a suite)
    bool quiet_ = false;  // and not printed (--check, --output)
    bool suite_ = false;
    bool failedLines_ = false;
    bool inputGone_ = false;  // standard input held a line too long: no more is read
    std::unique_ptr<LineSource> source_;  // the prompt's lines and the dialogs' answers
    SessionRecording recording_;          // --record-session
    bool recordingFailed_ = false;
    std::vector<std::string> transcript_;
    int next_ = 0;  // the first event not yet printed
};

// The whole run but the check of what was written.
int dispatch(const std::vector<std::string>& args, Streams io) {
    if (!args.empty() && args[0] == "test") return runSuite({args.begin() + 1, args.end()}, io);
    if (!args.empty() && args[0] == "replay") return runReplay({args.begin() + 1, args.end()}, io);
    if (!args.empty() && args[0] == "--new-vault") {
        if (args.size() != 2 || args[1].empty()) {
            io.err << "hostsim: --new-vault needs a folder, and nothing else\n" << kUsage << std::flush;
            return 2;
        }
        return writeNewVault(args[1], io);
    }
    Options o;
    std::string bad = parseArgs(args, o);
    if (!bad.empty()) {
        io.err << "hostsim: " << bad << "\n" << kUsage << std::flush;
        return 2;
    }
    if (o.help) {
        io.out << help();
        return 0;
    }
    if (o.version) {
        fs::path dir = o.plugins.empty() ? exeDir() : fs::u8path(o.plugins);
        std::string fault;
        io.out << versionReport(dir, fault);
        if (fault.empty()) return 0;
        io.out.flush();
        io.err << "hostsim: " << dir.u8string() << ": " << fault << "\n" << std::flush;
        return 1;
    }
    // The default root carries nothing from one run to the next.
    if (!o.rootGiven) {
        std::string why = freshDefaultRoot(fs::u8path(o.root));
        if (!why.empty()) {
            io.err << "hostsim: " << escapeControls(why) << "\n" << std::flush;
            return 1;
        }
    }
    if (!o.boundary.empty()) return recordSession(o, io, [&] { return Runner(o, io).run(); });
    return Runner(o, io).run();
}

}  // namespace

fs::path exeDir() {
#if defined(_WIN32)
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return fs::path(std::wstring(buf, n)).parent_path();
#else
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
#endif
}

Played play(const Options& o) {
    std::istringstream in;
    std::ostringstream out, err;
    Played p;
    try {
        Runner r(o, {in, false, out, err}, true, true);
        p.code = r.run();
        p.transcript = r.transcript();
    } catch (const std::exception& e) {
        err << "hostsim: " << e.what() << "\n";
        simw_set_prompts(nullptr, nullptr, nullptr);
        simw_reset();
        p.code = 1;
    }
    p.err = err.str();
    return p;
}

int run(const std::vector<std::string>& args, Streams io) {
    int code;
    try {
        code = dispatch(args, io);
    } catch (const std::exception& e) {
        io.err << "hostsim: " << e.what() << "\n" << std::flush;
        simw_set_prompts(nullptr, nullptr, nullptr);
        simw_reset();
        code = 1;
    }
    // Output that did not reach its file is a failed run, whatever it was.
    io.out.flush();
    if (!io.out) {
        io.err << "hostsim: cannot write to standard output: what it holds is incomplete\n" << std::flush;
        return 1;
    }
    return code;
}

}  // namespace hostsim
