// Recordings of the platform boundary (docs/recording.md): every crossing a
// plug-in makes and every hook the host calls, as JSON lines, and the replay
// of such a recording against the ordinary plug-in.
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <nlohmann/json.hpp>

#include "boundary.hpp"
#include "host.hpp"
#include "simworld_recording.h"

namespace sim {

namespace {

using Json = nlohmann::ordered_json;

// 64 << 20 is 67,108,864 bytes. Recorder::write() counts the header, all lines and a stop line
// against it, not the events alone.
const size_t kSizeLimit = size_t(64) << 20;  // a recording stops at 64 MiB
// Counted in units of the text's own kind, so a wide text may be read for up to 65,536 bytes. An
// input text without a terminator by then is cut there with no mark in the recording; outputs()
// marks one with "terminated": false.
const size_t kTextMax = 32768;               // units read of a text up to its terminator
const long long kMaxIds = 1024;              // ids of one array a replay hands out

// ---------------------------------------------------------------------------
// Values

std::string hex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // The high half goes first, so byte 0x4F becomes "4F", the order in which unhex() reads it
        // back.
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
    // With four digits each, "00E9" gives the one number 0xE9 and "00E" is refused by its length.
    // An empty string succeeds and adds nothing. On false, out may already hold the numbers before
    // the bad digit, so a caller must drop it.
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
    // Plain ASCII stays a readable string. Anything else becomes an object: "bytes" is the exact
    // value that narrowBytes() reads back, "text" is there for the reader only. In code page 1252
    // the byte E9 is kept as bytes "E9" with the text "é".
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
    // A copy, because lone surrogates are overwritten in it for the readable text, while the exact
    // units are still taken from w below.
    WideText shown(w);
    bool lone = false;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (isHigh(shown[i]) && i + 1 < shown.size() && isLow(shown[i + 1])) {
            // Steps over the low half of a proper pair. Without this the next turn would take it
            // for a lone surrogate: D83D DE00 is one character and must leave lone false.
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
    // Every unit is written, not just the broken ones, so that wideUnits() can rebuild the text
    // exactly from "units" alone.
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
    // Only "bytes" counts in the object form; its "text" may be missing or edited without any
    // effect on a replay.
    if (!j.is_object() || !j.contains("bytes") || !j["bytes"].is_string()) return std::nullopt;
    std::vector<unsigned> bytes;
    if (!unhex(j["bytes"].get<std::string>(), 2, bytes)) return std::nullopt;
    std::string out;
    for (unsigned b : bytes) out += static_cast<char>(b);
    return out;
}

// The reverse of wideJson(): a string is read as UTF-8, an object by its four-digit units, which
// brings lone surrogates back unchanged. Any other form, or a bad digit, gives nullopt.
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
    // The width is fixed at two digits a byte, 16 on a 64-bit build, so one address has one
    // spelling. The replay relies on that: it uses these strings as map keys and compares them as
    // text. The longest, with 0x and the terminator, takes 19 of the 24 characters.
    std::snprintf(buf, sizeof buf, "0x%0*" PRIXPTR, static_cast<int>(2 * sizeof(void*)), reinterpret_cast<uintptr_t>(p));
    return buf;
}

Json addressJson(const void* p) { return p ? Json(addressText(p)) : Json(nullptr); }

// A recorded address: null, or its value; nullopt for anything else.
std::optional<unsigned long long> addressValue(const Json& j) {
    if (j.is_null()) return 0;
    if (!j.is_string()) return std::nullopt;
    const std::string& s = j.get_ref<const std::string&>();
    // Three to 18 characters means 0x and one to sixteen digits, so the value below cannot
    // overflow 64 bits.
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
    // A string that is no address gives nullopt here and so counts as not fixed.
    auto v = addressValue(recorded);
    return v && (*v == 0 || *v == 0xFFFFFFFFull || *v == ~0ull);
}

template <typename C>
std::basic_string<C> unitsUpTo(const C* s, size_t max, bool* terminated = nullptr) {
    // The limit is tested before the unit is read, so a full buffer without a terminator is not
    // read past its end. A buffer of 4 holding "abcd" gives all four units and terminated false; a
    // max of 0 gives an empty text, also with terminated false.
    size_t n = 0;
    while (n < max && s[n] != 0) ++n;
    if (terminated) *terminated = n < max;
    return std::basic_string<C>(s, n);
}

// Here max counts units, not bytes, and p must not be null: the callers record null themselves.
// Narrow text is decoded in the code page the world has at this moment.
Json textJson(TextKind kind, const void* p, size_t max, bool* terminated = nullptr) {
    if (kind == TextKind::Narrow)
        return narrowJson(unitsUpTo(static_cast<const char*>(p), max, terminated), world().codePage);
    return wideJson(unitsUpTo(static_cast<const WideChar*>(p), max, terminated));
}

// No limit at all, for unsizedBound(), which has to measure an input text to its real end.
const size_t kWhole = static_cast<size_t>(-1);

// Gives the parameter array of a call a begin() and end(), so that it can be walked with a
// range-based for. It owns nothing and is valid only as long as the call.
struct Params {
    const Param* b;
    const Param* e;
    const Param* begin() const { return b; }
    const Param* end() const { return e; }
};
Params params(const BoundaryCall& x) { return {x.params, x.params + x.count}; }

// The "?" keeps a null pointer from reaching the std::string and Json values built from this name.
const char* opName(const BoundaryCall& x) { return x.operation ? x.operation->header : "?"; }

// The value an OutValue or InoutValue parameter points to: an int (or id)
// of 4 bytes is signed, an address of 8 is not.
long long readValue(const Param& p) {
    if (!p.address) return 0;
    // The bytes FF FF read as 65535 at size 2, while FF FF FF FF reads as -1 at size 4. Eight
    // bytes keep their bits, so values from 2^63 up come out negative. A size not listed gives 0,
    // as a null address does.
    switch (p.size) {
        case 1: return *static_cast<const unsigned char*>(p.address);
        case 2: return *static_cast<const uint16_t*>(p.address);
        case 4: {
            int32_t v;
            std::memcpy(&v, p.address, 4);
            return v;
        }
        case 8: {
            uint64_t v;
            std::memcpy(&v, p.address, 8);
            return static_cast<long long>(v);
        }
        default: return 0;
    }
}

// The counterpart of readValue(): it keeps the low bytes that fit, so 300 written at size 1
// becomes 44. A null address or a size not listed writes nothing.
void writeValue(const Param& p, long long v) {
    if (!p.address) return;
    switch (p.size) {
        case 1: *static_cast<unsigned char*>(p.address) = static_cast<unsigned char>(v); break;
        case 2: *static_cast<uint16_t*>(p.address) = static_cast<uint16_t>(v); break;
        case 4: {
            auto w = static_cast<int32_t>(v);
            std::memcpy(p.address, &w, 4);
            break;
        }
        case 8: {
            auto w = static_cast<uint64_t>(v);
            std::memcpy(p.address, &w, 8);
            break;
        }
        default: break;
    }
}

// A field of a record the callee completes.
uint32_t fieldFlags(const void* record, const RecordField& f) {
    // Starts at 0 because a field shorter than four bytes fills only part of v. A longer field is
    // read for its first four bytes.
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const char*>(record) + f.offset, f.size < sizeof v ? f.size : sizeof v);
    return v;
}
VxId*& fieldIds(void* record, const RecordField& f) {
    // A reference to the pointer inside the record itself, so that outputs() can read it and
    // handOut() can set it in the caller's record.
    return *reinterpret_cast<VxId**>(static_cast<char*>(record) + f.offset);
}

