// vaultgen: entry points of the stand-in, each forwarded to the world core.
#define VX_BUILDING_CLIENT
#include "simworld_ops.h"

extern "C" {

VX_API int VX_CDECL vxApi_SplitPath(const wchar_t *path, wchar_t *drive, wchar_t *directory, wchar_t *baseName, wchar_t *extension) { return simw_vxApi_SplitPath(path, drive, directory, baseName, extension); }
VX_API int VX_CDECL vxApi_GetFExtensionApplication(const wchar_t *extension) { return simw_vxApi_GetFExtensionApplication(extension); }

}  // extern "C"
