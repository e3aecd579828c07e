// The wrappers of a library's operations, one for each row of the table:
// simw_NAME with the operation's parameters, which runs sim::wrap::run over
// the parameters described by their roles and the body sim::bodies::NAME
// (wrapper.hpp). A file of the stand-in defines its bodies and hooks, and
// SIMW_FAILURE (what a number answers when a body throws), then includes
// this and its own rows of the table.
#include "wrapper.hpp"

#define ROLE_IN(p) , ::sim::wrap::in(#p, ::sim::Role::In, p)
#define ROLE_IN_FLAGS(p) , ::sim::wrap::in(#p, ::sim::Role::InFlags, p)
#define ROLE_IN_CHAR(p) , ::sim::wrap::in(#p, ::sim::Role::InChar, p)
#define ROLE_IN_TEXT(p, kind) , ::sim::wrap::text(#p, ::sim::Role::InText, ::sim::wrap::kind_##kind, p, -1)
#define ROLE_IN_TEXT_N(p, kind, n) , ::sim::wrap::text(#p, ::sim::Role::InTextN, ::sim::wrap::kind_##kind, p, n)
#define ROLE_IN_PTR(p, label) , ::sim::wrap::pointer(#p, ::sim::Role::InPtr, p, #label)
#define ROLE_OUT_TEXT(p, kind, n) \
    , ::sim::wrap::text(#p, ::sim::Role::OutText, ::sim::wrap::kind_##kind, p, static_cast<long long>(n))
#define ROLE_OUT_TEXT_UNSIZED(p, kind) \
    , ::sim::wrap::text(#p, ::sim::Role::OutTextUnsized, ::sim::wrap::kind_##kind, p, -1)
#define ROLE_OUT_VALUE(p, label) , ::sim::wrap::value(#p, ::sim::Role::OutValue, p, #label)
#define ROLE_OUT_HANDLE(p, label) , ::sim::wrap::handle(#p, p, #label)
#define ROLE_OUT_OPAQUE(p, label) , ::sim::wrap::pointer(#p, ::sim::Role::OutOpaque, p, #label)
#define ROLE_INOUT_VALUE(p) , ::sim::wrap::value(#p, ::sim::Role::InoutValue, p, nullptr)
#define ROLE_INOUT_RECORD(p, type) , ::sim::wrap::record<type>(#p, p)

#define SIMW_FAULTABLE_PLATFORM_FAULTABLE true
#define SIMW_FAULTABLE_PLATFORM_FIXED false

// The body of the wrapper of operation name, whose arguments are args.
#define SIMW_WRAP(result, name, faults, resultRole, roles, args)                                                  \
    ::sim::Param params_[] = {::sim::Param{} PLATFORM_ROLES roles};                                               \
    using Held_ = ::sim::wrap::Held<result>;                                                                      \
    constexpr ::sim::wrap::Op<::sim::OpId::name> op_;                                                             \
    return ::sim::wrap::give<result>(                                                                             \
        ::sim::wrap::run<::sim::OpId::name, ::sim::wrap::role_##resultRole, SIMW_FAULTABLE_##faults, Held_>(      \
            ::sim::wrap::standardFailure<Held_, ::sim::wrap::role_##resultRole>(SIMW_FAILURE), params_,           \
            [&] { return [&](auto&... a_) { return failure(op_, a_...); } args; },                                \
            [&](::sim::Call& c_, ::sim::Output& o_) {                                                             \
                return [&](auto&... a_) { return injected(op_, c_, o_, a_...); } args;                            \
            },                                                                                                    \
            [&](const Held_& r_) { return shownResult(op_, r_); },                                                \
            [&](const Held_& r_) { return [&](auto&... a_) { return followUp(op_, r_, a_...); } args; },          \
            [&](::sim::Output& o_) {                                                                              \
                return [&](auto&... a_) { return ::sim::wrap::invoke(o_, &::sim::bodies::name, a_...); } args;    \
            }));

#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) \
    extern "C" result simw_##name params { SIMW_WRAP(result, name, faults, resultRole, roles, args) }
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) \
    extern "C" result simw_qelCrt_##name params { SIMW_WRAP(result, name, faults, resultRole, roles, args) }
#define PLATFORM_KERNEL32(result, name, params, args, faults, resultRole, roles) \
    extern "C" result WINAPI simw_##name params { SIMW_WRAP(result, name, faults, resultRole, roles, args) }
#define PLATFORM_CRT_VARIADIC(result, name, params, faults, resultRole, roles)
#define PLATFORM_RECORD(type, fields)
