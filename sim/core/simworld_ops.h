/*
** The world core's implementation of every platform operation. The six thin
** platform libraries forward each of their entry points to the function of
** the same name with the prefix simw_, so all of them share one world.
*/
#ifndef SIMWORLD_OPS_H
#define SIMWORLD_OPS_H

#include <stdarg.h>

#include "qelhost.h"
#include "vxapi.h"
#include "winfile.h"
#include "simworld_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* cadhost */
SIMW_API int simw_qelSystem_setFunction(int kind, QelFunction function);
/* The pointer leads into the current plug-in's own taskId, so it goes stale once that plug-in is
   unloaded. With no current plug-in the answer is an empty text, not null. */
SIMW_API const char *simw_qelSystem_getCurrTaskID(void);
/* Answers through its result alone. The name is upper-cased, then sought among the host tasks and
   the plug-ins' task ids, so "vlk" finds the task "VLK". */
SIMW_API int simw_qelSystem_getTaskStatistics(QelTaskStatistics *stats, const char *taskName);
/* A null value or a capacity below 1 turns the call into a test of whether the variable exists.
   When the text does not fit, the buffer keeps the cut text and the result is QEL_ERROR_TOO_LONG. */
SIMW_API int simw_qelSystem_getCfgVar(char *value, const char *name, int capacity);
/* A null value is stored as an empty text, so the variable then counts as defined. An earlier
   value is replaced. */
SIMW_API int simw_qelSystem_defineCfgVar(const char *name, const char *value, int level);
/* Handles are bare addresses dealt out in rotation from 16 slots: the 17th one equals the first,
   so a handle cannot serve as a unique key. */
SIMW_API int simw_qelResource_openFile(QelRscHandle *handle, const char *fileName, int mode);
SIMW_API int simw_qelOutput_error(const char *text);
SIMW_API int simw_qelDialog_dmsgsPrint(const char *text);
/* Only brief and type reach the Message event; detail and openAlert are just arguments of the
   traced call. */
SIMW_API int simw_qelOutput_messageCenter(int type, const char *brief, const char *detail, int openAlert);
/* Success means queued, not run. The length limit is counted in bytes, so a UTF-8 letter such as
   "é" uses two. A refused text leaves an Error event and no queue entry. */
SIMW_API int simw_qelInput_sendKeyin(const char *text, int literal, int position, const char *taskId);
SIMW_API int simw_qelDialog_cmdNumberQueue(int atFront, unsigned int command, const char *taskId, int literal);
SIMW_API int simw_qelState_startDefaultCommand(void);

/* cadtools */
SIMW_API int simw_qelCnv_convertMultibyteToUnicode(const char *src, int srcLength, wchar_t *dst, int capacity);
/* A srcLength of 0 or more is an upper bound, since an earlier terminator still ends the text.
   Capacity counts bytes with the terminator: "é" needs 3. */
SIMW_API int simw_qelCnv_convertUnicodeToMultibyte(const wchar_t *src, int srcLength, char *dst, int capacity);
/* "C:\work\plan.v2.dgn" gives "C:", "\work\", "plan.v2" and ".dgn"; ".rsc" alone gives an empty
   name. Each output may be null, otherwise it must have its QEL_MAX_ size. One part that does not
   fit fails the call, yet the others are still filled. */
SIMW_API int simw_qelFile_parseName(const char *path, char *device, char *directory, char *name, char *extension);
/* Adds a separator or period only where it is absent, so parts from parseName join without
   doubling: "C:", "\work", "plan", "dgn" give "C:\work\plan.dgn". Output must hold
   QEL_MAX_FILENAME characters. */
SIMW_API int simw_qelFile_buildName(char *output, const char *device, const char *directory, const char *name,
                                    const char *extension);

/* cadhost: the C runtime's wide-string functions it lends the plug-ins */
SIMW_API size_t simw_qelCrt_wcstombs(char *dst, const wchar_t *src, size_t count);
SIMW_API size_t simw_qelCrt_mbstowcs(wchar_t *dst, const char *src, size_t count);
SIMW_API size_t simw_qelCrt_wcslen(const wchar_t *s);
SIMW_API wchar_t *simw_qelCrt_wcscpy(wchar_t *dst, const wchar_t *src);
SIMW_API wchar_t *simw_qelCrt_wcsncpy(wchar_t *dst, const wchar_t *src, size_t count);
/* Takes a va_list because a variadic function cannot pass on its "..." directly. The caller runs
   va_start before and va_end after, and needs va_copy to read the arguments again. */
SIMW_API int simw_qelCrt_vswprintf(wchar_t *dst, size_t count, const wchar_t *format, va_list args);

