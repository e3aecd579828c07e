/*
** vaultbridge: vault operations for the Tandrel macro tool. One key-in runs
** one sub-command; replies go back as "vba run" key-ins, failures as one
** error line in the message center. The frame and the operations, one
** source file each.
*/
#ifndef VB_OPERATIONS_H
#define VB_OPERATIONS_H

#include "state.h"

/* Frame (bridge.cpp) */
int dispatchKeyin(int argc, char *argv[]);
int isTaskLoaded(const char *taskName);
void endRun(void);
void openResourceFile(void);

/* Selection (selection.cpp) */
void getinput(void);
void getoutput(void);

/* Copy-out of the chosen input document (copyinput.cpp) */
void copyOutInputFile(const char *folder);

/* Fetch by file name and release (fetch.cpp) */
void copyOutFindFile(const char *file, const char *folder);
void copyOutQuorinFile(VxId projectId, VxId documentId, char *localFile);
void freeFoundDocument(VxId projectId, VxId documentId);

/* Registration of a local file (register.cpp) */
void addFileToVault(const char *path, VxId vaultId);

#endif /* VB_OPERATIONS_H */
