// kernel32 (native builds only): the Windows file functions the plug-ins
// call, each forwarded to the world core's file layer. On Windows the
// plug-ins import the real KERNEL32, and the loader binds these imports to
// the same file layer.
#define SIMW_LINKAGE WINFILE_API
#define SIMW_CALL WINAPI
#include "forward.h"

#include "kernel32.ops"
