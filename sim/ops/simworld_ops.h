/*
** The world core's implementation of every platform operation. The thin
** platform libraries forward each of their entry points to the function of
** the same name with the prefix simw_, so all of them share one world. The
** operations are the rows of the table in platform/operations; each simw_
** function is the operation's wrapper, made from its row (wrappers.h).
*/
#ifndef SIMWORLD_OPS_H
#define SIMWORLD_OPS_H

#include <stdarg.h>

#include "qelhost.h"
#include "vxapi.h"
#include "winfile.h"
#include "simworld_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every operation of the table (platform/operations) as simw_NAME; the C runtime's lent
** functions as simw_qelCrt_NAME, and the Windows ones WINAPI. */
#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) SIMW_API result simw_##name params;
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) SIMW_API result simw_qelCrt_##name params;
#define PLATFORM_KERNEL32(result, name, params, args, faults, resultRole, roles) SIMW_API result WINAPI simw_##name params;
#include "operations.h"

/* swprintf takes its arguments as a va_list in the world core. */
SIMW_API int simw_qelCrt_vswprintf(WideChar *dst, size_t count, const WideChar *format, va_list args);

#ifdef __cplusplus
}
#endif

#endif