// The call's inputs, each parameter by its role, as the call was made.
Json inputs(const BoundaryCall& x) {
    // An object from the start, so that a call without parameters is kept as {} and not as null,
    // which compareCall() would refuse.
    Json in = Json::object();
    for (const Param& p : params(x)) {
        Json& v = in[p.name];
        switch (p.role) {
            case Role::In:
            case Role::InFlags: v = p.value; break;
            case Role::InChar: {
                // One UTF-16 unit is a text of length one. Half of a surrogate pair passed alone
                // therefore takes the "units" form of wideJson().
                WideChar c = static_cast<WideChar>(p.value);
                v = wideJson(WideView(&c, 1));
                break;
            }
            case Role::InText:
                v = p.address ? textJson(p.kind, p.address, kTextMax) : Json(nullptr);
                break;
            case Role::InTextN:
                if (!p.address) {
                    v = nullptr;
                } else if (p.capacity < 0) {
                    // A negative capacity marks a text that ends at its terminator. With zero or
                    // more, exactly that many units are taken below, zeros among them, and no
                    // terminator is looked for.
                    v = textJson(p.kind, p.address, kTextMax);
                } else if (p.kind == TextKind::Narrow) {
                    v = narrowJson(std::string(static_cast<const char*>(p.address), static_cast<size_t>(p.capacity)),
                                   world().codePage);
                } else {
                    v = wideJson(WideView(static_cast<const WideChar*>(p.address), static_cast<size_t>(p.capacity)));
                }
                break;
            // The number comes from p.value; the address only decides between a number and null.
            case Role::InoutValue: v = p.address ? Json(p.value) : Json(nullptr); break;
            case Role::InoutRecord:
                if (!p.address || !p.record) {
                    v = nullptr;
                } else {
                    // Just the flag fields are inputs of a record. The id arrays are the callee's
                    // to fill and are kept by outputs().
                    v = Json::object();
                    for (size_t f = 0; f < p.record->count; ++f)
                        if (p.record->fields[f].role == FieldRole::InFlags)
                            v[p.record->fields[f].name] = fieldFlags(p.address, p.record->fields[f]);
                }
                break;
            // Buffers and plain pointers are kept by address alone, since what lies in an output
            // buffer before the call is no input.
            default: v = addressJson(p.address); break;
        }
    }
    return in;
}

