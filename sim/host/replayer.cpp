// The replay of a recording of the platform boundary (docs/recording.md):
// the recording's calls into the plug-ins made in order, and every call
// they make held against the recording and answered from it, for hostsim
// replay. Here the recording is read, stepped through and reported on;
// replay_compare.cpp judges whether a call is the recorded one, and
// replay_answer.cpp gives the answer its line holds.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "call.hpp"
#include "host.hpp"
#include "recording_values.hpp"
#include "replay_parts.hpp"
#include "simworld_recording.h"

namespace sim {

namespace {

using namespace recording;
using replay::Replaying;

// A line of the recording as the file holds it; parsed when it is reached,
// so that a recording takes little more memory than its own size.
struct Line {
    int number;  // in the file, from 1
    std::string_view raw;
};

// The deepest nesting of arrays and objects a line may hold: a recorded line
// nests five deep at most. Counted before the line is parsed, so that
// neither the parser nor a report that prints the line goes deeper.
const int kDepthMax = 16;

// Whether a line nests at most kDepthMax deep, brackets inside strings not
// counted.
bool shallow(std::string_view s) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kDepthMax) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// A line as the report shows it: the file's own bytes, cut at a character
// after kShownMax bytes.
const size_t kShownMax = 4096;
std::string shownLine(std::string_view raw) {
    if (raw.size() <= kShownMax) return std::string(raw);
    size_t cut = kShownMax;
    while (cut > 0 && (static_cast<unsigned char>(raw[cut]) & 0xC0) == 0x80) --cut;
    return std::string(raw.substr(0, cut)) + "... (" + std::to_string(raw.size()) + " bytes)";
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class Replayer : public Boundary {
public:
    // Reads the recording's lines (the text is kept, each line parsed when
    // it is reached); the reason when it is no recording hostsim replays. A
    // last line cut short (no newline, no whole object) is left out: the
    // recording replays up to the line before it.
    std::string load(std::string text) {
        text_ = std::move(text);
        std::string_view all(text_);
        int number = 0;
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            bool last = end == std::string_view::npos;
            std::string_view line = all.substr(at, last ? std::string_view::npos : end - at);
            at = last ? all.size() : end + 1;
            ++number;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.empty()) continue;
            std::string where = "line " + std::to_string(number) + ": ";
            if (line.size() > kLineMax)
                return where + std::to_string(line.size()) + " bytes, longer than a recording's line (" +
                       std::to_string(kLineMax) + ")";
            // Each line is parsed when the replay reaches it (one that is
            // no JSON object is a divergence there); the header now, and
            // the last line to tell whether it is whole.
            bool deep = !shallow(line);
            bool whole = !deep && line.front() == '{' &&
                         ((number > 1 && !last) || Json::accept(line.begin(), line.end()));
            if (!whole && last && number > 1) {
                cutLine_ = number;
                break;
            }
            if (deep) return where + "nested more than " + std::to_string(kDepthMax) + " deep";
            if (!whole) return where + "not a JSON object";
            if (number == 1) {
                std::string why = header(Json::parse(line.begin(), line.end()));
                if (!why.empty()) return "line 1: " + why;
                continue;
            }
            lines_.push_back({number, line});
        }
        if (number == 0) return "an empty file, no recording";
        if (replaying_.codePage == 0) return "line 1: not a recording's header";
        return "";
    }

    std::string header(const Json& j) {
        if (textMember(j, "format") != "qel-recording") return "not a recording's header";
        Json version = member(j, "version");
        if (integerIn(version, 1, 1) != 1) return "a recording of format version " + dumped(version) + "; hostsim reads version 1";
        Json cp = member(j, "codePage");
        auto page = integerIn(cp, 0, 65535);
        if (!page || !knownCodePage(static_cast<int>(*page)))
            return "the code page " + dumped(cp) + " is none of 65001, 1252 and 932";
        replaying_.codePage = static_cast<int>(*page);
        return "";
    }

    int codePage() const { return replaying_.codePage; }

    // Plays the next hook line: 1 when one was played, 0 at the end of the
    // recording, -1 at a divergence.
    int step() {
        try {
            return stepOnce();
        } catch (...) {
            failed(next_ < lines_.size() ? &lines_[next_] : nullptr);
            return -1;
        }
    }

