// getdgn and freedgn: fetch a document by its file name, leave it copied out,
// and later release exactly the document that was found.
#include <string.h>

#include "operations.h"
#include "text.h"

/* Buffers for the parts of a parsed file name. The host writes each part
** without knowing a capacity, so each must hold any part the argument can
** have: every part is a piece of the argument, which is checked to be shorter
** than BRIDGE_TEXT_SIZE, and the extension is checked to fit its own. */
#define FETCH_PART_SIZE BRIDGE_TEXT_SIZE
#define FETCH_EXT_SIZE  8  /* the extension with its period: 7 bytes and the terminator */

#define FETCH_REPLY "vba run CopyOutQuorinFileComplete "

/* Report a search that found no document of that file name. */
static void reportNotFound(const wchar_t *wFindFile) {
    wchar_t detail[BRIDGE_TEXT_SIZE];
    wchar_t message[BRIDGE_TEXT_SIZE];
    keepVaultText(detail, BRIDGE_TEXT_SIZE, vxApi_GetLastErrorDetail());
    keepVaultText(message, BRIDGE_TEXT_SIZE, vxApi_GetMessageByErrorId(vxApi_GetLastErrorId()));
    writeVaultError("ERROR -> copyOutFindFile... %S - %S - WorkingFilename=%S", message, detail, wFindFile);
}