// Reads the first id only, so ids must be null or point to at least one. A replay uses "address"
// and "ids" of this object and not "count".
Json idsJson(const VxId* ids) {
    Json o;
    o["address"] = addressJson(ids);
    o["count"] = ids ? 1 : 0;
    o["ids"] = ids ? Json::array({*ids}) : Json::array();
    return o;
}

// What the callee wrote, read after the call.
// A value the callee sets that is a handle: an address, not a number.
bool handleValue(const Param& p) { return p.label && std::strcmp(p.label, "&handle") == 0; }

// The roles whose memory outputs() reads after the call. A parameter of another role has no entry
// in "out" at all, and the replay then leaves it alone.
bool writable(Role r) {
    return r == Role::OutText || r == Role::OutTextUnsized || r == Role::OutValue || r == Role::InoutValue ||
           r == Role::InoutRecord;
}

Json outputs(const BoundaryCall& x, const Outcome& result) {
    Json out = Json::object();
    for (const Param& p : params(x)) {
        if (!writable(p.role)) continue;
        if (!p.address) {
            out[p.name] = nullptr;
            continue;
        }
        // Null stands until a case below replaces it. A record keeps it when the call's result is
        // not 1, and its id pointers are then not read.
        out[p.name] = nullptr;
        switch (p.role) {
            case Role::OutText: {
                // A capacity of zero or less reads nothing from the buffer and is kept as an
                // empty, unterminated text.
                size_t n = p.capacity > 0 ? static_cast<size_t>(p.capacity) : 0;
                bool terminated = true;
                Json o;
                o["capacity"] = p.capacity;
                o["text"] = textJson(p.kind, p.address, n, &terminated);
                // Written only when false, and answerFrom() takes a missing entry as true. "ABCD"
                // filling a buffer of 4 needs the mark, or the replay would hand out "ABC" and a
                // terminator.
                if (!terminated) o["terminated"] = false;
                out[p.name] = std::move(o);
                break;
            }
            case Role::OutTextUnsized: {
                bool terminated = true;
                Json o{{"text", textJson(p.kind, p.address, kTextMax, &terminated)}};
                if (!terminated) o["terminated"] = false;
                out[p.name] = std::move(o);
                break;
            }
            case Role::OutValue:
                if (handleValue(p)) {
                    // Kept as an address string rather than a number. The string form is how
                    // answerFrom() knows that it must give out an address of its own.
                    void* v = nullptr;
                    std::memcpy(&v, p.address, sizeof v);
                    out[p.name] = addressJson(v);
                } else {
                    out[p.name] = readValue(p);
                }
                break;
            case Role::InoutValue: out[p.name] = readValue(p); break;
            case Role::InoutRecord:
                if (result.value == 1 && p.record) {
                    Json o = Json::object();
                    for (size_t f = 0; f < p.record->count; ++f)
                        if (p.record->fields[f].role == FieldRole::Ids)
                            o[p.record->fields[f].name] = idsJson(fieldIds(p.address, p.record->fields[f]));
                    out[p.name] = std::move(o);
                }
                break;
            default: break;
        }
    }
    return out;
}

// A null text or pointer is kept as JSON null, which stays distinct from an empty text. The caller
// leaves out the entry altogether for ResultRole::None.
Json resultJson(const BoundaryCall& x, const Outcome& o) {
    switch (x.result) {
        case ResultRole::Value: return o.value;
        case ResultRole::NarrowText:
            return o.narrowText ? narrowJson(unitsUpTo(o.narrowText, kTextMax), world().codePage) : Json(nullptr);
        case ResultRole::WideText: return o.wideText ? wideJson(unitsUpTo(o.wideText, kTextMax)) : Json(nullptr);
        case ResultRole::Pointer: return addressJson(o.pointer);
        case ResultRole::None: break;
    }
    return nullptr;
}

// Empty while no plug-in is current; pluginJson() then makes it null, on the recording side and
// the replay side alike, so the two compare equal.
std::string currentPlugin() { return world().current ? world().current->name : ""; }

Json pluginJson(const std::string& name) { return name.empty() ? Json(nullptr) : Json(name); }

// A call into a plug-in by the type the platform header gives it.
std::string hookType(const HookCall& h) {
    std::string hook = h.hook ? h.hook : "";
    if (hook == "reloadHook") return "QelReloadHook";
    if (hook == "documentOpenHook") return "QelDocumentOpenHook";
    if (hook == "unloadHook") return "QelUnloadHook";
    return hook;  // QelMain
}

// A hook's inputs by the names its type gives them.
Json hookInputs(const HookCall& h) {
    Json in = Json::object();
    std::string type = hookType(h);
    if (type == "QelMain" || type == "QelReloadHook") {
        in["argc"] = h.argc;
        Json argv = Json::array();
        // The test of h.argv lets a null array with a count above 0 end as an empty list. A null
        // word inside the array keeps its place as null.
        for (int i = 0; h.argv && i < h.argc; ++i)
            argv.push_back(h.argv[i] ? narrowJson(h.argv[i], world().codePage) : Json(nullptr));
        in["argv"] = std::move(argv);
    } else if (type == "QelDocumentOpenHook") {
        in["fileName"] = h.fileName ? narrowJson(h.fileName, world().codePage) : Json(nullptr);
        in["mode"] = h.arg;
    }
    return in;
}

