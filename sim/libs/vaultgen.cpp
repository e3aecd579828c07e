// vaultgen: the stand-in's path split and applications.
// Every entry point is a row of the operations table, forwarded to the world core.
#ifndef VX_BUILDING_CLIENT
#define VX_BUILDING_CLIENT
#endif
#define SIMW_LINKAGE VX_API
#define SIMW_CALL VX_CDECL
#include "forward.h"

#include "vaultgen.ops"
