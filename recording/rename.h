/*
** Compiled ahead of each plug-in source of a recording build (-include):
** the plug-in's calls of the platform's operations go to the recording
** layer's rec_NAME (layer.cpp), and its entry point becomes rec_pluginMain,
** which the layer's QelMain calls. The platform headers are read here
** first, with their own declarations; the names are changed only after
** them, so that the plug-in's sources, unchanged, call the layer.
*/
#ifndef RECORDING_RENAME_H
#define RECORDING_RENAME_H

/* The plug-in's entry point is no export of the recording build: the
** layer's QelMain is. */
#define QEL_EXPORT

#include "qelhost.h"
#include "vxapi.h"
#include "winfile.h"

#ifdef __cplusplus
extern "C" {
#endif
#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) result QEL_CDECL rec_##name params;
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) result QEL_CDECL rec_qelCrt_##name params;
#define PLATFORM_KERNEL32(result, name, params, args, faults, resultRole, roles) result WINAPI rec_##name params;
#include "operations/operations.h"
int QEL_CDECL rec_pluginMain(int argc, char *argv[]);
#ifdef __cplusplus
}
#endif

#define QelMain rec_pluginMain
/* NAME -> rec_NAME for every operation of the table, generated from it. */
#include "recording_names.h"

#endif
