/*
** The vault client's interface (libraries vaultcli, vaultgen, vaultwin)
** and the host's vault integration module (library vlkapi).
**
** Ids are 32-bit signed. Texts are wide. A Select operation fills the
** client's current selection of its kind and returns how many items it
** selected; a Get...Property(property, index) reads item index (0 is the
** first) of that selection. A text the client returns is to be copied before
** the client is called again; it may be null when the client has none.
**
** Each operation says what its result means. One that says "no result is
** promised" answers as the client likes: a caller decides nothing on it.
*/
#ifndef VXAPI_H
#define VXAPI_H

#include <stddef.h>
#include <stdint.h>
#include "widechar.h"

#ifndef VX_CDECL
# if defined(_WIN32)
#  define VX_CDECL __cdecl
# else
#  define VX_CDECL
# endif
#endif

#ifndef VX_API
# if defined(_WIN32) && !defined(VX_BUILDING_CLIENT)
#  define VX_API __declspec(dllimport)
# elif defined(_WIN32)
#  define VX_API __declspec(dllexport)
# else
#  define VX_API __attribute__((visibility("default")))
# endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t VxId;  /* project (vault) id or document id */

/*
** Property numbers
*/
#define VX_DOC_PROP_ID               1   /* numeric: the document's id */
#define VX_DOC_PROP_WORKFLOW_ID      13  /* numeric: its workflow's id, 0 for none */
#define VX_DOC_PROP_STATE_ID         14  /* numeric: its state's id, 0 for none */
#define VX_DOC_PROP_PROJECT_ID       29  /* numeric: the id of the folder that holds it */
#define VX_DOC_PROP_NAME             20  /* text */
#define VX_DOC_PROP_FILENAME         21  /* text */
#define VX_DOC_PROP_DESCRIPTION      22  /* text */
#define VX_DOC_PROP_VERSION          23  /* text */
#define VX_DOC_PROP_CREATE_TIME      24  /* text */
#define VX_DOC_PROP_UPDATE_TIME      25  /* text */
#define VX_DOC_PROP_FILE_UPDATE_TIME 40  /* text */
#define VX_DOC_PROP_LAST_LOCK_TIME   41  /* text */

#define VX_PROJ_PROP_NAME            12  /* text */
#define VX_PROJ_PROP_DESCRIPTION     13  /* text */
#define VX_STATE_PROP_NAME           2   /* text */
#define VX_WORKFLOW_PROP_NAME        3   /* text */
#define VX_LINK_PROP_TABLE_ID        3   /* numeric */
#define VX_COLUMN_PROP_NAME          5   /* text */

/* Path forms for the NamePath operations. */
#define VX_PATH_NAMES          0   /* folder names */
#define VX_PATH_DESCRIPTIONS   1   /* folder descriptions */

/* Flags of vxApi_DeleteDocument. */
#define VX_DELETE_DOCUMENT     8   /* delete the document and its stored file */

/*
** Documents (vaultcli)
*/

/* Select the document; 1 = that one document selected. */
VX_API int VX_CDECL vxApi_SelectDocument(VxId projectId, VxId documentId);
/* Documents of projectId (of every project when it is 0) matching every
** non-null criterion, in id order; returns their number. */
VX_API int VX_CDECL vxApi_SelectDocumentsByNameProp(VxId projectId, const WideChar *name, const WideChar *fileName,
                                                    const WideChar *description, const WideChar *version);
/* The numeric property (VX_DOC_PROP_ID, _WORKFLOW_ID, _STATE_ID, _PROJECT_ID)
** of selected document index. */
VX_API int VX_CDECL vxApi_GetDocumentNumericProperty(int property, int index);
/* The text property (VX_DOC_PROP_NAME ... _LAST_LOCK_TIME) of selected
** document index; null when the client has none. */
VX_API const WideChar * VX_CDECL vxApi_GetDocumentStringProperty(int property, int index);
/* Write the document's path into buffer: its folder's path, the separator
** and its name. No result is promised; whether the text is terminated
** within capacity, cut or left out when it is longer, is the client's own. */
VX_API int VX_CDECL vxApi_GetDocumentNamePath(VxId projectId, VxId documentId, int form, WideChar separator,
                                              WideChar *buffer, int capacity);
