// getdgn and freedgn: fetch a document by its file name, and release it.
#include "bridge.h"

/* Find the document by file name, copy it out and report the local copy.
** Not built yet: says so and does nothing. */
void copyOutFindFile(const char *file, const char *folder) {
    (void)file;
    (void)folder;
    writeErrorLine("ERROR -> copyOutFindFile -> not available in this build\n");
}

void copyOutQuorinFile(VxId projectId, VxId documentId, char *localFile) {
    (void)projectId;
    (void)documentId;
    localFile[0] = '\0';
}

/* Release the remembered document. Not built yet. */
void freeFoundDocument(VxId projectId, VxId documentId) {
    (void)projectId;
    (void)documentId;
}
