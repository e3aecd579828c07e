// The document, folder, state and workflow rows: seventeen values of the
// selected document, each defined under the naming scheme in its row's order.
#include <string.h>

#include "propstamp.h"

/* A row whose value is one of the selected document's texts. */
typedef struct TextRow {
    const char *suffix;
    int property;
    TwinOrder order;
} TextRow;

/* Rows 3 to 10; row 4, the file name, is also saved for the full path. */
static const TextRow kTextRows[] = {
    {"DOCNAME", VX_DOC_PROP_NAME, TWIN_FIRST},
    {"FILENAME", VX_DOC_PROP_FILENAME, TWIN_FIRST},
    {"DOCDESC", VX_DOC_PROP_DESCRIPTION, TWIN_FIRST},
    {"DOCVERSION", VX_DOC_PROP_VERSION, TWIN_FIRST},
    {"DOCCREATETIME", VX_DOC_PROP_CREATE_TIME, TWIN_FIRST},
    {"DOCUPDATETIME", VX_DOC_PROP_UPDATE_TIME, TWIN_FIRST},
    {"DOCFILEUPDATETIME", VX_DOC_PROP_FILE_UPDATE_TIME, TWIN_FIRST},
    {"DOCLASTRTLOCKTIME", VX_DOC_PROP_LAST_LOCK_TIME, QNVAR_FIRST},
};

/* The narrow form of a vault text in value (size bytes); a text longer than
** the wide buffer is cut there (TEXT_TOO_LONG), as toNarrow says otherwise. */
static TextResult readText(char *value, size_t size, const wchar_t *text) {
    wchar_t wValue[PS_TEXT_SIZE];
    int whole = copyWide(wValue, PS_COUNT(wValue), text);
    TextResult narrow = toNarrow(value, size, wValue);
    return whole ? narrow : TEXT_TOO_LONG;
}

/* Define one vault text under suffix: a text to read, shown cut or with the
** default character where it cannot be held whole. */
static void publishText(const char *suffix, const wchar_t *text, TwinOrder order) {
    char value[PS_TEXT_SIZE];
    readText(value, sizeof value, text);
    defineVariable(suffix, value, order);
}

/* Define a value that names something (a file, a folder's path) exactly or
** empty: cut, or with a default character, it would name something else,
** and leaving the row out would keep an earlier document's value. 1 when it
** was defined exact. */
static int publishExact(const char *suffix, char *value, TextResult narrow, TwinOrder order) {
    if (narrow != TEXT_OK) value[0] = '\0';
    defineVariable(suffix, value, order);
    return narrow == TEXT_OK;
}

/* Define an id in signed decimal, twin first. */
static void publishId(const char *suffix, VxId id) {
    char value[PS_TEXT_SIZE];
    formatText(value, sizeof value, "%d", (int)id);
    defineVariable(suffix, value, TWIN_FIRST);
}

/* What the vault answered for one of the folder's paths. */
typedef enum PathAnswer {
    PATH_NONE,     /* the call returned 0: the path's rows are skipped */
    PATH_DOUBTFUL, /* a path that may be cut, or was never written: its rows are defined empty */
    PATH_WHOLE     /* the folder's whole path */
} PathAnswer;

/* No character: a buffer that still starts with it was not written. */
#define PS_UNWRITTEN ((wchar_t)0xFFFF)
/* The second asking's buffer: a whole path that the first could hold ends
** two units or more before its end, and a cut there, which keeps at least
** one character more than the first could, always differs from the first. */
#define PS_PATH_PROBE_SIZE (PS_TEXT_SIZE + 2)

/* Ask for one of the folder's paths into buf (count units), marked unwritten. */
static int askPath(VxId projectId, int form, wchar_t *buf, size_t count) {
    int result;
    memset(buf, 0, count * sizeof buf[0]);
    buf[0] = PS_UNWRITTEN;
    result = vxApi_GetProjectNamePath(projectId, form, L'/', buf, (int)count);
    buf[count - 1] = 0;
    return result != 0;
}

