// adddgn: register a local file as a document of a vault folder, replacing
// the first document of the same file name there.
#include <string.h>

#include "operations.h"
#include "text.h"
#include "winfile.h"

#define REGISTER_NOTHING_DONE "nothing deleted or registered"

/* Refuse a registration before anything in the vault is touched; the path,
** when there is one, comes last, so a cut line still says what happened. */
static void refuseRegistration(const char *why, const wchar_t *path) {
    if (path)
        writeVaultError("ERROR -> addFileToVault -> %s, " REGISTER_NOTHING_DONE ": %S\n", why, path);
    else
        writeVaultError("ERROR -> addFileToVault -> %s, " REGISTER_NOTHING_DONE "\n", why);
}

/* Report a failed creation with the vault's own error. */
static void reportCreateFailure(VxId vaultId, VxId lDocumentId, const wchar_t *wFindFile) {
    wchar_t detail[BRIDGE_TEXT_SIZE];
    wchar_t message[BRIDGE_TEXT_SIZE];
    keepVaultText(detail, BRIDGE_TEXT_SIZE, vxApi_GetLastErrorDetail());
    keepVaultText(message, BRIDGE_TEXT_SIZE, vxApi_GetLastErrorMessage());
    writeVaultError("VaultId=%d lDocumentId=%d - %S - %S - %S", (int)vaultId, (int)lDocumentId, message, detail,
                    wFindFile);
}

/* Why the local file cannot be registered, or 0 when it is a regular file
** that opens for reading. Asked of Windows itself: without a readable file
** the creation would fail after the deletion, and the old document would be
** lost for nothing. */
static const char *unusableFile(const wchar_t *path) {
    DWORD attributes = GetFileAttributesW(path);
    HANDLE file;
    DWORD type;
    if (attributes == INVALID_FILE_ATTRIBUTES) return "no such file";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "not a regular file";
    /* Sharing everything: the open only proves that the file can be read,
    ** and the host keeps the design file it has open for writing. */
    file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return "the file cannot be read";
    type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_DISK ? 0 : "not a regular file";
}

/* 1 when joined is head directly followed by tail. */
static int sameJoin(const wchar_t *joined, const wchar_t *head, const wchar_t *tail) {
    for (; *head; ++head, ++joined)
        if (*joined != *head) return 0;
    for (; *tail; ++tail, ++joined)
        if (*joined != *tail) return 0;
    return *joined == 0;
}

/* The file name of the split path, base name and extension joined in narrow
** text and converted back, into wFindFile. 0 after refusing a name the host's
** code page cannot carry whole: it would be searched and registered under
** another name. */
static int joinFileName(wchar_t *wFindFile, wchar_t *wFindFileExt) {
    char cBase[BRIDGE_TEXT_SIZE];
    char cExt[BRIDGE_TEXT_SIZE];
    char keyin[BRIDGE_KEYIN_SIZE];
    wchar_t wJoined[BRIDGE_TEXT_SIZE];
    TextResult converted;

    /* The parts are pieces of the path, which was checked to fit: no vault
    ** cut them. */
    converted = narrowExact(wFindFile, cBase, sizeof cBase, 0);
    if (converted == TEXT_OK) converted = narrowExact(wFindFileExt, cExt, sizeof cExt, 0);
    if (converted == TEXT_OK) converted = formatText(keyin, sizeof keyin, "%s%s", cBase, cExt);
    if (converted == TEXT_OK) converted = widenText(keyin, wJoined, BRIDGE_TEXT_SIZE);
    /* Back in wide text the name must be the base name and the extension
    ** as the split gave them, or it names another file. */
    if (converted == TEXT_OK && !sameJoin(wJoined, wFindFile, wFindFileExt)) converted = TEXT_BAD_CHAR;
    if (converted == TEXT_OK) memcpy(wFindFile, wJoined, sizeof wJoined);
    if (converted != TEXT_OK) {
        refuseArgument("addFileToVault", "file name", converted, REGISTER_NOTHING_DONE);
        return 0;
    }
    return 1;
}

