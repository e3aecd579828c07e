// cadhost: the stand-in's system, resource, output and key-in operations,
// and the C runtime's wide-string functions the host lends its plug-ins.
// Every entry point is a row of the operations table, forwarded to the world
// core. The lent functions are exported under their standard names (wcstombs,
// ...): on Windows through cadhost.def, elsewhere under the qelCrt_ names the
// header declares.
#ifndef QEL_BUILDING_HOST
#define QEL_BUILDING_HOST
#endif
#define SIMW_LINKAGE QEL_API
#define SIMW_CALL QEL_CDECL
#include "forward.h"

#include "cadhost.ops"
#include "cadhost_crt.ops"

// swprintf, the one with a variable argument list.
extern "C" QEL_CRT_API int QEL_CDECL qelCrt_swprintf(WideChar *dst, size_t count, const WideChar *format, ...) {
    va_list args;
    va_start(args, format);
    int n = simw_qelCrt_vswprintf(dst, count, format, args);
    va_end(args);
    return n;
}
