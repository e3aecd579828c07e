// The replay of a recording of the platform boundary (docs/recording.md):
// the recording's calls into the plug-ins made in order, and every call
// they make answered from the recording and checked against it, for
// hostsim replay.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "call.hpp"
#include "host.hpp"
#include "recording_values.hpp"
#include "simworld_recording.h"

namespace sim {

namespace {

using namespace recording;

const long long kMaxIds = 1024;  // ids of one array a replay hands out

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

// An integer member within [min, max]; nullopt for anything else.
std::optional<long long> integerIn(const Json& v, long long min, long long max) {
    if (v.is_number_unsigned()) {
        auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(max)) return std::nullopt;
        return static_cast<long long>(u);
    }
    if (!v.is_number_integer()) return std::nullopt;
    long long n = v.get<long long>();
    if (n < min || n > max) return std::nullopt;
    return n;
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
        if (codePage_ == 0) return "line 1: not a recording's header";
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
        codePage_ = static_cast<int>(*page);
        return "";
    }

    int codePage() const { return codePage_; }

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
                words.push_back(narrowBytes(a, codePage_).value_or(""));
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
            auto fileName = in.contains("fileName") ? narrowBytes(in["fileName"], codePage_) : std::nullopt;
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
        Json made = madeCall(x);
        if (!divergence_.empty()) return answerEmpty(x, a);
        if (next_ >= lines_.size()) {
            diverge(nullptr, "the plug-in made a call after the end of the recording", made);
            return answerEmpty(x, a);
        }
        const Line& l = lines_[next_];
        std::string why = compareCall(x, parsed(l), made);
        if (!why.empty()) {
            diverge(&l, why, made);
            return answerEmpty(x, a);
        }
        if (lentRuntime(x)) {
            // The host's own C runtime answers, from the call's real inputs;
            // the recorded result is held against it when it returns.
            lent_ = &l;
            ++next_;
            return false;
        }
        why = answerFrom(x, parsed(l), a);
        if (!why.empty()) {
            diverge(&l, why, made);
            return answerEmpty(x, a);
        }
        ++next_;
        answered_ = true;
        return true;
    }

    // The C runtime's functions the host lends: what they give follows from
    // their inputs, so the replay computes it and never takes it from the
    // file (a recorded wcslen shorter than the text would let a copy run
    // past the plug-in's buffer).
    static bool lentRuntime(const BoundaryCall& x) { return std::strncmp(opName(x), "qelCrt_", 7) == 0; }

    void returned(const BoundaryCall& x, const Outcome& o) override {
        try {
            callReturned(x, o);
        } catch (...) {
            failed(lent_);
        }
    }

    void callReturned(const BoundaryCall& x, const Outcome& o) {
        bool answered = answered_;
        answered_ = false;
        if (answered) showInTranscript(x, o);
        const Line* lent = lent_;
        lent_ = nullptr;
        if (lent) {
            const Json& recorded = parsed(*lent);
            const Json r = member(recorded, "result");
            Json given = x.result == ResultRole::Value ? resultJson(x, o) : member(member(recorded, "in"), x.params[0].name);
            if (r != given)
                diverge(lent, "the recorded result of " + std::string(opName(x)) + " is not what the call gives: " + dumped(r) +
                                  " recorded, " + dumped(given) + " given",
                        madeCall(x));
        }
    }

    // After a divergence the plug-in runs on to the end of its hook: every
    // call gives 0 (or null) and writes empty texts, except the lent C
    // runtime's, which computes as ever. What the plug-in sends through a
    // call answered so still shows, as a host that accepts it shows it.
    bool answerEmpty(const BoundaryCall& x, Answer& a) {
        if (lentRuntime(x)) return false;
        for (const Param& p : params(x)) {
            if (!p.address) continue;
            if ((p.role == Role::OutText && p.capacity >= 1) || p.role == Role::OutTextUnsized)
                putUnits(p, WideText(), 0, true);
        }
        a = Answer();
        answered_ = true;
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
                for (Json& word : in["argv"]) word = normalisedNarrow(word);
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

    Json madeCall(const BoundaryCall& x) const {
        Json e;
        e["plugin"] = callingPlugin();
        e["dir"] = "call";
        e["op"] = opName(x);
        e["in"] = inputs(x);
        return e;
    }

    // A recorded text as the made side encodes it, so that a hand-written
    // string compares with the bytes it stands for, and bytes compare
    // whatever rendering the recording shows beside them.
    Json normalisedNarrow(const Json& v) const {
        auto b = v.is_null() ? std::nullopt : narrowBytes(v, codePage_);
        return b ? narrowJson(*b, codePage_) : v;
    }
    Json normalised(const Param& p, const Json& v) const {
        if (v.is_null() || (p.role != Role::InText && p.role != Role::InTextN && p.role != Role::InChar))
            return v;
        if (p.kind == TextKind::Narrow) return normalisedNarrow(v);
        auto u = wideUnits(v);
        return u ? wideJson(*u) : v;
    }

    // Addresses are compared by their pairing; a buffer's address only by
    // whether there is one.
    bool samePointer(const std::string& recorded, const void* made, bool pair) {
        if (fixedAddress(recorded) || !made) return addressValue(recorded) == reinterpret_cast<uintptr_t>(made) ||
                                                   (fixedAddress(recorded) && addressValue(recorded) != 0ull &&
                                                    made == reinterpret_cast<void*>(~uintptr_t(0)));
        if (!pair) return true;
        auto it = pairs_.find(recorded);
        if (it != pairs_.end()) return it->second == made;
        if (backPairs_.count(made)) return false;
        pairs_[recorded] = made;
        backPairs_[made] = recorded;
        return true;
    }

    std::string compareCall(const BoundaryCall& x, const Json& recorded, const Json& made) {
        if (recorded.value("dir", Json()) != "call") return "the plug-in made a call where the recording holds none";
        if (recorded.value("op", Json()) != opName(x)) return "the plug-in made another call than the recording holds";
        if (recorded.value("plugin", Json()) != made["plugin"]) return "another plug-in made the call";
        const Json in = recorded.value("in", Json::object());
        if (!in.is_object()) return "the recorded inputs are no object";
        for (const Param& p : params(x)) {
            const Json& m = made["in"][p.name];
            if (!in.contains(p.name)) return difference(p.name, Json("(absent)"), m);
            const Json& r = in[p.name];
            bool pointerRole = p.role == Role::InPtr || p.role == Role::OutText ||
                               p.role == Role::OutTextUnsized || p.role == Role::OutValue ||
                               p.role == Role::OutOpaque;
            if (pointerRole) {
                if (!r.is_null() && !r.is_string()) return difference(p.name, r, m);
                if (!samePointer(r.is_null() ? std::string("0x0") : r.get<std::string>(), p.address,
                                 p.role == Role::InPtr))
                    return difference(p.name, r, m);
            } else if (normalised(p, r) != m) {
                return difference(p.name, r, m);
            }
        }
        return "";
    }

    std::string difference(const char* name, const Json& recorded, const Json& made) {
        difference_ = std::string("in.") + name + ": recorded " + dumped(recorded) + ", made " + dumped(made);
        return "the plug-in made the call with other inputs than the recording holds";
    }

    // The units of the call's input texts, in their order (a null one left
    // out).
    static std::vector<WideText> inputTexts(const BoundaryCall& x) {
        std::vector<WideText> texts;
        for (const Param& p : params(x)) {
            if (p.role != Role::InText || !p.address) continue;
            WideText w;
            if (p.kind == TextKind::Narrow) {
                for (char c : unitsUpTo(static_cast<const char*>(p.address), kTextMax))
                    w += static_cast<WideChar>(static_cast<unsigned char>(c));
            } else {
                w = unitsUpTo(static_cast<const WideChar*>(p.address), kTextMax);
            }
            texts.push_back(std::move(w));
        }
        return texts;
    }

    // What the buffers a callee fills without a size may hold, as the
    // interface gives it: a split of one path (qelFile_parseName,
    // vxApi_SplitPath) writes pieces of the path, in its order; a join
    // (qelFile_buildName) writes the parts, in their order, with at most
    // one separator beside each. The plug-in sized its buffers for that
    // and no more. The reason when the recorded outputs are more.
    std::string unsizedAllowed(const BoundaryCall& x, const Json& out) const {
        std::vector<WideText> ins = inputTexts(x);
        std::vector<std::pair<const char*, WideText>> outs;
        for (const Param& p : params(x)) {
            if (p.role != Role::OutTextUnsized || !p.address || member(out, p.name).is_null()) continue;
            const Json& o = out[p.name];
            auto units = o.is_object() && o.contains("text") ? unitsOf(p.kind, o["text"]) : std::nullopt;
            if (!units) return "the recorded output " + std::string(p.name) + " is no text";
            outs.emplace_back(p.name, std::move(*units));
        }
        if (outs.empty()) return "";
        auto inOrder = [](const WideText& whole, const std::vector<const WideText*>& pieces) -> const WideText* {
            size_t from = 0;
            for (const WideText* piece : pieces) {
                if (piece->empty()) continue;
                size_t at = whole.find(*piece, from);
                if (at == WideText::npos) return piece;
                from = at + piece->size();
            }
            return nullptr;
        };
        if (ins.size() == 1) {
            std::vector<const WideText*> pieces;
            for (const auto& o : outs) pieces.push_back(&o.second);
            if (const WideText* bad = inOrder(ins[0], pieces)) {
                const char* name = "";
                for (const auto& o : outs)
                    if (&o.second == bad) name = o.first;
                return "the recorded output " + std::string(name) + " (" + std::to_string(bad->size()) +
                       " units) is no piece of the path (" + std::to_string(ins[0].size()) +
                       " units) after the parts before it";
            }
            return "";
        }
        size_t joined = 0;
        std::vector<const WideText*> parts;
        for (const WideText& in : ins) {
            if (in.empty()) continue;
            joined += in.size() + 1;
            parts.push_back(&in);
        }
        for (const auto& o : outs) {
            if (o.second.size() > joined || inOrder(o.second, parts))
                return "the recorded output " + std::string(o.first) + " (" + std::to_string(o.second.size()) +
                       " units) is not the call's parts joined (" + std::to_string(joined) + " units at most)";
        }
        return "";
    }

    // The units of a recorded text of the kind given: bytes, or UTF-16 units.
    std::optional<WideText> unitsOf(TextKind kind, const Json& v) const {
        if (kind == TextKind::Wide) return wideUnits(v);
        auto b = narrowBytes(v, codePage_);
        if (!b) return std::nullopt;
        WideText w;
        for (char c : *b) w += static_cast<WideChar>(static_cast<unsigned char>(c));
        return w;
    }

    static void putUnits(const Param& p, const WideText& units, size_t count, bool terminate) {
        if (p.kind == TextKind::Narrow) {
            auto* b = static_cast<char*>(p.address);
            for (size_t i = 0; i < count; ++i) b[i] = static_cast<char>(units[i]);
            if (terminate) b[count] = 0;
        } else {
            auto* b = static_cast<WideChar*>(p.address);
            for (size_t i = 0; i < count; ++i) b[i] = units[i];
            if (terminate) b[count] = 0;
        }
    }

    // Answers the call from its recorded line: fills the buffers, hands out
    // the id arrays, gives the result. The reason when the line cannot be
    // the answer to this call.
    std::string answerFrom(const BoundaryCall& x, const Json& recorded, Answer& a) {
        const Json out = recorded.value("out", Json::object());
        if (!out.is_object()) return "the recorded outputs are no object";
        std::string why = unsizedAllowed(x, out);
        if (!why.empty()) return why;
        for (const Param& p : params(x)) {
            if (!p.address || !out.contains(p.name) || out[p.name].is_null()) continue;
            const Json& o = out[p.name];
            std::string what = "the recorded output " + std::string(p.name);
            switch (p.role) {
                case Role::OutText: {
                    if (!o.is_object() || !o.contains("text")) return what + " holds no text";
                    auto units = unitsOf(p.kind, o["text"]);
                    if (!units) return what + " is no text";
                    // Within the capacity passed: with its terminator, or
                    // filling the whole buffer when it has none.
                    size_t capacity = p.capacity > 0 ? static_cast<size_t>(p.capacity) : 0;
                    bool terminated = o.value("terminated", Json(true)) != false;
                    bool fits = terminated ? units->size() < capacity : units->size() == capacity;
                    if (!fits && !(capacity == 0 && units->empty()))
                        return what + " (" + std::to_string(units->size()) + " units" +
                               (terminated ? "" : ", unterminated") + ") does not fit the capacity passed (" +
                               std::to_string(p.capacity) + ")";
                    if (capacity > 0) putUnits(p, *units, units->size(), terminated);
                    break;
                }
                case Role::OutTextUnsized: {  // held to what the interface gives above
                    WideText units = unitsOf(p.kind, o["text"]).value_or(WideText());
                    putUnits(p, units, units.size(), true);
                    break;
                }
                case Role::OutValue:
                case Role::InoutValue: {
                    if (handleValue(p)) {  // a handle the callee gives out
                        if (!o.is_string() || !addressValue(o)) return what + " is no address";
                        const void* made = pointerFor(o.get<std::string>());
                        std::memcpy(p.address, &made, sizeof made);
                        break;
                    }
                    auto v = valueIn(o, p.size, false);
                    if (!v) return what + " is no number of " + std::to_string(p.size) + " bytes";
                    writeValue(p, *v);
                    break;
                }
                case Role::InoutRecord:
                    for (size_t f = 0; p.record && f < p.record->count; ++f) {
                        const RecordField& field = p.record->fields[f];
                        if (field.role != FieldRole::Ids) continue;
                        std::string bad = handOut(member(o, field.name), fieldIds(p.address, field));
                        if (!bad.empty()) return what + ": " + bad;
                    }
                    break;
                default: break;
            }
        }
        return result(x, recorded, a);
    }

    // A recorded number that a value of that many bytes holds: signed or
    // unsigned, either for a value the C type leaves open (4294967295 and
    // -1 are one DWORD), only unsigned bits for an unsigned result.
    static std::optional<long long> valueIn(const Json& v, size_t bytes, bool isUnsigned) {
        if (bytes >= 8) {
            if (v.is_number_unsigned()) return static_cast<long long>(v.get<unsigned long long>());
            return isUnsigned ? std::nullopt : integerIn(v, LLONG_MIN, LLONG_MAX);
        }
        long long top = (1ll << (8 * bytes)) - 1, half = 1ll << (8 * bytes - 1);
        return integerIn(v, isUnsigned ? 0 : -half, top);
    }

    // An id array of the dialog, handed out as the client does: memory of
    // the replay's, paired with the recorded address, for vxApi_Free.
    std::string handOut(const Json& a, VxId*& into) {
        if (a.is_null()) {
            into = nullptr;
            return "";
        }
        if (!a.is_object()) return "no id array";
        const Json& address = a.value("address", Json());
        auto v = addressValue(address);
        if (!v) return "the id array's address is no address";
        if (*v == 0) {
            into = nullptr;
            return "";
        }
        // An array the client hands out holds its count of ids, one at least.
        const Json ids = member(a, "ids");
        if (!ids.is_array() || ids.empty() || ids.size() > static_cast<size_t>(kMaxIds))
            return "the ids are no array of 1 to " + std::to_string(kMaxIds) + " ids";
        Json count = member(a, "count");
        if (!count.is_null() && integerIn(count, 0, kMaxIds) != static_cast<long long>(ids.size()))
            return "the id array's count " + dumped(count) + " is not the number of its ids";
        auto array = std::make_unique<VxId[]>(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            auto id = integerIn(ids[i], INT32_MIN, INT32_MAX);
            if (!id) return "an id is no 32-bit number";
            array[i] = static_cast<VxId>(*id);
        }
        into = array.get();
        std::string recorded = address.get<std::string>();
        pairs_[recorded] = into;
        backPairs_[into] = recorded;
        arrays_.push_back(std::move(array));
        return "";
    }

    std::string result(const BoundaryCall& x, const Json& recorded, Answer& a) {
        if (x.result == ResultRole::None) return "";
        if (!recorded.contains("result")) return "the recording gives the call no result";
        const Json& r = recorded["result"];
        switch (x.result) {
            case ResultRole::Value:
            {
                auto v = valueIn(r, x.operation->resultBytes, x.operation->unsignedResult);
                if (!v) return "the recorded result is no number of the operation's type";
                a.value = *v;
                break;
            }
            case ResultRole::NarrowText: {
                if (r.is_null()) break;
                auto units = unitsOf(TextKind::Narrow, r);
                if (!units) return "the recorded result is no text";
                std::string bytes;
                for (WideChar c : *units) bytes += static_cast<char>(c);
                a.narrowText = bytes;
                break;
            }
            case ResultRole::WideText: {
                if (r.is_null()) break;
                auto units = unitsOf(TextKind::Wide, r);
                if (!units) return "the recorded result is no text";
                a.wideText = *units;
                break;
            }
            case ResultRole::Pointer:
                if (!r.is_null() && !addressValue(r)) return "the recorded result is no address";
                a.pointer = const_cast<void*>(pointerResult(x, r));
                break;
            case ResultRole::None: break;
        }
        return "";
    }

    // An address the callee gives: the caller's own pointer given back, one
    // paired already, or a new one of the replay's that means nothing but
    // itself (a handle).
    const void* pointerResult(const BoundaryCall& x, const Json& r) {
        auto v = addressValue(r);
        if (!v || *v == 0) return nullptr;
        if (*v == ~0ull || *v == 0xFFFFFFFFull) return reinterpret_cast<void*>(~uintptr_t(0));
        std::string recorded = r.get<std::string>();
        const Json in = parsed(lines_[next_]).value("in", Json::object());
        for (const Param& p : params(x))
            if (p.address && in.is_object() && in.contains(p.name) && in[p.name] == recorded) return p.address;
        return pointerFor(recorded);
    }

    // The address paired with a recorded one, or a new one of the replay's
    // that means nothing but itself (a handle), paired with it now.
    const void* pointerFor(const std::string& recorded) {
        if (fixedAddress(recorded))
            return addressValue(recorded) == 0ull ? nullptr : reinterpret_cast<void*>(~uintptr_t(0));
        auto it = pairs_.find(recorded);
        if (it != pairs_.end()) return it->second;
        handles_.push_back(std::make_unique<char>(0));
        const void* made = handles_.back().get();
        pairs_[recorded] = made;
        backPairs_[made] = recorded;
        return made;
    }

    // What a session shows of a call the host answers: the plug-in's output,
    // and the hooks it registers, which the host calls later.
    void showInTranscript(const BoundaryCall& x, const Outcome& o) {
        if (x.result != ResultRole::Value || o.value != QEL_SUCCESS) return;
        World& w = world();
        auto text = [&](size_t i) -> std::string {
            if (i >= x.count || !x.params[i].address) return "";
            return static_cast<const char*>(x.params[i].address);
        };
        std::string op = opName(x);
        if (op == "qelInput_sendKeyin" && x.params[0].address) w.emit(EventKind::Keyin, w.shown(text(0)));
        if (op == "qelOutput_error") w.emit(EventKind::Error, w.shown(text(0)));
        if (op == "qelDialog_dmsgsPrint") w.emit(EventKind::Print, w.shown(text(0)));
        if (op == "qelOutput_messageCenter")
            w.emit(EventKind::Message, w.shown(text(1)), static_cast<int>(x.params[0].value));
        if (op == "qelSystem_defineCfgVar" && x.params[0].address) {
            w.emit(EventKind::Define, w.shown(text(0) + "=" + text(1)));
            w.cfg[text(0)] = text(1);
        }
        if (op == "qelSystem_setFunction" && w.current) {
            int kind = static_cast<int>(x.params[0].value);
            QelFunction fn = nullptr;
            std::memcpy(&fn, &x.params[1].address, sizeof fn);
            if (fn)
                w.current->hooks[kind] = fn;
            else
                w.current->hooks.erase(kind);
        }
    }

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
    int codePage_ = 0;
    std::map<std::string, const void*> pairs_;      // recorded address -> made
    std::map<const void*, std::string> backPairs_;  // made -> recorded
    std::vector<std::unique_ptr<VxId[]>> arrays_;
    std::vector<std::unique_ptr<char>> handles_;
    std::string divergence_, recordedShown_, madeShown_, difference_;
    int divergenceLine_ = 0;
    bool answered_ = false;  // the call now returning was answered from the recording
    const Line* lent_ = nullptr;  // the line of the lent C runtime's call now returning
};

std::unique_ptr<Replayer> gReplayer;
std::string gText;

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

SIMW_API int simw_replay_code_page(void) { return gReplayer ? gReplayer->codePage() : 0; }

SIMW_API int simw_replay_step(void) {
    if (!gReplayer) return 0;
    setBoundary(gReplayer.get());
    int r = guarded(-1, [&] { return gReplayer->step(); });
    setBoundary(nullptr);
    return r;
}

SIMW_API const char* simw_replay_report(const char* file) {
    gText = gReplayer ? gReplayer->report(file ? file : "") : "";
    return gText.c_str();
}

SIMW_API void simw_replay_end(void) { gReplayer.reset(); }

}  // extern "C"