// An indent of -1 puts the value on one line, which the line format needs. Characters outside
// ASCII are written as they are, and invalid UTF-8 is replaced, where the default handler would
// throw.
std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string utcNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
#if defined(_WIN32)
    // The two functions take their arguments in opposite order. Both fill the caller's tm rather
    // than a shared one.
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

class Recorder : public Boundary {
public:
    // The time is fixed here, so that reading the recording several times gives the same header
    // time.
    explicit Recorder(std::string version) : version_(std::move(version)), time_(utcNow()) {}

    // The inputs are taken as the call is made, before the callee can write
    // over them.
    bool answer(const BoundaryCall& x, Answer&) override {
        // A stack: a call made while another is still open is pushed above it and returns first,
        // so the last entry belongs to the next call to return. The false says that the recorder
        // gives no answer of its own.
        pending_.push_back(inputs(x));
        return false;
    }

    void returned(const BoundaryCall& x, const Outcome& o) override {
        Json in = inputs(x);  // a faulted call was offered to no answer()
        // An injected outcome had no push in answer(), so a pop here would take the inputs of an
        // enclosing call. For it the inputs just read are kept.
        if (!o.injected && !pending_.empty()) {
            in = std::move(pending_.back());
            pending_.pop_back();
        }
        Json e;
        // Holds the first place in the line, because ordered_json keeps the order of insertion.
        // write() puts in the real number.
        e["seq"] = 0;
        e["plugin"] = pluginJson(currentPlugin());
        e["dir"] = "call";
        e["op"] = opName(x);
        e["in"] = std::move(in);
        if (x.result != ResultRole::None) e["result"] = resultJson(x, o);
        e["out"] = outputs(x, o);
        write(std::move(e));
    }

    void hookCalled(const HookCall& h) override { hook(h, nullptr); }
    void hookReturned(const HookCall& h, int result) override { hook(h, &result); }

    void hook(const HookCall& h, const int* result) {
        std::string name = h.plugin ? h.plugin : "";
        bool known = false;
        for (const auto& n : plugins_) known = known || n == name;
        // Each name is kept once, in the order of first appearance, and added before write() runs,
        // so that the header measured there already counts it.
        if (!known) plugins_.push_back(name);
        Json e;
        e["seq"] = 0;
        e["plugin"] = name;
        e["dir"] = result ? "return" : "hook";
        e["op"] = hookType(h);
        if (result)
            e["result"] = *result;
        else
            e["in"] = hookInputs(h);
        write(std::move(e));
    }

    // Changes nothing, so it can be called while the recording is still going on; it gives the
    // events kept so far under a header made now.
    std::string text() const { return header() + lines_; }

private:
    std::string header() const {
        Json header;
        header["format"] = "qel-recording";
        header["version"] = 1;
        header["recorder"] = "hostsim";
        Json plugins = Json::array();
        for (const auto& n : plugins_) plugins.push_back(Json{{"name", n}, {"version", version_}});
        header["plugins"] = std::move(plugins);
        header["codePage"] = codePage_;
        header["time"] = time_;
        return dumped(header) + "\n";
    }