/* KERNEL32: the file functions the plug-ins call */
SIMW_API DWORD WINAPI simw_GetFileAttributesW(LPCWSTR path);
SIMW_API HANDLE WINAPI simw_CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES *security,
                                        DWORD disposition, DWORD flags, HANDLE templateFile);
SIMW_API DWORD WINAPI simw_GetFileType(HANDLE file);
SIMW_API BOOL WINAPI simw_CloseHandle(HANDLE object);

/* vaultcli */
SIMW_API int simw_vxApi_SelectDocument(VxId projectId, VxId documentId);
SIMW_API int simw_vxApi_SelectDocumentsByNameProp(VxId projectId, const wchar_t *name, const wchar_t *fileName,
                                                  const wchar_t *description, const wchar_t *version);
SIMW_API int simw_vxApi_GetDocumentNumericProperty(int property, int index);
SIMW_API const wchar_t *simw_vxApi_GetDocumentStringProperty(int property, int index);
SIMW_API int simw_vxApi_GetDocumentNamePath(VxId projectId, VxId documentId, int form, wchar_t separator,
                                            wchar_t *buffer, int capacity);
SIMW_API VxId simw_vxApi_GetProjectIdFromFileName2(const wchar_t *path);
SIMW_API int simw_vxApi_CopyOutDocument(VxId projectId, VxId documentId, const wchar_t *folder, wchar_t *buffer,
                                        int capacity);
SIMW_API int simw_vxApi_FreeDocument(VxId projectId, VxId documentId, int flags);
SIMW_API int simw_vxApi_FreeDocumentLeaveCopy(VxId projectId, VxId documentId, int flags);
SIMW_API int simw_vxApi_DeleteDocument(int flags, VxId projectId, VxId documentId);
SIMW_API int simw_vxApi_CreateDocument(VxId *documentId, VxId projectId, int workflowId, int stateId,
                                       int departmentId, int applicationId, int typeId, int ownerId,
                                       const wchar_t *sourceFile, const wchar_t *fileName, const wchar_t *name,
                                       const wchar_t *description, const wchar_t *version, int accessFlags,
                                       int leaveLocalCopy, int checkOut, int reserved1, int reserved2);
SIMW_API int simw_vxApi_SelectProject(VxId projectId);
SIMW_API const wchar_t *simw_vxApi_GetProjectStringProperty(int property, int index);
SIMW_API int simw_vxApi_GetProjectNamePath(VxId projectId, int form, wchar_t separator, wchar_t *buffer,
                                           int capacity);
SIMW_API int simw_vxApi_SelectState(int stateId);
SIMW_API const wchar_t *simw_vxApi_GetStateStringProperty(int property, int index);
SIMW_API int simw_vxApi_SelectWorkflow(int workflowId);
SIMW_API const wchar_t *simw_vxApi_GetWorkflowStringProperty(int property, int index);
SIMW_API int simw_vxApi_SelectLinks(VxId projectId, VxId documentId);
SIMW_API int simw_vxApi_GetLinkNumericProperty(int property, int index);
SIMW_API int simw_vxApi_SelectLinkDataByWhere(int tableId, const wchar_t *condition, int *count);
SIMW_API int simw_vxApi_GetLinkDataColumnCount(void);
SIMW_API const wchar_t *simw_vxApi_GetLinkDataColumnValue(int row, int column);
SIMW_API const wchar_t *simw_vxApi_GetLinkDataColumnStringProperty(int property, int column);
SIMW_API int simw_vxApi_GetLastErrorId(void);
/* World::setError replaces id, message and detail together, so read all three before another
   operation can fail. */
SIMW_API const wchar_t *simw_vxApi_GetLastErrorMessage(void);
SIMW_API const wchar_t *simw_vxApi_GetLastErrorDetail(void);
/* World::errorMessages keeps the first message recorded for an id, because emplace does not
   overwrite; the last error's own message may therefore differ. */
SIMW_API const wchar_t *simw_vxApi_GetMessageByErrorId(int errorId);

/* vaultgen */
SIMW_API int simw_vxApi_SplitPath(const wchar_t *path, wchar_t *drive, wchar_t *directory, wchar_t *baseName,
                                  wchar_t *extension);
SIMW_API int simw_vxApi_GetFExtensionApplication(const wchar_t *extension);

/* vaultwin */
SIMW_API int simw_vxApi_DocumentSelectDlg(VxDocumentSelectParam *param);
SIMW_API VxId simw_vxApi_SelectProjectDlg(int parentWindow, const wchar_t *title, int flags);
SIMW_API void simw_vxApi_Free(void *memory);

/* vlkapi */
SIMW_API int simw_vkmMain_getActiveMDocument(int *documentType, VxId *projectId, VxId *documentId, int modelRef,
                                             int *modelId, wchar_t *fileName, int capacity);

#ifdef __cplusplus
}
#endif

#endif
