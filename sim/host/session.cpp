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

// What a reader returns for words that fit no form of its directive, or
// with a form's first word none of the forms that begin with it: parseLine
// writes the usage from the table.
const std::string kUsage = "usage";
std::string usage(const std::string& form = "") { return form.empty() ? kUsage : kUsage + " " + form; }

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


// The operation of that name in the table, or null.
const Operation* operationNamed(const std::string& name) {
    for (const Operation* op = operationsBegin(); op != operationsEnd(); ++op)
        if (name == op->traced) return op;
    return nullptr;
}

// Why .fail or .text cannot arm a fault for op, with the names it may have
// meant.
std::string unknownOperation(const std::string& op) {
    if (operationNamed(op)) return "the operation " + op + " has no failure of its own: it cannot be made to fail";
    std::string out = "unknown operation " + op + " (or one that cannot be made to fail)";
    std::vector<std::string> near = nearestOperations(op);
    for (size_t i = 0; i < near.size(); ++i)
        out += (i == 0 ? "; did you mean " : i + 1 == near.size() ? " or " : ", ") + near[i];
    return near.empty() ? out : out + "?";
}

// The word that ends a .dialog line whose answer the vault cannot give: a
// real dialog offers only the vault's folders and documents, so such an
// answer is refused unless the line says it is meant (a test of what a
// plug-in does with ids the vault does not have).
const std::string kUnlisted = "unlisted";

std::string notListed(const std::string& what) {
    return what + ": a real dialog offers only what the vault holds (end the line with " + kUnlisted +
           " for an answer the vault cannot give)";
}

std::string dialogDirective(const Words& a, Action& act) {
    const bool unlisted = a.size() > 3 && a[a.size() - 1] == kUnlisted;
    const size_t n = a.size() - (unlisted ? 1 : 0);
    Vault& vault = world().vault;
    if (n >= 2 && a[1] == "document") {
        DocumentAnswer ans;
        if (n == 3 && a[2] == "cancel") {
            ans.result = 0;
        } else if (n == 4 && a[2] == "result") {
            if (!parseInt32(a[3], ans.result)) return "bad dialog result: " + a[3];
        } else if (n == 4) {
            ans.result = 1;
            if (!parseInt32(a[2], ans.project) || !parseInt32(a[3], ans.document))
                return "bad document ids: " + a[2] + " " + a[3];
        } else {
            return usage("document");
        }
        // A choice (a result of 1) hands out the ids of one of the vault's
        // documents. Its folder is checked with the line (a session makes no
        // folders); the document when the line runs, as the session may
        // have registered it by then.
        if (ans.result == 1 && !unlisted && !vault.project(ans.project)) {
            if (a[2] == "result") return notListed("result 1 hands out the ids 0 0, no document of the vault");
            return notListed("no folder " + std::to_string(ans.project));
        }
        act = [ans, unlisted] {
            World& w = world();
            if (ans.result == 1 && !unlisted && !w.vault.document(ans.project, ans.document))
                return hostFailed(notListed("no document " + std::to_string(ans.document) + " in folder " +
                                            std::to_string(ans.project)) +
                                  "; the dialog was given no answer");
            w.documentAnswers.push_back(ans);
        };
        return "";
    }
    if (n == 3 && a[1] == "project") {
        std::optional<VxId> ans;
        if (a[2] != "cancel") {
            int id;
            if (!parseInt32(a[2], id)) return "bad project id: " + a[2];
            // A result of 0 or less is no choice; one above 0 is a folder's id.
            if (id > 0 && !unlisted && !vault.project(id)) return notListed("no folder " + a[2]);
            ans = id;
        }
        act = [ans] { world().projectAnswers.push_back(ans); };
        return "";
    }
    return usage();
}

std::string failDirective(const Words& a, Action& act) {
    if (a.size() < 3) return usage();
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
        if (a[next] != "error" || a.size() < next + 2 || !parseInt32(a[next + 1], f.errorId)) return usage();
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

std::string textDirective(const Words& a, Action& act) {
    if (a.size() < 3) return usage();
    if (!faultable(a[1])) return unknownOperation(a[1]);
    // Which operations hand back a text, and of which kind, the table says.
    const TextKind kind = operationNamed(a[1])->text;
    if (kind == TextKind::None)
        return "the operation " + a[1] + " hands back no text: .text cannot give it one (.fail " + a[1] +
               " RESULT arms its result)";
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
        // A narrow text reaches the plug-in in the host's code page: with
        // stand-in characters it would see another text than the session
        // names. (A wide one holds any text.)
        std::string host;
        if (kind == TextKind::Narrow && !toHost(f.text, host)) return notInCodePage("text");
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
                                             std::to_string(d.id) + " " + d.fileName + (d.out ? " [out]" : "") +
                                             (d.lockedBy.empty() ? "" : " [locked by " + d.lockedBy + "]"));
        if (depth < 64) printVaultFolder(p.id, depth + 1);
    }
}

