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
** the wide buffer is cut there. 0 when anything was cut. */
static int readText(char *value, size_t size, const wchar_t *text) {
    wchar_t wValue[PS_TEXT_SIZE];
    int whole = copyWide(wValue, PS_COUNT(wValue), text);
    return toNarrow(value, size, wValue) && whole;
}

/* Define one vault text under suffix. */
static void publishText(const char *suffix, const wchar_t *text, TwinOrder order) {
    char value[PS_TEXT_SIZE];
    readText(value, sizeof value, text);
    defineVariable(suffix, value, order);
}

/* Define an id in signed decimal, twin first. */
static void publishId(const char *suffix, VxId id) {
    char value[PS_TEXT_SIZE];
    formatText(value, sizeof value, "%d", (int)id);
    defineVariable(suffix, value, TWIN_FIRST);
}

/* One of the folder's paths into wValue (PS_TEXT_SIZE units), or 0 when the
** vault gives none. An empty path, or one that fills the buffer, is taken as
** none too: a vault may leave the buffer as it was or cut the path at its
** end, and a row defined from either would not be the folder's path. */
static int readPath(VxId projectId, int form, wchar_t *wValue) {
    wValue[0] = 0;
    if (vxApi_GetProjectNamePath(projectId, form, L'/', wValue, PS_TEXT_SIZE) == 0) return 0;
    wValue[PS_TEXT_SIZE - 1] = 0;
    return wValue[0] != 0 && !fillsWide(wValue, PS_TEXT_SIZE);
}

/* Rows 13 to 15: the folder's paths and the document's full file path. A
** full path that cannot be built whole is defined empty: a cut path names
** another file, and skipping the row would leave an earlier document's path. */
static void publishPaths(VxId projectId, const char *fileName, int fileNameWhole) {
    wchar_t wValue[PS_TEXT_SIZE];
    char value[PS_TEXT_SIZE];
    size_t len;
    int whole;

    if (readPath(projectId, VX_PATH_DESCRIPTIONS, wValue)) {
        toNarrow(value, sizeof value, wValue);
        defineVariable("VAULTPATHDESC", value, TWIN_FIRST);
    }
    if (!readPath(projectId, VX_PATH_NAMES, wValue)) return;
    whole = toNarrow(value, sizeof value, wValue);
    defineVariable("VAULTPATHNAME", value, TWIN_FIRST);

    len = strlen(value);
    if (whole && fileNameWhole && len + 1 + strlen(fileName) < sizeof value) {
        value[len] = '/';
        memcpy(value + len + 1, fileName, strlen(fileName) + 1);
    } else {
        value[0] = '\0';
    }
    defineVariable("FULLFILEPATHNAME", value, QNVAR_FIRST);
}

int publishDocumentVariables(VxId projectId, VxId documentId) {
    char fileName[PS_FILE_NAME_SIZE];
    int fileNameWhole = 1;
    size_t i;

    if (vxApi_SelectDocument(projectId, documentId) != 1) return 0;
    publishId("VAULTID", projectId);
    publishId("DOCID", documentId);

    fileName[0] = '\0';
    for (i = 0; i < PS_COUNT(kTextRows); ++i) {
        const TextRow *row = &kTextRows[i];
        const wchar_t *text = vxApi_GetDocumentStringProperty(row->property, 0);
        if (row->property == VX_DOC_PROP_FILENAME) {
            fileNameWhole = readText(fileName, sizeof fileName, text);
            defineVariable(row->suffix, fileName, row->order);
        } else {
            publishText(row->suffix, text, row->order);
        }
    }

    if (vxApi_SelectState(vxApi_GetDocumentNumericProperty(VX_DOC_PROP_STATE_ID, 0)) > 0)
        publishText("DOCSTATENAME", vxApi_GetStateStringProperty(VX_STATE_PROP_NAME, 0), QNVAR_FIRST);
    if (vxApi_SelectWorkflow(vxApi_GetDocumentNumericProperty(VX_DOC_PROP_WORKFLOW_ID, 0)) > 0)
        publishText("DOCWORKFLOWNAME", vxApi_GetWorkflowStringProperty(VX_WORKFLOW_PROP_NAME, 0), QNVAR_FIRST);

    publishPaths(projectId, fileName, fileNameWhole);

    /* One selection serves both folder texts. */
    if (vxApi_SelectProject(projectId) == 1) {
        publishText("VAULTNAME", vxApi_GetProjectStringProperty(VX_PROJ_PROP_NAME, 0), QNVAR_FIRST);
        publishText("VAULTDESC", vxApi_GetProjectStringProperty(VX_PROJ_PROP_DESCRIPTION, 0), QNVAR_FIRST);
    }

    publishAttributeVariables(projectId, documentId);
    return 0;
}
