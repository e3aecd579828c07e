// The simulated CAD host's key-in processor: a key-in is split into words
// and run, and the key-ins it sends are run after it, in order.
#include <algorithm>
#include <cctype>

#include "call.hpp"
#include "host.hpp"

namespace sim {

namespace {

// What one script line may cause: a handler that sends its own macro, or a
// plug-in that answers every key-in with another, never ends by itself.
const size_t kMaxChain = 1000;                   // key-ins
const size_t kMaxChainOutput = size_t(1) << 20;  // bytes of transcript events, the trace's aside

// Key-in words are split at every single blank: two blanks make an empty word.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t start = 0;
    for (;;) {
        size_t blank = line.find(' ', start);
        words.push_back(line.substr(start, blank - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    return words;
}

void failed(const std::string& what) {
    world().emit(EventKind::Error, what);
    hostFailed(what);
}

// The bytes of transcript that the events from index `from` on hold. The
// trace of the platform calls is recorded with --trace or without it: it
// does not count, so a chain stops at the same place either way.
size_t eventBytes(const World& w, size_t from) {
    size_t n = 0;
    for (size_t i = from; i < w.events.size(); ++i)
        if (w.events[i].kind != EventKind::Call) n += w.events[i].text.size();
    return n;
}

// A handler's key-in with the reply's words put in: $1... the words after
// the macro's name, $* all of them as the reply has them, $0 the macro's
// name, $$ a '$'. Any other '$' stays as it is. False, with the reason, when
// the key-in names a word the reply does not have.
bool fillIn(const std::string& keyin, const std::vector<std::string>& words, std::string& out, std::string& why) {
    out.clear();
    for (size_t i = 0; i < keyin.size(); ++i) {
        char c = keyin[i];
        char next = i + 1 < keyin.size() ? keyin[i + 1] : '\0';
        if (c != '$' || !(next == '$' || next == '*' || std::isdigit(static_cast<unsigned char>(next)))) {
            out += c;
        } else if (next == '$') {
            out += '$';
            ++i;
        } else if (next == '*') {
            for (size_t w = 3; w < words.size(); ++w) out += (w > 3 ? " " : "") + words[w];
            ++i;
        } else {
            size_t end = i + 1;
            while (end < keyin.size() && std::isdigit(static_cast<unsigned char>(keyin[end]))) ++end;
            std::string digits = keyin.substr(i + 1, end - i - 1);
            size_t n = digits.size() > 6 ? size_t(-1) : std::stoul(digits);
            if (n != size_t(-1) && n + 2 < words.size()) {
                out += words[n + 2];
            } else {
                size_t have = words.size() - 3;
                why = "$" + digits + " names a word the reply does not have (it has " + std::to_string(have) +
                      (have == 1 ? " word" : " words") + " after the macro's name)";
                return false;
            }
            i = end - 1;
        }
    }
    return true;
}

void macroKeyin(const std::vector<std::string>& words) {
    World& w = world();
    if (words.size() < 3 || words[2].empty()) {
        failed("vba run: no macro named");
        return;
    }
    w.macrosRun.push_back(w.shown(words[2]));
    for (auto& h : w.macroHandlers) {
        if (h.removed || !iequals(h.macro, w.macrosRun.back())) continue;
        h.ran = true;
        h.removed = h.once;
        std::string keyin, why;
        if (fillIn(h.keyin, words, keyin, why))
            w.pendingKeyins.push_back({keyin, true});
        else
            failed(".on " + h.macro + ": " + why + "; its key-in was not run");
    }
}

void execute(const std::string& line) {
    std::vector<std::string> words = splitWords(line);
    if (iequals(words[0], "load"))
        loadKeyin(words);
    else if (words.size() >= 2 && iequals(words[0], "vba") && iequals(words[1], "run"))
        macroKeyin(words);
    else if (!line.empty())
        failed("Unknown key-in: " + world().shown(line));
}

}  // namespace

bool runKeyin(const std::string& line, bool echo) {
    World& w = world();
    size_t from = w.events.size();
    if (echo) w.emit(EventKind::Input, w.shown(line));
    execute(line);
    size_t bytes = 0;
    for (size_t n = 0; !w.pendingKeyins.empty(); ++n) {
        bytes += eventBytes(w, from);
        from = w.events.size();
        if (n == kMaxChain || bytes > kMaxChainOutput) {
            w.pendingKeyins.clear();
            failed("Key-in chain stopped after " + std::to_string(n) + " key-ins" +
                   (n == kMaxChain ? "" : ": its transcript passed 1 MiB (" + std::to_string(kMaxChainOutput) +
                                              " bytes)"));
            return false;
        }
        World::PendingKeyin k = w.pendingKeyins.front();
        w.pendingKeyins.pop_front();
        if (k.echo) w.emit(EventKind::Input, w.shown(k.text));
        execute(k.text);
    }
    return true;
}

int warnHandlersThatNeverRan() {
    World& w = world();
    int count = 0;
    for (auto& h : w.macroHandlers) {
        if (h.ran || h.optional) continue;
        std::string keyin = w.shown(h.keyin);
        if (keyin.size() > 80) keyin = keyin.substr(0, hostCutPoint(kCodePageUtf8, keyin, 77)) + "...";
        std::string text = ".on " + h.macro + " " + keyin + " never ran: ";
        bool macroRan = std::any_of(w.macrosRun.begin(), w.macrosRun.end(),
                                    [&](const std::string& m) { return iequals(m, h.macro); });
        if (h.removed) {
            text += ".off removed it before its macro ran";
        } else if (macroRan) {
            text += "its macro ran only before it was given";
        } else {
            text += "no macro " + h.macro + " ran";
            // A misspelt macro name is the likely reason: the nearest that ran.
            const size_t bound = std::min<size_t>(2, h.macro.size() / 3);
            std::string nearest;
            size_t best = bound + 1;
            for (const auto& ran : w.macrosRun) {
                size_t d = editDistance(h.macro, ran, bound);
                if (d < best) {
                    best = d;
                    nearest = ran;
                }
            }
            if (!nearest.empty()) text += "; did you mean " + nearest + "?";
        }
        w.emit(EventKind::Warning, text);
        h.optional = true;  // said once
        ++count;
    }
    return count;
}

}  // namespace sim