/* 1 when two wide texts are the same. */
static int sameWide(const wchar_t *a, const wchar_t *b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

/* One of the folder's paths into wValue (PS_TEXT_SIZE units). A path that
** fills the buffer may be whole or one the vault cut there; asked again with
** room for more, a whole path comes back the same. */
static PathAnswer readPath(VxId projectId, int form, wchar_t *wValue) {
    wchar_t wProbe[PS_PATH_PROBE_SIZE];
    if (!askPath(projectId, form, wValue, PS_TEXT_SIZE)) return PATH_NONE;
    if (wValue[0] == PS_UNWRITTEN) return PATH_DOUBTFUL;
    if (!mayBeCut(wValue, PS_TEXT_SIZE)) return PATH_WHOLE;
    if (!askPath(projectId, form, wProbe, PS_COUNT(wProbe)) || !sameWide(wProbe, wValue)) return PATH_DOUBTFUL;
    return PATH_WHOLE;
}

/* Define a path row from the vault's answer into value (PS_TEXT_SIZE bytes),
** exact or empty; 1 when exact. */
static int publishPath(const char *suffix, PathAnswer path, const wchar_t *wValue, char *value) {
    TextResult narrow = path == PATH_WHOLE ? toNarrow(value, PS_TEXT_SIZE, wValue) : TEXT_TOO_LONG;
    return publishExact(suffix, value, narrow, TWIN_FIRST);
}

/* Rows 13 to 15: the folder's paths and the document's full file path, which
** is built only from an exact name path and an exact file name. */
static void publishPaths(VxId projectId, const char *fileName, int fileNameExact) {
    wchar_t wValue[PS_TEXT_SIZE];
    char value[PS_TEXT_SIZE];
    PathAnswer path;
    size_t len, n;
    int exact;

    path = readPath(projectId, VX_PATH_DESCRIPTIONS, wValue);
    if (path != PATH_NONE) publishPath("VAULTPATHDESC", path, wValue, value);
    path = readPath(projectId, VX_PATH_NAMES, wValue);
    if (path == PATH_NONE) return;
    exact = publishPath("VAULTPATHNAME", path, wValue, value);

    len = strlen(value);
    n = strlen(fileName);
    if (exact && fileNameExact && len + 1 + n < sizeof value) {
        value[len] = '/';
        memcpy(value + len + 1, fileName, n + 1);
    } else {
        value[0] = '\0';
    }
    defineVariable("FULLFILEPATHNAME", value, QNVAR_FIRST);
}

int publishDocumentVariables(VxId projectId, VxId documentId) {
    char fileName[PS_FILE_NAME_SIZE];
    int fileNameExact = 1;
    size_t i;

    if (vxApi_SelectDocument(projectId, documentId) != 1) return 0;
    publishId("VAULTID", projectId);
    publishId("DOCID", documentId);

    fileName[0] = '\0';
    for (i = 0; i < PS_COUNT(kTextRows); ++i) {
        const TextRow *row = &kTextRows[i];
        const wchar_t *text = vxApi_GetDocumentStringProperty(row->property, 0);
        if (row->property == VX_DOC_PROP_FILENAME) {
            fileNameExact = publishExact(row->suffix, fileName, readText(fileName, sizeof fileName, text), row->order);
        } else {
            publishText(row->suffix, text, row->order);
        }
    }

    if (vxApi_SelectState(vxApi_GetDocumentNumericProperty(VX_DOC_PROP_STATE_ID, 0)) > 0)
        publishText("DOCSTATENAME", vxApi_GetStateStringProperty(VX_STATE_PROP_NAME, 0), QNVAR_FIRST);
    if (vxApi_SelectWorkflow(vxApi_GetDocumentNumericProperty(VX_DOC_PROP_WORKFLOW_ID, 0)) > 0)
        publishText("DOCWORKFLOWNAME", vxApi_GetWorkflowStringProperty(VX_WORKFLOW_PROP_NAME, 0), QNVAR_FIRST);

    publishPaths(projectId, fileName, fileNameExact);

    /* One selection serves both folder texts. */
    if (vxApi_SelectProject(projectId) == 1) {
        publishText("VAULTNAME", vxApi_GetProjectStringProperty(VX_PROJ_PROP_NAME, 0), QNVAR_FIRST);
        publishText("VAULTDESC", vxApi_GetProjectStringProperty(VX_PROJ_PROP_DESCRIPTION, 0), QNVAR_FIRST);
    }

    publishAttributeVariables(projectId, documentId);
    return 0;
}
