// getdgn and freedgn: fetch a document by its file name, leave it copied out,
// and later release exactly the document that was found.
#include <string.h>

#include "operations.h"
#include "text.h"

/* The host writes each part of a parsed name within its own fixed size, and
** a built name within QEL_MAX_FILENAME; the name buffer takes both. */
#define FETCH_NAME_SIZE (QEL_MAX_NAME > QEL_MAX_FILENAME ? QEL_MAX_NAME : QEL_MAX_FILENAME)

/* Report a search that found no document of that file name. */
static void reportNotFound(const wchar_t *wFindFile) {
    const wchar_t *detail = vxApi_GetLastErrorDetail();
    const wchar_t *message = vxApi_GetMessageByErrorId(vxApi_GetLastErrorId());
    writeVaultError("ERROR -> copyOutFindFile... %S - %S - WorkingFilename=%S", message, detail, wFindFile);
}

/* Reduce the file argument to its bare file name (name and extension) in
** filename; 0 after refusing an argument whose parts do not fit. */
static int bareFileName(const char *file, char *filename) {
    char drive[QEL_MAX_DEVICE];
    char dir[QEL_MAX_DIRECTORY];
    char ext[QEL_MAX_EXTENSION];
    if (strlen(file) >= BRIDGE_TEXT_SIZE) {
        refuseArgument("copyOutFindFile", "file", TEXT_TOO_LONG, "nothing fetched");
        return 0;
    }
    /* Empty parts unless the host writes them: a name it reports parsed
    ** but leaves unwritten searches for no file rather than for whatever
    ** the stack held. */
    drive[0] = dir[0] = filename[0] = ext[0] = '\0';
    /* A cut part would search for some other file than the one named. */
    if (qelFile_parseName(file, drive, dir, filename, ext) != QEL_SUCCESS ||
        qelFile_buildName(filename, 0, 0, filename, ext) != QEL_SUCCESS) {
        writeErrorLine("ERROR -> copyOutFindFile -> file name or extension too long, nothing fetched\n");
        return 0;
    }
    return 1;
}

/* Find the document by file name, remember it, copy it out and report the
** local copy. The document stays copied out until freedgn. */
void copyOutFindFile(const char *file, const char *folder) {
    char filename[FETCH_NAME_SIZE];
    wchar_t wFindFileIn[BRIDGE_TEXT_SIZE];
    wchar_t wFindFile[BRIDGE_TEXT_SIZE];
    char outFilename[BRIDGE_TEXT_SIZE];
    char keyin[BRIDGE_KEYIN_SIZE];
    TextResult converted;
    VxId projectId, documentId;
    int count;

    converted = widenFolder(folder, bridgeState.wWorkFolder, BRIDGE_TEXT_SIZE);
    if (converted != TEXT_OK) {
        refuseArgument("copyOutFindFile", "folder", converted, "nothing fetched");
        return;
    }
    /* No reply could name a local copy whose name holds a control
    ** character: refused before the vault is asked, as the folder is, so that
    ** nothing is left copied out without the macro tool learning of it. */
    if (hasControlChar(file)) {
        refuseArgument("copyOutFindFile", "file", TEXT_CONTROL, "nothing fetched");
        return;
    }
    if (!bareFileName(file, filename)) return;
    converted = widenText(file, wFindFileIn, BRIDGE_TEXT_SIZE);
    if (converted == TEXT_OK) converted = widenText(filename, wFindFile, BRIDGE_TEXT_SIZE);
    if (converted != TEXT_OK) {
        refuseArgument("copyOutFindFile", "file", converted, "nothing fetched");
        return;
    }

    projectId = vxApi_GetProjectIdFromFileName2(wFindFileIn);
    count = vxApi_SelectDocumentsByNameProp(projectId, 0, wFindFile, 0, 0);
    /* A negative count is a failed search: index 0 of it names no document,
    ** and storing what it reads would lose the pair freedgn is to release. */
    if (count <= 0) {
        reportNotFound(wFindFile);
        return;
    }
    documentId = vxApi_GetDocumentNumericProperty(VX_DOC_PROP_ID, 0);
    projectId = vxApi_GetDocumentNumericProperty(VX_DOC_PROP_PROJECT_ID, 0);
    bridgeState.foundProjectId = projectId;
    bridgeState.foundDocumentId = documentId;

    outFilename[0] = '\0';
    copyOutQuorinFile(projectId, documentId, outFilename);
    if (outFilename[0] == '\0') return;
    converted = formatText(keyin, sizeof keyin, "vba run CopyOutQuorinFileComplete %s", outFilename);
    sendReply("copyOutFindFile", keyin, converted);
}

/* Copy the document out into the working folder; localFile (BRIDGE_TEXT_SIZE
** bytes) receives the local copy's path, or the empty text after a failure,
** which has then been reported. */
void copyOutQuorinFile(VxId projectId, VxId documentId, char *localFile) {
    wchar_t wRefFile[BRIDGE_TEXT_SIZE];
    const wchar_t *detail;
    const wchar_t *message;
    TextResult converted;

    localFile[0] = '\0';
    wRefFile[0] = 0;
    if (vxApi_CopyOutDocument(projectId, documentId, bridgeState.wWorkFolder, wRefFile, BRIDGE_TEXT_SIZE) == 1) {
        converted = narrowText(wRefFile, BRIDGE_TEXT_SIZE, localFile, BRIDGE_TEXT_SIZE);
        if (converted == TEXT_OK) return;
        /* A cut path, or one with a stand-in character, would send the macro
        ** tool to some other file. */
        localFile[0] = '\0';
        writeErrorLine(converted == TEXT_TOO_LONG
                           ? "ERROR -> copyOutQuorinFile -> local path longer than 255 characters, not reported\n"
                           : "ERROR -> copyOutQuorinFile -> local path holds a character the host's code page lacks, "
                             "not reported\n");
        return;
    }
    detail = vxApi_GetLastErrorDetail();
    message = vxApi_GetLastErrorMessage();
    writeVaultError("ERROR -> copyOutQuorinFile -> %S - %S - ProjectId=%d DocumentId=%d - Output Folder: %S", message,
                    detail, (int)projectId, (int)documentId, bridgeState.wWorkFolder);
}

/* Release the remembered document; the vault's answer is not reported. */
void freeFoundDocument(VxId projectId, VxId documentId) {
    vxApi_FreeDocument(projectId, documentId, 0);
}
