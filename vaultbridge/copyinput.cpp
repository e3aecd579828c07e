// copyinput: copy the chosen input document out into a local folder.
#include "bridge.h"

/* Copy the chosen input document out and report where it went. Not built
** yet: the key-in is recognised and does nothing, and says so. */
void copyOutInputFile(const char *folder) {
    (void)folder;
    writeErrorLine("ERROR -> copyOutInputFile -> not available in this build\n");
}
