// One call across the platform boundary as the crossings (crossing.cpp)
// offer it to the boundary's seam (boundary.hpp): its parameters described
// by the roles of the table of operations, answered by the installed
// Boundary or carried out by the operation, then shown to it with what it
// gave. Every call a plug-in makes reaches the world core through a crossing:
// the thin libraries forward to simx_NAME.
#pragma once

#include <cstring>
#include <type_traits>
#include <vector>

#include "boundary.hpp"

namespace sim {

// The row of the table of the operation the header names so.
const Operation* operationNamed(const char* header);
// The record a ROLE_INOUT_RECORD parameter of that type points to.
const RecordType* recordType(const char* type);
// An answered text result kept until the next call of the same operation.
const char* keepNarrow(const Operation* op, const std::string& text);
const WideChar* keepWide(const Operation* op, const WideText& text);

class CrossingBuilder {
public:
    CrossingBuilder(const char* op, ResultRole role) : op_(operationNamed(op)), role_(role) {}

    template <typename T>
    void in(const char* name, Role role, T v) {
        Param p = base(name, role, TextKind::None);
        p.value = static_cast<long long>(v);
        add(p);
    }
    void text(const char* name, const char* s) { add(pointer(base(name, Role::InText, TextKind::Narrow), s)); }
    void text(const char* name, const WideChar* s) { add(pointer(base(name, Role::InText, TextKind::Wide), s)); }
    template <typename C, typename N>
    void textN(const char* name, const C* s, N n) {
        Param p = pointer(base(name, Role::InTextN, kindOf<C>()), s);
        p.capacity = static_cast<long long>(n);
        add(p);
    }
    template <typename T>
    void address(const char* name, T v, const char* label) {
        static_assert(sizeof(T) <= sizeof(void*), "an address");
        void* a = nullptr;
        std::memcpy(&a, &v, sizeof v);  // a function's address too
        Param p = base(name, Role::InPtr, TextKind::None);
        p.address = a;
        p.label = label;
        add(p);
    }
    template <typename C, typename N>
    void outText(const char* name, C* s, N capacity) {
        Param p = pointer(base(name, Role::OutText, kindOf<C>()), s);
        p.capacity = static_cast<long long>(capacity);
        add(p);
    }
    template <typename C>
    void outTextUnsized(const char* name, C* s) {
        add(pointer(base(name, Role::OutTextUnsized, kindOf<C>()), s));
    }
    template <typename T>
    void outValue(const char* name, T* v, const char* label) {
        Param p = pointer(base(name, Role::OutValue, TextKind::None), v);
        p.size = sizeof(T);
        p.label = label;
        add(p);
    }
    template <typename T>
    void outOpaque(const char* name, T* v, const char* label) {
        Param p = pointer(base(name, Role::OutOpaque, TextKind::None), v);
        p.label = label;
        add(p);
    }
    template <typename T>
    void inoutValue(const char* name, T* v) {
        Param p = pointer(base(name, Role::InoutValue, TextKind::None), v);
        p.size = sizeof(T);
        p.value = v ? static_cast<long long>(*v) : 0;
        add(p);
    }
    template <typename T>
    void record(const char* name, T* v, const char* type) {
        Param p = pointer(base(name, Role::InoutRecord, TextKind::None), v);
        p.size = sizeof(T);
        p.record = recordType(type);
        add(p);
    }

    // Offers the call to the installed Boundary, runs the operation unless it
    // answers, and shows it what the call gave.
    template <typename R, typename Body>
    R run(Body&& body) {
        Boundary* b = boundary();
        BoundaryCall call{op_, role_, params_.data(), params_.size()};
        Answer a;
        Outcome o;
        o.answered = b->answer(call, a);
        if constexpr (std::is_void_v<R>) {
            if (!o.answered) body();
            b->returned(call, o);
        } else {
            if (o.answered)
                answered(a, o);
            else
                keep(body(), o);
            b->returned(call, o);
            return give<R>(o);
        }
    }

private:
    template <typename C>
    static constexpr TextKind kindOf() {
        return sizeof(C) == 1 ? TextKind::Narrow : TextKind::Wide;
    }
    static Param base(const char* name, Role role, TextKind kind) {
        Param p;
        p.name = name;
        p.role = role;
        p.kind = kind;
        return p;
    }
    template <typename P>
    static Param pointer(Param p, P* s) {
        p.address = const_cast<void*>(static_cast<const void*>(s));
        return p;
    }
    void add(const Param& p) { params_.push_back(p); }

    void answered(const Answer& a, Outcome& o) const {
        o.value = a.value;
        o.pointer = a.pointer;
        if (role_ == ResultRole::NarrowText) o.narrowText = a.narrowText ? keepNarrow(op_, *a.narrowText) : nullptr;
        if (role_ == ResultRole::WideText) o.wideText = a.wideText ? keepWide(op_, *a.wideText) : nullptr;
    }
    template <typename R>
    void keep(R r, Outcome& o) const {
        if constexpr (std::is_pointer_v<R>) {
            if (role_ == ResultRole::NarrowText)
                o.narrowText = reinterpret_cast<const char*>(r);
            else if (role_ == ResultRole::WideText)
                o.wideText = reinterpret_cast<const WideChar*>(r);
            else
                o.pointer = static_cast<const void*>(r);
        } else {
            o.value = static_cast<long long>(r);
        }
    }
    template <typename R>
    R give(const Outcome& o) const {
        if constexpr (std::is_pointer_v<R>) {
            const void* p = role_ == ResultRole::NarrowText ? static_cast<const void*>(o.narrowText)
                            : role_ == ResultRole::WideText ? static_cast<const void*>(o.wideText)
                                                             : o.pointer;
            return reinterpret_cast<R>(const_cast<void*>(p));
        } else {
            return static_cast<R>(o.value);
        }
    }

    const Operation* op_;
    ResultRole role_;
    std::vector<Param> params_;
};

}  // namespace sim
