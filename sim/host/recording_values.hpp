// The values of a recording of the platform boundary (docs/recording.md):
// texts, addresses and numbers as the format keeps them, and a call's
// inputs, outputs and result, and a hook's inputs, read by the parameters'
// roles. Shared by the recorder and the replay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "boundary.hpp"
#include "simworld_recording.h"

namespace sim::recording {

using Json = nlohmann::ordered_json;

const size_t kSizeLimit = SIMW_RECORDING_LIMIT;  // a recording stops at 64 MiB
const size_t kTextMax = 32768;               // units read of a text up to its terminator
const size_t kLineMax = size_t(2) << 20;     // the longest line: the recording build's line buffer
const size_t kWhole = static_cast<size_t>(-1);

// Texts: a narrow text as the host's bytes in its code page, a wide one as
// its UTF-16; each back to its bytes or units (nullopt: no text).
Json narrowJson(const std::string& bytes, int codePage);
Json wideJson(WideView w);
std::optional<std::string> narrowBytes(const Json& j, int codePage);
std::optional<WideText> wideUnits(const Json& j);

// Addresses: "0x..." of the build's width, or null; a recorded one back to
// its value (0 for null, nullopt for anything else).
Json addressJson(const void* p);
std::optional<unsigned long long> addressValue(const Json& j);
// null and all bits set (INVALID_HANDLE_VALUE) stand for themselves.
bool fixedAddress(const std::string& recorded);

// The units of s before its terminator, at most max of them; *terminated
// says whether the terminator was found within them.
template <typename C>
std::basic_string<C> unitsUpTo(const C* s, size_t max, bool* terminated = nullptr) {
    size_t n = 0;
    while (n < max && s[n] != 0) ++n;
    if (terminated) *terminated = n < max;
    return std::basic_string<C>(s, n);
}

// A call's parameters, and its operation as the header names it.
struct Params {
    const Param* b;
    const Param* e;
    const Param* begin() const { return b; }
    const Param* end() const { return e; }
};
inline Params params(const BoundaryCall& x) { return {x.params, x.params + x.count}; }
inline const char* opName(const BoundaryCall& x) { return x.operation ? x.operation->header : "?"; }

// The value an OutValue or InoutValue parameter points to, and its setting.
long long readValue(const Param& p);
void writeValue(const Param& p, long long v);
// The id array field of a record the callee completes.
VxId*& fieldIds(void* record, const RecordField& f);

// The call's inputs as it was made, what the callee wrote, and its result.
Json inputs(const BoundaryCall& x);
Json outputs(const BoundaryCall& x, const Outcome& result);
Json resultJson(const BoundaryCall& x, const Outcome& o);

// A call into a plug-in: its type as the platform header names it
// (QelMain, QelReloadHook, ...), and its inputs.
std::string hookType(const HookCall& h);
Json hookInputs(const HookCall& h);

// The plug-in a call comes from: the one the host is calling now (null
// for none).
Json callingPlugin();

// One line of JSON as the format writes it.
std::string dumped(const Json& j);
// A member of a recorded object, null when there is none (a line may hold
// anything), and the same as a text ("" for no text).
Json member(const Json& j, const char* key);
std::string textMember(const Json& j, const char* key);
// An integer member within [min, max]; nullopt for anything else.
std::optional<long long> integerIn(const Json& v, long long min, long long max);

}  // namespace sim::recording