    // Nothing a line holds may throw into the plug-in: an exception there
    // ends the replay at that line.
    bool answer(const BoundaryCall& x, Answer& a) override {
        try {
            return answerCall(x, a);
        } catch (...) {
            failed(next_ < lines_.size() ? &lines_[next_] : nullptr);
            return answerEmpty(x, a);
        }
    }
    void hookCalled(const HookCall& h) override {
        try {
            hookEntered(h);
        } catch (...) {
            failed(next_ < lines_.size() ? &lines_[next_] : nullptr);
        }
    }
    void hookReturned(const HookCall& h, int result) override {
        try {
            hookLeft(h, result);
        } catch (...) {
            failed(next_ < lines_.size() ? &lines_[next_] : nullptr);
        }
    }

private:
    void failed(const Line* l) { diverge(l, "the recording's line cannot be read as an event", Json()); }

    int stepOnce() {
        if (!divergence_.empty()) return -1;
        if (next_ >= lines_.size()) {
            if (cutLine_ && !cutShown_) {
                cutShown_ = true;
                world().emit(EventKind::Warning, "the recording is cut inside line " + std::to_string(cutLine_) +
                                                     ": replayed up to the line before it");
            }
            return 0;
        }
        const Line& l = lines_[next_];
        std::string dir = textMember(parsed(l), "dir");
        if (dir == "stop") {
            next_ = lines_.size();
            World& w = world();
            w.emit(EventKind::Warning, "the recording stops here: " + dumped(parsed(l).value("reason", Json("no reason"))));
            return 0;
        }
        if (dir != "hook") {
            diverge(l, "the recording holds a call the plug-in did not make: no hook of it is running", Json());
            return -1;
        }
        std::string op = textMember(parsed(l), "op");
        std::string plugin = textMember(parsed(l), "plugin");
        const Json in = parsed(l).value("in", Json::object());
        size_t before = next_;
        if (op == "QelMain" || op == "QelReloadHook") {
            std::vector<std::string> words;
            Json argv = member(in, "argv");
            for (const auto& a : argv.is_array() ? argv : Json::array())
                words.push_back(narrowBytes(a, replaying_.codePage).value_or(""));
            std::string line;
            for (size_t i = 0; i < words.size(); ++i) line += (i ? " " : "") + words[i];
            world().emit(EventKind::Input, world().shown(line));
            // The plug-in is loaded from the plug-in folder by the name the
            // recording gives: a name and nothing more, never a path.
            if (plugin.empty() || plugin == "." || plugin == ".." ||
                plugin.find_first_of("/\\:") != std::string::npos) {
                diverge(l, "the recording names a plug-in that is no plain name: " + plugin, Json());
                return -1;
            }
            if (words.size() < 2 || !iequals(words[1], plugin) || lower(words[0]) != "load") {
                diverge(l, "the recording's " + op + " is not a load key-in of " + plugin, Json());
                return -1;
            }
            loadKeyin(words);
        } else if (op == "QelDocumentOpenHook") {
            auto fileName = in.contains("fileName") ? narrowBytes(in["fileName"], replaying_.codePage) : std::nullopt;
            int mode = static_cast<int>(integerIn(member(in, "mode"), INT32_MIN, INT32_MAX).value_or(0));
            openDocument(0, 0, fileName.value_or(""), mode);
        } else if (op == "QelUnloadHook") {
            unloadPlugin(plugin);
        } else {
            diverge(l, "the host has no hook " + op, Json());
            return -1;
        }
        std::vector<std::string> failures = takeHostFailures();
        if (divergence_.empty() && next_ == before) {
            std::string why = "the host could not call " + op + " of " + plugin;
            if (!failures.empty()) why += ": " + failures.front();
            else why += ": the plug-in has not registered it";
            diverge(l, why, Json());
        }
        return divergence_.empty() ? 1 : -1;
    }

