/*
** vaultbridge's process-wide state, for as long as the library is loaded: the
** documents one key-in leaves for the next, and the working folder, which
** every key-in sets afresh; and the sizes of its texts.
*/
#ifndef VB_STATE_H
#define VB_STATE_H

#include "qelhost.h"
#include "vxapi.h"

#define BRIDGE_TEXT_SIZE   256  /* every text buffer: 255 characters and the terminator */
#define BRIDGE_KEYIN_SIZE  256  /* a key-in or a message line: 255 characters and the terminator */

#define BRIDGE_DEFAULT_WORK_FOLDER "C:\\QN_Tandrel"
#define BRIDGE_END_COMMAND 0x79020000u  /* queued for our own task after the loading key-in */

typedef struct BridgeState {
    VxId inputProjectId;   /* chosen by getinput, copied out by copyinput */
    VxId inputDocumentId;
    VxId foundProjectId;   /* found by getdgn, released by freedgn */
    VxId foundDocumentId;
    /* The working folder: reset to BRIDGE_DEFAULT_WORK_FOLDER at the start of
    ** every key-in, never carried from one to the next. A copy-out puts its
    ** key-in's folder argument (or that default) into wWorkFolder and copies
    ** there. */
    char cWorkFolder[BRIDGE_TEXT_SIZE];
    wchar_t wWorkFolder[BRIDGE_TEXT_SIZE];
} BridgeState;

extern BridgeState bridgeState;

#endif /* VB_STATE_H */