/* The folder of the document whose local copy is at path; 0 when none. */
VX_API VxId VX_CDECL vxApi_GetProjectIdFromFileName2(const WideChar *path);

/* Copy the document's file into folder and mark it out; 1 = copied, and
** buffer then holds the local copy's path. */
VX_API int VX_CDECL vxApi_CopyOutDocument(VxId projectId, VxId documentId, const WideChar *folder,
                                          WideChar *buffer, int capacity);
/* Release a copied-out document. No result is promised. */
VX_API int VX_CDECL vxApi_FreeDocument(VxId projectId, VxId documentId, int flags);
/* Release a copied-out document and leave its local copy in place. No
** result is promised. */
VX_API int VX_CDECL vxApi_FreeDocumentLeaveCopy(VxId projectId, VxId documentId, int flags);
/* Remove the document from the vault (flags VX_DELETE_DOCUMENT). No result
** is promised. */
VX_API int VX_CDECL vxApi_DeleteDocument(int flags, VxId projectId, VxId documentId);

/* Register sourceFile as a new document. *documentId is the id wanted (0:
** the next free one) and receives the id given. Non-zero = created. */
VX_API int VX_CDECL vxApi_CreateDocument(VxId *documentId, VxId projectId, int workflowId, int stateId,
                                         int departmentId, int applicationId, int typeId, int ownerId,
                                         const WideChar *sourceFile, const WideChar *fileName,
                                         const WideChar *name, const WideChar *description,
                                         const WideChar *version, int accessFlags, int leaveLocalCopy,
                                         int checkOut, int reserved1, int reserved2);

/*
** Folders (vaultcli)
*/

/* Select the folder; 1 = that one folder selected. */
VX_API int VX_CDECL vxApi_SelectProject(VxId projectId);
/* The text property (VX_PROJ_PROP_NAME, _DESCRIPTION) of selected folder
** index; null when the client has none. */
VX_API const WideChar * VX_CDECL vxApi_GetProjectStringProperty(int property, int index);
/* The folder's path from the top folder down, levels joined by separator.
** Non-zero when written; whether the text is terminated within capacity,
** cut or left out when it is longer, is the client's own. */
VX_API int VX_CDECL vxApi_GetProjectNamePath(VxId projectId, int form, WideChar separator,
                                             WideChar *buffer, int capacity);

/*
** States and workflows (vaultcli)
*/

/* Select the state, the workflow; > 0 = selected. */
VX_API int VX_CDECL vxApi_SelectState(int stateId);
/* The text property (VX_STATE_PROP_NAME) of selected state index; null when
** the client has none. */
VX_API const WideChar * VX_CDECL vxApi_GetStateStringProperty(int property, int index);
VX_API int VX_CDECL vxApi_SelectWorkflow(int workflowId);
/* The text property (VX_WORKFLOW_PROP_NAME) of selected workflow index;
** null when the client has none. */
VX_API const WideChar * VX_CDECL vxApi_GetWorkflowStringProperty(int property, int index);

/*
** Links and attribute records (vaultcli)
*/

