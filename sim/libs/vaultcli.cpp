// vaultcli: entry points of the stand-in, each forwarded to the world core.
#define VX_BUILDING_CLIENT
#include "simworld_ops.h"

extern "C" {

// Both ids have the type VxId, so the compiler accepts them in either order; the project comes
// first here and in the core's function. The core's int goes back unchanged, failures included.
VX_API int VX_CDECL vxApi_SelectDocument(VxId projectId, VxId documentId) { return simw_vxApi_SelectDocument(projectId, documentId); }
// The name comes before the file name here, while vxApi_CreateDocument takes the file name first.
// All four texts have one type, so a swap would compile.
VX_API int VX_CDECL vxApi_SelectDocumentsByNameProp(VxId projectId, const wchar_t *name, const wchar_t *fileName, const wchar_t *description, const wchar_t *version) { return simw_vxApi_SelectDocumentsByNameProp(projectId, name, fileName, description, version); }
VX_API int VX_CDECL vxApi_GetDocumentNumericProperty(int property, int index) { return simw_vxApi_GetDocumentNumericProperty(property, index); }
// The core's pointer is returned as it is, without a copy, so how long the text stays valid is
// decided by the core, not here.
VX_API const wchar_t * VX_CDECL vxApi_GetDocumentStringProperty(int property, int index) { return simw_vxApi_GetDocumentStringProperty(property, index); }
// The buffer and its capacity go on together and untouched: a null buffer or a capacity of 0
// reaches the core as the caller gave it.
VX_API int VX_CDECL vxApi_GetDocumentNamePath(VxId projectId, VxId documentId, int form, wchar_t separator, wchar_t *buffer, int capacity) { return simw_vxApi_GetDocumentNamePath(projectId, documentId, form, separator, buffer, capacity); }
VX_API VxId VX_CDECL vxApi_GetProjectIdFromFileName2(const wchar_t *path) { return simw_vxApi_GetProjectIdFromFileName2(path); }
VX_API int VX_CDECL vxApi_CopyOutDocument(VxId projectId, VxId documentId, const wchar_t *folder, wchar_t *buffer, int capacity) { return simw_vxApi_CopyOutDocument(projectId, documentId, folder, buffer, capacity); }
VX_API int VX_CDECL vxApi_FreeDocument(VxId projectId, VxId documentId, int flags) { return simw_vxApi_FreeDocument(projectId, documentId, flags); }
// Takes the same arguments as vxApi_FreeDocument, so only the name of the core function called
// keeps the two apart.
VX_API int VX_CDECL vxApi_FreeDocumentLeaveCopy(VxId projectId, VxId documentId, int flags) { return simw_vxApi_FreeDocumentLeaveCopy(projectId, documentId, flags); }
// The flags come first here but last in vxApi_FreeDocument: flags 0, project 5 and document 9 are
// passed as 0, 5, 9 here and as 5, 9, 0 there.
VX_API int VX_CDECL vxApi_DeleteDocument(int flags, VxId projectId, VxId documentId) { return simw_vxApi_DeleteDocument(flags, projectId, documentId); }
// documentId is a pointer, unlike in the calls above, and goes on without being read or written
// here. Six ints, then five texts, then five more ints follow the project, and within each run the
// compiler can't notice a swap. The reserved values are passed on too, not replaced by 0.
VX_API int VX_CDECL vxApi_CreateDocument(VxId *documentId, VxId projectId, int workflowId, int stateId, int departmentId, int applicationId, int typeId, int ownerId, const wchar_t *sourceFile, const wchar_t *fileName, const wchar_t *name, const wchar_t *description, const wchar_t *version, int accessFlags, int leaveLocalCopy, int checkOut, int reserved1, int reserved2) { return simw_vxApi_CreateDocument(documentId, projectId, workflowId, stateId, departmentId, applicationId, typeId, ownerId, sourceFile, fileName, name, description, version, accessFlags, leaveLocalCopy, checkOut, reserved1, reserved2); }
VX_API int VX_CDECL vxApi_SelectProject(VxId projectId) { return simw_vxApi_SelectProject(projectId); }
VX_API const wchar_t * VX_CDECL vxApi_GetProjectStringProperty(int property, int index) { return simw_vxApi_GetProjectStringProperty(property, index); }
VX_API int VX_CDECL vxApi_GetProjectNamePath(VxId projectId, int form, wchar_t separator, wchar_t *buffer, int capacity) { return simw_vxApi_GetProjectNamePath(projectId, form, separator, buffer, capacity); }
VX_API int VX_CDECL vxApi_SelectState(int stateId) { return simw_vxApi_SelectState(stateId); }
VX_API const wchar_t * VX_CDECL vxApi_GetStateStringProperty(int property, int index) { return simw_vxApi_GetStateStringProperty(property, index); }
VX_API int VX_CDECL vxApi_SelectWorkflow(int workflowId) { return simw_vxApi_SelectWorkflow(workflowId); }
VX_API const wchar_t * VX_CDECL vxApi_GetWorkflowStringProperty(int property, int index) { return simw_vxApi_GetWorkflowStringProperty(property, index); }
VX_API int VX_CDECL vxApi_SelectLinks(VxId projectId, VxId documentId) { return simw_vxApi_SelectLinks(projectId, documentId); }
VX_API int VX_CDECL vxApi_GetLinkNumericProperty(int property, int index) { return simw_vxApi_GetLinkNumericProperty(property, index); }
// The condition goes on as text, unparsed, and count is left for the core to use.
VX_API int VX_CDECL vxApi_SelectLinkDataByWhere(int tableId, const wchar_t *condition, int *count) { return simw_vxApi_SelectLinkDataByWhere(tableId, condition, count); }
VX_API int VX_CDECL vxApi_GetLinkDataColumnCount(void) { return simw_vxApi_GetLinkDataColumnCount(); }
VX_API const wchar_t * VX_CDECL vxApi_GetLinkDataColumnValue(int row, int column) { return simw_vxApi_GetLinkDataColumnValue(row, column); }
// Takes a property and a column, where vxApi_GetLinkDataColumnValue takes a row and a column; the
// column is second in both.
VX_API const wchar_t * VX_CDECL vxApi_GetLinkDataColumnStringProperty(int property, int column) { return simw_vxApi_GetLinkDataColumnStringProperty(property, column); }
// Nothing is kept or reset in this library, so the id is whatever the core reports at the time of
// the call.
VX_API int VX_CDECL vxApi_GetLastErrorId(void) { return simw_vxApi_GetLastErrorId(); }
VX_API const wchar_t * VX_CDECL vxApi_GetLastErrorMessage(void) { return simw_vxApi_GetLastErrorMessage(); }
VX_API const wchar_t * VX_CDECL vxApi_GetLastErrorDetail(void) { return simw_vxApi_GetLastErrorDetail(); }
// Unlike the three calls above, this one takes the error id from the caller, and passes on any int
// without a range check.
VX_API const wchar_t * VX_CDECL vxApi_GetMessageByErrorId(int errorId) { return simw_vxApi_GetMessageByErrorId(errorId); }

}  // extern "C"
