// The forwarders of a platform library: each entry point the table names
// passes its arguments to the world core's function of the same name, so all
// six libraries share one world. A library defines SIMW_LINKAGE and
// SIMW_CALL (its header's linkage and calling convention), includes this,
// then its own rows of the table.
#include "simworld_ops.h"

#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) \
    extern "C" SIMW_LINKAGE result SIMW_CALL name params { return simw_##name args; }
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) \
    extern "C" QEL_CRT_API result QEL_CDECL qelCrt_##name params { return simw_qelCrt_##name args; }
#define PLATFORM_CRT_VARIADIC(result, name, params, faults, resultRole, roles)
#define PLATFORM_RECORD(type, fields)
#define PLATFORM_KERNEL32(result, name, params, args, faults, resultRole, roles) \
    extern "C" WINFILE_API result WINAPI name params { return simw_##name args; }