// Every field of one document, named as vault.json names it; an empty text
// shows as "(empty)", so that no line ends in a blank.
void printDocument(VxId project, VxId id) {
    World& w = world();
    const Document* d = w.vault.document(project, id);
    std::string which = "document " + std::to_string(id) + " in folder " + std::to_string(project);
    if (!d) return w.emit(EventKind::Vault, "no " + which);
    auto named = [](const std::vector<NamedId>& list, int n) {
        if (n == 0) return std::string("0 (none)");
        for (const auto& x : list)
            if (x.id == n) return std::to_string(n) + " " + x.name;
        return std::to_string(n);
    };
    auto text = [](const std::string& t) { return t.empty() ? std::string("(empty)") : t; };
    const std::pair<const char*, std::string> fields[] = {
        {"name", text(d->name)},
        {"fileName", text(d->fileName)},
        {"description", text(d->description)},
        {"version", text(d->version)},
        {"created", text(d->created)},
        {"updated", text(d->updated)},
        {"fileUpdated", text(d->fileUpdated)},
        {"lastLocked", text(d->lastLocked)},
        {"state", named(w.vault.states, d->state)},
        {"workflow", named(w.vault.workflows, d->workflow)},
        {"application", std::to_string(d->application)},
        {"lockedBy", d->lockedBy.empty() ? "(nobody: not locked)" : d->lockedBy},
        {"out", d->out ? "true (copied out, not released)" : "false"},
        {"localCopy", text(d->localCopy)},
        {"file", text(d->file) + " (" + std::to_string(d->content.size()) +
                     (d->content.size() == 1 ? " byte" : " bytes") + " stored)"},
    };
    w.emit(EventKind::Vault, which + " (" + w.vault.projectPath(project, false, "\\") + ")");
    for (const auto& [name, value] : fields) w.emit(EventKind::Vault, std::string("  ") + name + ": " + value);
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
    if (a.size() == 4 && a[1] == "document") {
        int p, d;
        if (!parseInt32(a[2], p) || !parseInt32(a[3], d)) return "bad document ids: " + a.rest(2);
        act = [p, d] { printDocument(p, d); };
        return "";
    }
    return usage();
}

std::string cfgDirective(const Words& a, Action& act) {
    if (a.size() < 2) return usage();
    std::string name, value;
    if (!toHost(a[1], name) || !toHost(a.rest(2), value)) return notInCodePage("variable");
    act = [name, value] { world().cfg[name] = value; };
    return "";
}

std::string uncfgDirective(const Words& a, Action& act) {
    if (a.size() != 2) return usage();
    std::string name;
    if (!toHost(a[1], name)) return notInCodePage("variable");
    act = [name] { world().cfg.erase(name); };
    return "";
}

