// hostsim: the CAD host simulator. Loads the plug-ins as the host does, runs
// key-ins from a session script, standard input or an interactive prompt,
// answers the vault's dialogs, and prints what the plug-ins send, write and
// define.
#include "runner.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "diff.hpp"
#include "simworld.h"

namespace fs = std::filesystem;

namespace hostsim {

namespace {

const char* kUsage =
    "usage: hostsim [--vault DIR] [--plugins DIR] [--root DIR] [--codepage 65001|1252|932]\n"
    "               [--trace] [--save] [--format text|jsonl] [--check EXPECTED] [SCRIPT]\n";

// Every option with its meaning, for --help.
const char* const kOptions[][2] = {
    {"--vault DIR", "the vault: DIR/vault.json and its files (default: the built-in demo vault)"},
    {"--save", "write the vault back to DIR after each key-in that changed it (needs --vault)"},
    {"--plugins DIR", "where the plug-in libraries and their .rsc files are (default: beside hostsim)"},
    {"--root DIR", "local files: X:\\a\\b is DIR/X/a/b (default: hostsim-root here)"},
    {"--codepage N", "the host's code page: 65001 (UTF-8, default), 1252 or 932"},
    {"--trace", "also print every platform call"},
    {"--format jsonl", "print the transcript as JSON lines"},
    {"--check EXPECTED", "compare the transcript with a file; a diff and exit 1 when they differ"},
    {"--help", "this text"},
    {"SCRIPT", "the session; without it (or -) lines come from standard input"},
};

// The directives, one usage a line, with what each does.
std::string directiveHelp() {
    std::string out;
    for (int i = 0; i < simw_directive_count(); ++i) {
        std::string head = std::string("  ") + simw_directive_name(i) + " " + simw_directive_usage(i);
        out += head + "\n      " + simw_directive_meaning(i) + "\n";
    }
    return out;
}

std::string help() {
    std::string out = kUsage;
    out += "\nOptions:\n";
    for (const auto& o : kOptions) out += std::string("  ") + o[0] + "\n      " + o[1] + "\n";
    out += "\nA session line that does not start with '.' is a host key-in (load NAME WORDS...,\n"
           "vba run MACRO ARGS); '#' starts a comment. Directives:\n";
    return out + directiveHelp();
}

struct Options {
    std::string vault, plugins, root = "hostsim-root", check, script, format = "text", codePage = "65001";
    bool trace = false, save = false, help = false;
};

// The reason the command line is unusable, or "".
std::string parseArgs(const std::vector<std::string>& args, Options& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string* value = a == "--vault"     ? &o.vault
                             : a == "--plugins" ? &o.plugins
                             : a == "--root"    ? &o.root
                             : a == "--check"   ? &o.check
                             : a == "--format"  ? &o.format
                             : a == "--codepage" ? &o.codePage
                                                : nullptr;
        if (value) {
            if (i + 1 >= args.size() || args[i + 1].empty()) return a + " needs a value";
            *value = args[++i];
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--save") {
            o.save = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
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
    if (o.save && o.vault.empty()) return "--save needs --vault: the demo vault is built in and cannot be saved";
    return "";
}


// All lines of a file; nullopt when it cannot be read.
std::optional<std::vector<std::string>> readLines(const std::string& name) {
    std::error_code ec;
    if (fs::is_directory(fs::u8path(name), ec)) return std::nullopt;
    std::ifstream in(fs::u8path(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    if (in.bad()) return std::nullopt;
    return lines;
}

using Json = nlohmann::ordered_json;

const char* const kKindNames[] = {"input", "keyin", "message", "error", "print", "define", "cfg", "vault", "call"};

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
    o["event"] = kind >= 0 && kind <= SIMW_EVENT_CALL ? kKindNames[kind] : "unknown";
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
    return o.dump(-1, ' ', false, Json::error_handler_t::replace);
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
        if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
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
    Runner(Options o, Streams io) : o_(std::move(o)), io_(io) {}

    int run() {
        jsonl_ = o_.format == "jsonl";
        simw_set_plugin_dir((o_.plugins.empty() ? exeDir() : fs::u8path(o_.plugins)).u8string().c_str());
        simw_set_root(fs::absolute(fs::u8path(o_.root)).u8string().c_str());
        simw_set_code_page(std::stoi(o_.codePage));
        simw_reset();
        int code = start();
        simw_set_prompts(nullptr, nullptr, nullptr);
        simw_set_code_page(65001);
        simw_reset();
        return code;
    }

private:
    // Everything that can be refused is read and checked before the first
    // line runs, so a bad input runs nothing and writes nothing.
    int start() {
        char err[1024] = "";
        int loaded = o_.vault.empty() ? simw_load_demo_vault(err, sizeof err)
                                      : simw_load_vault_dir(o_.vault.c_str(), err, sizeof err);
        if (loaded != 0) return fail(err);

        bool interactive = o_.script.empty() && io_.inIsTerminal;
        std::vector<std::string> lines;
        std::string name = "standard input";
        if (!o_.script.empty() && o_.script != "-") {
            auto read = readLines(o_.script);
            if (!read) return fail(o_.script + ": cannot read the script");
            lines = std::move(*read);
            name = o_.script;
        } else if (!interactive) {
            std::string line;
            while (std::getline(io_.in, line)) lines.push_back(line);
        }
        for (size_t i = 0; i < lines.size(); ++i)
            if (simw_check_line(lines[i].c_str(), err, sizeof err) != 0)
                return fail(name + ":" + std::to_string(i + 1) + ": " + err);

        std::vector<std::string> expected;
        if (!o_.check.empty()) {
            auto read = readLines(o_.check);
            if (!read) return fail(o_.check + ": cannot read the expected transcript");
            expected = std::move(*read);
            for (auto& l : expected)
                if (!l.empty() && l.back() == '\r') l.pop_back();
            keep_ = true;
        }

        int code = interactive ? runInteractive() : runLines(lines, name);
        if (code != 0 || o_.check.empty()) return code;
        std::string d = unifiedDiff(expected, transcript_, o_.check, "transcript");
        if (d.empty()) return 0;
        io_.out << d << std::flush;
        return 1;
    }

    int fail(const std::string& what) {
        io_.err << "hostsim: " << what << "\n" << std::flush;
        return 1;
    }

    int runLines(const std::vector<std::string>& lines, const std::string& name) {
        char err[1024] = "";
        for (size_t i = 0; i < lines.size(); ++i) {
            int bad = simw_run_line(lines[i].c_str(), err, sizeof err);
            print(true);
            if (bad) return fail(name + ":" + std::to_string(i + 1) + ": " + err);
            if (!save()) return 1;
        }
        return 0;
    }

    int runInteractive() {
        simw_set_prompts(&Runner::askDocument, &Runner::askProject, this);
        io_.err << "hostsim: type key-ins and directives, one a line; "
#if defined(_WIN32)
                   "Ctrl-Z and Enter"
#else
                   "Ctrl-D"
#endif
                   " ends the session.\n";
        char err[1024] = "";
        std::string line;
        for (int lineNo = 1;; ++lineNo) {
            io_.err << "hostsim> " << std::flush;
            if (!std::getline(io_.in, line)) {
                io_.err << "\n" << std::flush;
                return 0;
            }
            if (trimmed(line) == ".help") {
                io_.err << directiveHelp() << std::flush;
                continue;
            }
            // A mistyped line is reported and the session goes on.
            int bad = simw_run_line(line.c_str(), err, sizeof err);
            print(true);
            if (bad) io_.err << "hostsim: line " << lineNo << ": " << err << "\n" << std::flush;
            if (!save()) return 1;
        }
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
    void print(bool betweenLines) {
        int n = simw_event_count();
        for (; next_ < n; ++next_) {
            bool call = simw_event_kind(next_) == SIMW_EVENT_CALL;
            if (call && !o_.trace) continue;
            // A call still running has no result yet: it and what follows
            // it wait for the end of the line.
            std::string result = call ? simw_event_result(next_) : "";
            if (!betweenLines && call && (result.empty() || result == "?")) break;
            std::string line = jsonl_ ? jsonEvent(next_) : std::string(simw_event_line(next_));
            io_.out << line << '\n';
            if (keep_) transcript_.push_back(std::move(line));
        }
        io_.out.flush();
        if (betweenLines) {
            simw_clear_events();
            next_ = 0;
        }
    }

    // One answer line of a dialog; nullopt at the end of the input.
    std::optional<std::string> ask(const char* question) {
        io_.err << question << std::flush;
        std::string line;
        if (!std::getline(io_.in, line)) {
            io_.err << "\n" << std::flush;
            return std::nullopt;
        }
        return trimmed(line);
    }

    static int askDocument(void* context, int* projectId, int* documentId) {
        auto* self = static_cast<Runner*>(context);
        self->print(false);
        Listing l = listVault();
        std::ostream& err = self->io_.err;
        err << "Document dialog: the vault's documents (folder id, document id, path, file name)\n";
        for (const auto& d : l.documents)
            err << "  " << d.project << " " << d.document << "  " << d.path << "  [" << d.fileName << "]\n";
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
            err << (matches > 1 ? "more than one folder holds document " + *line + ": give the folder too\n"
                                : "no such document: " + *line + "\n");
        }
    }

    static int askProject(void* context) {
        auto* self = static_cast<Runner*>(context);
        self->print(false);
        Listing l = listVault();
        std::ostream& err = self->io_.err;
        err << "Folder dialog: the vault's folders (id, path)\n";
        for (const auto& f : l.folders) err << "  " << f.project << "  " << f.path << "\n";
        if (l.folders.empty()) err << "  (none)\n";
        for (;;) {
            auto line = self->ask("Choose FOLDER, or c to cancel: ");
            if (!line || *line == "c" || *line == "cancel") return 0;
            std::vector<int> n;
            if (readNumbers(*line, n) && n.size() == 1)
                for (const auto& f : l.folders)
                    if (f.project == n[0]) return f.project;
            err << "no such folder: " << *line << "\n";
        }
    }

    Options o_;
    Streams io_;
    bool jsonl_ = false;
    bool keep_ = false;  // the transcript is kept for --check
    std::vector<std::string> transcript_;
    int next_ = 0;  // the first event not yet printed
};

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

int run(const std::vector<std::string>& args, Streams io) {
    Options o;
    std::string bad = parseArgs(args, o);
    if (!bad.empty()) {
        io.err << "hostsim: " << bad << "\n" << kUsage << std::flush;
        return 2;
    }
    if (o.help) {
        io.out << help() << std::flush;
        return 0;
    }
    try {
        return Runner(o, io).run();
    } catch (const std::exception& e) {
        io.err << "hostsim: " << e.what() << "\n" << std::flush;
        simw_set_prompts(nullptr, nullptr, nullptr);
        simw_reset();
        return 1;
    }
}

}  // namespace hostsim
