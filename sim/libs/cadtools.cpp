// cadtools: the stand-in's text conversions and file names.
// Every entry point is a row of the operations table, forwarded to the world core.
#ifndef QEL_BUILDING_HOST
#define QEL_BUILDING_HOST
#endif
#define SIMW_LINKAGE QEL_API
#define SIMW_CALL QEL_CDECL
#include "forward.h"

#include "cadtools.ops"