std::string taskDirective(const Words& a, Action& act) {
    if (a.size() != 3 || (a[2] != "on" && a[2] != "off")) return usage();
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

std::string unloadDirective(const Words& a, Action& act) {
    if (a.size() != 2) return usage();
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

std::string errorDirective(const Words& a, Action& act) {
    int id;
    if (a.size() < 2 || !parseInt32(a[1], id)) return usage();
    std::string message = a.rest(2);
    act = [id, message] {
        World& w = world();
        w.lastError.id = id;
        w.lastError.message = message;
        w.errorMessages[id] = message;
    };
    return "";
}

std::string errorDetailDirective(const Words& a, Action& act) {
    std::string detail = a.rest(1);
    act = [detail] { world().lastError.detail = detail; };
    return "";
}

std::string openDirective(const Words& a, Action& act) {
    int p, doc, arg = 1;
    if (a.size() < 3 || a.size() > 4 || !parseInt32(a[1], p) || !parseInt32(a[2], doc) ||
        (a.size() == 4 && !parseInt32(a[3], arg)))
        return usage();
    act = [p, doc, arg] {
        const Document* found = world().vault.document(p, doc);
        openDocument(p, doc, found ? utf8ToHost(world().codePage, found->fileName) : "", arg);
    };
    return "";
}

std::string openLocalDirective(const Words& a, Action& act) {
    if (a.size() < 2) return usage();
    std::string name;
    if (!toHost(a.rest(1), name)) return notInCodePage("file name");
    act = [name] { openDocument(0, 0, name, 1); };
    return "";
}

std::string onDirective(const Words& a, Action& act) {
    World::MacroHandler h;
    size_t at = 2;
    for (; at < a.size() && (a[at] == "once" || a[at] == "optional"); ++at) (a[at] == "once" ? h.once : h.optional) = true;
    if (at >= a.size()) return usage();
    h.macro = a[1];
    if (!toHost(a.rest(at), h.keyin)) return notInCodePage("key-in");
    act = [h] { world().macroHandlers.push_back(h); };
    return "";
}

std::string offDirective(const Words& a, Action& act) {
    if (a.size() != 2) return usage();
    std::string macro = a[1];
    act = [macro] {
        bool any = false;
        for (auto& h : world().macroHandlers)
            if (!h.removed && iequals(h.macro, macro)) h.removed = any = true;
        if (!any) hostFailed("no .on handler for " + macro + " is there: nothing to remove");
    };
    return "";
}

// Another program keeps a local file open for writing, sharing reading and
// writing, or nothing; or closes it.
std::string holdDirective(const Words& a, Action& act) {
    bool hold = a[0] == ".hold";
    std::string path = a.rest(1);
    bool exclusive = hold && a.size() > 2 && a[a.size() - 1] == "exclusive";
    if (exclusive) path = path.substr(0, a.at[a.size() - 1] - a.at[1]);
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
    if (path.empty()) return usage();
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

std::string helpDirective(const Words& a, Action& act);

constexpr InTranscript kShown = InTranscript::Shown;
constexpr InTranscript kHidden = InTranscript::Hidden;

// Every directive: its name, whether its line shows in the transcript (those
// that change the host or the vault do, so a reader sees what made the events
// that follow; .on, .off, .print and .help change nothing by themselves), its
// usage (forms apart by " | "), what it does, and its reader.
const DirectiveInfo kDirectives[] = {
    {".dialog", kShown, "document PROJECT DOCUMENT [unlisted] | document cancel | document result N",
     "the next document dialog returns 1 with these ids, or 0, or N; ids the vault does not hold only with "
     "unlisted",
     dialogDirective},
    {".dialog", kShown, "project ID [unlisted] | project cancel",
     "the next folder dialog returns ID, or 0; a folder the vault does not hold only with unlisted", nullptr},
    {".on", kHidden, "MACRO [once] [optional] KEYIN",
     "whenever the macro MACRO runs, the host then runs KEYIN, with $1... (the reply's words) and $* (all of them) "
     "put in; once: only the first time; optional: no warning when it never ran",
     onDirective},
    {".open", kShown, "PROJECT DOCUMENT [ARG]", "the host opens that vault document; open hooks get ARG (default 1)",
     openDirective},
    {".open-local", kShown, "NAME", "the host opens a document that is not in the vault", openLocalDirective},
    {".off", kHidden, "MACRO", "remove the .on handlers of the macro MACRO", offDirective},
    {".cfg", kShown, "NAME [VALUE]", "define a host configuration variable", cfgDirective},
    {".uncfg", kShown, "NAME", "remove a host configuration variable", uncfgDirective},
    {".task", kShown, "NAME on|off", "load or unload a host task (the vault integration task is VLK)", taskDirective},
    {".unload", kShown, "NAME", "unload a plug-in; its unload hook runs, the next load is a fresh load",
     unloadDirective},
    {".fail", kShown, "OPERATION RESULT [always|nth N] [error ID MESSAGE [| DETAIL]]",
     "the next (every, the Nth) call of a platform operation returns RESULT, leaves that error, and does nothing else",
     failDirective},
    {".text", kShown, "OPERATION null|long N|TEXT",
     "the next call of a text operation yields null, N characters or TEXT", textDirective},
    {".error", kShown, "ID MESSAGE", "set the vault's last error", errorDirective},
    {".error-detail", kShown, "DETAIL", "set the detail of the vault's last error", errorDetailDirective},
    {".hold", kShown, "PATH [exclusive]",
     "another program keeps the local file open for writing, sharing reading and writing (or nothing)", holdDirective},
    {".release", kShown, "PATH", "the other program closes the local file", holdDirective},
    {".print", kHidden, "cfg [PREFIX] | vault | document PROJECT DOCUMENT",
     "print the configuration variables, the vault's folders and documents, or every field of one document",
     printDirective},
    {".help", kHidden, "[NAME]",
     "at the prompt: list the directives, or show the usage of one (.help fail); a script passes over it",
     helpDirective},
};

std::string directiveNames();

// The prompt prints the usage; a name must be a directive's.
std::string helpDirective(const Words& a, Action& act) {
    if (a.size() > 2) return usage();
    if (a.size() == 2) {
        std::string name = a[1][0] == '.' ? a[1] : "." + a[1];
        bool known = std::any_of(std::begin(kDirectives), std::end(kDirectives),
                                 [&](const DirectiveInfo& d) { return name == d.name; });
        if (!known) return "unknown directive " + name + " (the directives: " + directiveNames() + ")";
    }
    act = [] {};
    return "";
}

// "usage: " and each form of the directive name, from the table: of every
// row of that name, or of the rows whose usage begins with the word form.
std::string usageMessage(const std::string& name, const std::string& form) {
    std::string out;
    for (const auto& d : kDirectives) {
        std::string forms = d.usage;
        if (name != d.name || (!form.empty() && forms.rfind(form + " ", 0) != 0)) continue;
        for (size_t from = 0;;) {
            size_t bar = forms.find(" | ", from);
            out += (out.empty() ? "usage: " : " | ") + name + " " + forms.substr(from, bar - from);
            if (bar == std::string::npos) break;
            from = bar + 3;
        }
    }
    return out;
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
            if (e == kUsage || e.rfind(kUsage + " ", 0) == 0)
                return usageMessage(d.name, e.size() > kUsage.size() ? e.substr(kUsage.size() + 1) : "");
            if (e.empty() && act && d.shown == InTranscript::Shown) {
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