/* Select the document's links to attribute records; returns their number. */
VX_API int VX_CDECL vxApi_SelectLinks(VxId projectId, VxId documentId);
/* The numeric property (VX_LINK_PROP_TABLE_ID) of selected link index. */
VX_API int VX_CDECL vxApi_GetLinkNumericProperty(int property, int index);
/* Select the rows of table that meet condition ("where COLUMN=VALUE and
** ..."); *count receives their number. > 0 when the selection succeeded. */
VX_API int VX_CDECL vxApi_SelectLinkDataByWhere(int tableId, const WideChar *condition, int *count);
/* The number of columns of the selected rows. */
VX_API int VX_CDECL vxApi_GetLinkDataColumnCount(void);
/* The value of a column of a selected row, as text; null when the client
** has none. */
VX_API const WideChar * VX_CDECL vxApi_GetLinkDataColumnValue(int row, int column);
/* The text property (VX_COLUMN_PROP_NAME) of a column of the selected rows;
** null when the client has none. */
VX_API const WideChar * VX_CDECL vxApi_GetLinkDataColumnStringProperty(int property, int column);

/*
** Errors (vaultcli)
*/

/* The id, message and detail of the last error the client recorded; a text
** is null when the client has none. */
VX_API int VX_CDECL vxApi_GetLastErrorId(void);
VX_API const WideChar * VX_CDECL vxApi_GetLastErrorMessage(void);
VX_API const WideChar * VX_CDECL vxApi_GetLastErrorDetail(void);
/* The message of an error id; null when the client has none. */
VX_API const WideChar * VX_CDECL vxApi_GetMessageByErrorId(int errorId);

/*
** General utilities (vaultgen)
*/

/* Split path into its parts; any part pointer may be null. Each part is a
** piece of path, so a buffer as large as path never overflows. extension
** keeps its period. No result is promised. */
VX_API int VX_CDECL vxApi_SplitPath(const WideChar *path, WideChar *drive, WideChar *directory,
                                    WideChar *baseName, WideChar *extension);
/* The vault application registered for a file extension (with its period);
** 0 when there is none. */
VX_API int VX_CDECL vxApi_GetFExtensionApplication(const WideChar *extension);

/*
** Dialogs (vaultwin)
*/

/* Flags of VxDocumentSelectParam.flags. */
#define VX_DOCSEL_FLAGS     0x10B5u  /* single choice, documents and folders shown, no new folder */
#define VX_DOCSEL_DIALOG_ID 0x416u   /* the standard "select document" dialog */

/* The document dialog's record: the caller zeroes it and sets flags and
** dialogId; on a result of 1 the dialog sets the two id arrays, which the
** caller releases with vxApi_Free. */
typedef struct VxDocumentSelectParam {
    uint32_t flags;
    uint32_t dialogId;
    uint32_t reserved1[4];
    VxId *projectIds;
    VxId *documentIds;
    uint32_t reserved2[10];
} VxDocumentSelectParam;

#if defined(_WIN32) && !defined(_WIN64)
typedef char vx_assert_param_size[sizeof(VxDocumentSelectParam) == 72 ? 1 : -1];
typedef char vx_assert_param_projects[offsetof(VxDocumentSelectParam, projectIds) == 24 ? 1 : -1];
typedef char vx_assert_param_documents[offsetof(VxDocumentSelectParam, documentIds) == 28 ? 1 : -1];
#endif

/* 1 = a document was chosen. */
VX_API int VX_CDECL vxApi_DocumentSelectDlg(VxDocumentSelectParam *param);
/* > 0: the chosen project's id. */
VX_API VxId VX_CDECL vxApi_SelectProjectDlg(int parentWindow, const WideChar *title, int flags);
/* Release memory the client handed out (nothing to answer). */
VX_API void VX_CDECL vxApi_Free(void *memory);

/*
** Vault integration module (vlkapi)
*/

/* The vault ids of the host's active document into *projectId and
** *documentId: 0 and 0 for a document that is not in the vault. fileName
** (capacity characters) receives its local file name. No result is
** promised: the ids are the answer. */
VX_API int VX_CDECL vkmMain_getActiveMDocument(int *documentType, VxId *projectId, VxId *documentId,
                                               int modelRef, int *modelId, WideChar *fileName, int capacity);

#ifdef __cplusplus
}
#endif

#endif /* VXAPI_H */
