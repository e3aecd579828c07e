// The frame of vaultbridge: start-up, the vault-integration check, and the
// dispatch of one sub-command per key-in.
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "operations.h"
#include "text.h"

BridgeState bridgeState;

/* argv[i] as a text; the host never passes null, but a missing word reads "". */
static const char *word(int argc, char *argv[], int i) {
    return i < argc && argv[i] ? argv[i] : "";
}

/* ASCII comparison ignoring case, as the sub-command names are matched. */
static int namesEqual(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? (char)(*a - 'A' + 'a') : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? (char)(*b - 'A' + 'a') : *b;
        if (x != y) return 0;
    }
    return *a == *b;
}

/* The vault id as strtol reads it in base 10, held to the 32-bit range. */
static VxId readVaultId(const char *text) {
    long v;
    errno = 0;
    v = strtol(text, 0, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (VxId)v;
}

/* Join argv[first] .. argv[argc-1] with single spaces, so that a path with
** blanks arrives whole. An empty word before the first non-empty one adds
** nothing; after it, one space. 0 when the joined text does not fit. */
static int joinWords(char *out, size_t size, int argc, char *argv[], int first) {
    size_t len = 0;
    int i;
    out[0] = '\0';
    for (i = first; i < argc; ++i) {
        const char *w = word(argc, argv, i);
        size_t n = strlen(w);
        size_t sep = len > 0 ? 1 : 0;
        if (len + sep + n >= size) return 0;
        if (sep) out[len++] = ' ';
        memcpy(out + len, w, n + 1);
        len += n;
    }
    return 1;
}

/* Reports a key-in that lacks what its sub-command needs. */
static void refuseKeyin(const char *subCommand, const char *what) {
    char line[BRIDGE_KEYIN_SIZE];
    formatText(line, sizeof line, "ERROR -> %s -> %s\n", subCommand, what);
    writeErrorLine(line);
}

// getinput
static void runGetInput(int argc, char *argv[]) {
    (void)argc;
    (void)argv;
    getinput();
}

// getoutput
static void runGetOutput(int argc, char *argv[]) {
    (void)argc;
    (void)argv;
    getoutput();
}

// copyinput [FOLDER]: without a folder the default working folder is used.
static void runCopyInput(int argc, char *argv[]) {
    copyOutInputFile(argc > 3 ? word(argc, argv, 3) : bridgeState.cWorkFolder);
}

// getdgn FILE [FOLDER]: without a folder the default working folder is used.
static void runGetDgn(int argc, char *argv[]) {
    if (argc < 4) {
        refuseKeyin("getdgn", "no file name given");
        return;
    }
    copyOutFindFile(word(argc, argv, 3), argc > 4 ? word(argc, argv, 4) : bridgeState.cWorkFolder);
}

// freedgn
static void runFreeDgn(int argc, char *argv[]) {
    (void)argc;
    (void)argv;
    freeFoundDocument(bridgeState.foundProjectId, bridgeState.foundDocumentId);
}

// adddgn VAULTID PATH...: the path words are joined with single spaces.
static void runAddDgn(int argc, char *argv[]) {
    char multiargs[BRIDGE_TEXT_SIZE];
    VxId vaultId;
    if (argc < 4) {
        refuseKeyin("adddgn", "no vault id given");
        return;
    }
    vaultId = readVaultId(word(argc, argv, 3));
    if (!joinWords(multiargs, sizeof multiargs, argc, argv, 4)) {
        refuseKeyin("adddgn", "path longer than 255 characters, nothing registered");
        return;
    }
    addFileToVault(multiargs, vaultId);
}

// deldgn VAULTID PATH...: read like adddgn; no operation is attached to it.
static void runDelDgn(int argc, char *argv[]) {
    char multiargs[BRIDGE_TEXT_SIZE];
    VxId vaultId = argc > 3 ? readVaultId(word(argc, argv, 3)) : 0;
    (void)vaultId;
    (void)joinWords(multiargs, sizeof multiargs, argc, argv, 4);
}

typedef struct SubCommand {
    const char *name;
    void (*run)(int argc, char *argv[]);
} SubCommand;

static const SubCommand subCommands[] = {
    {"getinput", runGetInput},   {"getoutput", runGetOutput}, {"copyinput", runCopyInput},
    {"getdgn", runGetDgn},       {"freedgn", runFreeDgn},     {"adddgn", runAddDgn},
    {"deldgn", runDelDgn},
};

/* Answer 1 when the host reports the named task as loaded. */
int isTaskLoaded(const char *taskName) {
    return qelSystem_getTaskStatistics(0, taskName) == 0 ? 1 : 0;
}

/* Queue our end-of-run command for our own task and hand the host back to
** its default command. */
void endRun(void) {
    const char *taskId = qelSystem_getCurrTaskID();
    qelDialog_cmdNumberQueue(0, BRIDGE_END_COMMAND, taskId, 1);
    qelState_startDefaultCommand();
}

/* Open our own resource file; a failure is reported and start-up goes on. */
void openResourceFile(void) {
    QelRscHandle rscH = 0;
    if (qelResource_openFile(&rscH, 0, 0) != 0) qelOutput_error("Unable to load Resource File.");
}

/* Run the one sub-command of a key-in. Also the reload hook; the host ignores
** its result. */
int dispatchKeyin(int argc, char *argv[]) {
    size_t i;
    if (!isTaskLoaded("VLK")) {
        qelDialog_dmsgsPrint("Quorin Not Initialized");
        endRun();
        return 0;
    }
    copyText(bridgeState.cWorkFolder, sizeof bridgeState.cWorkFolder, BRIDGE_DEFAULT_WORK_FOLDER);
    /* The conversion's result is not asked; whatever the host does, no
    ** earlier key-in's folder is left in place. */
    bridgeState.wWorkFolder[0] = 0;
    qelCnv_convertMultibyteToUnicode(bridgeState.cWorkFolder, -1, bridgeState.wWorkFolder, BRIDGE_TEXT_SIZE);
    bridgeState.wWorkFolder[BRIDGE_TEXT_SIZE - 1] = 0;
    if (argc < 3) return 0;
    for (i = 0; i < sizeof subCommands / sizeof subCommands[0]; ++i) {
        if (namesEqual(word(argc, argv, 2), subCommands[i].name)) {
            subCommands[i].run(argc, argv);
            break;
        }
    }
    return 0;
}

extern "C" QEL_EXPORT int QEL_CDECL QelMain(int argc, char *argv[]) {
    openResourceFile();
    qelSystem_setFunction(QEL_HOOK_RELOAD, (QelFunction)dispatchKeyin);
    dispatchKeyin(argc, argv);
    endRun();
    return 0;
}
