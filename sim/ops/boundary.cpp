// The seam every platform call and every call into a plug-in passes, and
// the trace's form of a call's arguments.
#include "boundary.hpp"

#include <cstring>
#include <map>

#include "wrapper.hpp"

namespace sim {

namespace {

// Borrowed and never deleted here; installing another observer replaces this pointer without
// telling the old one.
Boundary* gBoundary = nullptr;

// Copies at most four bytes into a zeroed value, so a two-byte field leaves the other two bytes
// zero. memcpy needs no alignment of the field's offset.
unsigned readUnsigned(const void* record, const RecordField& f) {
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const char*>(record) + f.offset, f.size < sizeof v ? f.size : sizeof v);
    return v;
}

}  // namespace

void setBoundary(Boundary* observer) { gBoundary = observer; }
Boundary* boundary() { return gBoundary; }

namespace wrap {

// Each op has one slot that outlives the call, and map nodes do not move, so a returned pointer
// holds until the same op stores its next text. A null text returns early and leaves the slot as
// it was.
const char* keepNarrow(const char* op, const std::optional<std::string>& text) {
    static std::map<std::string, std::string, std::less<>> slots;
    if (!text) return nullptr;
    std::string& slot = slots[op];
    slot = *text;
    return slot.c_str();
}

}  // namespace wrap

std::vector<std::string> traceArguments(const BoundaryCall& call) {
    std::vector<std::string> args;
    args.reserve(call.count);
    for (size_t i = 0; i < call.count; ++i) {
        const Param& p = call.params[i];
        switch (p.role) {
            case Role::In: args.push_back(argInt(p.value)); break;
            case Role::InFlags: args.push_back(argHex(static_cast<unsigned>(p.value))); break;
            case Role::InChar: args.push_back(argChar(static_cast<WideChar>(p.value))); break;
            case Role::InText:
            case Role::InTextN:
                args.push_back(p.kind == TextKind::Wide ? argText(static_cast<const WideChar*>(p.address))
                                                        : argText(static_cast<const char*>(p.address)));
                break;
            case Role::OutText:
            case Role::OutTextUnsized: args.push_back(argPtr(p.address, "buf")); break;
            case Role::InPtr:
            case Role::OutValue:
            case Role::OutHandle:
            case Role::OutOpaque: args.push_back(argPtr(p.address, p.label)); break;
            case Role::InoutValue: args.push_back(p.address ? "&" + argInt(p.value) : "null"); break;
            case Role::InoutRecord:
                // The fields the caller sets; the ones the callee sets show in the out.
                for (size_t f = 0; p.record && f < p.record->count; ++f) {
                    const RecordField& field = p.record->fields[f];
                    if (field.role != FieldRole::InFlags) continue;
                    args.push_back(p.address ? argHex(readUnsigned(p.address, field)) : "null");
                }
                break;
        }
    }
    return args;
}

}  // namespace sim