    void write(Json e) {
        // After the stop line nothing more may follow, so later events are dropped without taking
        // a number.
        if (stopped_) return;
        if (seq_ == 0) codePage_ = world().codePage;  // the session's, which hostsim sets before it begins
        e["seq"] = ++seq_;
        std::string line = dumped(e) + "\n";
        // Made anew for each event, since it carries that event's number and its length counts in
        // the test below. When event 120 does not fit, the recording ends with a stop line of seq
        // 120 and event 120 itself is lost.
        Json stop;
        stop["seq"] = seq_;
        stop["dir"] = "stop";
        stop["reason"] = "size limit";
        stop["limit"] = kSizeLimit;
        std::string last = dumped(stop) + "\n";
        // The file never grows past the limit: the event that would take it
        // there gives its place and its number to the stop line.
        if (header().size() + lines_.size() + line.size() + last.size() > kSizeLimit) {
            lines_ += last;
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
    // The cast to unsigned char is needed because tolower is undefined for the negative values
    // that bytes from 0x80 up have where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Walks the recording with one position, next_. step() starts a hook, and while it runs
// hookCalled(), answer() and hookReturned() each check one line and move past it. The first
// mismatch is kept as the divergence; from then on nothing advances and calls get empty answers.
class Replayer : public Boundary {
public:
    std::string load(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            // Takes off the carriage return that getline leaves from a CRLF line end. Blank lines
            // are skipped but still counted, so that a reported line number matches the file.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            // The false turns exceptions off: a line that does not parse comes back as a discarded
            // value and is reported with its number.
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
            // Moves to the end, so that a further step gives 0 and the warning is not repeated.
            next_ = lines_.size();
            World& w = world();
            w.emit(EventKind::Warning, "the recording stops here: " + dumped(l.j.value("reason", Json("no reason"))));
            return 0;
        }
        // Call and return lines are used up while a hook runs, so between two steps the next line
        // has to be a hook.
        if (dir != "hook") {
            diverge(l, "the recording holds a call the plug-in did not make: no hook of it is running", Json());
            return -1;
        }
        std::string op = l.j.value("op", std::string());
        std::string plugin = l.j.value("plugin", std::string());
        const Json in = l.j.value("in", Json::object());
        // The host is only asked to do what leads to the hook; hookCalled() moves next_ when the
        // hook really comes. If next_ is still the same afterwards, the hook was never called.
        size_t before = next_;
        if (op == "QelMain" || op == "QelReloadHook") {
            std::vector<std::string> words;
            // A null or unreadable word becomes an empty one, so the other words keep their
            // places.
            for (const auto& a : in.value("argv", Json::array())) words.push_back(narrowBytes(a, codePage_).value_or(""));
            std::string line;
            for (size_t i = 0; i < words.size(); ++i) line += (i ? " " : "") + words[i];
            world().emit(EventKind::Input, world().shown(line));
            // The replay reaches these two hooks through a load key-in, so the recorded words must
            // be such a key-in for the same plug-in. The case of "load" does not matter.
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
        // Nothing was played, though no check failed. The host's first failure is given as the
        // reason, or, when it has none, that the hook was not registered.
        if (divergence_.empty() && next_ == before) {
            std::string why = "the host could not call " + op + " of " + plugin;
            if (!failures.empty()) why += ": " + failures.front();
            else why += ": the plug-in has not registered it";
            diverge(l, why, Json());
        }
        return divergence_.empty() ? 1 : -1;
    }

    // Every path returns true, so each call made during a replay is answered here. next_ moves
    // only after both the check and the answer succeed, because pointerResult() still reads the
    // current line through it.
    bool answer(const BoundaryCall& x, Answer& a) override {
        Json made = madeCall(x);
        if (!divergence_.empty()) return answerEmpty(x, a);
        if (next_ >= lines_.size()) {
            diverge(nullptr, "the plug-in made a call after the end of the recording", made);
            return answerEmpty(x, a);
        }
        const Line& l = lines_[next_];
        std::string why = compareCall(x, l.j, made);
        if (!why.empty()) {
            diverge(&l, why, made);
            return answerEmpty(x, a);
        }
        why = answerFrom(x, l.j, a);
        if (!why.empty()) {
            diverge(&l, why, made);
            return answerEmpty(x, a);
        }
        ++next_;
        answered_ = true;
        return true;
    }

    void returned(const BoundaryCall& x, const Outcome& o) override {
        // Calls answered empty after a divergence are left out of the transcript. The flag is
        // cleared each time, so it speaks for one call only.
        if (answered_) showInTranscript(x, o);
        answered_ = false;
    }

    void hookCalled(const HookCall& h) override {
        std::string plugin = h.plugin ? h.plugin : "", type = hookType(h);
        Json made{{"plugin", plugin}, {"dir", "hook"}, {"op", type}, {"in", hookInputs(h)}};
        if (!divergence_.empty()) return;
        if (next_ >= lines_.size()) return diverge(nullptr, "the host called a hook after the end of the recording", made);
        const Line& l = lines_[next_];
        Json recorded = l.j;
        if (recorded.value("dir", Json()) != "hook" || recorded.value("op", Json()) != type ||
            recorded.value("plugin", Json()) != plugin)
            return diverge(&l, "the host called another hook than the recording holds", made);
        Json in = recorded.value("in", Json::object());
        // Unlike the inputs of a call, these are compared as they stand, without normalised(). A
        // text outside ASCII must therefore be recorded in the form narrowJson() gives.
        if (in != made["in"]) return diverge(&l, "the hook's inputs differ from the recording", made);
        ++next_;
    }

    void hookReturned(const HookCall& h, int result) override {
        std::string plugin = h.plugin ? h.plugin : "", type = hookType(h);
        Json made{{"plugin", plugin}, {"dir", "return"}, {"op", type}, {"result", result}};
        if (!divergence_.empty()) return;
        if (next_ >= lines_.size()) return diverge(nullptr, "the recording ends inside the hook " + type, made);
        const Line& l = lines_[next_];
        // Another kind of line here means that the plug-in ended its hook before making all the
        // calls recorded for it.
        if (l.j.value("dir", Json()) != "return")
            return diverge(&l, "the plug-in returned from its hook, and the recording holds a call more", made);
        if (l.j.value("op", Json()) != type || l.j.value("plugin", Json()) != plugin)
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
        // The first divergence wins. Later ones could be mere results of the empty answers that
        // follow it.
        if (!divergence_.empty()) return;
        divergence_ = why;
        divergenceLine_ = l ? l->number : 0;
        recordedShown_ = l ? shownAs(l->j) : "(the end of the recording)";
        madeShown_ = shownAs(made);
    }
    void diverge(const Line& l, const std::string& why, const Json& made) { diverge(&l, why, made); }

    // Has the fields of a recorded call line that are known before the answer; the number, the
    // result and the outputs are left out. The same value is compared and later shown as "made".
    Json madeCall(const BoundaryCall& x) const {
        Json e;
        e["plugin"] = pluginJson(currentPlugin());
        e["dir"] = "call";
        e["op"] = opName(x);
        e["in"] = inputs(x);
        return e;
    }

    // A recorded text as the made side encodes it, so that a hand-written
    // string compares with the bytes it stands for.
    Json normalised(const Param& p, const Json& v) const {
        // Null and the roles that are no text are compared as recorded.
        if (v.is_null() || (p.role != Role::InText && p.role != Role::InTextN && p.role != Role::InChar))
            return v;
        if (p.kind == TextKind::Narrow) {
            // Goes to the bytes and back: a hand-written "é" in code page 1252 becomes the object
            // with bytes "E9", the form inputs() gives. A value that cannot be read is returned
            // unchanged and then fails the comparison.
            auto b = narrowBytes(v, codePage_);
            return b ? narrowJson(*b, codePage_) : v;
        }
        auto u = wideUnits(v);
        return u ? wideJson(*u) : v;
    }

    // Addresses are compared by their pairing; a buffer's address only by
    // whether there is one.
    bool samePointer(const std::string& recorded, const void* made, bool pair) {
        // Fixed values are compared by value and never paired. Null matches only null, and all
        // bits set matches in either width, so 0xFFFFFFFF from a 32-bit recording equals the
        // 64-bit value with all bits set.
        if (fixedAddress(recorded) || !made) return addressValue(recorded) == reinterpret_cast<uintptr_t>(made) ||
                                                   (fixedAddress(recorded) && addressValue(recorded) != 0ull &&
                                                    made == reinterpret_cast<void*>(~uintptr_t(0)));
        if (!pair) return true;
        // The pairing must hold in both directions. Once recorded A is bound to p, A with another
        // pointer fails, and so does a new recorded address B with p. A first meeting of two
        // unknown addresses binds them.
        auto it = pairs_.find(recorded);
        if (it != pairs_.end()) return it->second == made;
        if (backPairs_.count(made)) return false;
        pairs_[recorded] = made;
        backPairs_[made] = recorded;
        return true;
    }

    // Returns an empty string for a match. The order matters for the reason given: kind of line,
    // operation and plug-in come before the inputs. The walk follows the parameters of the call
    // made, so additional names in the recorded inputs are ignored.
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
                // Null is passed on as "0x0", which counts as a fixed address and so matches only
                // a null pointer. Just InPtr is paired, as an output buffer may lie elsewhere in
                // each run.
                if (!samePointer(r.is_null() ? std::string("0x0") : r.get<std::string>(), p.address,
                                 p.role == Role::InPtr))
                    return difference(p.name, r, m);
            } else if (normalised(p, r) != m) {
                return difference(p.name, r, m);
            }
        }
        return "";
    }

