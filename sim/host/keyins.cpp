// The simulated CAD host's key-in processor: a key-in is split into words
// and run, and the key-ins it sends are run after it, in order.
#include "call.hpp"
#include "host.hpp"

namespace sim {

namespace {

const size_t kMaxChain = 1000;  // key-ins one script line may cause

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

void macroKeyin(const std::vector<std::string>& words) {
    World& w = world();
    if (words.size() < 3 || words[2].empty()) {
        w.emit(EventKind::Error, "vba run: no macro named");
        return;
    }
    w.macrosRun.push_back(w.shown(words[2]));
    for (const auto& [macro, handlers] : w.macroHandlers)
        if (iequals(macro, w.macrosRun.back()))
            for (const auto& k : handlers) w.pendingKeyins.push_back({k, true});
}

void execute(const std::string& line) {
    std::vector<std::string> words = splitWords(line);
    if (iequals(words[0], "load"))
        loadKeyin(words);
    else if (words.size() >= 2 && iequals(words[0], "vba") && iequals(words[1], "run"))
        macroKeyin(words);
    else if (!line.empty())
        world().emit(EventKind::Error, "Unknown key-in: " + world().shown(line));
}

}  // namespace

bool runKeyin(const std::string& line, bool echo) {
    World& w = world();
    if (echo) w.emit(EventKind::Input, w.shown(line));
    execute(line);
    for (size_t n = 0; !w.pendingKeyins.empty(); ++n) {
        if (n == kMaxChain) {
            w.pendingKeyins.clear();
            w.emit(EventKind::Error, "Key-in chain stopped after " + std::to_string(kMaxChain) + " key-ins");
            return false;
        }
        World::PendingKeyin k = w.pendingKeyins.front();
        w.pendingKeyins.pop_front();
        if (k.echo) w.emit(EventKind::Input, w.shown(k.text));
        execute(k.text);
    }
    return true;
}

}  // namespace sim
