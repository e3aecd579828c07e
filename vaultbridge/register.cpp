// adddgn: register a local file as a document of a vault folder, replacing
// the first document of the same file name there.
#include "bridge.h"

/* Refuse a registration before anything in the vault is touched. */
static void refuseRegistration(const char *why, const char *path) {
    char keyin[BRIDGE_KEYIN_SIZE];
    /* The path comes last: a cut line still says what happened. */
    formatText(keyin, sizeof keyin, "ERROR -> addFileToVault -> %s, nothing deleted or registered: %s\n", why, path);
    writeErrorLine(keyin);
}

/* Report a failed creation with the vault's own error. */
static void reportCreateFailure(VxId vaultId, VxId lDocumentId, const wchar_t *wFindFile) {
    char keyin[BRIDGE_KEYIN_SIZE];
    const wchar_t *detail = wideOrEmpty(vxApi_GetLastErrorDetail());
    const wchar_t *message = wideOrEmpty(vxApi_GetLastErrorMessage());
    TextResult formatted = formatText(keyin, sizeof keyin, "VaultId=%d lDocumentId=%d - %ls - %ls - %ls", (int)vaultId,
                                      (int)lDocumentId, message, detail, wFindFile);
    writeFormattedError("addFileToVault", keyin, formatted);
}

/* Register the file, replacing a document of the same file name. The old
** document goes before the new one comes (the new one takes its id), so
** everything that can be checked is checked before the deletion. */
void addFileToVault(const char *path, VxId vaultId) {
    wchar_t wFindFileIn[BRIDGE_TEXT_SIZE];
    wchar_t wFindFileDir[BRIDGE_TEXT_SIZE];
    wchar_t wFindFile[BRIDGE_TEXT_SIZE];
    wchar_t wFindFileExt[BRIDGE_TEXT_SIZE];
    wchar_t wVersion[BRIDGE_TEXT_SIZE];
    char keyin[BRIDGE_KEYIN_SIZE];
    VxId lDocumentId = 0;
    TextResult converted;
    int applicationId, checked;

    if (path[0] == '\0') {
        writeErrorLine("ERROR -> addFileToVault -> no file path given, nothing deleted or registered\n");
        return;
    }
    /* Without the file the creation fails after the deletion: the old
    ** document would be lost for nothing. */
    checked = qelFile_checkFile(path);
    if (checked != QEL_SUCCESS) {
        refuseRegistration(checked == QEL_ERROR_NOT_FOUND ? "no such file" : "not a regular file", path);
        return;
    }
    converted = widenText(path, wFindFileIn, BRIDGE_TEXT_SIZE);
    if (converted != TEXT_OK) {
        refuseArgument("addFileToVault", "path", converted, "nothing deleted or registered");
        return;
    }
    widenText("0", wVersion, BRIDGE_TEXT_SIZE);

    /* Every part is a piece of the path, so each buffer holds it. */
    wFindFileDir[0] = wFindFile[0] = wFindFileExt[0] = 0;
    vxApi_SplitPath(wFindFileIn, 0, wFindFileDir, wFindFile, wFindFileExt);
    wFindFile[BRIDGE_TEXT_SIZE - 1] = wFindFileExt[BRIDGE_TEXT_SIZE - 1] = 0;

    /* Joined in narrow text and back, the name holds only what the host's
    ** code page can carry. */
    converted = formatText(keyin, sizeof keyin, "%ls%ls", wFindFile, wFindFileExt);
    if (converted == TEXT_OK) converted = widenText(keyin, wFindFile, BRIDGE_TEXT_SIZE);
    if (converted != TEXT_OK) {
        refuseArgument("addFileToVault", "file name", converted, "nothing deleted or registered");
        return;
    }
    if (wFindFile[0] == 0) {
        refuseRegistration("no file name in the path", path);
        return;
    }

    if (vxApi_SelectDocumentsByNameProp(vaultId, 0, wFindFile, 0, 0) > 0) {
        lDocumentId = vxApi_GetDocumentNumericProperty(VX_DOC_PROP_ID, 0);
        vxApi_DeleteDocument(VX_DELETE_DOCUMENT, vaultId, lDocumentId);
    }
    applicationId = vxApi_GetFExtensionApplication(wFindFileExt);
    if (vxApi_CreateDocument(&lDocumentId, vaultId, 0, 0, 0, applicationId, 0, 0, wFindFileIn, wFindFile, wFindFile,
                             wFindFile, wVersion, 0, 1, 0, 0, 0) == 0)
        reportCreateFailure(vaultId, lDocumentId, wFindFile);
}
