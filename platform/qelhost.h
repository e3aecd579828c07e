/*
** The CAD host's plug-in interface: libraries cadhost and cadtools.
**
** Texts are narrow (the host's multibyte code page) unless a parameter is
** WideChar (UTF-16, widechar.h). A result of 0 is the host's success unless
** an operation says otherwise.
*/
#ifndef QELHOST_H
#define QELHOST_H

#include <stddef.h>
#include "widechar.h"

/* Calling convention of every host operation and of every hook. */
#ifndef QEL_CDECL
# if defined(_WIN32)
#  define QEL_CDECL __cdecl
# else
#  define QEL_CDECL
# endif
#endif

/* Linkage of the host operations: imported from cadhost/cadtools. */
#ifndef QEL_API
# if defined(_WIN32) && !defined(QEL_BUILDING_HOST)
#  define QEL_API __declspec(dllimport)
# elif defined(_WIN32)
#  define QEL_API __declspec(dllexport)
# else
#  define QEL_API __attribute__((visibility("default")))
# endif
#endif

/* Linkage of a plug-in's exported entry point. */
#ifndef QEL_EXPORT
# if defined(_WIN32)
#  define QEL_EXPORT
# else
#  define QEL_EXPORT __attribute__((visibility("default")))
# endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
** Results
**
** The host promises one value: 0 is success. Which other value a failure
** gives is the host's own, and a caller tells only 0 from not 0.
*/
#define QEL_SUCCESS          0     /* the operation did what was asked */

/*
** Sizes
*/
#define QEL_MAX_KEYIN         256  /* a key-in: 255 characters and the terminator */

/*
** Entry point and hooks
*/

/* Every plug-in exports its entry point under this name, undecorated. */
typedef int (QEL_CDECL *QelMainFunc)(int argc, char *argv[]);

/* Hook kinds for qelSystem_setFunction. */
#define QEL_HOOK_DOCUMENT_OPEN  1  /* QelDocumentOpenHook: a document was opened */
#define QEL_HOOK_UNLOAD         2  /* QelUnloadHook: the plug-in is about to be unloaded */
#define QEL_HOOK_RELOAD         4  /* QelReloadHook: a key-in loads the plug-in again */

/* Called after a document is opened; fileName is the opened file, and
** mode is non-zero when the document is ready for use. */
typedef int (QEL_CDECL *QelDocumentOpenHook)(const char *fileName, int mode);
/* Called once before the host unloads the plug-in. */
typedef int (QEL_CDECL *QelUnloadHook)(void);
/* Called with the words of every later key-in that loads the plug-in. */
typedef int (QEL_CDECL *QelReloadHook)(int argc, char *argv[]);

/* The generic form in which a hook is registered; the host calls it back
** with the signature of its kind. */
typedef void (QEL_CDECL *QelFunction)(void);

/*
** System (cadhost)
*/

/* Register (or replace) the calling plug-in's hook of the given kind. */
QEL_API int QEL_CDECL qelSystem_setFunction(int kind, QelFunction function);
/* The calling plug-in's task id, a text owned by the host. */
QEL_API const char * QEL_CDECL qelSystem_getCurrTaskID(void);

typedef struct QelTaskStatistics QelTaskStatistics;  /* opaque */
/* 0 when the named task is loaded; fills stats when it is not null. */
QEL_API int QEL_CDECL qelSystem_getTaskStatistics(QelTaskStatistics *stats, const char *taskName);

/* 0 when the configuration variable is defined; its value goes to value
** (capacity bytes, terminated) unless value is null or capacity is 0. */
QEL_API int QEL_CDECL qelSystem_getCfgVar(char *value, const char *name, int capacity);

/* Definition levels for qelSystem_defineCfgVar. */
#define QEL_CFG_LEVEL_APPLICATION 4  /* defined by an application; replaces an earlier value */

QEL_API int QEL_CDECL qelSystem_defineCfgVar(const char *name, const char *value, int level);

/*
** Resources (cadhost)
*/

typedef struct QelResourceFile *QelRscHandle;  /* opaque */

/* Open a resource file; a null fileName opens the calling plug-in's own.
** 0 = opened and *handle set. */
QEL_API int QEL_CDECL qelResource_openFile(QelRscHandle *handle, const char *fileName, int mode);

/*
** Output (cadhost)
*/

