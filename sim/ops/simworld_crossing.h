/*
** The crossings of the platform boundary: simx_NAME for every operation of
** the table, with the operation's own prototype. The thin platform libraries
** forward their entry points here (and the loader binds a plug-in's Windows
** file imports here), so every call a plug-in makes passes one place where
** a recording or a replay can see it (crossing.hpp). Without an observer a
** crossing calls simw_NAME and nothing else.
*/
#ifndef SIMWORLD_CROSSING_H
#define SIMWORLD_CROSSING_H

#include "simworld_ops.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) SIMW_API result simx_##name params;
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) SIMW_API result simx_qelCrt_##name params;
#define PLATFORM_KERNEL32(result, name, params, args, faults, resultRole, roles) SIMW_API result WINAPI simx_##name params;
#include "operations.h"

SIMW_API int simx_qelCrt_vswprintf(WideChar *dst, size_t count, const WideChar *format, va_list args);

#ifdef __cplusplus
}
#endif

#endif