    // Keeps the detail for report(), such as "in.mode: recorded 1, made 2", and returns the
    // general reason for diverge().
    std::string difference(const char* name, const Json& recorded, const Json& made) {
        difference_ = std::string("in.") + name + ": recorded " + dumped(recorded) + ", made " + dumped(made);
        return "the plug-in made the call with other inputs than the recording holds";
    }

    // The longest text a buffer filled without a size can take: a piece or
    // a join of the call's input texts.
    static size_t unsizedBound(const BoundaryCall& x) {
        // Two input texts of 3 and 4 units give 3 + 4 + 1 = 8, the 1 being a separator between
        // them. One text of 5 gives 5, and no text gives 0, which leaves room for an empty answer
        // only. The terminator is not counted.
        size_t total = 0, texts = 0;
        for (const Param& p : params(x)) {
            if (p.role != Role::InText || !p.address) continue;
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
        // One unit for each byte, with no decoding, so that both kinds can share putUnits(). The
        // inner cast keeps 0xE9 from being sign-extended to 0xFFE9.
        for (char c : *b) w += static_cast<WideChar>(static_cast<unsigned char>(c));
        return w;
    }

    // Checks no size itself: the caller makes sure that count units, and one more when terminate
    // is set, fit the buffer, and that units holds at least count.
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
        for (const Param& p : params(x)) {
            // An output that is missing or null leaves the caller's memory as it was.
            if (!p.address || !out.contains(p.name) || out[p.name].is_null()) continue;
            const Json& o = out[p.name];
            std::string what = "the recorded output " + std::string(p.name);
            switch (p.role) {
                case Role::OutText: {
                    if (!o.is_object() || !o.contains("text")) return what + " holds no text";
                    auto units = unitsOf(p.kind, o["text"]);
                    if (!units) return what + " is no text";
                    if (p.capacity < 1) break;
                    auto capacity = static_cast<size_t>(p.capacity);
                    bool terminated = o.value("terminated", Json(true)) != false;
                    // For a capacity of 4, a recorded "abcdef" is cut to "abc" and a terminator;
                    // marked as unterminated, it fills the buffer with "abcd". The terminator is
                    // written whenever a unit is left for it, whatever the mark says.
                    size_t n = std::min(units->size(), terminated ? capacity - 1 : capacity);
                    putUnits(p, *units, n, n < capacity);
                    break;
                }
                case Role::OutTextUnsized: {
                    auto units = o.is_object() && o.contains("text") ? unitsOf(p.kind, o["text"]) : std::nullopt;
                    if (!units) return what + " is no text";
                    size_t bound = unsizedBound(x);
                    // Nothing in the call tells the size of this buffer, so a text above the bound
                    // is refused before anything is written to it.
                    if (units->size() > bound)
                        return what + " is longer (" + std::to_string(units->size()) +
                               " units) than the call's inputs can give (" + std::to_string(bound) + ")";
                    putUnits(p, *units, units->size(), true);
                    break;
                }
                case Role::OutValue:
                case Role::InoutValue:
                    if (o.is_string() && p.size == sizeof(void*)) {  // a handle the callee gives out
                        if (!addressValue(o)) return what + " is no address";
                        // The plug-in gets an address of this run, paired with the recorded one,
                        // so that it is recognised when the plug-in passes it to a later call.
                        const void* made = pointerFor(o.get<std::string>());
                        std::memcpy(p.address, &made, sizeof made);
                        break;
                    }
                    if (!o.is_number_integer()) return what + " is no number";
                    // A number above the signed range is stored as unsigned, so it is read as such
                    // and then cast, which keeps its bits.
                    writeValue(p, o.is_number_unsigned() ? static_cast<long long>(o.get<unsigned long long>())
                                                         : o.get<long long>());
                    break;
                case Role::InoutRecord:
                    for (size_t f = 0; p.record && f < p.record->count; ++f) {
                        const RecordField& field = p.record->fields[f];
                        if (field.role != FieldRole::Ids) continue;
                        // A field missing from the recorded line arrives as null and is refused,
                        // so a record that is not null has to give every id array.
                        std::string why = handOut(o.value(field.name, Json()), fieldIds(p.address, field));
                        if (!why.empty()) return what + ": " + why;
                    }
                    break;
                default: break;
            }
        }
        // Comes last, so buffers may already be written when the result is refused. answerEmpty()
        // then empties the texts again.
        return result(x, recorded, a);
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
        // At least one element and at most 1024. An empty list gives one id of 0, as make_unique
        // clears the array, and of 2000 ids the first 1024 are handed out.
        size_t count = std::min<size_t>(std::max<size_t>(ids.size(), 1), static_cast<size_t>(kMaxIds));
        auto array = std::make_unique<VxId[]>(count);
        for (size_t i = 0; i < ids.size() && i < count; ++i) {
            if (!ids[i].is_number_integer()) return "an id is no number";
            array[i] = static_cast<VxId>(ids[i].get<long long>());
        }
        into = array.get();
        std::string recorded = address.get<std::string>();
        // Assigned rather than inserted: a recorded address can come back for a new array after
        // the old one was freed, and the newest array must then be the one it means.
        pairs_[recorded] = into;
        backPairs_[into] = recorded;
        // The replay owns the array until it is destroyed. Moving the unique_ptr does not move the
        // memory, so the pointer already given out stays valid.
        arrays_.push_back(std::move(array));
        return "";
    }

