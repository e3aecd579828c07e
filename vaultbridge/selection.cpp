// getinput and getoutput: the vault's own dialogs choose the input document
// and the output folder; the macro tool hears the choice in one key-in.
#include <string.h>

#include "operations.h"
#include "text.h"

static const char *const kProjectDialogTitle = "Orlenza - Tandrel";

#define OUTPUT_REPLY "vba run SetTandrelOutputFolder "

/* Let the user choose the input document; remember it and report it. */
void getinput(void) {
    VxDocumentSelectParam param;
    char keyin[BRIDGE_KEYIN_SIZE];
    TextResult formatted;
    int result;

    memset(&param, 0, sizeof param);
    param.flags |= VX_DOCSEL_FLAGS;
    param.dialogId = VX_DOCSEL_DIALOG_ID;
    result = vxApi_DocumentSelectDlg(&param);
    /* A choice without its id arrays is no usable choice: it takes the
    ** Browse path rather than reading through a null address. */
    if (result == 1 && param.projectIds && param.documentIds) {
        bridgeState.inputProjectId = param.projectIds[0];
        vxApi_Free(param.projectIds);
        bridgeState.inputDocumentId = param.documentIds[0];
        vxApi_Free(param.documentIds);
        formatted = formatText(keyin, sizeof keyin, "vba run SetTandrelInputFile projectId: %d documentId: %d",
                               (int)bridgeState.inputProjectId, (int)bridgeState.inputDocumentId);
    } else {
        if (result == 1) {
            if (param.projectIds) vxApi_Free(param.projectIds);
            if (param.documentIds) vxApi_Free(param.documentIds);
        }
        formatted = formatText(keyin, sizeof keyin, "vba run BrowseTandrelInputFile");
    }
    sendReply("getinput", keyin, formatted);
}

/* Let the user choose the output folder and report its vault path and id. */
void getoutput(void) {
    wchar_t wTitle[BRIDGE_TEXT_SIZE];
    wchar_t wProjectPath[BRIDGE_TEXT_SIZE];
    char cProjectPath[BRIDGE_TEXT_SIZE];
    char keyin[BRIDGE_KEYIN_SIZE];
    char id[16];
    TextResult formatted;
    VxId projectId;

    wTitle[0] = 0;
    keyin[0] = '\0';
    qelCnv_convertMultibyteToUnicode(kProjectDialogTitle, -1, wTitle, BRIDGE_TEXT_SIZE);
    wTitle[BRIDGE_TEXT_SIZE - 1] = 0;
    projectId = vxApi_SelectProjectDlg(0, wTitle, 0);
    if (projectId > 0) {
        /* A positive id is always answered with the Set reply, its path whole
        ** or empty (replyPath): the id still names the folder. */
        formatText(id, sizeof id, ",%d", (int)projectId);
        wProjectPath[0] = 0;
        vxApi_GetProjectNamePath(projectId, VX_PATH_NAMES, L'\\', wProjectPath, BRIDGE_TEXT_SIZE);
        replyPath(wProjectPath, cProjectPath, sizeof cProjectPath,
                  BRIDGE_KEYIN_SIZE - 1 - (sizeof OUTPUT_REPLY - 1) - strlen(id), 0);
        formatted = formatText(keyin, sizeof keyin, OUTPUT_REPLY "%s%s", cProjectPath, id);
    } else {
        formatted = formatText(keyin, sizeof keyin, "vba run BrowseTandrelOutputFolder");
    }
    sendReply("getoutput", keyin, formatted);
}
