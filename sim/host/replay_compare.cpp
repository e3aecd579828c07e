// Whether the call a plug-in made is the one its recording holds
// (docs/recording.md): the same operation from the same plug-in, with the
// same inputs, addresses by their pairing.
#include "replay_parts.hpp"

namespace sim::replay {

using namespace recording;

// Both directions are written together, since samePointer looks an address up by its recorded text
// and by its made value. A recorded address paired again takes the newest made one.
void Replaying::pair(const std::string& recorded, const void* made) {
    pairs[recorded] = made;
    backPairs[made] = recorded;
}

bool Replaying::samePointer(const std::string& recorded, const void* made, bool pair) {
    // Null and all bits set match by value, never by pairing. A recorded 0xFFFFFFFF has the value
    // 4294967295, which a 64-bit ~0 does not equal, so the second half lets a nonzero fixed
    // address match ~0 of the build's own width.
    if (fixedAddress(recorded) || !made) return addressValue(recorded) == reinterpret_cast<uintptr_t>(made) ||
                                               (fixedAddress(recorded) && addressValue(recorded) != 0ull &&
                                                made == reinterpret_cast<void*>(~uintptr_t(0)));
    // Neither side is null here, which is all that a buffer's address is compared for.
    if (!pair) return true;
    auto it = pairs.find(recorded);
    if (it != pairs.end()) return it->second == made;
    // Pairing stays one to one: if made already stands for 0x10, a first sight of 0x20 with the
    // same made address is a mismatch.
    if (backPairs.count(made)) return false;
    this->pair(recorded, made);
    return true;
}

Json madeCall(const BoundaryCall& x) {
    Json e;
    e["plugin"] = callingPlugin();
    e["dir"] = "call";
    e["op"] = opName(x);
    e["in"] = inputs(x);
    return e;
}

// Decoding and encoding again drops what differs only in rendering; null or a value that cannot be
// decoded comes back unchanged and is compared as it is.
Json normalisedNarrow(const Json& v, int codePage) {
    auto b = v.is_null() ? std::nullopt : narrowBytes(v, codePage);
    return b ? narrowJson(*b, codePage) : v;
}

namespace {

// A recorded text as the made side encodes it, so that a hand-written
// string compares with the bytes it stands for.
Json normalised(const Param& p, const Json& v, int codePage) {
    if (v.is_null() || (p.role != Role::InText && p.role != Role::InTextN && p.role != Role::InChar))
        return v;
    if (p.kind == TextKind::Narrow) return normalisedNarrow(v, codePage);
    auto u = wideUnits(v);
    return u ? wideJson(*u) : v;
}

std::string differs(std::string& difference, const char* name, const Json& recorded, const Json& made) {
    difference = std::string("in.") + name + ": recorded " + dumped(recorded) + ", made " + dumped(made);
    return "the plug-in made the call with other inputs than the recording holds";
}

}  // namespace

std::string compareCall(Replaying& replaying, const BoundaryCall& x, const Json& recorded, const Json& made,
                        std::string& difference) {
    if (recorded.value("dir", Json()) != "call") return "the plug-in made a call where the recording holds none";
    if (recorded.value("op", Json()) != opName(x)) return "the plug-in made another call than the recording holds";
    if (recorded.value("plugin", Json()) != made["plugin"]) return "another plug-in made the call";
    // A line without "in" counts as an empty object, so the first parameter is then reported as
    // absent.
    const Json in = recorded.value("in", Json::object());
    if (!in.is_object()) return "the recorded inputs are no object";
    for (const Param& p : params(x)) {
        // made is const, so the lookup needs an entry in it for every parameter name.
        const Json& m = made["in"][p.name];
        if (!in.contains(p.name)) return differs(difference, p.name, Json("(absent)"), m);
        const Json& r = in[p.name];
        bool pointerRole = p.role == Role::InPtr || p.role == Role::OutText ||
                           p.role == Role::OutTextUnsized || p.role == Role::OutValue ||
                           p.role == Role::OutHandle || p.role == Role::OutOpaque;
        if (pointerRole) {
            // Checked first because get<std::string> throws on any other type.
            if (!r.is_null() && !r.is_string()) return differs(difference, p.name, r, m);
            // Only an InPtr is paired; the other pointer roles compare by presence.
            if (!replaying.samePointer(r.is_null() ? std::string("0x0") : r.get<std::string>(), p.address,
                                       p.role == Role::InPtr))
                return differs(difference, p.name, r, m);
        } else if (normalised(p, r, replaying.codePage) != m) {
            return differs(difference, p.name, r, m);
        }
    }
    return "";
}

}  // namespace sim::replay