    std::string result(const BoundaryCall& x, const Json& recorded, Answer& a) {
        if (x.result == ResultRole::None) return "";
        // An absent result is refused, while a recorded null is accepted for texts and pointers
        // and leaves them null or unset in the answer.
        if (!recorded.contains("result")) return "the recording gives the call no result";
        const Json& r = recorded["result"];
        switch (x.result) {
            case ResultRole::Value:
                if (!r.is_number_integer()) return "the recorded result is no number";
                a.value = r.is_number_unsigned() ? static_cast<long long>(r.get<unsigned long long>()) : r.get<long long>();
                break;
            case ResultRole::NarrowText: {
                if (r.is_null()) break;
                auto units = unitsOf(TextKind::Narrow, r);
                if (!units) return "the recorded result is no text";
                std::string bytes;
                // Undoes the widening of unitsOf(), giving the host's bytes again.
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
                // Has to come before pointerResult(), which turns an unreadable address into a
                // null pointer without saying so.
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
        // The line now being answered, as answer() moves next_ on only after this returns.
        const Json in = lines_[next_].j.value("in", Json::object());
        // A call that recorded the same address as input and as result returned its own argument,
        // so it gets this run's argument back. This must be tried before pointerFor(): output
        // buffers are not paired, and the plug-in would get an unrelated address instead of its
        // buffer.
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
        // One allocated character gives an address that nothing else has. It is held until the
        // replay ends, so no later handle can receive the same address and break the pairing.
        handles_.push_back(std::make_unique<char>(0));
        const void* made = handles_.back().get();
        pairs_[recorded] = made;
        backPairs_[made] = recorded;
        return made;
    }

    // After a divergence the plug-in runs on to the end of its hook: every
    // call gives 0 (or null) and writes empty texts.
    bool answerEmpty(const BoundaryCall& x, Answer& a) {
        // With no units to copy only the terminator is written, which needs a capacity of at least
        // 1. Numbers, handles and records are left as they are.
        for (const Param& p : params(x)) {
            if (!p.address) continue;
            if ((p.role == Role::OutText && p.capacity >= 1) || p.role == Role::OutTextUnsized)
                putUnits(p, WideText(), 0, true);
        }
        // Also clears whatever answerFrom() had put into the answer before it failed.
        a = Answer();
        return true;
    }

    // What a session shows of a call the host answers: the plug-in's output,
    // and the hooks it registers, which the host calls later.
    void showInTranscript(const BoundaryCall& x, const Outcome& o) {
        // Only calls that report success have an effect to show. The recorded answer stands in for
        // the host's own work, so the effects that later steps depend on are made here.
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
            // The variable is really set, not just shown, because the host did not carry out the
            // call itself.
            w.cfg[text(0)] = text(1);
        }
        if (op == "qelSystem_setFunction" && w.current) {
            int kind = static_cast<int>(x.params[0].value);
            QelFunction fn = nullptr;
            // The function travels in the parameter's address, and copying the bytes turns that
            // data pointer into a function pointer. Without this registration the host would have
            // no hook to call when step() reaches its line. A null function removes the hook.
            std::memcpy(&fn, &x.params[1].address, sizeof fn);
            if (fn)
                w.current->hooks[kind] = fn;
            else
                w.current->hooks.erase(kind);
        }
    }

    std::vector<Line> lines_;
    // Index into lines_ of the next line to be matched. It differs from Line::number, since the
    // header and blank lines are not in lines_.
    size_t next_ = 0;
    int codePage_ = 0;
    std::map<std::string, const void*> pairs_;      // recorded address -> made
    std::map<const void*, std::string> backPairs_;  // made -> recorded
    // Both lists only grow: the plug-in holds raw pointers into them, and the pairings name those
    // addresses, for as long as the replay lives.
    std::vector<std::unique_ptr<VxId[]>> arrays_;
    std::vector<std::unique_ptr<char>> handles_;
    std::string divergence_, recordedShown_, madeShown_, difference_;
    int divergenceLine_ = 0;
    bool answered_ = false;  // the call now returning was answered from the recording
};

std::unique_ptr<Recorder> gRecorder;
std::unique_ptr<Replayer> gReplayer;
// Backs the pointers returned by simw_record_text() and simw_replay_report(). A call of either one
// ends the life of the text returned before.
std::string gText;

}  // namespace

}  // namespace sim

