// The crossings of the platform boundary, one an operation of the table:
// each describes its parameters by their roles and shows the call to the
// observer (crossing.hpp), or calls the operation alone when there is none.
#include "crossing.hpp"

#include <cstddef>
#include <map>

#include "simworld_crossing.h"

namespace sim {

// Matches the name as the platform header declares it, not the traced one, by walking the table;
// null when no row has it.
const Operation* operationNamed(const char* header) {
    for (const Operation* op = operationsBegin(); op != operationsEnd(); ++op)
        if (std::strcmp(op->header, header) == 0) return op;
    return nullptr;
}

// The records of the table, each field with its place.
#define FIELD_IN_FLAGS(f) {#f, FieldRole::InFlags, offsetof(SimxRecord, f), sizeof(SimxRecord::f)},
#define FIELD_IDS(f) {#f, FieldRole::Ids, offsetof(SimxRecord, f), sizeof(SimxRecord::f)},
// Each record gets a namespace of its own in which SimxRecord is an alias for its type. That lets
// the field macros use offsetof and sizeof without being told the type, and keeps the kFields and
// kType of different records apart.
#define PLATFORM_RECORD(type, fields)                                                 \
    namespace record_##type {                                                         \
    using SimxRecord = type;                                                          \
    const RecordField kFields[] = {PLATFORM_ROLES fields};                            \
    const RecordType kType{#type, sizeof(type), kFields, sizeof kFields / sizeof kFields[0]}; \
    }
#include "operations.h"
#undef FIELD_IN_FLAGS
#undef FIELD_IDS

// Record types are found by name here, so a further record in the table needs its own branch;
// until then its name gives null.
const RecordType* recordType(const char* type) {
    if (std::strcmp(type, "VxDocumentSelectParam") == 0) return &record_VxDocumentSelectParam::kType;
    return nullptr;
}

namespace {
// One slot an operation, keyed by the address of its table row. A map's nodes stay where they are
// when others are added, so keeping a text for one operation leaves the pointers handed out for
// another valid.
std::map<const Operation*, std::string> gNarrowSlots;
std::map<const Operation*, WideText> gWideSlots;
}  // namespace

// The pointer returned holds until the next text is kept for the same operation, which overwrites
// the slot.
const char* keepNarrow(const Operation* op, const std::string& text) {
    std::string& slot = gNarrowSlots[op];
    slot = text;
    return slot.c_str();
}

const WideChar* keepWide(const Operation* op, const WideText& text) {
    WideText& slot = gWideSlots[op];
    slot = text;
    return slot.c_str();
}

}  // namespace sim

using sim::CrossingBuilder;
using sim::ResultRole;
using sim::Role;

// Each role of the table becomes one parameter of the description.
#define ROLE_IN(p) b.in(#p, Role::In, p);
#define ROLE_IN_FLAGS(p) b.in(#p, Role::InFlags, p);
#define ROLE_IN_CHAR(p) b.in(#p, Role::InChar, p);
// kind is dropped: the parameter's own pointer type has to tell narrow text from wide.
#define ROLE_IN_TEXT(p, kind) b.text(#p, p);
#define ROLE_IN_TEXT_N(p, kind, n) b.textN(#p, p, n);
#define ROLE_IN_PTR(p, label) b.address(#p, p, #label);
// n is pasted as an expression into the wrapper's body, so it can name another parameter, such as
// the count that goes with dst.
#define ROLE_OUT_TEXT(p, kind, n) b.outText(#p, p, n);
#define ROLE_OUT_TEXT_UNSIZED(p, kind) b.outTextUnsized(#p, p);
#define ROLE_OUT_VALUE(p, label) b.outValue(#p, p, #label);
#define ROLE_OUT_OPAQUE(p, label) b.outOpaque(#p, p, #label);
#define ROLE_INOUT_VALUE(p) b.inoutValue(#p, p);
#define ROLE_INOUT_RECORD(p, type) b.record(#p, p, #type);

// The body macro pastes the table's result role onto SIMX_RESULT_, so a new role word needs a line
// here as well.
#define SIMX_RESULT_VALUE ResultRole::Value
#define SIMX_RESULT_NARROW_TEXT ResultRole::NarrowText
#define SIMX_RESULT_WIDE_TEXT ResultRole::WideText
#define SIMX_RESULT_POINTER ResultRole::Pointer
#define SIMX_RESULT_NONE ResultRole::None

// args comes with its parentheses, so "target args" expands to a complete call. Without an
// observer that call is all that happens and no builder is made. Otherwise the roles, which rely
// on the builder being named b, describe the parameters before run makes the call; the lambda can
// capture by reference because run is finished before the parameters go out of scope.
#define SIMX_BODY(result, op, target, args, resultRole, roles)                 \
    {                                                                          \
        if (!sim::boundary()) return target args;                      \
        CrossingBuilder b(op, SIMX_RESULT_##resultRole);                       \
        PLATFORM_ROLES roles                                                   \
        return b.run<result>([&] { return target args; });                     \
    }

#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) \
    extern "C" result simx_##name params SIMX_BODY(result, #name, simw_##name, args, resultRole, roles)
// The rows hold plain C names and the prefix is added here: wcslen becomes simx_qelCrt_wcslen,
// which calls simw_qelCrt_wcslen and is reported as qelCrt_wcslen.
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) \
    extern "C" result simx_qelCrt_##name params SIMX_BODY(result, "qelCrt_" #name, simw_qelCrt_##name, args, resultRole, roles)
#define PLATFORM_KERNEL32(result, name, params, args, faults, resultRole, roles) \
    extern "C" result WINAPI simx_##name params SIMX_BODY(result, #name, simw_##name, args, resultRole, roles)
#include "operations.h"

// swprintf's crossing sees its fixed parameters; the arguments of its format
// are the plug-in's own and show in what it writes.
extern "C" int simx_qelCrt_vswprintf(WideChar* dst, size_t count, const WideChar* format, va_list args) {
    // args is handed on unread on both paths, since a va_list that has been walked cannot be
    // walked again by the wrapper.
    if (!sim::boundary()) return simw_qelCrt_vswprintf(dst, count, format, args);
    CrossingBuilder b("qelCrt_swprintf", ResultRole::Value);
    b.outText("dst", dst, count);
    b.in("count", Role::In, count);
    b.text("format", format);
    return b.run<int>([&] { return simw_qelCrt_vswprintf(dst, count, format, args); });
}
