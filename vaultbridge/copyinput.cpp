// copyinput: copy the chosen input document out into a local folder, release
// it in the vault while the copy stays, and tell the macro tool where it is.
#include <string.h>

#include "operations.h"
#include "text.h"

/* Report a failed copy-out with the vault's own error and the ids it was for. */
static void reportCopyOutFailure(VxId projectId, VxId documentId) {
    wchar_t detail[BRIDGE_TEXT_SIZE];
    wchar_t message[BRIDGE_TEXT_SIZE];
    keepVaultText(detail, BRIDGE_TEXT_SIZE, vxApi_GetLastErrorDetail());
    keepVaultText(message, BRIDGE_TEXT_SIZE, vxApi_GetLastErrorMessage());
    writeVaultError("ERROR -> copyOutInputFile -> %S - %S - ProjectId=%d DocumentId=%d\n", message, detail,
                    (int)projectId, (int)documentId);
}

#define COPYINPUT_REPLY "vba run CopyoutTandrelInputFile "

/* Report the copy-out of projectId/documentId into wRefFile's local file,
** released in the vault whatever is reported. The macro tool splits the
** reply at its first two separators, so the document path and the local file
** must not hold one; the folder path comes last, and a separator there leaves
** the others as they are. The local file must be exact, or the macro tool
** opens another file. */
static void reportCopiedInput(VxId projectId, VxId documentId, wchar_t *wRefFile) {
    char cRefFile[BRIDGE_TEXT_SIZE];
    wchar_t wRefPath[BRIDGE_TEXT_SIZE];
    char cRefPath[BRIDGE_TEXT_SIZE];
    char cQuorinPath[BRIDGE_TEXT_SIZE];
    char keyin[BRIDGE_KEYIN_SIZE];
    TextResult fields, formatted;
    size_t fixed, room;

    fields = narrowName(wRefFile, BRIDGE_TEXT_SIZE, cRefFile, sizeof cRefFile, TEXT_NO_CONTROL | TEXT_NO_SEPARATOR);
    /* Copied out, the vault says, but into no file it names: a reply with an
    ** empty local file would send the macro tool to open nothing. */
    if (fields == TEXT_OK && cRefFile[0] == '\0') {
        vxApi_FreeDocumentLeaveCopy(projectId, documentId, 0);
        writeErrorLine("ERROR -> copyOutInputFile -> the copy-out named no local file, reply not sent\n");
        return;
    }

    /* The two vault paths are shown, with the default character where the
    ** code page lacks one, each whole or empty (replyPath): the room left
    ** after the fixed text, the local copy and the two separators goes to
    ** the document path first, then to the folder path. Each lookup starts
    ** from an empty buffer, so a failed one gives its own field empty. */
    cRefPath[0] = cQuorinPath[0] = '\0';
    fixed = sizeof COPYINPUT_REPLY - 1 + strlen(cRefFile) + 2;
    room = fixed < BRIDGE_KEYIN_SIZE ? BRIDGE_KEYIN_SIZE - 1 - fixed : 0;
    wRefPath[0] = 0;
    vxApi_GetDocumentNamePath(projectId, documentId, VX_PATH_NAMES, L'\\', wRefPath, BRIDGE_TEXT_SIZE);
    if (fields == TEXT_OK) fields = replyPath(wRefPath, cRefPath, sizeof cRefPath, room, TEXT_NO_SEPARATOR);
    room -= strlen(cRefPath);
    wRefPath[0] = 0;
    vxApi_GetProjectNamePath(projectId, VX_PATH_DESCRIPTIONS, L'\\', wRefPath, BRIDGE_TEXT_SIZE);
    replyPath(wRefPath, cQuorinPath, sizeof cQuorinPath, room, 0);

    vxApi_FreeDocumentLeaveCopy(projectId, documentId, 0);

    formatted = formatText(keyin, sizeof keyin, COPYINPUT_REPLY "%s|%s|%s", cRefPath, cRefFile, cQuorinPath);
    sendReply("copyOutInputFile", keyin, fields != TEXT_OK ? fields : formatted);
}

/* Copy the chosen input document out and report where it went. */
void copyOutInputFile(const char *folder) {
    wchar_t wRefFile[BRIDGE_TEXT_SIZE];
    VxId projectId = bridgeState.inputProjectId;
    VxId documentId = bridgeState.inputDocumentId;
    /* A cut folder would name some other folder than the one asked for. */
    TextResult converted = widenArgument(folder, bridgeState.wWorkFolder, BRIDGE_TEXT_SIZE);

    if (converted != TEXT_OK) {
        refuseArgument("copyOutInputFile", "folder", converted, "nothing copied");
        return;
    }
    wRefFile[0] = 0;
    if (vxApi_CopyOutDocument(projectId, documentId, bridgeState.wWorkFolder, wRefFile, BRIDGE_TEXT_SIZE) != 1) {
        reportCopyOutFailure(projectId, documentId);
        return;
    }
    reportCopiedInput(projectId, documentId, wRefFile);
}
