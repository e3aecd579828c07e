// What every operation's wrapper (wrappers.h) is made of: the wrapper opens
// the trace line with the arguments formatted by their role, gives an armed
// fault its chance, offers the call to the boundary (boundary.hpp), runs the
// operation's body and records its result and what it wrote.
//
// An operation's body is sim::bodies::NAME, a plain function of the
// operation's parameters. It returns the operation's result; a text
// operation (WIDE_TEXT) returns its text (nullopt: null), a void one the
// status the trace shows. A body that writes into the caller's buffers takes
// an Output& first and tells it what it wrote.
//
// A PLATFORM_FAULTABLE operation answers an armed fault by its result role
// (the fault's result, its text, a null text); a PLATFORM_FIXED one has no
// failure of its own and runs its body whatever is armed. Whether a text can
// be armed for an operation, and of which kind, its row says (kTextOf: a text
// result, or a buffer it fills). One that fills a buffer with its text, and
// any other whose fault answer is its own, declares in namespace sim::wrap,
// before its library's wrappers (the build fails without it for a text one):
//   R injected(Op<OpId::NAME>, Call&, Output&, PARAMETERS...)
// Likewise R failure(Op<OpId::NAME>, PARAMETERS...) for what it answers when
// its body throws (else the library's SIMW_FAILURE, or null), and
// int shownResult(Op<OpId::NAME>, R) for the number the trace shows for a
// POINTER result (else 0).
//
// What the host makes of a call once it is carried out, by its body or by
// an observer in the host's place (a replay), is the operation's
//   void followUp(Op<OpId::NAME>, R result, PARAMETERS...)
// in namespace sim::wrap: the lines the transcript shows for it, and what
// the host keeps of it. It is one function for both, so that a replay shows
// what a session shows. A call an armed fault answers has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "boundary.hpp"
#include "simworld_ops.h"

namespace sim {

// The operations of the table, in its order (that of operationsBegin()).
enum class OpId : size_t {
#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) name,
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) name,
#define PLATFORM_CRT_VARIADIC(result, name, params, faults, resultRole, roles) name,
#include "operations.h"
    count_
};

// What an operation's body wrote into the caller's buffers, in the trace's
// form (UTF-8). An empty text written shows as "": nothing written shows not.
class Output {
public:
    void wrote(std::string shown) { text_ = std::move(shown); }
    const std::optional<std::string>& text() const { return text_; }

private:
    std::optional<std::string> text_;
};