    bool answerCall(const BoundaryCall& x, Answer& a) {
        Json made = replay::madeCall(x);
        if (!divergence_.empty()) return answerEmpty(x, a);
        if (next_ >= lines_.size()) {
            diverge(nullptr, "the plug-in made a call after the end of the recording", made);
            return answerEmpty(x, a);
        }
        const Line& l = lines_[next_];
        std::string why = replay::compareCall(replaying_, x, parsed(l), made, difference_);
        if (!why.empty()) {
            diverge(&l, why, made);
            return answerEmpty(x, a);
        }
        if (replay::lentRuntime(x)) {
            // The host's own C runtime answers, from the call's real inputs;
            // the recorded result is held against it when it returns.
            lent_ = &l;
            ++next_;
            return false;
        }
        why = replay::answerFrom(replaying_, x, parsed(l), a);
        if (!why.empty()) {
            diverge(&l, why, made);
            return answerEmpty(x, a);
        }
        ++next_;
        return true;
    }

    void returned(const BoundaryCall& x, const Outcome& o) override {
        try {
            callReturned(x, o);
        } catch (...) {
            failed(lent_);
        }
    }

    void callReturned(const BoundaryCall& x, const Outcome& o) {
        const Line* lent = lent_;
        lent_ = nullptr;
        if (lent) {
            const Json& recorded = parsed(*lent);
            const Json r = member(recorded, "result");
            Json given = x.result == ResultRole::Value ? resultJson(x, o) : member(member(recorded, "in"), x.params[0].name);
            if (r != given)
                diverge(lent, "the recorded result of " + std::string(opName(x)) + " is not what the call gives: " + dumped(r) +
                                  " recorded, " + dumped(given) + " given",
                        replay::madeCall(x));
        }
    }

    // After a divergence the plug-in runs on to the end of its hook: every
    // call gives 0 (or null) and writes empty texts, except the lent C
    // runtime's, which computes as ever. What the plug-in sends through a
    // call answered so still shows, as a host that accepts it shows it.
    bool answerEmpty(const BoundaryCall& x, Answer& a) {
        if (replay::lentRuntime(x)) return false;
        replay::answerEmpty(x, a);
        return true;
    }

    void hookEntered(const HookCall& h) {
        std::string plugin = h.plugin ? h.plugin : "", type = hookType(h);
        Json made{{"plugin", plugin}, {"dir", "hook"}, {"op", type}, {"in", hookInputs(h)}};
        if (!divergence_.empty()) return;
        if (next_ >= lines_.size()) return diverge(nullptr, "the host called a hook after the end of the recording", made);
        const Line& l = lines_[next_];
        Json recorded = parsed(l);
        if (recorded.value("dir", Json()) != "hook" || recorded.value("op", Json()) != type ||
            recorded.value("plugin", Json()) != plugin)
            return diverge(&l, "the host called another hook than the recording holds", made);
        Json in = recorded.value("in", Json::object());
        if (in.is_object()) {
            // Texts compare by their bytes: the renderings beside them are
            // each writer's own.
            if (in.contains("argv") && in["argv"].is_array())
                for (Json& word : in["argv"]) word = replay::normalisedNarrow(word, replaying_.codePage);
            // A document's file name is left out of a recording (or kept, in
            // an older one): only whether there is one is compared.
            if (type == "QelDocumentOpenHook" && in.contains("fileName") && !in["fileName"].is_null() &&
                !made["in"]["fileName"].is_null())
                in["fileName"] = made["in"]["fileName"];
        }
        if (in != made["in"]) return diverge(&l, "the hook's inputs differ from the recording", made);
        ++next_;
    }

    void hookLeft(const HookCall& h, int result) {
        std::string plugin = h.plugin ? h.plugin : "", type = hookType(h);
        Json made{{"plugin", plugin}, {"dir", "return"}, {"op", type}, {"result", result}};
        if (!divergence_.empty()) return;
        if (next_ >= lines_.size()) return diverge(nullptr, "the recording ends inside the hook " + type, made);
        const Line& l = lines_[next_];
        if (parsed(l).value("dir", Json()) != "return")
            return diverge(&l, "the plug-in returned from its hook, and the recording holds a call more", made);
        if (parsed(l).value("op", Json()) != type || parsed(l).value("plugin", Json()) != plugin)
            return diverge(&l, "the recording returns from another hook", made);
        if (parsed(l).value("result", Json()) != result) return diverge(&l, "the hook returned another result", made);
        ++next_;
    }

public:
    std::string report(const std::string& file) const {
        if (divergence_.empty()) return "";
        std::string at = divergenceLine_ ? file + ":" + std::to_string(divergenceLine_) : file + ": at its end";
        std::string out = at + ": divergence: " + divergence_ + "\n";
        out += "  recorded: " + recordedShown_ + "\n";
        out += "  made:     " + madeShown_ + "\n";
        if (!difference_.empty()) out += "  " + difference_ + "\n";
        return out;
    }

private:
    static std::string shownAs(const Json& j) { return j.is_null() ? "(nothing)" : dumped(j); }

