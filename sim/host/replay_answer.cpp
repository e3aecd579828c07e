// The answer a recorded line gives a call (docs/recording.md): the texts
// written into the plug-in's buffers, the values set, the id arrays handed
// out and the result, each held to what a host keeping the interface's
// promises could give; anything more is refused with its reason.
#include <climits>
#include <cstdint>
#include <cstring>

#include "replay_parts.hpp"

namespace sim::replay {

using namespace recording;

namespace {

const long long kMaxIds = 1024;  // ids of one array a replay hands out

// The units of a recorded text of the kind given: bytes, or UTF-16 units.
std::optional<WideText> unitsOf(TextKind kind, const Json& v, int codePage) {
    if (kind == TextKind::Wide) return wideUnits(v);
    auto b = narrowBytes(v, codePage);
    if (!b) return std::nullopt;
    WideText w;
    for (char c : *b) w += static_cast<WideChar>(static_cast<unsigned char>(c));
    return w;
}

void putUnits(const Param& p, const WideText& units, size_t count, bool terminate) {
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

// The units of the call's input texts, in their order (a null one left
// out).
std::vector<WideText> inputTexts(const BoundaryCall& x) {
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
std::string unsizedAllowed(const BoundaryCall& x, const Json& out, int codePage) {
    std::vector<WideText> ins = inputTexts(x);
    std::vector<std::pair<const char*, WideText>> outs;
    for (const Param& p : params(x)) {
        if (p.role != Role::OutTextUnsized || !p.address || member(out, p.name).is_null()) continue;
        const Json& o = out[p.name];
        auto units = o.is_object() && o.contains("text") ? unitsOf(p.kind, o["text"], codePage) : std::nullopt;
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

// A recorded number that a value of that many bytes holds: signed or
// unsigned, either for a value the C type leaves open (4294967295 and
// -1 are one DWORD), only unsigned bits for an unsigned result.
std::optional<long long> valueIn(const Json& v, size_t bytes, bool isUnsigned) {
    if (bytes >= 8) {
        if (v.is_number_unsigned()) return static_cast<long long>(v.get<unsigned long long>());
        return isUnsigned ? std::nullopt : integerIn(v, LLONG_MIN, LLONG_MAX);
    }
    long long top = (1ll << (8 * bytes)) - 1, half = 1ll << (8 * bytes - 1);
    return integerIn(v, isUnsigned ? 0 : -half, top);
}

// An id array of the dialog, handed out as the client does: memory of
// the replay's, paired with the recorded address, for vxApi_Free.
std::string handOut(Replaying& r, const Json& a, VxId*& into) {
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
    r.pair(address.get<std::string>(), into);
    r.arrays.push_back(std::move(array));
    return "";
}

// An address the callee gives: the caller's own pointer given back, one
// paired already, or a new one of the replay's that means nothing but
// itself (a handle).
const void* pointerResult(Replaying& replaying, const BoundaryCall& x, const Json& line, const Json& r) {
    auto v = addressValue(r);
    if (!v || *v == 0) return nullptr;
    if (*v == ~0ull || *v == 0xFFFFFFFFull) return reinterpret_cast<void*>(~uintptr_t(0));
    std::string recorded = r.get<std::string>();
    const Json in = line.value("in", Json::object());
    for (const Param& p : params(x))
        if (p.address && in.is_object() && in.contains(p.name) && in[p.name] == recorded) return p.address;
    return replaying.pointerFor(recorded);
}

std::string result(Replaying& replaying, const BoundaryCall& x, const Json& recorded, Answer& a) {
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
            auto units = unitsOf(TextKind::Narrow, r, replaying.codePage);
            if (!units) return "the recorded result is no text";
            std::string bytes;
            for (WideChar c : *units) bytes += static_cast<char>(c);
            a.narrowText = bytes;
            break;
        }
        case ResultRole::WideText: {
            if (r.is_null()) break;
            auto units = unitsOf(TextKind::Wide, r, replaying.codePage);
            if (!units) return "the recorded result is no text";
            a.wideText = *units;
            break;
        }
        case ResultRole::Pointer:
            if (!r.is_null() && !addressValue(r)) return "the recorded result is no address";
            a.pointer = const_cast<void*>(pointerResult(replaying, x, recorded, r));
            break;
        case ResultRole::None: break;
    }
    return "";
}

}  // namespace

const void* Replaying::pointerFor(const std::string& recorded) {
    if (fixedAddress(recorded))
        return addressValue(recorded) == 0ull ? nullptr : reinterpret_cast<void*>(~uintptr_t(0));
    auto it = pairs.find(recorded);
    if (it != pairs.end()) return it->second;
    handles.push_back(std::make_unique<char>(0));
    const void* made = handles.back().get();
    pair(recorded, made);
    return made;
}

// The C runtime's functions the host lends: what they give follows from
// their inputs, so the replay computes it and never takes it from the
// file (a recorded wcslen shorter than the text would let a copy run
// past the plug-in's buffer).
bool lentRuntime(const BoundaryCall& x) { return std::strncmp(opName(x), "qelCrt_", 7) == 0; }

std::string answerFrom(Replaying& r, const BoundaryCall& x, const Json& recorded, Answer& a) {
    const Json out = recorded.value("out", Json::object());
    if (!out.is_object()) return "the recorded outputs are no object";
    std::string why = unsizedAllowed(x, out, r.codePage);
    if (!why.empty()) return why;
    for (const Param& p : params(x)) {
        if (!p.address || !out.contains(p.name) || out[p.name].is_null()) continue;
        const Json& o = out[p.name];
        std::string what = "the recorded output " + std::string(p.name);
        switch (p.role) {
            case Role::OutText: {
                if (!o.is_object() || !o.contains("text")) return what + " holds no text";
                auto units = unitsOf(p.kind, o["text"], r.codePage);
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
                WideText units = unitsOf(p.kind, o["text"], r.codePage).value_or(WideText());
                putUnits(p, units, units.size(), true);
                break;
            }
            case Role::OutHandle: {  // one of the replay's, paired with the recorded one
                if (!o.is_string() || !addressValue(o)) return what + " is no address";
                const void* made = r.pointerFor(o.get<std::string>());
                std::memcpy(p.address, &made, sizeof made);
                break;
            }
            case Role::OutValue:
            case Role::InoutValue: {
                auto v = valueIn(o, p.size, false);
                if (!v) return what + " is no number of " + std::to_string(p.size) + " bytes";
                writeValue(p, *v);
                break;
            }
            case Role::InoutRecord:
                for (size_t f = 0; p.record && f < p.record->count; ++f) {
                    const RecordField& field = p.record->fields[f];
                    if (field.role != FieldRole::Ids) continue;
                    std::string bad = handOut(r, member(o, field.name), fieldIds(p.address, field));
                    if (!bad.empty()) return what + ": " + bad;
                }
                break;
            default: break;
        }
    }
    return result(r, x, recorded, a);
}

void answerEmpty(const BoundaryCall& x, Answer& a) {
    for (const Param& p : params(x)) {
        if (!p.address) continue;
        if ((p.role == Role::OutText && p.capacity >= 1) || p.role == Role::OutTextUnsized)
            putUnits(p, WideText(), 0, true);
    }
    a = Answer();
}

}  // namespace sim::replay
