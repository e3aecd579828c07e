// vaultwin: entry points of the stand-in, each forwarded to the world core.
#define VX_BUILDING_CLIENT
#include "simworld_ops.h"

extern "C" {

VX_API int VX_CDECL vxApi_DocumentSelectDlg(VxDocumentSelectParam *param) { return simw_vxApi_DocumentSelectDlg(param); }
VX_API VxId VX_CDECL vxApi_SelectProjectDlg(int parentWindow, const wchar_t *title, int flags) { return simw_vxApi_SelectProjectDlg(parentWindow, title, flags); }
VX_API void VX_CDECL vxApi_Free(void *memory) { simw_vxApi_Free(memory); }

}  // extern "C"