namespace wrap {

template <typename T>
struct RecordOf;  // the records of the table (PLATFORM_RECORD)

#define FIELD_IN_FLAGS(f) {#f, FieldRole::InFlags, offsetof(T, f), sizeof(T::f)},
#define FIELD_IDS(f) {#f, FieldRole::Ids, offsetof(T, f), sizeof(T::f)},
#define PLATFORM_RECORD(record, fields)                                             \
    template <>                                                                     \
    struct RecordOf<record> {                                                       \
        using T = record;                                                           \
        static constexpr RecordField fields_[] = {PLATFORM_ROLES fields};           \
        static constexpr RecordType type{#record, sizeof(T), fields_, std::size(fields_)}; \
    };
#include "operations.h"
#undef FIELD_IN_FLAGS
#undef FIELD_IDS

constexpr ResultRole role_VALUE = ResultRole::Value;
constexpr ResultRole role_NARROW_TEXT = ResultRole::NarrowText;
constexpr ResultRole role_WIDE_TEXT = ResultRole::WideText;
constexpr ResultRole role_POINTER = ResultRole::Pointer;
constexpr ResultRole role_NONE = ResultRole::None;
constexpr TextKind kind_NARROW = TextKind::Narrow;
constexpr TextKind kind_WIDE = TextKind::Wide;

// The text an operation hands back, read from its row: its text result, or
// else the kind of the first buffer it fills. None: it gives no text, and
// .text cannot arm it.
template <typename... Buffers>
constexpr TextKind textOf(ResultRole result, Buffers... buffers) {
    if (result == ResultRole::WideText) return TextKind::Wide;
    if (result == ResultRole::NarrowText) return TextKind::Narrow;
    const TextKind kinds[] = {TextKind::None, buffers...};
    return sizeof...(Buffers) > 0 ? kinds[1] : TextKind::None;
}

#define ROLE_IN(p)
#define ROLE_IN_FLAGS(p)
#define ROLE_IN_CHAR(p)
#define ROLE_IN_TEXT(p, kind)
#define ROLE_IN_TEXT_N(p, kind, n)
#define ROLE_IN_PTR(p, label)
#define ROLE_OUT_TEXT(p, kind, n) , kind_##kind
#define ROLE_OUT_TEXT_UNSIZED(p, kind) , kind_##kind
#define ROLE_OUT_VALUE(p, label)
#define ROLE_OUT_HANDLE(p, label)
#define ROLE_OUT_OPAQUE(p, label)
#define ROLE_INOUT_VALUE(p)
#define ROLE_INOUT_RECORD(p, type)
#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) \
    textOf(role_##resultRole PLATFORM_ROLES roles),
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) \
    textOf(role_##resultRole PLATFORM_ROLES roles),
#define PLATFORM_CRT_VARIADIC(result, name, params, faults, resultRole, roles) \
    textOf(role_##resultRole PLATFORM_ROLES roles),
// By OpId.
constexpr TextKind kTextOf[] = {
#include "operations.h"
};
#undef ROLE_IN
#undef ROLE_IN_FLAGS
#undef ROLE_IN_CHAR
#undef ROLE_IN_TEXT
#undef ROLE_IN_TEXT_N
#undef ROLE_IN_PTR
#undef ROLE_OUT_TEXT
#undef ROLE_OUT_TEXT_UNSIZED
#undef ROLE_OUT_VALUE
#undef ROLE_OUT_HANDLE
#undef ROLE_OUT_OPAQUE
#undef ROLE_INOUT_VALUE
#undef ROLE_INOUT_RECORD
static_assert(std::size(kTextOf) == static_cast<size_t>(OpId::count_));

template <typename T>
void* addressOf(T p) {
    if constexpr (std::is_function_v<std::remove_pointer_t<T>>)
        return reinterpret_cast<void*>(p);
    else
        return const_cast<void*>(static_cast<const void*>(p));
}

// One parameter by its role (the role macros of wrappers.h expand to these).
template <typename T>
Param in(const char* name, Role role, T v) {
    Param p;
    p.name = name;
    p.role = role;
    p.value = static_cast<long long>(v);
    return p;
}
template <typename T>
Param pointer(const char* name, Role role, T address, const char* label) {
    Param p;
    p.name = name;
    p.role = role;
    p.address = addressOf(address);
    p.label = label;
    return p;
}
template <typename T>
Param text(const char* name, Role role, TextKind kind, T* address, long long units) {
    Param p = pointer(name, role, address, nullptr);
    p.kind = kind;
    p.capacity = units;
    return p;
}
// A value the callee sets is a number; a handle it gives out has a row of
// its own (ROLE_OUT_HANDLE), and a row that says otherwise does not build.
template <typename T>
Param value(const char* name, Role role, T* address, const char* label) {
    static_assert(std::is_arithmetic_v<T>, "a value the callee sets through an address is a number");
    Param p = pointer(name, role, address, label);
    p.size = sizeof(T);
    if (role == Role::InoutValue && address) p.value = static_cast<long long>(*address);
    return p;
}
template <typename T>
Param handle(const char* name, T* address, const char* label) {
    static_assert(std::is_pointer_v<T>, "a handle the callee gives out is an address");
    Param p = pointer(name, Role::OutHandle, address, label);
    p.size = sizeof(T);
    return p;
}
template <typename T>
Param record(const char* name, T* address) {
    static_assert(sizeof(RecordOf<T>) > 0, "a record of the table");
    Param p = pointer(name, Role::InoutRecord, address, nullptr);
    p.record = &RecordOf<T>::type;
    p.label = p.record->name;
    p.size = sizeof(T);
    return p;
}

template <OpId id>
struct Op {};

// What an operation without a hook of its own has: the rule of its result role.
struct NoHook {};
template <OpId id, typename... A>
NoHook injected(Op<id>, Call&, Output&, A&&...) {
    return {};
}
template <OpId id, typename... A>
NoHook failure(Op<id>, A&&...) {
    return {};
}
template <OpId id, typename R>
NoHook shownResult(Op<id>, const R&) {
    return {};
}
template <OpId id, typename R, typename... A>
NoHook followUp(Op<id>, const R&, A&&...) {
    return {};
}

// A body with or without its Output&.
template <typename R, typename... P, typename... A>
R invoke(Output&, R (*body)(P...), A&&... a) {
    return body(std::forward<A>(a)...);
}
template <typename R, typename... P, typename... A>
R invoke(Output& out, R (*body)(Output&, P...), A&&... a) {
    return body(out, std::forward<A>(a)...);
}

// The result type a wrapper works with (a void operation's body gives the
// status the trace shows), and what the operation gives back.
template <typename R>
struct HeldOf {
    using type = R;
};
template <>
struct HeldOf<void> {
    using type = int;
};
template <typename R>
using Held = typename HeldOf<R>::type;
template <typename R, typename H>
R give(H h) {
    if constexpr (!std::is_void_v<R>) return h;
    else (void)h;
}

// What an operation answers when its body throws and it has no failure()
// of its own: the library's failure for a number, else null.
template <typename H, ResultRole role>
H standardFailure(int failed) {
    if constexpr (role == ResultRole::Value || role == ResultRole::None)
        return static_cast<H>(failed);
    else
        return H{};
}

// A narrow text an observer answered, kept until the operation's next call.
const char* keepNarrow(const char* op, const std::optional<std::string>& text);

template <typename R>
R pointerFrom(void* p) {
    if constexpr (std::is_pointer_v<R>)
        return static_cast<R>(p);
    else
        return reinterpret_cast<R>(p);
}

template <typename R>
long long numberOf(R r) {
    if constexpr (std::is_pointer_v<R>)
        return static_cast<long long>(reinterpret_cast<intptr_t>(r));
    else
        return static_cast<long long>(r);
}

// The names the table gives an operation's results (PLATFORM_RESULT_NAMES):
// of(shown) names the number the trace shows, or is null. An operation the
// table names nothing of has no lookup at all.
template <OpId id>
struct ResultNames {
    static constexpr bool any = false;
};
#define RESULT_NAME(constant) \
    if (shown == static_cast<int>(numberOf(constant))) return #constant;
#define PLATFORM_RESULT_NAMES(name, names)                  \
    template <>                                             \
    struct ResultNames<OpId::name> {                        \
        static constexpr bool any = true;                   \
        static const char* of(int shown) {                  \
            PLATFORM_ROLES names return nullptr;            \
        }                                                   \
    };
#include "operations.h"
#undef RESULT_NAME

// What a result of each role is in the three ways a call can be answered (an
// armed fault, the observer, the body) and in the Outcome the observer is
// told; number is what the trace shows for a result that is no number.
template <ResultRole role>
struct ResultRule;

// A number: the fault's result, the observer's value, the body's.
template <>
struct ResultRule<ResultRole::Value> {
    template <typename R>
    static R injected(Call& c, long long&) {
        return static_cast<R>(c.injectedResult());
    }
    template <typename R>
    static R answered(Call& c, const Operation&, const Answer& a, Output&, long long&) {
        c.ret(static_cast<int>(a.value));
        return static_cast<R>(a.value);
    }
    template <typename R, typename Body, typename Shown>
    static R ran(Call& c, Output& out, Body& body, Shown&, long long&) {
        R r = body(out);
        c.ret(static_cast<int>(r));
        return r;
    }
    template <typename R>
    static void told(Outcome& o, const R& r, long long) {
        o.value = numberOf(r);
    }
};

// No result: the body's status stands for one, as a number.
template <>
struct ResultRule<ResultRole::None> : ResultRule<ResultRole::Value> {};

// A wide text the callee owns, kept in the operation's slot.
template <>
struct ResultRule<ResultRole::WideText> {
    template <typename R>
    static R injected(Call& c, long long&) {
        return c.retText(c.faultText());
    }
    template <typename R>
    static R answered(Call& c, const Operation&, const Answer& a, Output&, long long&) {
        return c.retText(a.wideText);
    }
    template <typename R, typename Body, typename Shown>
    static R ran(Call& c, Output& out, Body& body, Shown&, long long&) {
        return c.retText(body(out));
    }
    template <typename R>
    static void told(Outcome& o, const R& r, long long) {
        o.wideText = r;
    }
};

// A narrow text the callee owns: what it is shows as written; a fault's
// answer is null.
template <>
struct ResultRule<ResultRole::NarrowText> {
    template <typename R>
    static R injected(Call& c, long long&) {
        c.injectedResult();
        return nullptr;
    }
    template <typename R>
    static R answered(Call& c, const Operation& op, const Answer& a, Output& out, long long&) {
        R r = keepNarrow(op.traced, a.narrowText);
        if (r) out.wrote(r);
        c.ret(0);
        return r;
    }
    template <typename R, typename Body, typename Shown>
    static R ran(Call& c, Output& out, Body& body, Shown&, long long&) {
        R r = body(out);
        out.wrote(r ? r : "");
        c.ret(0);
        return r;
    }
    template <typename R>
    static void told(Outcome& o, const R& r, long long) {
        o.narrowText = r;
    }
};

// An address or a handle: the trace shows the number its shownResult() gives
// (else 0); an injected -1 is the invalid handle, any other result null.
template <>
struct ResultRule<ResultRole::Pointer> {
    template <typename R>
    static R injected(Call& c, long long& number) {
        number = c.injectedResult();
        return pointerFrom<R>(number == -1 ? reinterpret_cast<void*>(intptr_t(-1)) : nullptr);
    }
    template <typename R>
    static R answered(Call& c, const Operation&, const Answer& a, Output&, long long& number) {
        number = a.value;
        c.ret(static_cast<int>(number));
        return pointerFrom<R>(a.pointer);
    }
    template <typename R, typename Body, typename Shown>
    static R ran(Call& c, Output& out, Body& body, Shown& shown, long long& number) {
        R r = body(out);
        using Own = decltype(shown(r));
        if constexpr (!std::is_same_v<Own, NoHook>) number = shown(r);
        c.ret(static_cast<int>(number));
        return r;
    }
    template <typename R>
    static void told(Outcome& o, const R& r, long long number) {
        o.pointer = addressOf(r);
        o.value = number;
    }
};

// The wrapper of one operation: R its result, ps its parameters (after a
// first empty one), and the hooks and the body bound to its arguments.
template <OpId id, ResultRole role, bool faultable, typename R, size_t N, typename Failure, typename Inject,
          typename Shown, typename FollowUp, typename Body>
R run(R standard, Param (&ps)[N], Failure&& failure, Inject&& inject, Shown&& shown, FollowUp&& followUp,
      Body&& body) {
    using Hooked = decltype(failure());
    using Rule = ResultRule<role>;
    R fallback = standard;
    if constexpr (!std::is_same_v<Hooked, NoHook>) fallback = failure();
    return guarded(fallback, [&]() -> R {
        const Operation& op = operationsBegin()[static_cast<size_t>(id)];
        BoundaryCall call{&op, role, ps + 1, N - 1};
        Call c(op.traced, traceArguments(call));
        Output out;
        Outcome outcome;
        Answer answer;
        Boundary* b = boundary();
        R r{};
        long long number = 0;  // what the trace shows for a pointer or no result
        if (faultable && c.faulted()) {
            outcome.injected = true;
            using Own = decltype(inject(c, out));
            // Only a text result has a rule for an armed text of its own:
            // an operation that writes its text into a buffer says where.
            static_assert(!faultable || kTextOf[static_cast<size_t>(id)] == TextKind::None ||
                              role == ResultRole::WideText || !std::is_same_v<Own, NoHook>,
                          "an operation that hands back a text, and can be made to fail, needs its "
                          "sim::wrap::injected(): where an armed text goes");
            if constexpr (!std::is_same_v<Own, NoHook>)
                r = inject(c, out);
            else
                r = Rule::template injected<R>(c, number);
        } else {
            if (b && b->answer(call, answer)) {
                outcome.answered = true;
                if (!answer.out.empty()) out.wrote(answer.out);
                r = Rule::template answered<R>(c, op, answer, out, number);
            } else {
                r = Rule::template ran<R>(c, out, body, shown, number);
            }
            followUp(r);
        }
        if constexpr (ResultNames<id>::any) c.nameResult(&ResultNames<id>::of);
        if (out.text()) c.out(*out.text());
        if (b) {
            static const std::string nothing;
            outcome.out = out.text() ? &*out.text() : &nothing;
            Rule::told(outcome, r, number);
            b->returned(call, outcome);
        }
        return r;
    });
}

}  // namespace wrap
}  // namespace sim