    void diverge(const Line* l, const std::string& why, const Json& made) {
        if (!divergence_.empty()) return;
        divergence_ = why;
        divergenceLine_ = l ? l->number : cutLine_;
        if (!l && cutLine_) divergence_ += " (the recording is cut inside this line)";
        recordedShown_ = l ? shownLine(l->raw) : "(the end of the recording)";
        madeShown_ = shownAs(made);
    }
    void diverge(const Line& l, const std::string& why, const Json& made) { diverge(&l, why, made); }

    // The line's object, parsed when first asked for (the one line a step
    // reads is kept).
    const Json& parsed(const Line& l) {
        if (parsedNumber_ != l.number) {
            parsed_ = Json::parse(l.raw.begin(), l.raw.end());
            parsedNumber_ = l.number;
        }
        return parsed_;
    }

    std::string text_;  // the recording's bytes, which the lines view
    std::vector<Line> lines_;
    Json parsed_;
    int parsedNumber_ = 0;
    int cutLine_ = 0;  // the line a cut recording ends inside, 0 for none
    bool cutShown_ = false;
    size_t next_ = 0;
    Replaying replaying_;  // the code page, the pairing of addresses, what the replay hands out
    std::string divergence_, recordedShown_, madeShown_, difference_;
    int divergenceLine_ = 0;
    const Line* lent_ = nullptr;  // the line of the lent C runtime's call now returning
};

std::unique_ptr<Replayer> gReplayer;
// Owns the text that simw_replay_report returns.
std::string gText;

// capacity counts the terminator: snprintf cuts a longer reason to capacity - 1 bytes and still
// ends it with a zero.
void putError(char* err, int capacity, const std::string& why) {
    if (!err || capacity < 1) return;
    std::snprintf(err, static_cast<size_t>(capacity), "%s", why.c_str());
}

}  // namespace

}  // namespace sim

using namespace sim;

extern "C" {

SIMW_API int simw_replay_load(const char* text, size_t length, char* err, int capacity) {
    return guarded(1, [&] {
        auto r = std::make_unique<Replayer>();
        std::string why = length > recording::kSizeLimit
                              ? std::to_string(length) + " bytes, more than the " +
                                    std::to_string(recording::kSizeLimit) + " a recording may hold"
                              : r->load(std::string(text ? text : "", text ? length : 0));
        if (!why.empty()) {
            putError(err, capacity, why);
            return 1;
        }
        gReplayer = std::move(r);
        return 0;
    });
}

// 0 means that no replay is loaded.
SIMW_API int simw_replay_code_page(void) { return gReplayer ? gReplayer->codePage() : 0; }

SIMW_API int simw_replay_step(void) {
    if (!gReplayer) return 0;
    // The replayer is the boundary only during a step. The result is held in r so that the
    // boundary is taken off again after a divergence too, and no pointer to the replayer is left
    // behind for simw_replay_end to invalidate.
    setBoundary(gReplayer.get());
    int r = guarded(-1, [&] { return gReplayer->step(); });
    setBoundary(nullptr);
    return r;
}

// The text is empty without a divergence or without a replay. The pointer is good until the next
// call of this function, which overwrites gText, so the caller copies what it wants to keep.
SIMW_API const char* simw_replay_report(const char* file) {
    gText = gReplayer ? gReplayer->report(file ? file : "") : "";
    return gText.c_str();
}

// Also frees the id arrays and handles given to the plug-ins, so it belongs after the last step.
// The report has to be fetched before it.
SIMW_API void simw_replay_end(void) { gReplayer.reset(); }

}  // extern "C"
