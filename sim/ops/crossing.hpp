// One call across the platform boundary, described by the roles the table of
// operations gives its parameters (platform/operations/operations.h). Every
// call a plug-in makes reaches the world core through a crossing (the thin
// libraries forward to simx_NAME, crossing.cpp), which shows it to an
// observer, if one is set, before and after the operation runs. An observer
// can answer the call instead of the operation (a replay), and sees the
// result and what was written (a recording).
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "widechar.h"

namespace sim {

enum class ParamRole {
    Number,          // ROLE_IN, ROLE_IN_FLAGS
    Char,            // ROLE_IN_CHAR
    Text,            // ROLE_IN_TEXT
    TextN,           // ROLE_IN_TEXT_N: count holds n
    Address,         // ROLE_IN_PTR
    OutText,         // ROLE_OUT_TEXT: count holds the capacity
    OutTextUnsized,  // ROLE_OUT_TEXT_UNSIZED
    OutValue,        // ROLE_OUT_VALUE
    OutOpaque,       // ROLE_OUT_OPAQUE
    InoutValue,      // ROLE_INOUT_VALUE
    DialogRecord,    // ROLE_INOUT_RECORD(p, VxDocumentSelectParam)
};

enum class TextKind { None, Narrow, Wide };

enum class ResultRole { Value, NarrowText, WideText, Pointer, None };

struct CrossingParam {
    const char* name;
    ParamRole role;
    TextKind kind = TextKind::None;
    long long number = 0;     // Number, Char: the value; TextN: n; OutText: the capacity
    void* address = nullptr;  // what a pointer parameter holds
    // OutValue, InoutValue: the value's size and whether it is signed or an address.
    size_t valueSize = 0;
    bool valueSigned = false, valueIsPointer = false;
};

// The value one set by OutValue or InoutValue holds, or is to hold.
long long readValue(const CrossingParam& p);
void writeValue(const CrossingParam& p, long long v);

struct Crossing {
    const char* op;  // as the platform header names it
    ResultRole resultRole;
    std::vector<CrossingParam> params;
    // The result, once known: a number, or an address (a text's too).
    long long number = 0;
    const void* pointer = nullptr;
    bool answered = false;  // an observer gave the result: the operation did not run
};

class CrossingObserver {
public:
    virtual ~CrossingObserver() = default;
    // Before the operation: true when the observer answers the call itself,
    // having set the result and written the outputs; the operation then
    // does not run.
    virtual bool before(Crossing& x) = 0;
    // After the operation ran (or the observer answered it).
    virtual void after(Crossing& x) = 0;
};

// The observer every crossing is shown to; null (the default) for none.
void setCrossingObserver(CrossingObserver* observer);
CrossingObserver* crossingObserver();

// The generated wrappers describe their parameters through these.
class CrossingBuilder {
public:
    CrossingBuilder(const char* op, ResultRole role) { x_.op = op; x_.resultRole = role; }

    template <typename T>
    void number(const char* name, T v) {
        CrossingParam p{name, ParamRole::Number};
        p.number = static_cast<long long>(v);
        add(p);
    }
    void character(const char* name, WideChar c) {
        CrossingParam p{name, ParamRole::Char, TextKind::Wide};
        p.number = static_cast<long long>(c);
        add(p);
    }
    void text(const char* name, const char* s) { add(pointer(name, ParamRole::Text, TextKind::Narrow, s)); }
    void text(const char* name, const WideChar* s) { add(pointer(name, ParamRole::Text, TextKind::Wide, s)); }
    template <typename C, typename N>
    void textN(const char* name, const C* s, N n) {
        CrossingParam p = pointer(name, ParamRole::TextN, kindOf<C>(), s);
        p.number = static_cast<long long>(n);
        add(p);
    }
    template <typename T>
    void address(const char* name, T v) {
        static_assert(sizeof(T) <= sizeof(void*), "an address");
        void* a = nullptr;
        std::memcpy(&a, &v, sizeof v);  // a function's address too
        add(pointer(name, ParamRole::Address, TextKind::None, a));
    }
    template <typename C, typename N>
    void outText(const char* name, C* s, N capacity) {
        CrossingParam p = pointer(name, ParamRole::OutText, kindOf<C>(), s);
        p.number = static_cast<long long>(capacity);
        add(p);
    }
    template <typename C>
    void outTextUnsized(const char* name, C* s) {
        add(pointer(name, ParamRole::OutTextUnsized, kindOf<C>(), s));
    }
    template <typename T>
    void outValue(const char* name, T* v) { add(value(name, ParamRole::OutValue, v)); }
    template <typename T>
    void inoutValue(const char* name, T* v) { add(value(name, ParamRole::InoutValue, v)); }
    template <typename T>
    void outOpaque(const char* name, T* v) { add(pointer(name, ParamRole::OutOpaque, TextKind::None, v)); }
    template <typename T>
    void record(const char* name, T* v) { add(pointer(name, ParamRole::DialogRecord, TextKind::None, v)); }

    // Shows the call to the observer and runs the operation unless the
    // observer answers it.
    template <typename R, typename Body>
    R run(Body&& body) {
        CrossingObserver* o = crossingObserver();
        x_.answered = o->before(x_);
        if constexpr (std::is_void_v<R>) {
            if (!x_.answered) body();
            o->after(x_);
        } else {
            if (!x_.answered) keep(body());
            o->after(x_);
            return give<R>();
        }
    }

private:
    template <typename C>
    static constexpr TextKind kindOf() {
        return sizeof(C) == 1 ? TextKind::Narrow : TextKind::Wide;
    }
    template <typename P>
    static CrossingParam pointer(const char* name, ParamRole role, TextKind kind, P* s) {
        CrossingParam p{name, role, kind};
        p.address = const_cast<void*>(static_cast<const void*>(s));
        return p;
    }
    template <typename T>
    static CrossingParam value(const char* name, ParamRole role, T* v) {
        CrossingParam p = pointer(name, role, TextKind::None, v);
        p.valueSize = sizeof(T);
        p.valueSigned = std::is_signed_v<T>;
        p.valueIsPointer = std::is_pointer_v<T>;
        return p;
    }
    void add(const CrossingParam& p) { x_.params.push_back(p); }

    template <typename R>
    void keep(R r) {
        if constexpr (std::is_pointer_v<R>)
            x_.pointer = static_cast<const void*>(r);
        else
            x_.number = static_cast<long long>(r);
    }
    template <typename R>
    R give() const {
        if constexpr (std::is_pointer_v<R>)
            return static_cast<R>(const_cast<void*>(x_.pointer));
        else
            return static_cast<R>(x_.number);
    }

    Crossing x_;
};

}  // namespace sim
