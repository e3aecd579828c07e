// The frame of propstamp: start-up, the host hooks, and the query for the
// active document that every publication starts from.
#include "propstamp.h"

/* Ask the vault integration module for the active document's ids; the
** module's other outputs are not used. */
int queryActiveDocument(VxId *projectId, VxId *documentId) {
    int documentType = 0;
    int modelId = 0;
    wchar_t wFileName[PS_ACTIVE_NAME_SIZE];
    return vkmMain_getActiveMDocument(&documentType, projectId, documentId, 0, &modelId, wFileName,
                                      (int)PS_COUNT(wFileName));
}

/* Publish for the active document; also the reload hook. The document-open
** hook is registered again on every run, so that a reload restores it. */
int QEL_CDECL runPublisher(int argc, char *argv[]) {
    VxId projectId = 0;
    VxId documentId = 0;
    (void)argc;
    (void)argv;
    qelSystem_setFunction(QEL_HOOK_DOCUMENT_OPEN, (QelFunction)onDocumentOpen);
    queryActiveDocument(&projectId, &documentId);
    return publishDocumentVariables(projectId, documentId);
}

/* Publish for the newly opened document, unless the host says it is not
** ready (mode 0): then nothing at all is called. */
int QEL_CDECL onDocumentOpen(const char *fileName, int mode) {
    VxId projectId = 0;
    VxId documentId = 0;
    (void)fileName;
    if (mode == 0) return 0;
    queryActiveDocument(&projectId, &documentId);
    publishDocumentVariables(projectId, documentId);
    return 0;
}

/* Nothing to release: the plug-in holds nothing between calls. */
int QEL_CDECL onUnload(void) { return 0; }

extern "C" QEL_EXPORT int QEL_CDECL QelMain(int argc, char *argv[]) {
    QelRscHandle rscH = 0;
    /* A missing resource file changes nothing here: start-up goes on. */
    qelResource_openFile(&rscH, 0, 0);
    qelSystem_setFunction(QEL_HOOK_UNLOAD, (QelFunction)onUnload);
    qelSystem_setFunction(QEL_HOOK_RELOAD, (QelFunction)runPublisher);
    runPublisher(argc, argv);
    return 0;
}
