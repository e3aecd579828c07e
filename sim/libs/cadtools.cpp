// cadtools: entry points of the stand-in, each forwarded to the world core.
#define QEL_BUILDING_HOST
#include "simworld_ops.h"

extern "C" {

QEL_API int QEL_CDECL qelCnv_convertMultibyteToUnicode(const char *src, int srcLength, wchar_t *dst, int capacity) { return simw_qelCnv_convertMultibyteToUnicode(src, srcLength, dst, capacity); }
QEL_API int QEL_CDECL qelCnv_convertUnicodeToMultibyte(const wchar_t *src, int srcLength, char *dst, int capacity) { return simw_qelCnv_convertUnicodeToMultibyte(src, srcLength, dst, capacity); }
QEL_API int QEL_CDECL qelFile_parseName(const char *path, char *device, char *directory, char *name, char *extension) { return simw_qelFile_parseName(path, device, directory, name, extension); }
QEL_API int QEL_CDECL qelFile_buildName(char *output, const char *device, const char *directory, const char *name, const char *extension) { return simw_qelFile_buildName(output, device, directory, name, extension); }


}  // extern "C"
