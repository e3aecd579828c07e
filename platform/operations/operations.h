/*
** The description of the platform interface: every operation of the host's
** and the vault client's libraries a plug-in calls, one row an operation,
** one file a library (*.ops here). Everything that lists or wraps the
** operations comes from it.
**
** PLATFORM_OP(RESULT, NAME, (PARAMETERS), (ARGUMENTS), FAULTS, RESULT_ROLE, (ROLES))
**   NAME is the operation as the platform header declares it.
** PLATFORM_CRT(RESULT, NAME, (PARAMETERS), (ARGUMENTS), FAULTS, RESULT_ROLE, (ROLES))
**   one of the C runtime's functions the host lends: NAME is its standard
**   name, the header's qelCrt_NAME.
** PLATFORM_CRT_VARIADIC(RESULT, NAME, (PARAMETERS), FAULTS, RESULT_ROLE, (ROLES))
**   the same for a function with a variable argument list; the roles give
**   its fixed parameters.
** PLATFORM_KERNEL32(RESULT, NAME, (PARAMETERS), (ARGUMENTS), FAULTS, RESULT_ROLE, (ROLES))
**   a Windows function (WINAPI); a consumer that does not define it lists it
**   as a PLATFORM_OP.
** PLATFORM_RECORD(TYPE, (FIELDS))
**   a record an operation reads and completes (ROLE_INOUT_RECORD): the
**   fields it reads and the ones it sets.
** PLATFORM_RESULT_NAMES(NAME, (NAMES))
**   the results of operation NAME that the platform header names and that
**   the number alone would hide: a sentinel (INVALID_HANDLE_VALUE) or a
**   value of an enumerated kind (FILE_TYPE_DISK), never a status or a
**   count. NAMES, without commas between them: RESULT_NAME(CONSTANT), the
**   constant as the header defines it. A library's file lists its names
**   only for a consumer that defines this macro (this file defines it
**   empty), so one that includes the file alone need not.
**
** FAULTS: PLATFORM_FAULTABLE when the operation has failures of its own (a
**   fault can be armed for it), PLATFORM_FIXED when it has none.
**
** RESULT_ROLE, what the result is:
**   VALUE        a number (a status, a count, an id, attributes);
**   NARROW_TEXT  a text in the host's code page that the callee owns;
**   WIDE_TEXT    a wide text that the callee owns, to be copied before the
**                next call to the same library;
**   POINTER      an address or a handle, meaningful only to the callee (or
**                the caller's own buffer given back);
**   NONE         no result (void).
**
** ROLES, one for each parameter in the order of the arguments, without
** commas between them:
**   ROLE_IN(p)                      a number passed in
**   ROLE_IN_FLAGS(p)                a set of bits passed in
**   ROLE_IN_CHAR(p)                 one wide character passed in
**   ROLE_IN_TEXT(p, KIND)           a zero-terminated text passed in (may be null)
**   ROLE_IN_TEXT_N(p, KIND, n)      a text of n units passed in, n = -1 for
**                                   the whole zero-terminated text
**   ROLE_IN_PTR(p, label)           an address or handle passed through: a
**                                   function, a handle the callee gave out,
**                                   memory it handed out (label: how a
**                                   non-null one is shown)
**   ROLE_OUT_TEXT(p, KIND, n)       a buffer of n units the callee fills
**                                   (bytes for NARROW, UTF-16 units for WIDE)
**   ROLE_OUT_TEXT_UNSIZED(p, KIND)  a buffer the callee fills without being
**                                   told its size: the caller sizes it for
**                                   whatever the inputs can give
**   ROLE_OUT_VALUE(p, label)        the address of one value the callee sets
**   ROLE_OUT_HANDLE(p, label)       the address where the callee puts a handle
**                                   it gives out, meaningful only to it
**   ROLE_OUT_OPAQUE(p, label)       the address of a record opaque to the
**                                   caller, which the callee fills
**   ROLE_INOUT_VALUE(p)             the address of one value read and set
**   ROLE_INOUT_RECORD(p, TYPE)      the address of a record described by
**                                   PLATFORM_RECORD(TYPE, ...)
** KIND: NARROW, text in the host's code page; WIDE, UTF-16 text.
**
** FIELDS of a record, without commas between them:
**   FIELD_IN_FLAGS(f)   a set of bits the caller sets
**   FIELD_IDS(f)        an id array the vault client hands out, which the
**                       caller releases with vxApi_Free
**
** A consumer defines the macros it needs and includes this file (or one
** library's .ops file). The row macros it leaves undefined list nothing;
** the role and field macros it expands are its own to define. PLATFORM_ROLES
** strips a parenthesised list of roles or fields.
*/
#ifndef PLATFORM_ROLES
# define PLATFORM_ROLES(...) __VA_ARGS__
#endif
#ifndef PLATFORM_OP
# define PLATFORM_OP(result, name, params, args, faults, resultRole, roles)
#endif
#ifndef PLATFORM_CRT
# define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles)
#endif
#ifndef PLATFORM_CRT_VARIADIC
# define PLATFORM_CRT_VARIADIC(result, name, params, faults, resultRole, roles)
#endif
#ifndef PLATFORM_KERNEL32
# define PLATFORM_KERNEL32(result, name, params, args, faults, resultRole, roles) \
    PLATFORM_OP(result, name, params, args, faults, resultRole, roles)
#endif
#ifndef PLATFORM_RECORD
# define PLATFORM_RECORD(type, fields)
#endif
#ifndef PLATFORM_RESULT_NAMES
# define PLATFORM_RESULT_NAMES(name, names)
#endif

#include "cadhost.ops"
#include "cadhost_crt.ops"
#include "cadtools.ops"
#include "kernel32.ops"
#include "vaultcli.ops"
#include "vaultgen.ops"
#include "vaultwin.ops"
#include "vlkapi.ops"

#undef PLATFORM_OP
#undef PLATFORM_CRT
#undef PLATFORM_CRT_VARIADIC
#undef PLATFORM_KERNEL32
#undef PLATFORM_RECORD
#undef PLATFORM_RESULT_NAMES
