// The crossings of the platform boundary, one an operation of the table:
// each describes its parameters by their roles and shows the call to the
// observer (crossing.hpp), or calls the operation alone when there is none.
#include "crossing.hpp"

#include "simworld_crossing.h"

namespace sim {

namespace {
CrossingObserver* gObserver = nullptr;
}

void setCrossingObserver(CrossingObserver* observer) { gObserver = observer; }
CrossingObserver* crossingObserver() { return gObserver; }

long long readValue(const CrossingParam& p) {
    if (!p.address) return 0;
    if (p.valueIsPointer) {
        void* v = nullptr;
        std::memcpy(&v, p.address, sizeof v);
        return static_cast<long long>(reinterpret_cast<uintptr_t>(v));
    }
    unsigned char bytes[8] = {};
    size_t n = p.valueSize < sizeof bytes ? p.valueSize : sizeof bytes;
    std::memcpy(bytes, p.address, n);
    unsigned long long u = 0;
    for (size_t i = 0; i < n; ++i) u |= static_cast<unsigned long long>(bytes[i]) << (8 * i);  // little-endian
    if (p.valueSigned && n < 8 && (u >> (8 * n - 1)) & 1) u |= ~0ULL << (8 * n);
    return static_cast<long long>(u);
}

void writeValue(const CrossingParam& p, long long v) {
    if (!p.address) return;
    if (p.valueIsPointer) {
        void* a = reinterpret_cast<void*>(static_cast<uintptr_t>(v));
        std::memcpy(p.address, &a, sizeof a);
        return;
    }
    unsigned char bytes[8];
    auto u = static_cast<unsigned long long>(v);
    size_t n = p.valueSize < sizeof bytes ? p.valueSize : sizeof bytes;
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(u >> (8 * i));
    std::memcpy(p.address, bytes, n);
}

}  // namespace sim

using sim::CrossingBuilder;
using sim::ResultRole;

// Each role of the table becomes one parameter of the description.
#define ROLE_IN(p) b.number(#p, p);
#define ROLE_IN_FLAGS(p) b.number(#p, p);
#define ROLE_IN_CHAR(p) b.character(#p, p);
#define ROLE_IN_TEXT(p, kind) b.text(#p, p);
#define ROLE_IN_TEXT_N(p, kind, n) b.textN(#p, p, n);
#define ROLE_IN_PTR(p, label) b.address(#p, p);
#define ROLE_OUT_TEXT(p, kind, n) b.outText(#p, p, n);
#define ROLE_OUT_TEXT_UNSIZED(p, kind) b.outTextUnsized(#p, p);
#define ROLE_OUT_VALUE(p, label) b.outValue(#p, p);
#define ROLE_OUT_OPAQUE(p, label) b.outOpaque(#p, p);
#define ROLE_INOUT_VALUE(p) b.inoutValue(#p, p);
#define ROLE_INOUT_RECORD(p, type) b.record(#p, p);

#define SIMX_RESULT_VALUE ResultRole::Value
#define SIMX_RESULT_NARROW_TEXT ResultRole::NarrowText
#define SIMX_RESULT_WIDE_TEXT ResultRole::WideText
#define SIMX_RESULT_POINTER ResultRole::Pointer
#define SIMX_RESULT_NONE ResultRole::None

#define SIMX_BODY(result, op, target, args, resultRole, roles)                 \
    {                                                                          \
        if (!sim::crossingObserver()) return target args;                      \
        CrossingBuilder b(op, SIMX_RESULT_##resultRole);                       \
        PLATFORM_ROLES roles                                                   \
        return b.run<result>([&] { return target args; });                     \
    }

#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) \
    extern "C" result simx_##name params SIMX_BODY(result, #name, simw_##name, args, resultRole, roles)
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) \
    extern "C" result simx_qelCrt_##name params SIMX_BODY(result, "qelCrt_" #name, simw_qelCrt_##name, args, resultRole, roles)
#define PLATFORM_KERNEL32(result, name, params, args, faults, resultRole, roles) \
    extern "C" result WINAPI simx_##name params SIMX_BODY(result, #name, simw_##name, args, resultRole, roles)
#include "operations.h"

// swprintf's crossing sees its fixed parameters; the arguments of its format
// are the plug-in's own and show in what it writes.
extern "C" int simx_qelCrt_vswprintf(WideChar* dst, size_t count, const WideChar* format, va_list args) {
    if (!sim::crossingObserver()) return simw_qelCrt_vswprintf(dst, count, format, args);
    CrossingBuilder b("qelCrt_swprintf", ResultRole::Value);
    b.outText("dst", dst, count);
    b.number("count", count);
    b.text("format", format);
    return b.run<int>([&] { return simw_qelCrt_vswprintf(dst, count, format, args); });
}