using namespace sim;

namespace {
void putError(char* err, int capacity, const std::string& why) {
    if (!err || capacity < 1) return;
    // Cuts a reason that is too long and still terminates it. The "%s" is needed because the
    // reason can quote the recording, percent signs included.
    std::snprintf(err, static_cast<size_t>(capacity), "%s", why.c_str());
}
}  // namespace

extern "C" {

SIMW_API void simw_record_start(const char* version) {
    // Recording and replay exclude each other, so starting one drops a loaded replay.
    gReplayer.reset();
    gRecorder = std::make_unique<Recorder>(version ? version : "");
    setBoundary(gRecorder.get());
}

SIMW_API const char* simw_record_text(void) {
    gText = gRecorder ? gRecorder->text() : "";
    return gText.c_str();
}

// The length of the text fetched last, so simw_record_text() has to be called first. Events
// recorded since then are not counted.
SIMW_API int simw_record_length(void) { return static_cast<int>(gText.size()); }

SIMW_API void simw_record_stop(void) {
    // Detaches the recorder before it is destroyed. If something else has become the boundary
    // meanwhile, that one stays.
    if (boundary() == gRecorder.get()) setBoundary(nullptr);
    gRecorder.reset();
}

SIMW_API int simw_replay_load(const char* text, int length, char* err, int capacity) {
    return guarded(1, [&] {
        // Built aside and put in place only once it has loaded, so a refused text leaves an
        // earlier recording or replay as it was. A null text or a length of 0 or less counts as an
        // empty file and is refused.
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

// inputs() encodes narrow text in the world's code page, while normalised() uses the recording's.
// The caller needs this value to run the session in the same one, or texts outside ASCII would not
// match. It is 0 when no replay is loaded.
SIMW_API int simw_replay_code_page(void) { return gReplayer ? gReplayer->codePage() : 0; }

SIMW_API int simw_replay_step(void) {
    if (!gReplayer) return 0;
    // The replayer is the boundary only for the length of one step, so calls made between steps
    // are neither checked nor answered by it.
    setBoundary(gReplayer.get());
    int r = guarded(-1, [&] { return gReplayer->step(); });
    setBoundary(nullptr);
    return r;
}

SIMW_API const char* simw_replay_report(const char* file) {
    // Empty when no replay is loaded or nothing has diverged. It must be read before
    // simw_replay_end(), which destroys the replayer that holds the divergence.
    gText = gReplayer ? gReplayer->report(file ? file : "") : "";
    return gText.c_str();
}

SIMW_API void simw_replay_end(void) {
    if (boundary() == gReplayer.get()) setBoundary(nullptr);
    gReplayer.reset();
}

}  // extern "C"