/* Message types for qelOutput_messageCenter. */
#define QEL_MESSAGE_ERROR 10

QEL_API int QEL_CDECL qelOutput_error(const char *text);
QEL_API int QEL_CDECL qelDialog_dmsgsPrint(const char *text);
/* One message-center entry; openAlert non-zero also raises an alert box. */
QEL_API int QEL_CDECL qelOutput_messageCenter(int type, const char *brief, const char *detail, int openAlert);

/*
** Key-ins and commands (cadhost)
*/

/* Queue text (at most 255 characters) to be run as a key-in once the
** running key-in has returned. literal is 1 for text run as typed. */
QEL_API int QEL_CDECL qelInput_sendKeyin(const char *text, int literal, int position, const char *taskId);
/* Queue a host command number for a task. */
QEL_API int QEL_CDECL qelDialog_cmdNumberQueue(int atFront, unsigned int command, const char *taskId, int literal);
QEL_API int QEL_CDECL qelState_startDefaultCommand(void);

/*
** Text conversion (cadtools)
*/

/* Convert srcLength characters (-1: the whole text up to its terminator) of
** src between the host's multibyte code page and wide text, into dst of
** capacity characters. 0: the whole zero-terminated source, converted and
** zero-terminated within the capacity. What a host writes otherwise, and
** what it does with a character the other side lacks (Windows puts its
** default character in and still answers 0), differs between hosts: a
** caller that must know converts the result back and compares. */
QEL_API int QEL_CDECL qelCnv_convertMultibyteToUnicode(const char *src, int srcLength, WideChar *dst, int capacity);
QEL_API int QEL_CDECL qelCnv_convertUnicodeToMultibyte(const WideChar *src, int srcLength, char *dst, int capacity);

/*
** File names (cadtools)
*/

/* Split a path into its four parts: device, directory, name and extension.
** The host is given no capacity: each part is a piece of path, and the
** caller's buffers must hold whatever part path can have. */
QEL_API int QEL_CDECL qelFile_parseName(const char *path, char *device, char *directory, char *name, char *extension);
/* Join the parts (null ones left out) into one path in output, which must
** hold the joined parts. */
QEL_API int QEL_CDECL qelFile_buildName(char *output, const char *device, const char *directory, const char *name, const char *extension);

/*
** Wide-string functions of the host's runtime (cadhost)
**
** The host lends its plug-ins these functions of its C runtime, with their
** standard meaning. wcstombs and mbstowcs convert in the host's multibyte
** code page, which a plug-in's own C runtime never learns: its locale stays
** "C". In cadhost's export table they carry their standard names (wcstombs,
** mbstowcs, ...); a plug-in calls them under the qelCrt_ prefix, so that
** neither the compiler nor the linker takes them for its own C runtime's
** functions of the same names. cadhost's import library maps each qelCrt_
** name to the host's export of the standard name.
*/
#ifndef QEL_CRT_API
# if defined(_WIN32) && !defined(QEL_BUILDING_HOST)
#  define QEL_CRT_API __declspec(dllimport)
# elif defined(_WIN32)
#  define QEL_CRT_API  /* exported under the standard name by cadhost's .def file */
# else
#  define QEL_CRT_API __attribute__((visibility("default")))
# endif
#endif

/* (size_t)-1 when src holds a character the code page cannot hold. */
QEL_CRT_API size_t QEL_CDECL qelCrt_wcstombs(char *dst, const WideChar *src, size_t count);
/* (size_t)-1 when src holds a byte sequence that is no character. */
QEL_CRT_API size_t QEL_CDECL qelCrt_mbstowcs(WideChar *dst, const char *src, size_t count);
QEL_CRT_API size_t QEL_CDECL qelCrt_wcslen(const WideChar *s);
QEL_CRT_API WideChar * QEL_CDECL qelCrt_wcscpy(WideChar *dst, const WideChar *src);
QEL_CRT_API WideChar * QEL_CDECL qelCrt_wcsncpy(WideChar *dst, const WideChar *src, size_t count);
/* ISO C's swprintf: at most count wide characters with the terminator; a
** negative result when the text did not fit. */
QEL_CRT_API int QEL_CDECL qelCrt_swprintf(WideChar *dst, size_t count, const WideChar *format, ...);

#ifdef __cplusplus
}
#endif

#endif /* QELHOST_H */
