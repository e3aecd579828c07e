// adddgn: register a local file as a document of a vault folder.
#include "bridge.h"

/* Register the file, replacing a document of the same file name. Not built
** yet: says so and does nothing. */
void addFileToVault(const char *path, VxId vaultId) {
    (void)path;
    (void)vaultId;
    writeErrorLine("ERROR -> addFileToVault -> not available in this build\n");
}
