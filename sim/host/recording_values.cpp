// The values of a recording of the platform boundary (docs/recording.md).
#include "recording_values.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "world.hpp"

namespace sim::recording {

namespace {

// Two uppercase digits per byte, high half first, so the byte 0x4A becomes "4A" and unhex can read
// it back with two digits per number. The bytes have to be unsigned here, as a negative char would
// index outside the digits table.
std::string hex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The -1 for anything that is no digit is what callers test for. Lower case is accepted as well,
// though hex itself writes upper case.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Hexadecimal digits back to numbers of `digits` digits each; false for
// anything else.
bool unhex(const std::string& s, size_t digits, std::vector<unsigned>& out) {
    // A text cut in the middle of a number is refused as a whole. An empty text passes and yields
    // no numbers. `digits` must not be zero.
    if (s.size() % digits != 0) return false;
    for (size_t i = 0; i < s.size(); i += digits) {
        unsigned v = 0;
        for (size_t k = 0; k < digits; ++k) {
            int d = hexDigit(s[i + k]);
            // `out` may already hold the numbers before the bad digit, so a caller must drop it
            // when the result is false.
            if (d < 0) return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        out.push_back(v);
    }
    return true;
}

// The two halves of a UTF-16 surrogate pair. wideJson needs both tests to tell a proper pair from
// a half that stands alone.
bool isHigh(WideChar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(WideChar c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// A narrow text kept as the host's bytes in its code page.
Json narrowJson(const std::string& bytes, int codePage) {
    bool ascii = true;
    // The cast matters where char is signed: a byte such as 0xE9 would be negative and would pass
    // as less than 0x80. An empty text counts as ASCII and is kept as a plain string.
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return bytes;
    Json o;
    o["bytes"] = hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // The readable text is for whoever looks at the recording. narrowBytes goes by "bytes" alone,
    // so a character lost in this conversion does not change what is played back.
    o["text"] = wideToHost(kCodePageUtf8, hostToWide(codePage, bytes));
    return o;
}

// A wide text kept as its UTF-16: a string when well formed, else its units.
Json wideJson(WideView w) {
    // A copy to be altered for display. The units further down are taken from `w`, which stays as
    // it was.
    WideText shown(w);
    bool lone = false;
    for (size_t i = 0; i < shown.size(); ++i) {
        // D83D DE00 is a pair and both units are stepped over. In D83D 0041 the first unit stands
        // alone: the text shows U+FFFD followed by "A", and the units are kept as "D83D0041".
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
        // Padding to four digits is what lets wideUnits split the joined string again; without it
        // 0x41 and 0x0041 could not be told apart from their neighbours.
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
    // The "text" member beside the bytes is not looked at, so editing it in a recording has no
    // effect.
    if (!j.is_object() || !j.contains("bytes") || !j["bytes"].is_string()) return std::nullopt;
    std::vector<unsigned> bytes;
    if (!unhex(j["bytes"].get<std::string>(), 2, bytes)) return std::nullopt;
    std::string out;
    // Appending one char at a time keeps zero bytes inside the text.
    for (unsigned b : bytes) out += static_cast<char>(b);
    return out;
}

// The way back from wideJson: a plain string is converted from UTF-8, an object gives its units
// four digits at a time, lone surrogates included. Anything else, or bad digits, gives nullopt.
std::optional<WideText> wideUnits(const Json& j) {
    if (j.is_string()) return hostToWide(kCodePageUtf8, j.get<std::string>());
    if (!j.is_object() || !j.contains("units") || !j["units"].is_string()) return std::nullopt;
    std::vector<unsigned> units;
    if (!unhex(j["units"].get<std::string>(), 4, units)) return std::nullopt;
    WideText out;
    for (unsigned u : units) out += static_cast<WideChar>(u);
    return out;
}

static std::string addressText(const void* p) {
    char buf[24];
    // The width follows the build: 8 digits with 4-byte pointers, 16 with 8-byte ones. The longest
    // result is 18 characters and the terminator, which fits the buffer.
    std::snprintf(buf, sizeof buf, "0x%0*" PRIXPTR, static_cast<int>(2 * sizeof(void*)), reinterpret_cast<uintptr_t>(p));
    return buf;
}

Json addressJson(const void* p) { return p ? Json(addressText(p)) : Json(nullptr); }

// A recorded address: null, or its value; nullopt for anything else.
std::optional<unsigned long long> addressValue(const Json& j) {
    if (j.is_null()) return 0;
    if (!j.is_string()) return std::nullopt;
    const std::string& s = j.get_ref<const std::string&>();
    // The prefix and 1 to 16 digits. The upper limit keeps the sum below from overflowing 64 bits,
    // and the width need not match this build's pointers, so a recording from the other kind of
    // build is still readable.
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
    // Text that is no address gives nullopt and so counts as not fixed. The comparison is by
    // value, so 0xFFFFFFFF is fixed even when this build has 64-bit pointers.
    auto v = addressValue(recorded);
    return v && (*v == 0 || *v == 0xFFFFFFFFull || *v == ~0ull);
}


// `max` counts units of the text's kind, not bytes. `terminated` may be left null when the caller
// does not care whether the text ended within `max`.
static Json textJson(TextKind kind, const void* p, size_t max, bool* terminated = nullptr) {
    if (kind == TextKind::Narrow)
        return narrowJson(unitsUpTo(static_cast<const char*>(p), max, terminated), world().codePage);
    return wideJson(unitsUpTo(static_cast<const WideChar*>(p), max, terminated));
}


// The value an OutValue or InoutValue parameter points to: an int (or id)
// of 4 bytes is signed, an address of 8 is not.
long long readValue(const Param& p) {
    // A null address and an unknown size both read as 0, which looks like a stored 0. outputs
    // therefore tests the address before it calls this.
    if (!p.address) return 0;
    switch (p.size) {
        case 1: return *static_cast<const unsigned char*>(p.address);
        case 2: return *static_cast<const uint16_t*>(p.address);
        case 4: {
            int32_t v;
            // Four bytes of FF come out as -1. Copying instead of dereferencing puts no demand on
            // the alignment of the address.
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

// The counterpart of readValue. A value too wide for the target keeps its low bytes, so 0x1FF
// written to a size of 1 stores 0xFF. A null address or another size writes nothing.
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
static uint32_t fieldFlags(const void* record, const RecordField& f) {
    uint32_t v = 0;
    // Copies four bytes at most. A shorter field fills only part of `v`, and the rest stays zero
    // from the initialisation.
    std::memcpy(&v, static_cast<const char*>(record) + f.offset, f.size < sizeof v ? f.size : sizeof v);
    return v;
}
VxId*& fieldIds(void* record, const RecordField& f) {
    // The offset is in bytes, hence the char pointer. The result refers into the record itself, so
    // a caller can store a new array pointer through it, and it is valid only as long as the
    // record is.
    return *reinterpret_cast<VxId**>(static_cast<char*>(record) + f.offset);
}

// The call's inputs, each parameter by its role, as the call was made.
Json inputs(const BoundaryCall& x) {
    Json in = Json::object();
    for (const Param& p : params(x)) {
        Json& v = in[p.name];
        switch (p.role) {
            case Role::In:
            case Role::InFlags: v = p.value; break;
            case Role::InChar: {
                // A single unit can be half a surrogate pair; wideJson then records it by its
                // number instead of losing it.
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
                    // A negative capacity means the text runs to its terminator, as with InText.
                    v = textJson(p.kind, p.address, kTextMax);
                } else if (p.kind == TextKind::Narrow) {
                    // A count from the caller is taken exactly: no terminator is looked for, and
                    // zeros inside the text are kept. A capacity of 0 gives an empty text, not
                    // null.
                    v = narrowJson(std::string(static_cast<const char*>(p.address), static_cast<size_t>(p.capacity)),
                                   world().codePage);
                } else {
                    v = wideJson(WideView(static_cast<const WideChar*>(p.address), static_cast<size_t>(p.capacity)));
                }
                break;
            case Role::InoutValue: v = p.address ? Json(p.value) : Json(nullptr); break;
            case Role::InoutRecord:
                if (!p.address || !p.record) {
                    v = nullptr;
                } else {
                    // Only the flag fields are inputs. The id fields are left to outputs, which
                    // reads them once the callee has filled them.
                    v = Json::object();
                    for (size_t f = 0; f < p.record->count; ++f)
                        if (p.record->fields[f].role == FieldRole::InFlags)
                            v[p.record->fields[f].name] = fieldFlags(p.address, p.record->fields[f]);
                }
                break;
            // For the other roles only the address is recorded; what a buffer holds before the
            // call is not taken as input.
            default: v = addressJson(p.address); break;
        }
    }
    return in;
}

// An id array the dialog handed out; null when it handed out none.
Json idsJson(const VxId* ids) {
    if (!ids) return nullptr;
    Json o;
    o["address"] = addressJson(ids);
    // Just the first id is read, so an array that is not null must hold at least one.
    o["count"] = 1;
    o["ids"] = Json::array({*ids});
    return o;
}

// What the callee wrote, read after the call.
static bool writable(Role r) {
    return r == Role::OutText || r == Role::OutTextUnsized || r == Role::OutValue || r == Role::OutHandle ||
           r == Role::InoutValue || r == Role::InoutRecord;
}

// The local file of the document the host has open is a path of the user's,
// and no plug-in acts on it (they act on the vault's ids): a recording keeps
// only its length, each unit an underscore, as it keeps the document-open
// hook's. A replay then hands the plug-in a name as long.
static Json maskedJson(TextKind kind, const void* p, size_t max, bool* terminated) {
    size_t n = kind == TextKind::Narrow ? unitsUpTo(static_cast<const char*>(p), max, terminated).size()
                                        : unitsUpTo(static_cast<const WideChar*>(p), max, terminated).size();
    return Json(std::string(n, '_'));
}

static bool activeFileName(const BoundaryCall& x, const Param& p) {
    return std::strcmp(opName(x), "vkmMain_getActiveMDocument") == 0 && std::strcmp(p.name, "fileName") == 0;
}

Json outputs(const BoundaryCall& x, const Outcome& result) {
    Json out = Json::object();
    for (const Param& p : params(x)) {
        if (!writable(p.role)) continue;
        if (!p.address) {
            out[p.name] = nullptr;
            continue;
        }
        out[p.name] = nullptr;
        switch (p.role) {
            case Role::OutText: {
                size_t n = p.capacity > 0 ? static_cast<size_t>(p.capacity) : 0;
                bool terminated = true;
                Json o;
                o["capacity"] = p.capacity;
                o["text"] = activeFileName(x, p) ? maskedJson(p.kind, p.address, n, &terminated)
                                                 : textJson(p.kind, p.address, n, &terminated);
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
            case Role::OutHandle: {  // kept as the address it is: it means something only to the callee
                void* v = nullptr;
                std::memcpy(&v, p.address, sizeof v);
                out[p.name] = addressJson(v);
                break;
            }
            case Role::OutValue:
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

Json resultJson(const BoundaryCall& x, const Outcome& o) {
    switch (x.result) {
        case ResultRole::Value:
            if (x.operation->unsignedResult) {
                // The bits of the C type, not the wider signed number they came in.
                unsigned long long bits = static_cast<unsigned long long>(o.value);
                // A 4-byte result of all ones may arrive as -1; the mask leaves 4294967295. The
                // size test also keeps the shift below 64 bits, where it would be undefined.
                if (x.operation->resultBytes < sizeof bits) bits &= (1ull << (8 * x.operation->resultBytes)) - 1;
                return bits;
            }
            return o.value;
        case ResultRole::NarrowText:
            return o.narrowText ? narrowJson(unitsUpTo(o.narrowText, kTextMax), world().codePage) : Json(nullptr);
        case ResultRole::WideText: return o.wideText ? wideJson(unitsUpTo(o.wideText, kTextMax)) : Json(nullptr);
        case ResultRole::Pointer: return addressJson(o.pointer);
        case ResultRole::None: break;
    }
    return nullptr;
}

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
        for (int i = 0; h.argv && i < h.argc; ++i)
            argv.push_back(h.argv[i] ? narrowJson(h.argv[i], world().codePage) : Json(nullptr));
        in["argv"] = std::move(argv);
    } else if (type == "QelDocumentOpenHook") {
        // The plug-ins act on the vault's active document, never on this
        // path of the user's: only its length is kept.
        in["fileName"] = h.fileName ? maskedJson(TextKind::Narrow, h.fileName, kTextMax, nullptr) : Json(nullptr);
        in["mode"] = h.arg;
    }
    return in;
}

Json callingPlugin() { return world().current ? Json(world().current->name) : Json(nullptr); }

// Without indentation the value stays on one line, as a file of JSON lines needs. Invalid UTF-8 is
// replaced by U+FFFD; by default the library would throw, and the line would be lost.
std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A member of a recorded object, null when there is none: a line may hold
// anything.
Json member(const Json& j, const char* key) {
    // The result is a copy, so changing it leaves `j` alone. A missing key and a recorded null
    // look the same to the caller.
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? Json(nullptr) : *it;
}
std::string textMember(const Json& j, const char* key) {
    Json v = member(j, key);
    // A missing member, one of another type and an empty text all give "", so a caller that must
    // tell them apart needs member.
    return v.is_string() ? v.get<std::string>() : "";
}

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


}  // namespace sim::recording
