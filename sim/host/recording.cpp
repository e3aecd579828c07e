// Recordings of the platform boundary (docs/recording.md): every crossing a
// plug-in makes and every hook the host calls, as JSON lines, and the replay
// of such a recording against the ordinary plug-in.
#include "recording.hpp"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <nlohmann/json.hpp>

#include "call.hpp"
#include "crossing.hpp"
#include "host.hpp"
#include "simworld_recording.h"

namespace sim {

namespace {

using Json = nlohmann::ordered_json;

const size_t kSizeLimit = size_t(64) << 20;  // a recording stops at 64 MiB
const size_t kUnsizedMax = 32768;            // units read of a buffer filled without a size
const long long kMaxIds = 1024;              // ids of one array a replay hands out

// ---------------------------------------------------------------------------
// Values

std::string hex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Hexadecimal digits back to numbers of `digits` digits each; false for
// anything else.
bool unhex(const std::string& s, size_t digits, std::vector<unsigned>& out) {
    if (s.size() % digits != 0) return false;
    for (size_t i = 0; i < s.size(); i += digits) {
        unsigned v = 0;
        for (size_t k = 0; k < digits; ++k) {
            int d = hexDigit(s[i + k]);
            if (d < 0) return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        out.push_back(v);
    }
    return true;
}

bool isHigh(WideChar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(WideChar c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A narrow text kept as the host's bytes in its code page.
Json narrowJson(const std::string& bytes, int codePage) {
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return bytes;
    Json o;
    o["bytes"] = hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    o["text"] = wideToHost(kCodePageUtf8, hostToWide(codePage, bytes));
    return o;
}

// A wide text kept as its UTF-16: a string when well formed, else its units.
Json wideJson(WideView w) {
    WideText shown(w);
    bool lone = false;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (isHigh(shown[i]) && i + 1 < shown.size() && isLow(shown[i + 1])) {
            ++i;
        } else if (isHigh(shown[i]) || isLow(shown[i])) {
            shown[i] = 0xFFFD;
            lone = true;
        }
    }
    std::string text = wideToHost(kCodePageUtf8, shown);
    if (!lone) return text;
    std::string units;
    char buf[8];
    for (WideChar c : w) {
        std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
        units += buf;
    }
    Json o;
    o["units"] = units;
    o["text"] = text;
    return o;
}

// A recorded narrow text back to the host's bytes; nullopt for anything else.
std::optional<std::string> narrowBytes(const Json& j, int codePage) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        bool ascii = true;
        for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        return ascii ? s : utf8ToHost(codePage, s);  // written by hand: its characters
    }
    if (!j.is_object() || !j.contains("bytes") || !j["bytes"].is_string()) return std::nullopt;
    std::vector<unsigned> bytes;
    if (!unhex(j["bytes"].get<std::string>(), 2, bytes)) return std::nullopt;
    std::string out;
    for (unsigned b : bytes) out += static_cast<char>(b);
    return out;
}

std::optional<WideText> wideUnits(const Json& j) {
    if (j.is_string()) return hostToWide(kCodePageUtf8, j.get<std::string>());
    if (!j.is_object() || !j.contains("units") || !j["units"].is_string()) return std::nullopt;
    std::vector<unsigned> units;
    if (!unhex(j["units"].get<std::string>(), 4, units)) return std::nullopt;
    WideText out;
    for (unsigned u : units) out += static_cast<WideChar>(u);
    return out;
}

std::string addressText(const void* p) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*" PRIXPTR, static_cast<int>(2 * sizeof(void*)), reinterpret_cast<uintptr_t>(p));
    return buf;
}

Json addressJson(const void* p) { return p ? Json(addressText(p)) : Json(nullptr); }

// A recorded address: null, or its value; nullopt for anything else.
std::optional<unsigned long long> addressValue(const Json& j) {
    if (j.is_null()) return 0;
    if (!j.is_string()) return std::nullopt;
    const std::string& s = j.get_ref<const std::string&>();
    if (s.size() < 3 || s.size() > 18 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return std::nullopt;
    unsigned long long v = 0;
    for (size_t i = 2; i < s.size(); ++i) {
        int d = hexDigit(s[i]);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return v;
}

// An address that stands for itself on either side: null, and all bits set
// (INVALID_HANDLE_VALUE) on a 32-bit or a 64-bit build.
bool fixedAddress(const std::string& recorded) {
    auto v = addressValue(recorded);
    return v && (*v == 0 || *v == 0xFFFFFFFFull || *v == ~0ull);
}

template <typename C>
std::basic_string<C> unitsUpTo(const C* s, size_t max, bool* terminated = nullptr) {
    size_t n = 0;
    while (n < max && s[n] != 0) ++n;
    if (terminated) *terminated = n < max;
    return std::basic_string<C>(s, n);
}

Json textJson(TextKind kind, const void* p, size_t max, bool* terminated = nullptr) {
    if (kind == TextKind::Narrow)
        return narrowJson(unitsUpTo(static_cast<const char*>(p), max, terminated), world().codePage);
    return wideJson(unitsUpTo(static_cast<const WideChar*>(p), max, terminated));
}

const size_t kWhole = static_cast<size_t>(-1);

// The call's inputs, each parameter by its role, as the call was made.
Json inputs(const Crossing& x) {
    Json in = Json::object();
    for (const CrossingParam& p : x.params) {
        Json& v = in[p.name];
        switch (p.role) {
            case ParamRole::Number: v = p.number; break;
            case ParamRole::Char: {
                WideChar c = static_cast<WideChar>(p.number);
                v = wideJson(WideView(&c, 1));
                break;
            }
            case ParamRole::Text:
                v = p.address ? textJson(p.kind, p.address, kWhole) : Json(nullptr);
                break;
            case ParamRole::TextN:
                if (!p.address) {
                    v = nullptr;
                } else if (p.number < 0) {
                    v = textJson(p.kind, p.address, kWhole);
                } else if (p.kind == TextKind::Narrow) {
                    v = narrowJson(std::string(static_cast<const char*>(p.address), static_cast<size_t>(p.number)),
                                   world().codePage);
                } else {
                    v = wideJson(WideView(static_cast<const WideChar*>(p.address), static_cast<size_t>(p.number)));
                }
                break;
            case ParamRole::InoutValue: v = p.address ? Json(readValue(p)) : Json(nullptr); break;
            case ParamRole::DialogRecord:
                if (!p.address) {
                    v = nullptr;
                } else {
                    auto* r = static_cast<const VxDocumentSelectParam*>(p.address);
                    v = Json{{"flags", r->flags}, {"dialogId", r->dialogId}};
                }
                break;
            default: v = addressJson(p.address); break;
        }
    }
    return in;
}

Json idsJson(const VxId* ids) {
    Json o;
    o["address"] = addressJson(ids);
    o["count"] = ids ? 1 : 0;
    o["ids"] = ids ? Json::array({*ids}) : Json::array();
    return o;
}

// What the callee wrote, read after the call.
Json outputs(const Crossing& x) {
    Json out = Json::object();
    for (const CrossingParam& p : x.params) {
        if (!p.address) continue;
        switch (p.role) {
            case ParamRole::OutText: {
                size_t n = p.number > 0 ? static_cast<size_t>(p.number) : 0;
                bool terminated = true;
                Json o;
                o["capacity"] = p.number;
                o["text"] = textJson(p.kind, p.address, n, &terminated);
                if (!terminated) o["terminated"] = false;
                out[p.name] = std::move(o);
                break;
            }
            case ParamRole::OutTextUnsized: out[p.name] = Json{{"text", textJson(p.kind, p.address, kUnsizedMax)}}; break;
            case ParamRole::OutValue:
            case ParamRole::InoutValue: out[p.name] = readValue(p); break;
            case ParamRole::DialogRecord:
                if (x.number == 1) {
                    auto* r = static_cast<const VxDocumentSelectParam*>(p.address);
                    out[p.name] = Json{{"projectIds", idsJson(r->projectIds)}, {"documentIds", idsJson(r->documentIds)}};
                }
                break;
            default: break;
        }
    }
    return out;
}

Json resultJson(const Crossing& x) {
    switch (x.resultRole) {
        case ResultRole::Value: return x.number;
        case ResultRole::NarrowText:
            return x.pointer ? narrowJson(static_cast<const char*>(x.pointer), world().codePage) : Json(nullptr);
        case ResultRole::WideText:
            return x.pointer ? wideJson(unitsUpTo(static_cast<const WideChar*>(x.pointer), kWhole)) : Json(nullptr);
        case ResultRole::Pointer: return addressJson(x.pointer);
        case ResultRole::None: break;
    }
    return nullptr;
}

std::string currentPlugin() { return world().current ? world().current->name : ""; }

Json pluginJson(const std::string& name) { return name.empty() ? Json(nullptr) : Json(name); }

// A hook's inputs by the names its type gives them.
Json hookInputs(const HookCall& h) {
    Json in = Json::object();
    std::string type = h.type;
    if (type == "QelMain" || type == "QelReloadHook") {
        in["argc"] = h.argc;
        Json argv = Json::array();
        for (int i = 0; h.argv && i < h.argc; ++i)
            argv.push_back(h.argv[i] ? narrowJson(h.argv[i], world().codePage) : Json(nullptr));
        in["argv"] = std::move(argv);
    } else if (type == "QelDocumentOpenHook") {
        in["fileName"] = h.fileName ? narrowJson(h.fileName, world().codePage) : Json(nullptr);
        in["mode"] = h.mode;
    }
    return in;
}

std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string utcNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
#if defined(_WIN32)
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// ---------------------------------------------------------------------------
// The recorder: every crossing and hook call of a session, kept as the lines
// of the recording; the header is made when the recording is read, so that
// it names every plug-in the session loaded.

class Recorder : public CrossingObserver {
public:
    explicit Recorder(std::string version) : version_(std::move(version)), time_(utcNow()) {}

    bool before(Crossing& x) override {
        pending_.push_back(inputs(x));
        return false;
    }

    void after(Crossing& x) override {
        Json in = std::move(pending_.back());
        pending_.pop_back();
        Json e;
        e["seq"] = 0;
        e["plugin"] = pluginJson(currentPlugin());
        e["dir"] = "call";
        e["op"] = x.op;
        e["in"] = std::move(in);
        if (x.resultRole != ResultRole::None) e["result"] = resultJson(x);
        Json out = outputs(x);
        if (!out.empty()) e["out"] = std::move(out);
        write(std::move(e));
    }

    void hook(const Plugin& p, const HookCall& h, const int* result) {
        bool known = false;
        for (const auto& n : plugins_) known = known || n == p.name;
        if (!known) plugins_.push_back(p.name);
        Json e;
        e["seq"] = 0;
        e["plugin"] = p.name;
        e["dir"] = result ? "return" : "hook";
        e["op"] = h.type;
        if (result)
            e["result"] = *result;
        else
            e["in"] = hookInputs(h);
        write(std::move(e));
    }

    std::string text() const {
        Json header;
        header["format"] = "qel-recording";
        header["version"] = 1;
        header["recorder"] = "hostsim";
        Json plugins = Json::array();
        for (const auto& n : plugins_) plugins.push_back(Json{{"name", n}, {"version", version_}});
        header["plugins"] = std::move(plugins);
        header["codePage"] = codePage_;
        header["time"] = time_;
        return dumped(header) + "\n" + lines_;
    }

private:
    void write(Json e) {
        if (stopped_) return;
        if (seq_ == 0) codePage_ = world().codePage;  // the session's, which hostsim sets before it begins
        e["seq"] = ++seq_;
        std::string line = dumped(e) + "\n";
        if (lines_.size() + line.size() > kSizeLimit) {
            Json stop;
            stop["seq"] = seq_;
            stop["dir"] = "stop";
            stop["reason"] = "size limit";
            stop["limit"] = kSizeLimit;
            lines_ += dumped(stop) + "\n";
            stopped_ = true;
            return;
        }
        lines_ += line;
    }

    std::string version_, time_;
    std::vector<std::string> plugins_;
    std::vector<Json> pending_;  // the inputs of the calls open now
    std::string lines_;
    int codePage_ = world().codePage;
    long long seq_ = 0;
    bool stopped_ = false;
};

// ---------------------------------------------------------------------------
// The replay: the recording's hook calls made into the plug-in in order, each
// call it makes answered from the recording and checked against it.

struct Line {
    int number;  // in the file, from 1
    Json j;
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class Replayer : public CrossingObserver {
public:
    std::string load(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            Json j = Json::parse(line, nullptr, false);
            if (j.is_discarded() || !j.is_object()) return "line " + std::to_string(number) + ": not a JSON object";
            if (number == 1) {
                if (j.value("format", std::string()) != "qel-recording") return "line 1: not a recording's header";
                if (!j.contains("version") || j["version"] != 1)
                    return "line 1: a recording of format version " + dumped(j.value("version", Json())) +
                           "; hostsim reads version 1";
                if (!j.contains("codePage") || !j["codePage"].is_number_integer() ||
                    !knownCodePage(j["codePage"].get<int>()))
                    return "line 1: the code page " + dumped(j.value("codePage", Json())) +
                           " is none of 65001, 1252 and 932";
                codePage_ = j["codePage"].get<int>();
                continue;
            }
            lines_.push_back({number, std::move(j)});
        }
        if (number == 0) return "an empty file, no recording";
        if (codePage_ == 0) return "line 1: not a recording's header";
        return "";
    }

    int codePage() const { return codePage_; }
    const std::string& divergence() const { return divergence_; }
    int divergenceLine() const { return divergenceLine_; }

    // Plays the next hook line: 1 when one was played, 0 at the end of the
    // recording, -1 at a divergence.
    int step() {
        if (!divergence_.empty()) return -1;
        if (next_ >= lines_.size()) return 0;
        const Line& l = lines_[next_];
        std::string dir = l.j.value("dir", std::string());
        if (dir == "stop") {
            next_ = lines_.size();
            World& w = world();
            w.emit(EventKind::Warning, "the recording stops here: " + dumped(l.j.value("reason", Json("no reason"))));
            return 0;
        }
        if (dir != "hook") {
            diverge(l, "the recording holds a call the plug-in did not make: no hook of it is running", Json());
            return -1;
        }
        std::string op = l.j.value("op", std::string());
        std::string plugin = l.j.value("plugin", std::string());
        const Json in = l.j.value("in", Json::object());
        size_t before = next_;
        if (op == "QelMain" || op == "QelReloadHook") {
            std::vector<std::string> words;
            for (const auto& a : in.value("argv", Json::array())) words.push_back(narrowBytes(a, codePage_).value_or(""));
            std::string line;
            for (size_t i = 0; i < words.size(); ++i) line += (i ? " " : "") + words[i];
            world().emit(EventKind::Input, world().shown(line));
            if (words.size() < 2 || !iequals(words[1], plugin) || lower(words[0]) != "load") {
                diverge(l, "the recording's " + op + " is not a load key-in of " + plugin, Json());
                return -1;
            }
            loadKeyin(words);
        } else if (op == "QelDocumentOpenHook") {
            auto fileName = in.contains("fileName") ? narrowBytes(in["fileName"], codePage_) : std::nullopt;
            int mode = in.value("mode", Json(0)).is_number_integer() ? in["mode"].get<int>() : 0;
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

    bool before(Crossing& x) override {
        Json made = madeCall(x);
        if (!divergence_.empty()) return answerEmpty(x);
        if (next_ >= lines_.size()) {
            diverge(nullptr, "the plug-in made a call after the end of the recording", made);
            return answerEmpty(x);
        }
        const Line& l = lines_[next_];
        std::string why = compareCall(x, l.j, made);
        if (!why.empty()) {
            diverge(&l, why, made);
            return answerEmpty(x);
        }
        why = answer(x, l.j);
        if (!why.empty()) {
            diverge(&l, why, made);
            return answerEmpty(x);
        }
        ++next_;
        showInTranscript(x);
        return true;
    }

    void after(Crossing&) override {}

    void hookEntered(const Plugin& p, const HookCall& h) {
        Json made{{"plugin", p.name}, {"dir", "hook"}, {"op", h.type}, {"in", hookInputs(h)}};
        if (!divergence_.empty()) return;
        if (next_ >= lines_.size()) return diverge(nullptr, "the host called a hook after the end of the recording", made);
        const Line& l = lines_[next_];
        Json recorded = l.j;
        if (recorded.value("dir", Json()) != "hook" || recorded.value("op", Json()) != h.type ||
            recorded.value("plugin", Json()) != p.name)
            return diverge(&l, "the host called another hook than the recording holds", made);
        Json in = recorded.value("in", Json::object());
        if (in != made["in"]) return diverge(&l, "the hook's inputs differ from the recording", made);
        ++next_;
    }

    void hookReturned(const Plugin& p, const HookCall& h, int result) {
        Json made{{"plugin", p.name}, {"dir", "return"}, {"op", h.type}, {"result", result}};
        if (!divergence_.empty()) return;
        if (next_ >= lines_.size()) return diverge(nullptr, "the recording ends inside the hook " + std::string(h.type), made);
        const Line& l = lines_[next_];
        if (l.j.value("dir", Json()) != "return")
            return diverge(&l, "the plug-in returned from its hook, and the recording holds a call more", made);
        if (l.j.value("op", Json()) != h.type || l.j.value("plugin", Json()) != p.name)
            return diverge(&l, "the recording returns from another hook", made);
        if (l.j.value("result", Json()) != result) return diverge(&l, "the hook returned another result", made);
        ++next_;
    }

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
        divergenceLine_ = l ? l->number : 0;
        recordedShown_ = l ? shownAs(l->j) : "(the end of the recording)";
        madeShown_ = shownAs(made);
    }
    void diverge(const Line& l, const std::string& why, const Json& made) { diverge(&l, why, made); }

    Json madeCall(const Crossing& x) const {
        Json e;
        e["plugin"] = pluginJson(currentPlugin());
        e["dir"] = "call";
        e["op"] = x.op;
        e["in"] = inputs(x);
        return e;
    }

    // A recorded text as the made side encodes it, so that a hand-written
    // string compares with the bytes it stands for.
    Json normalised(const CrossingParam& p, const Json& v) const {
        if (v.is_null() || (p.role != ParamRole::Text && p.role != ParamRole::TextN && p.role != ParamRole::Char))
            return v;
        if (p.kind == TextKind::Narrow) {
            auto b = narrowBytes(v, codePage_);
            return b ? narrowJson(*b, codePage_) : v;
        }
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

    std::string compareCall(const Crossing& x, const Json& recorded, const Json& made) {
        if (recorded.value("dir", Json()) != "call") return "the plug-in made a call where the recording holds none";
        if (recorded.value("op", Json()) != x.op) return "the plug-in made another call than the recording holds";
        if (recorded.value("plugin", Json()) != made["plugin"]) return "another plug-in made the call";
        const Json in = recorded.value("in", Json::object());
        if (!in.is_object()) return "the recorded inputs are no object";
        for (const CrossingParam& p : x.params) {
            const Json& m = made["in"][p.name];
            if (!in.contains(p.name)) return difference(p.name, Json("(absent)"), m);
            const Json& r = in[p.name];
            bool pointerRole = p.role == ParamRole::Address || p.role == ParamRole::OutText ||
                               p.role == ParamRole::OutTextUnsized || p.role == ParamRole::OutValue ||
                               p.role == ParamRole::OutOpaque;
            if (pointerRole) {
                if (!r.is_null() && !r.is_string()) return difference(p.name, r, m);
                if (!samePointer(r.is_null() ? std::string("0x0") : r.get<std::string>(), p.address,
                                 p.role == ParamRole::Address))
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

    // The longest text a buffer filled without a size can take: a piece or
    // a join of the call's input texts.
    static size_t unsizedBound(const Crossing& x) {
        size_t total = 0, texts = 0;
        for (const CrossingParam& p : x.params) {
            if (p.role != ParamRole::Text || !p.address) continue;
            total += p.kind == TextKind::Narrow ? unitsUpTo(static_cast<const char*>(p.address), kWhole).size()
                                                : unitsUpTo(static_cast<const WideChar*>(p.address), kWhole).size();
            ++texts;
        }
        return total + (texts > 1 ? texts - 1 : 0);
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

    static void putUnits(const CrossingParam& p, const WideText& units, size_t count, bool terminate) {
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
    std::string answer(Crossing& x, const Json& recorded) {
        const Json out = recorded.value("out", Json::object());
        if (!out.is_object()) return "the recorded outputs are no object";
        for (CrossingParam& p : x.params) {
            if (!p.address || !out.contains(p.name)) continue;
            const Json& o = out[p.name];
            switch (p.role) {
                case ParamRole::OutText: {
                    if (!o.is_object() || !o.contains("text")) return "the recorded output " + std::string(p.name) + " holds no text";
                    auto units = unitsOf(p.kind, o["text"]);
                    if (!units) return "the recorded output " + std::string(p.name) + " is no text";
                    if (p.number < 1) break;
                    auto capacity = static_cast<size_t>(p.number);
                    bool terminated = o.value("terminated", Json(true)) != false;
                    size_t n = std::min(units->size(), terminated ? capacity - 1 : capacity);
                    putUnits(p, *units, n, terminated || n < capacity);
                    break;
                }
                case ParamRole::OutTextUnsized: {
                    auto units = o.is_object() && o.contains("text") ? unitsOf(p.kind, o["text"]) : std::nullopt;
                    if (!units) return "the recorded output " + std::string(p.name) + " is no text";
                    size_t bound = unsizedBound(x);
                    if (units->size() > bound)
                        return "the recorded output " + std::string(p.name) + " is longer (" +
                               std::to_string(units->size()) + " units) than the call's inputs can give (" +
                               std::to_string(bound) + ")";
                    putUnits(p, *units, units->size(), true);
                    break;
                }
                case ParamRole::OutValue:
                case ParamRole::InoutValue:
                    if (!o.is_number_integer()) return "the recorded output " + std::string(p.name) + " is no number";
                    writeValue(p, o.is_number_unsigned() ? static_cast<long long>(o.get<unsigned long long>())
                                                         : o.get<long long>());
                    break;
                case ParamRole::DialogRecord: {
                    auto* r = static_cast<VxDocumentSelectParam*>(p.address);
                    std::string why = handOut(o.value("projectIds", Json()), r->projectIds);
                    if (why.empty()) why = handOut(o.value("documentIds", Json()), r->documentIds);
                    if (!why.empty()) return "the recorded output " + std::string(p.name) + ": " + why;
                    break;
                }
                default: break;
            }
        }
        return result(x, recorded);
    }

    // An id array of the dialog, handed out as the client does: memory of
    // the replay's, paired with the recorded address, for vxApi_Free.
    std::string handOut(const Json& a, VxId*& into) {
        if (!a.is_object()) return "no id array";
        const Json& address = a.value("address", Json());
        auto v = addressValue(address);
        if (!v) return "the id array's address is no address";
        if (*v == 0) {
            into = nullptr;
            return "";
        }
        const Json ids = a.value("ids", Json::array());
        if (!ids.is_array()) return "the ids are no array";
        size_t count = std::min<size_t>(std::max<size_t>(ids.size(), 1), static_cast<size_t>(kMaxIds));
        auto array = std::make_unique<VxId[]>(count);
        for (size_t i = 0; i < ids.size() && i < count; ++i) {
            if (!ids[i].is_number_integer()) return "an id is no number";
            array[i] = static_cast<VxId>(ids[i].get<long long>());
        }
        into = array.get();
        std::string recorded = address.get<std::string>();
        pairs_[recorded] = into;
        backPairs_[into] = recorded;
        arrays_.push_back(std::move(array));
        return "";
    }

    std::string result(Crossing& x, const Json& recorded) {
        if (x.resultRole == ResultRole::None) return "";
        if (!recorded.contains("result")) return "the recording gives the call no result";
        const Json& r = recorded["result"];
        switch (x.resultRole) {
            case ResultRole::Value:
                if (!r.is_number_integer()) return "the recorded result is no number";
                x.number = r.is_number_unsigned() ? static_cast<long long>(r.get<unsigned long long>()) : r.get<long long>();
                break;
            case ResultRole::NarrowText:
            case ResultRole::WideText: {
                if (r.is_null()) {
                    x.pointer = nullptr;
                    break;
                }
                auto units = unitsOf(x.resultRole == ResultRole::NarrowText ? TextKind::Narrow : TextKind::Wide, r);
                if (!units) return "the recorded result is no text";
                if (x.resultRole == ResultRole::NarrowText) {
                    std::string& slot = narrowSlots_[x.op];
                    slot.clear();
                    for (WideChar c : *units) slot += static_cast<char>(c);
                    x.pointer = slot.c_str();
                } else {
                    WideText& slot = wideSlots_[x.op];
                    slot = *units;
                    x.pointer = slot.c_str();
                }
                break;
            }
            case ResultRole::Pointer: x.pointer = pointerResult(x, r); break;
            case ResultRole::None: break;
        }
        if (x.pointer == nullptr && x.resultRole == ResultRole::Pointer && !r.is_null() && !addressValue(r))
            return "the recorded result is no address";
        return "";
    }

    // An address the callee gives: the caller's own pointer given back, one
    // paired already, or a new one of the replay's that means nothing but
    // itself (a handle).
    const void* pointerResult(const Crossing& x, const Json& r) {
        auto v = addressValue(r);
        if (!v || *v == 0) return nullptr;
        if (*v == ~0ull || *v == 0xFFFFFFFFull) return reinterpret_cast<void*>(~uintptr_t(0));
        std::string recorded = r.get<std::string>();
        const Json in = lines_[next_].j.value("in", Json::object());
        for (const CrossingParam& p : x.params)
            if (p.address && in.is_object() && in.contains(p.name) && in[p.name] == recorded) return p.address;
        auto it = pairs_.find(recorded);
        if (it != pairs_.end()) return it->second;
        handles_.push_back(std::make_unique<char>(0));
        const void* made = handles_.back().get();
        pairs_[recorded] = made;
        backPairs_[made] = recorded;
        return made;
    }

    // After a divergence the plug-in runs on to the end of its hook: every
    // call fails and writes empty texts.
    bool answerEmpty(Crossing& x) {
        for (CrossingParam& p : x.params) {
            if (!p.address) continue;
            if ((p.role == ParamRole::OutText && p.number >= 1) || p.role == ParamRole::OutTextUnsized)
                putUnits(p, WideText(), 0, true);
        }
        x.number = 0;
        x.pointer = nullptr;
        return true;
    }

    // What a session shows of a call the host answers: the plug-in's output.
    void showInTranscript(const Crossing& x) {
        World& w = world();
        Event e;
        e.kind = EventKind::Call;
        e.op = x.op;
        for (const CrossingParam& p : x.params) {
            switch (p.role) {
                case ParamRole::Number: e.args.push_back(argInt(p.number)); break;
                case ParamRole::Char: e.args.push_back(argChar(static_cast<WideChar>(p.number))); break;
                case ParamRole::Text:
                    e.args.push_back(p.kind == TextKind::Narrow ? argText(static_cast<const char*>(p.address))
                                                                : argText(static_cast<const WideChar*>(p.address)));
                    break;
                default: e.args.push_back(argPtr(p.address, p.name)); break;
            }
        }
        e.result = x.resultRole == ResultRole::None ? "" : dumped(resultJson(x));
        w.events.push_back(std::move(e));
        if (x.number != QEL_SUCCESS || x.resultRole != ResultRole::Value) return;
        auto text = [&](size_t i) -> std::string {
            if (i >= x.params.size() || !x.params[i].address) return "";
            return static_cast<const char*>(x.params[i].address);
        };
        std::string op = x.op;
        if (op == "qelInput_sendKeyin" && x.params[0].address) w.emit(EventKind::Keyin, w.shown(text(0)));
        if (op == "qelOutput_error") w.emit(EventKind::Error, w.shown(text(0)));
        if (op == "qelDialog_dmsgsPrint") w.emit(EventKind::Print, w.shown(text(0)));
        if (op == "qelOutput_messageCenter") w.emit(EventKind::Message, w.shown(text(1)), static_cast<int>(x.params[0].number));
        if (op == "qelSystem_defineCfgVar" && x.params[0].address) {
            w.emit(EventKind::Define, w.shown(text(0) + "=" + text(1)));
            w.cfg[text(0)] = text(1);
        }
        // A hook the host accepted is the one it calls later.
        if (op == "qelSystem_setFunction" && w.current) {
            int kind = static_cast<int>(x.params[0].number);
            QelFunction fn = nullptr;
            std::memcpy(&fn, &x.params[1].address, sizeof fn);
            if (fn)
                w.current->hooks[kind] = fn;
            else
                w.current->hooks.erase(kind);
        }
    }

    std::vector<Line> lines_;
    size_t next_ = 0;
    int codePage_ = 0;
    std::map<std::string, const void*> pairs_;      // recorded address -> made
    std::map<const void*, std::string> backPairs_;  // made -> recorded
    std::map<std::string, std::string> narrowSlots_;
    std::map<std::string, WideText> wideSlots_;
    std::vector<std::unique_ptr<VxId[]>> arrays_;
    std::vector<std::unique_ptr<char>> handles_;
    std::string divergence_, recordedShown_, madeShown_, difference_;
    int divergenceLine_ = 0;
};

std::unique_ptr<Recorder> gRecorder;
std::unique_ptr<Replayer> gReplayer;
std::string gText;

}  // namespace

void hookEntered(const Plugin& p, const HookCall& h) {
    if (gRecorder) gRecorder->hook(p, h, nullptr);
    if (gReplayer && crossingObserver() == gReplayer.get()) gReplayer->hookEntered(p, h);
}

void hookReturned(const Plugin& p, const HookCall& h, int result) {
    if (gRecorder) gRecorder->hook(p, h, &result);
    if (gReplayer && crossingObserver() == gReplayer.get()) gReplayer->hookReturned(p, h, result);
}

}  // namespace sim

using namespace sim;

namespace {
void putError(char* err, int capacity, const std::string& why) {
    if (!err || capacity < 1) return;
    std::snprintf(err, static_cast<size_t>(capacity), "%s", why.c_str());
}
}  // namespace

extern "C" {

SIMW_API void simw_record_start(const char* version) {
    gReplayer.reset();
    gRecorder = std::make_unique<Recorder>(version ? version : "");
    setCrossingObserver(gRecorder.get());
}

SIMW_API const char* simw_record_text(void) {
    gText = gRecorder ? gRecorder->text() : "";
    return gText.c_str();
}

SIMW_API int simw_record_length(void) { return static_cast<int>(gText.size()); }

SIMW_API void simw_record_stop(void) {
    if (crossingObserver() == gRecorder.get()) setCrossingObserver(nullptr);
    gRecorder.reset();
}

SIMW_API int simw_replay_load(const char* text, int length, char* err, int capacity) {
    return guarded(1, [&] {
        auto r = std::make_unique<Replayer>();
        std::string why = r->load(std::string(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0));
        if (!why.empty()) {
            putError(err, capacity, why);
            return 1;
        }
        gRecorder.reset();
        gReplayer = std::move(r);
        return 0;
    });
}

SIMW_API int simw_replay_code_page(void) { return gReplayer ? gReplayer->codePage() : 0; }

SIMW_API int simw_replay_step(void) {
    if (!gReplayer) return 0;
    setCrossingObserver(gReplayer.get());
    int r = guarded(-1, [&] { return gReplayer->step(); });
    setCrossingObserver(nullptr);
    return r;
}

SIMW_API const char* simw_replay_report(const char* file) {
    gText = gReplayer ? gReplayer->report(file ? file : "") : "";
    return gText.c_str();
}

SIMW_API void simw_replay_end(void) {
    if (crossingObserver() == gReplayer.get()) setCrossingObserver(nullptr);
    gReplayer.reset();
}

}  // extern "C"
