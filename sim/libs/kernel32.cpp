// kernel32 (native builds only): the Windows file functions the plug-ins
// call, each forwarded to the world core's file layer. On Windows the
// plug-ins import the real KERNEL32, and the loader binds these imports to
// the same file layer.
#include "simworld_ops.h"

extern "C" {

WINFILE_API DWORD WINAPI GetFileAttributesW(LPCWSTR path) { return simw_GetFileAttributesW(path); }
WINFILE_API HANDLE WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES *security, DWORD disposition, DWORD flags, HANDLE templateFile) { return simw_CreateFileW(path, access, share, security, disposition, flags, templateFile); }
WINFILE_API DWORD WINAPI GetFileType(HANDLE file) { return simw_GetFileType(file); }
WINFILE_API BOOL WINAPI CloseHandle(HANDLE object) { return simw_CloseHandle(object); }

}  // extern "C"