/* The final component of a wide path: what follows its last separator, or
** its drive ("C:plan.dgn"). A colon anywhere else is part of the name: the
** host parses it so, and a name that holds one is no file of a folder. */
static const wchar_t *finalComponent(const wchar_t *path) {
    const wchar_t *last = path;
    const wchar_t *p;
    if (((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) && path[1] == L':')
        last = path + 2;
    for (p = last; *p; ++p)
        if (*p == L'\\' || *p == L'/') last = p + 1;
    return last;
}

/* 1 when the extension of the file argument, its final component from the
** last period on, fits its buffer in the host's code page. The argument is
** looked at in its wide form, where a period is a character and not the
** second byte of one. */
static int extensionFits(const wchar_t *wFile) {
    wchar_t wExt[BRIDGE_TEXT_SIZE];
    char ext[FETCH_EXT_SIZE];
    const wchar_t *period = 0;
    const wchar_t *p;
    size_t n = 0;
    for (p = finalComponent(wFile); *p; ++p)
        if (*p == L'.') period = p;
    if (!period) return 1;
    while (period[n] && n < BRIDGE_TEXT_SIZE - 1) {
        wExt[n] = period[n];
        ++n;
    }
    wExt[n] = 0;
    return narrowExact(wExt, ext, sizeof ext, 0) == TEXT_OK;
}

/* Reduce the file argument (wFile its wide form) to its bare file name, name
** and extension, in filename (FETCH_PART_SIZE bytes); 0 after refusing an
** argument whose parts do not fit. */
static int bareFileName(const char *file, const wchar_t *wFile, char *filename) {
    char drive[FETCH_PART_SIZE];
    char dir[FETCH_PART_SIZE];
    char name[FETCH_PART_SIZE];
    char ext[FETCH_EXT_SIZE];
    if (!extensionFits(wFile)) {
        writeErrorLine("ERROR -> copyOutFindFile -> file name or extension too long, nothing fetched\n");
        return 0;
    }
    /* Empty parts unless the host writes them: a name it reports parsed
    ** but leaves unwritten is then no name, rather than whatever the stack
    ** held. */
    drive[0] = dir[0] = name[0] = ext[0] = filename[0] = '\0';
    if (qelFile_parseName(file, drive, dir, name, ext) != QEL_SUCCESS ||
        qelFile_buildName(filename, 0, 0, name, ext) != QEL_SUCCESS) {
        filename[0] = '\0';
        writeErrorLine("ERROR -> copyOutFindFile -> file name or extension too long, nothing fetched\n");
        return 0;
    }
    filename[FETCH_PART_SIZE - 1] = '\0';
    return 1;
}

/* 1 when the file name the host rebuilt from its parts (wide, wFindFile) is
** the argument's final component: a host that cut a part and reported
** success would have the search find another document. */
static int sameFileName(const wchar_t *wFile, const wchar_t *wFindFile) {
    if (sameWide(finalComponent(wFile), wFindFile)) return 1;
    writeErrorLine("ERROR -> copyOutFindFile -> file name parsed as another name, nothing fetched\n");
    return 0;
}

/* 1 when the reply naming the local copy can be sent whole: the copy-out
** reports the folder, a separator unless the folder ends in one, and the
** file name. Checked before the vault is asked, so that nothing is left
** copied out without the macro tool hearing of it. */
static int replyFits(const char *folder, const char *filename) {
    const wchar_t *w = bridgeState.wWorkFolder;
    size_t units = 0;
    size_t separator;
    while (w[units]) ++units;
    separator = units > 0 && (w[units - 1] == L'\\' || w[units - 1] == L'/') ? 0 : 1;
    return sizeof FETCH_REPLY - 1 + strlen(folder) + separator + strlen(filename) < BRIDGE_KEYIN_SIZE;
}

/* Check the fetch's arguments before the vault is asked: the folder into the
** working folder, the whole file argument into wFindFileIn and its bare file
** name into wFindFile (BRIDGE_TEXT_SIZE units each). 0 after refusing one. */
static int checkFetch(const char *file, const char *folder, wchar_t *wFindFileIn, wchar_t *wFindFile) {
    char filename[FETCH_PART_SIZE];
    TextResult converted = widenArgument(folder, bridgeState.wWorkFolder, BRIDGE_TEXT_SIZE);
    if (converted != TEXT_OK) {
        refuseArgument("copyOutFindFile", "folder", converted, "nothing fetched");
        return 0;
    }
    /* No reply could name a local copy whose name holds a control
    ** character: refused before the vault is asked, as the folder is. */
    converted = widenArgument(file, wFindFileIn, BRIDGE_TEXT_SIZE);
    if (converted == TEXT_OK) {
        if (!bareFileName(file, wFindFileIn, filename)) return 0;
        converted = widenText(filename, wFindFile, BRIDGE_TEXT_SIZE);
    }
    if (converted != TEXT_OK) {
        refuseArgument("copyOutFindFile", "file", converted, "nothing fetched");
        return 0;
    }
    if (!sameFileName(wFindFileIn, wFindFile)) return 0;
    if (!replyFits(folder, filename)) {
        writeErrorLine("ERROR -> copyOutFindFile -> reply would be longer than 255 characters, nothing fetched\n");
        return 0;
    }
    return 1;
}

/* Find the document by file name, remember it, copy it out and report the
** local copy. The document stays copied out until freedgn. */
void copyOutFindFile(const char *file, const char *folder) {
    wchar_t wFindFileIn[BRIDGE_TEXT_SIZE];
    wchar_t wFindFile[BRIDGE_TEXT_SIZE];
    char outFilename[BRIDGE_TEXT_SIZE];
    char keyin[BRIDGE_KEYIN_SIZE];
    TextResult formatted;
    VxId projectId, documentId;
    int count;

    if (!checkFetch(file, folder, wFindFileIn, wFindFile)) return;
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
    formatted = formatText(keyin, sizeof keyin, FETCH_REPLY "%s", outFilename);
    sendReply("copyOutFindFile", keyin, formatted);
}

/* Copy the document out into the working folder; localFile (BRIDGE_TEXT_SIZE
** bytes) receives the local copy's path, or the empty text after a failure,
** which has then been reported. */
void copyOutQuorinFile(VxId projectId, VxId documentId, char *localFile) {
    wchar_t wRefFile[BRIDGE_TEXT_SIZE];
    wchar_t detail[BRIDGE_TEXT_SIZE];
    wchar_t message[BRIDGE_TEXT_SIZE];
    TextResult converted;

    localFile[0] = '\0';
    wRefFile[0] = 0;
    if (vxApi_CopyOutDocument(projectId, documentId, bridgeState.wWorkFolder, wRefFile, BRIDGE_TEXT_SIZE) == 1) {
        converted = narrowName(wRefFile, BRIDGE_TEXT_SIZE, localFile, BRIDGE_TEXT_SIZE, TEXT_NO_CONTROL);
        if (converted == TEXT_OK) return;
        /* A cut path, or one with a stand-in character, would send the macro
        ** tool to some other file. */
        localFile[0] = '\0';
        writeErrorLine(converted == TEXT_CUT
                           ? "ERROR -> copyOutQuorinFile -> local path of 254 characters or more may be cut, not reported\n"
                       : converted == TEXT_TOO_LONG
                           ? "ERROR -> copyOutQuorinFile -> local path longer than 255 bytes, not reported\n"
                       : converted == TEXT_CONTROL
                           ? "ERROR -> copyOutQuorinFile -> local path holds a control character, not reported\n"
                           : "ERROR -> copyOutQuorinFile -> local path holds a character the host's code page lacks, "
                             "not reported\n");
        return;
    }
    keepVaultText(detail, BRIDGE_TEXT_SIZE, vxApi_GetLastErrorDetail());
    keepVaultText(message, BRIDGE_TEXT_SIZE, vxApi_GetLastErrorMessage());
    writeVaultError("ERROR -> copyOutQuorinFile -> %S - %S - ProjectId=%d DocumentId=%d - Output Folder: %S", message,
                    detail, (int)projectId, (int)documentId, bridgeState.wWorkFolder);
}

/* Release the remembered document; the vault's answer is not reported. */
void freeFoundDocument(VxId projectId, VxId documentId) {
    vxApi_FreeDocument(projectId, documentId, 0);
}