/* The file name the document takes, from the local path: into wFindFile
** with its extension, and the extension alone into wFindFileExt
** (BRIDGE_TEXT_SIZE units each). 0 after refusing the path. */
static int splitFileName(const wchar_t *wFindFileIn, wchar_t *wFindFile, wchar_t *wFindFileExt) {
    wchar_t wFindFileDir[BRIDGE_TEXT_SIZE];
    /* Every part is a piece of the path, so each buffer holds it. */
    wFindFileDir[0] = wFindFile[0] = wFindFileExt[0] = 0;
    vxApi_SplitPath(wFindFileIn, 0, wFindFileDir, wFindFile, wFindFileExt);
    wFindFile[BRIDGE_TEXT_SIZE - 1] = wFindFileExt[BRIDGE_TEXT_SIZE - 1] = 0;
    if (!joinFileName(wFindFile, wFindFileExt)) return 0;
    if (wFindFile[0] == 0) {
        refuseRegistration("no file name in the path", wFindFileIn);
        return 0;
    }
    return 1;
}

/* Everything a registration needs, checked before the vault is touched: the
** vault id, the path (into wFindFileIn) of a file that can be read, the
** version (into wVersion), and the file name and extension the vault's split
** gives (into wFindFile and wFindFileExt), each BRIDGE_TEXT_SIZE units. 0
** after refusing the registration. */
static int prepareRegistration(const char *path, VxId vaultId, wchar_t *wFindFileIn, wchar_t *wVersion,
                               wchar_t *wFindFile, wchar_t *wFindFileExt) {
    char keyin[BRIDGE_KEYIN_SIZE];
    TextResult converted;
    const char *unusable;

    /* No vault folder has an id of 0 or below: a search there would span
    ** every folder and delete a document of another one. */
    if (vaultId <= 0) {
        formatText(keyin, sizeof keyin, "ERROR -> addFileToVault -> vault id %d is no vault folder, " REGISTER_NOTHING_DONE "\n",
                   (int)vaultId);
        writeErrorLine(keyin);
        return 0;
    }
    if (path[0] == '\0') {
        refuseRegistration("no file path given", 0);
        return 0;
    }
    converted = widenText(path, wFindFileIn, BRIDGE_TEXT_SIZE);
    if (converted != TEXT_OK) {
        refuseArgument("addFileToVault", "path", converted, REGISTER_NOTHING_DONE);
        return 0;
    }
    unusable = unusableFile(wFindFileIn);
    if (unusable) {
        refuseRegistration(unusable, wFindFileIn);
        return 0;
    }
    /* The version is "0", whatever the host makes of it. */
    if (widenText("0", wVersion, BRIDGE_TEXT_SIZE) != TEXT_OK) {
        wVersion[0] = L'0';
        wVersion[1] = 0;
    }
    return splitFileName(wFindFileIn, wFindFile, wFindFileExt);
}

/* Register the file, replacing a document of the same file name. The old
** document goes before the new one comes (the new one takes its id), so
** everything that can be checked is checked before the deletion. */
void addFileToVault(const char *path, VxId vaultId) {
    wchar_t wFindFileIn[BRIDGE_TEXT_SIZE];
    wchar_t wFindFile[BRIDGE_TEXT_SIZE];
    wchar_t wFindFileExt[BRIDGE_TEXT_SIZE];
    wchar_t wVersion[BRIDGE_TEXT_SIZE];
    VxId lDocumentId = 0;
    int applicationId;

    if (!prepareRegistration(path, vaultId, wFindFileIn, wVersion, wFindFile, wFindFileExt)) return;
    if (vxApi_SelectDocumentsByNameProp(vaultId, 0, wFindFile, 0, 0) > 0) {
        lDocumentId = vxApi_GetDocumentNumericProperty(VX_DOC_PROP_ID, 0);
        vxApi_DeleteDocument(VX_DELETE_DOCUMENT, vaultId, lDocumentId);
    }
    applicationId = vxApi_GetFExtensionApplication(wFindFileExt);
    if (vxApi_CreateDocument(&lDocumentId, vaultId, 0, 0, 0, applicationId, 0, 0, wFindFileIn, wFindFile, wFindFile,
                             wFindFile, wVersion, 0, 1, 0, 0, 0) == 0)
        reportCreateFailure(vaultId, lDocumentId, wFindFile);
}
