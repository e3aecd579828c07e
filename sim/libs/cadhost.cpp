// cadhost: entry points of the stand-in, each forwarded to the world core.
#define QEL_BUILDING_HOST
#include "simworld_ops.h"

extern "C" {

QEL_API int QEL_CDECL qelSystem_setFunction(int kind, QelFunction function) { return simw_qelSystem_setFunction(kind, function); }
QEL_API const char * QEL_CDECL qelSystem_getCurrTaskID(void) { return simw_qelSystem_getCurrTaskID(); }
QEL_API int QEL_CDECL qelSystem_getTaskStatistics(QelTaskStatistics *stats, const char *taskName) { return simw_qelSystem_getTaskStatistics(stats, taskName); }
QEL_API int QEL_CDECL qelSystem_getCfgVar(char *value, const char *name, int capacity) { return simw_qelSystem_getCfgVar(value, name, capacity); }
QEL_API int QEL_CDECL qelSystem_defineCfgVar(const char *name, const char *value, int level) { return simw_qelSystem_defineCfgVar(name, value, level); }
QEL_API int QEL_CDECL qelResource_openFile(QelRscHandle *handle, const char *fileName, int mode) { return simw_qelResource_openFile(handle, fileName, mode); }
QEL_API int QEL_CDECL qelOutput_error(const char *text) { return simw_qelOutput_error(text); }
QEL_API int QEL_CDECL qelDialog_dmsgsPrint(const char *text) { return simw_qelDialog_dmsgsPrint(text); }
QEL_API int QEL_CDECL qelOutput_messageCenter(int type, const char *brief, const char *detail, int openAlert) { return simw_qelOutput_messageCenter(type, brief, detail, openAlert); }
QEL_API int QEL_CDECL qelInput_sendKeyin(const char *text, int literal, int position, const char *taskId) { return simw_qelInput_sendKeyin(text, literal, position, taskId); }
QEL_API int QEL_CDECL qelDialog_cmdNumberQueue(int atFront, unsigned int command, const char *taskId, int literal) { return simw_qelDialog_cmdNumberQueue(atFront, command, taskId, literal); }
QEL_API int QEL_CDECL qelState_startDefaultCommand(void) { return simw_qelState_startDefaultCommand(); }


// Exported under their standard names (wcstombs, ...): on Windows through
// cadhost.def, elsewhere under the qelCrt_ names the header declares.
QEL_CRT_API size_t QEL_CDECL qelCrt_wcstombs(char *dst, const wchar_t *src, size_t count) { return simw_qelCrt_wcstombs(dst, src, count); }
QEL_CRT_API size_t QEL_CDECL qelCrt_mbstowcs(wchar_t *dst, const char *src, size_t count) { return simw_qelCrt_mbstowcs(dst, src, count); }
QEL_CRT_API size_t QEL_CDECL qelCrt_wcslen(const wchar_t *s) { return simw_qelCrt_wcslen(s); }
QEL_CRT_API wchar_t * QEL_CDECL qelCrt_wcscpy(wchar_t *dst, const wchar_t *src) { return simw_qelCrt_wcscpy(dst, src); }
QEL_CRT_API wchar_t * QEL_CDECL qelCrt_wcsncpy(wchar_t *dst, const wchar_t *src, size_t count) { return simw_qelCrt_wcsncpy(dst, src, count); }
QEL_CRT_API int QEL_CDECL qelCrt_swprintf(wchar_t *dst, size_t count, const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    int n = simw_qelCrt_vswprintf(dst, count, format, args);
    va_end(args);
    return n;
}

}  // extern "C"
