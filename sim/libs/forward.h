// The forwarders of a platform library: each entry point the table names
// passes its arguments to the world core's crossing of the same name
// (simworld_crossing.h), so all six libraries share one world and every call
// passes the one place a recording or a replay sees it. A library defines SIMW_LINKAGE and
// SIMW_CALL (its header's linkage and calling convention), includes this,
// then its own rows of the table.
#include "simworld_crossing.h"

#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) \
    extern "C" SIMW_LINKAGE result SIMW_CALL name params { return simx_##name args; }
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) \
    extern "C" QEL_CRT_API result QEL_CDECL qelCrt_##name params { return simx_qelCrt_##name args; }
#define PLATFORM_CRT_VARIADIC(result, name, params, faults, resultRole, roles)
#define PLATFORM_RECORD(type, fields)
#define PLATFORM_KERNEL32(result, name, params, args, faults, resultRole, roles) \
    extern "C" WINFILE_API result WINAPI name params { return simx_##name args; }
