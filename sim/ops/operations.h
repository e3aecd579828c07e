/*
** The table of the platform operations the stand-in carries out, one row an
** operation, one file a library (*.ops here). Everything that lists the
** operations comes from it: the world core's prototypes (simworld_ops.h),
** the six libraries' forwarders (sim/libs), the operations a fault can be
** armed for, and the list the tests hold against the platform headers and
** the fault matrix. A new operation is one row and its implementation.
**
** SIMW_OP(RESULT, NAME, (PARAMETERS), (ARGUMENTS), FAULTS)
**   NAME is the operation as the platform header declares it; the world core
**   carries it out as simw_NAME.
** SIMW_CRT(RESULT, NAME, (PARAMETERS), (ARGUMENTS), FAULTS)
**   one of the C runtime's functions the host lends: NAME is its standard
**   name, the header's qelCrt_NAME, the world core's simw_qelCrt_NAME.
** SIMW_CRT_VARIADIC(RESULT, NAME, (PARAMETERS), FAULTS)
**   the same for a function with a variable argument list, forwarded by hand.
** SIMW_KERNEL32(RESULT, NAME, (PARAMETERS), (ARGUMENTS), FAULTS)
**   a Windows function (WINAPI); a consumer that does not define it lists it
**   as an SIMW_OP.
** FAULTS: SIMW_FAULTABLE when .fail and .text can arm a fault for it,
**   SIMW_FIXED when it has no failure of its own.
**
** A consumer defines the macros it needs and includes this file (or one
** library's .ops file); the ones it leaves undefined list nothing.
*/
#ifndef SIMW_OP
# define SIMW_OP(result, name, params, args, faults)
#endif
#ifndef SIMW_CRT
# define SIMW_CRT(result, name, params, args, faults)
#endif
#ifndef SIMW_CRT_VARIADIC
# define SIMW_CRT_VARIADIC(result, name, params, faults)
#endif
#ifndef SIMW_KERNEL32
# define SIMW_KERNEL32(result, name, params, args, faults) SIMW_OP(result, name, params, args, faults)
#endif

#include "cadhost.ops"
#include "cadhost_crt.ops"
#include "cadtools.ops"
#include "kernel32.ops"
#include "vaultcli.ops"
#include "vaultgen.ops"
#include "vaultwin.ops"
#include "vlkapi.ops"

#undef SIMW_OP
#undef SIMW_CRT
#undef SIMW_CRT_VARIADIC
#undef SIMW_KERNEL32
