// Session lines: a host key-in, or a directive (a line starting with '.')
// that sets up the world around the plug-ins, as a test or a user would.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>

#include "call.hpp"
#include "host.hpp"

namespace sim {

// Words of a directive: split at runs of blanks; rest(n) is the text from
// the nth word on, as written.
struct Words {
    std::vector<std::string> w;
    std::vector<size_t> at;
    std::string line;
    explicit Words(const std::string& l) : line(l) {
        size_t i = 0;
        while (i < l.size()) {
            while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) ++i;
            if (i >= l.size()) break;
            size_t s = i;
            while (i < l.size() && l[i] != ' ' && l[i] != '\t') ++i;
            w.push_back(l.substr(s, i - s));
            at.push_back(s);
        }
    }
    size_t size() const { return w.size(); }
    const std::string& operator[](size_t i) const { return w[i]; }
    std::string rest(size_t n) const { return n < at.size() ? line.substr(at[n]) : std::string(); }
};

namespace {

bool parseId(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool parseInt32(const std::string& s, int& out) {
    long long v;
    if (!parseId(s, INT32_MIN, INT32_MAX, v)) return false;
    out = static_cast<int>(v);
    return true;
}



// A text of the script (UTF-8) as the host holds it, in its code page; false
// when the code page cannot hold it: the plug-in would see another text.
bool toHost(const std::string& utf8, std::string& out) {
    bool lossless = true;
    out = utf8ToHost(world().codePage, utf8, &lossless);
    return lossless;
}

std::string notInCodePage(const std::string& what) {
    return "the host's code page " + std::to_string(world().codePage) + " cannot hold this " + what;
}

// The operations a fault can be armed for that come nearest to a name that
// is none of them: those at the least edit distance, when it is small for
// the name's length, or else those that begin with it. At most three.
std::vector<std::string> nearestOperations(const std::string& name) {
    const size_t kMost = 3;
    // No operation name is half this long: a longer word is no misspelling
    // of one, and measuring it against each would cost a product of lengths.
    const size_t kLongestMisspelling = 64;
    if (name.size() > kLongestMisspelling) return {};
    const size_t bound = std::max<size_t>(2, name.size() / 3);
    std::vector<std::pair<size_t, std::string>> near;
    std::vector<std::string> beginning;
    for (const Operation* op = operationsBegin(); op != operationsEnd(); ++op) {
        if (!op->faultable) continue;
        std::string known = op->traced;
        near.emplace_back(editDistance(name, known, bound), known);
        if (known.size() > name.size() && iequals(name, known.substr(0, name.size()))) beginning.push_back(known);
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> out;
    for (const auto& [distance, known] : near)
        if (distance <= bound && distance == near.front().first && out.size() < kMost) out.push_back(known);
    if (out.empty() && !name.empty())
        for (const auto& known : beginning)
            if (out.size() < kMost) out.push_back(known);
    return out;
}

bool knownOperation(const std::string& name) {
    for (const Operation* op = operationsBegin(); op != operationsEnd(); ++op)
        if (name == op->traced) return true;
    return false;
}

// Why .fail or .text cannot arm a fault for op, with the names it may have
// meant.
std::string unknownOperation(const std::string& op) {
    if (knownOperation(op)) return "the operation " + op + " has no failure of its own: it cannot be made to fail";
    std::string out = "unknown operation " + op + " (or one that cannot be made to fail)";
    std::vector<std::string> near = nearestOperations(op);
    for (size_t i = 0; i < near.size(); ++i)
        out += (i == 0 ? "; did you mean " : i + 1 == near.size() ? " or " : ", ") + near[i];
    return near.empty() ? out : out + "?";
}

std::string dialogDirective(const Words& a, Action& act) {
    if (a.size() >= 2 && a[1] == "document") {
        DocumentAnswer ans;
        if (a.size() == 3 && a[2] == "cancel") {
            ans.result = 0;
        } else if (a.size() == 4 && a[2] == "result") {
            if (!parseInt32(a[3], ans.result)) return "bad dialog result: " + a[3];
        } else if (a.size() == 4) {
            ans.result = 1;
            if (!parseInt32(a[2], ans.project) || !parseInt32(a[3], ans.document))
                return "bad document ids: " + a.rest(2);
        } else {
            return "usage: .dialog document PROJECT DOCUMENT | cancel | result N";
        }
        act = [ans] { world().documentAnswers.push_back(ans); };
        return "";
    }
    if (a.size() == 3 && a[1] == "project") {
        std::optional<VxId> ans;
        if (a[2] != "cancel") {
            int id;
            if (!parseInt32(a[2], id)) return "bad project id: " + a[2];
            ans = id;
        }
        act = [ans] { world().projectAnswers.push_back(ans); };
        return "";
    }
    return "usage: .dialog document ... | .dialog project ID|cancel";
}

// .fail OPERATION RESULT [always|nth N] [error ID MESSAGE [| DETAIL]]
std::string failDirective(const Words& a, Action& act) {
    const std::string usage = "usage: .fail OPERATION RESULT [always|nth N] [error ID MESSAGE [| DETAIL]]";
    if (a.size() < 3) return usage;
    if (!faultable(a[1])) return unknownOperation(a[1]);
    Fault f;
    if (!parseId(a[2], INT32_MIN, INT32_MAX, f.result)) return "bad result: " + a[2];
    size_t next = 3;
    if (a.size() > 3 && a[3] == "always") {
        f.always = true;
        next = 4;
    } else if (a.size() > 4 && a[3] == "nth") {
        if (!parseInt32(a[4], f.countdown) || f.countdown < 1) return "bad count: " + a[4];
        next = 5;
    }
    if (a.size() > next) {
        // The error this failure leaves: its id, then its message, and after
        // a lone '|' its detail.
        if (a[next] != "error" || a.size() < next + 2 || !parseInt32(a[next + 1], f.errorId)) return usage;
        std::string text = a.rest(next + 2);
        size_t bar = text.find(" | ");
        f.setsError = true;
        f.errorMessage = bar == std::string::npos ? text : text.substr(0, bar);
        f.errorDetail = bar == std::string::npos ? "" : text.substr(bar + 3);
    }
    std::string op = a[1];
    act = [op, f] { world().faults[op].push_back(f); };
    return "";
}

// The operations whose injected text reaches the plug-in as narrow text, in
// the host's code page (sim/ops/cadtools.cpp); the others hand wide text
// back, which holds any text.
bool yieldsHostText(const std::string& op) {
    return op == "qelCnv_convertUnicodeToMultibyte" || op == "qelFile_parseName" || op == "qelFile_buildName";
}

// .text OPERATION null|long N|TEXT
std::string textDirective(const Words& a, Action& act) {
    if (a.size() < 3) return "usage: .text OPERATION null|long N|TEXT";
    if (!faultable(a[1])) return unknownOperation(a[1]);
    Fault f;
    if (a.size() == 3 && a[2] == "null") {
        f.kind = Fault::Kind::NullText;
    } else if (a.size() == 4 && a[2] == "long") {
        long long n;
        if (!parseId(a[3], 0, 1 << 20, n)) return "bad length: " + a[3];
        f.kind = Fault::Kind::Text;
        f.text = std::string(static_cast<size_t>(n), 'x');
    } else {
        f.kind = Fault::Kind::Text;
        f.text = a.rest(2);
        // Converted with stand-in characters, the plug-in would see another
        // text than the session names.
        std::string host;
        if (yieldsHostText(a[1]) && !toHost(f.text, host)) return notInCodePage("text");
    }
    std::string op = a[1];
    act = [op, f] { world().faults[op].push_back(f); };
    return "";
}

void printVaultFolder(VxId parent, int depth) {
    World& w = world();
    for (const auto& p : w.vault.projects) {
        if (p.parent != parent) continue;
        w.emit(EventKind::Vault, std::string(static_cast<size_t>(depth) * 2, ' ') + p.name + " (" +
                                     std::to_string(p.id) + ")");
        for (const auto& d : w.vault.documents)
            if (d.project == p.id)
                w.emit(EventKind::Vault, std::string(static_cast<size_t>(depth) * 2 + 2, ' ') + "#" +
                                             std::to_string(d.id) + " " + d.fileName + (d.out ? " [out]" : ""));
        if (depth < 64) printVaultFolder(p.id, depth + 1);
    }
}

std::string printDirective(const Words& a, Action& act) {
    if (a.size() >= 2 && a[1] == "cfg" && a.size() <= 3) {
        std::string prefix = a.size() == 3 ? a[2] : "";
        std::string hostPrefix;
        if (!toHost(prefix, hostPrefix)) return notInCodePage("prefix");
        act = [hostPrefix] {
            World& w = world();
            for (const auto& [name, value] : w.cfg)
                if (name.compare(0, hostPrefix.size(), hostPrefix) == 0) w.emit(EventKind::Cfg, w.shown(name + "=" + value));
        };
        return "";
    }
    if (a.size() == 2 && a[1] == "vault") {
        act = [] { printVaultFolder(0, 0); };
        return "";
    }
    return "usage: .print cfg [PREFIX] | .print vault";
}

// .cfg NAME [VALUE]
std::string cfgDirective(const Words& a, Action& act) {
    if (a.size() < 2) return "usage: .cfg NAME [VALUE]";
    std::string name, value;
    if (!toHost(a[1], name) || !toHost(a.rest(2), value)) return notInCodePage("variable");
    act = [name, value] { world().cfg[name] = value; };
    return "";
}

// .uncfg NAME
std::string uncfgDirective(const Words& a, Action& act) {
    if (a.size() != 2) return "usage: .uncfg NAME";
    std::string name;
    if (!toHost(a[1], name)) return notInCodePage("variable");
    act = [name] { world().cfg.erase(name); };
    return "";
}

// .task NAME on|off
std::string taskDirective(const Words& a, Action& act) {
    if (a.size() != 3 || (a[2] != "on" && a[2] != "off")) return "usage: .task NAME on|off";
    std::string task = upper(a[1]);
    bool on = a[2] == "on";
    act = [task, on] {
        if (on)
            world().tasks.insert(task);
        else
            world().tasks.erase(task);
    };
    return "";
}

// .unload NAME
std::string unloadDirective(const Words& a, Action& act) {
    if (a.size() != 2) return "usage: .unload NAME";
    std::string name, shown = a[1];
    if (!toHost(a[1], name)) return notInCodePage("plug-in name");
    act = [name, shown] {
        if (!unloadPlugin(name)) {
            hostFailed("no plug-in " + shown + " is loaded: nothing to unload");
            return;
        }
        // Key-ins that the unload hook sent run once it has returned.
        if (!world().pendingKeyins.empty()) runKeyin("", false);
    };
    return "";
}

// .error ID MESSAGE
std::string errorDirective(const Words& a, Action& act) {
    int id;
    if (a.size() < 2 || !parseInt32(a[1], id)) return "usage: .error ID MESSAGE";
    std::string message = a.rest(2);
    act = [id, message] {
        World& w = world();
        w.lastError.id = id;
        w.lastError.message = message;
        w.errorMessages[id] = message;
    };
    return "";
}

// .error-detail DETAIL
std::string errorDetailDirective(const Words& a, Action& act) {
    std::string detail = a.rest(1);
    act = [detail] { world().lastError.detail = detail; };
    return "";
}

// .open PROJECT DOCUMENT [ARG]
std::string openDirective(const Words& a, Action& act) {
    int p, doc, arg = 1;
    if (a.size() < 3 || a.size() > 4 || !parseInt32(a[1], p) || !parseInt32(a[2], doc) ||
        (a.size() == 4 && !parseInt32(a[3], arg)))
        return "usage: .open PROJECT DOCUMENT [ARG]";
    act = [p, doc, arg] {
        const Document* found = world().vault.document(p, doc);
        openDocument(p, doc, found ? utf8ToHost(world().codePage, found->fileName) : "", arg);
    };
    return "";
}

// .open-local NAME
std::string openLocalDirective(const Words& a, Action& act) {
    if (a.size() < 2) return "usage: .open-local NAME";
    std::string name;
    if (!toHost(a.rest(1), name)) return notInCodePage("file name");
    act = [name] { openDocument(0, 0, name, 1); };
    return "";
}

// .on MACRO [once] [optional] KEYIN
std::string onDirective(const Words& a, Action& act) {
    World::MacroHandler h;
    size_t at = 2;
    for (; at < a.size() && (a[at] == "once" || a[at] == "optional"); ++at) (a[at] == "once" ? h.once : h.optional) = true;
    if (at >= a.size()) return "usage: .on MACRO [once] [optional] KEYIN";
    h.macro = a[1];
    if (!toHost(a.rest(at), h.keyin)) return notInCodePage("key-in");
    act = [h] { world().macroHandlers.push_back(h); };
    return "";
}

// .off MACRO
std::string offDirective(const Words& a, Action& act) {
    if (a.size() != 2) return "usage: .off MACRO";
    std::string macro = a[1];
    act = [macro] {
        bool any = false;
        for (auto& h : world().macroHandlers)
            if (!h.removed && iequals(h.macro, macro)) h.removed = any = true;
        if (!any) hostFailed("no .on handler for " + macro + " is there: nothing to remove");
    };
    return "";
}

// .hold PATH [exclusive], .release PATH: another program keeps a local file
// open for writing, sharing reading and writing, or nothing.
std::string holdDirective(const Words& a, Action& act) {
    bool hold = a[0] == ".hold";
    std::string path = a.rest(1);
    bool exclusive = hold && a.size() > 2 && a[a.size() - 1] == "exclusive";
    if (exclusive) path = path.substr(0, a.at[a.size() - 1] - a.at[1]);
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
    if (path.empty()) return hold ? "usage: .hold PATH [exclusive]" : "usage: .release PATH";
    std::string hostPath;
    if (!toHost(path, hostPath)) return notInCodePage("path");
    auto place = mapLocalPath(path);
    if (!place) return "not a local file's path: " + path;
    std::string key = place->key();
    act = [hold, exclusive, key] {
        if (hold)
            world().held[key] = exclusive;
        else
            world().held.erase(key);
    };
    return "";
}

const DirectiveInfo kDirectives[] = {
    {".dialog", "document PROJECT DOCUMENT | document cancel | document result N",
     "the next document dialog returns 1 with these ids, or 0, or N", dialogDirective},
    {".dialog", "project ID | project cancel", "the next folder dialog returns ID, or 0", nullptr},
    {".on", "MACRO [once] [optional] KEYIN",
     "whenever the macro MACRO runs, the host then runs KEYIN, with $1... (the reply's words) and $* (all of them) "
     "put in; once: only the first time; optional: no warning when it never ran",
     onDirective},
    {".open", "PROJECT DOCUMENT [ARG]", "the host opens that vault document; open hooks get ARG (default 1)",
     openDirective},
    {".open-local", "NAME", "the host opens a document that is not in the vault", openLocalDirective},
    {".off", "MACRO", "remove the .on handlers of the macro MACRO", offDirective},
    {".cfg", "NAME [VALUE]", "define a host configuration variable", cfgDirective},
    {".uncfg", "NAME", "remove a host configuration variable", uncfgDirective},
    {".task", "NAME on|off", "load or unload a host task (the vault integration task is VLK)", taskDirective},
    {".unload", "NAME", "unload a plug-in; its unload hook runs, the next load is a fresh load", unloadDirective},
    {".fail", "OPERATION RESULT [always|nth N] [error ID MESSAGE [| DETAIL]]",
     "the next (every, the Nth) call of a platform operation returns RESULT, leaves that error, and does nothing else",
     failDirective},
    {".text", "OPERATION null|long N|TEXT", "the next call of a text operation yields null, N characters or TEXT",
     textDirective},
    {".error", "ID MESSAGE", "set the vault's last error", errorDirective},
    {".error-detail", "DETAIL", "set the detail of the vault's last error", errorDetailDirective},
    {".hold", "PATH [exclusive]",
     "another program keeps the local file open for writing, sharing reading and writing (or nothing)", holdDirective},
    {".release", "PATH", "the other program closes the local file", holdDirective},
    {".print", "cfg [PREFIX] | vault", "print the configuration variables, or the vault's folders and documents",
     printDirective},
};

// The directives that change the host or the vault; .on, .off, .print and
// the comments change nothing by themselves.
bool showsInTranscript(const std::string& name) {
    return name != ".on" && name != ".off" && name != ".print";
}

std::string directiveNames() {
    std::string names;
    for (const auto& d : kDirectives)
        if (d.parse) names += (names.empty() ? "" : " ") + std::string(d.name);
    return names;
}

// Reads one session line into the action that carries it out, or returns
// why the line is not understood; nothing in the world changes here.
std::string parseLine(const std::string& raw, Action& act) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') return "";
    bool utf8 = true;
    utf8ToHost(kCodePageUtf8, line, &utf8);
    if (!utf8) return "not UTF-8 text (a session is written in UTF-8)";
    if (line[0] != '.') {
        std::string keyin;
        if (!toHost(line, keyin)) return notInCodePage("key-in");
        act = [keyin] { runKeyin(keyin, true); };
        return "";
    }
    Words a(line);
    for (const auto& d : kDirectives)
        if (d.parse && a[0] == d.name) {
            std::string e = d.parse(a, act);
            // A directive that changes the world shows in the transcript, so
            // a reader sees what made the events that follow it.
            if (e.empty() && act && showsInTranscript(d.name)) {
                Action inner = std::move(act);
                std::string text = line.substr(1);
                act = [text, inner] {
                    world().emit(EventKind::Directive, text);
                    inner();
                };
            }
            return e;
        }
    return "unknown directive " + a[0] + " (the directives: " + directiveNames() + ")";
}

}  // namespace

const DirectiveInfo* directivesBegin() { return std::begin(kDirectives); }
const DirectiveInfo* directivesEnd() { return std::end(kDirectives); }

std::string checkSessionLine(const std::string& line) {
    Action act;
    return parseLine(line, act);
}

std::string runSessionLine(const std::string& line) {
    Action act;
    std::string e = parseLine(line, act);
    if (!e.empty() || !act) return e;
    takeHostFailures();  // what an earlier caller left is not this line's
    act();
    for (const auto& f : takeHostFailures()) e += (e.empty() ? "" : "; ") + f;
    return e;
}

}  // namespace sim
