/*
** vaultbridge: vault operations for the Tandrel macro tool. One key-in runs
** one sub-command; replies go back as "vba run" key-ins, failures as one
** error line in the message center.
*/
#ifndef BRIDGE_H
#define BRIDGE_H

#include "qelhost.h"
#include "vxapi.h"

#define BRIDGE_TEXT_SIZE   256  /* every text buffer: 255 characters and the terminator */
#define BRIDGE_KEYIN_SIZE  QEL_MAX_KEYIN

#define BRIDGE_DEFAULT_WORK_FOLDER "C:\\QN_Tandrel"
#define BRIDGE_END_COMMAND 0x79020000u  /* queued for our own task after the loading key-in */

/* What one key-in leaves for the next, for as long as the library is loaded. */
typedef struct BridgeState {
    VxId inputProjectId;   /* chosen by getinput, copied out by copyinput */
    VxId inputDocumentId;
    VxId foundProjectId;   /* found by getdgn, released by freedgn */
    VxId foundDocumentId;
    char cWorkFolder[BRIDGE_TEXT_SIZE];
    wchar_t wWorkFolder[BRIDGE_TEXT_SIZE];  /* target folder of every copy-out */
} BridgeState;

extern BridgeState bridgeState;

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

/* Bounded text (text.cpp) */

#if defined(__MINGW32__)
# define BRIDGE_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#elif defined(__GNUC__)
# define BRIDGE_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
# define BRIDGE_PRINTF(f, a)
#endif

typedef enum TextResult {
    TEXT_OK = 0,        /* the whole text is in the buffer */
    TEXT_TOO_LONG = 1,  /* the buffer holds the text cut short */
    TEXT_BAD_CHAR = 2,  /* a wide text could not be turned into narrow text; the buffer is empty */
    TEXT_CONTROL = 3    /* an argument holds a control character and was not converted */
} TextResult;

/* Format into buf (size bytes); the result is always terminated and never
** written past size. */
TextResult formatText(char *buf, size_t size, const char *format, ...) BRIDGE_PRINTF(3, 4);
/* Copy src into dst (size bytes), terminated; TEXT_TOO_LONG when it was cut. */
TextResult copyText(char *dst, size_t size, const char *src);
/* The text, or "" for a null one. */
const char *textOrEmpty(const char *text);
const wchar_t *wideOrEmpty(const wchar_t *text);
/* 1 when the text holds a control character (a line break would split a key-in). */
int hasControlChar(const char *text);

/* Convert a narrow argument into out (outCount wide characters) whole, or
** report why not: TEXT_TOO_LONG or TEXT_BAD_CHAR, and out is not to be used.
** A text too long for out is not handed to the host at all. */
TextResult widenText(const char *text, wchar_t *out, int outCount);
/* widenText for a folder argument whose path the success reply carries: a
** folder with a control character is refused (TEXT_CONTROL) before any vault
** work, since no reply naming it could be sent. */
TextResult widenFolder(const char *folder, wchar_t *out, int outCount);
/* Convert a wide text the vault wrote (wideCount characters, terminated here
** if the vault did not) into out; a conversion the host had to cut or could
** not make reports TEXT_TOO_LONG or TEXT_BAD_CHAR. out is always terminated. */
TextResult narrowText(wchar_t *wide, int wideCount, char *out, size_t outSize);

/* Refuse an argument that widenText or widenFolder did not convert: one
** line "ERROR -> operation -> what ..., consequence" saying why. */
void refuseArgument(const char *operation, const char *what, TextResult why, const char *consequence);

/* Write one error line to the message center (type 10, brief and detail). */
void writeErrorLine(const char *line);
/* Write an error line as formatted: whole, or cut at its buffer (its start
** names the operation). A line with no narrow form is replaced by one that
** still names the operation. */
void writeFormattedError(const char *operation, const char *line, TextResult formatted);
/* Hand a reply key-in to the host, unless it did not fit or holds a control
** character: then write one "ERROR -> operation -> ..." line and send nothing,
** since a cut or split reply would make the macro tool act on a wrong text. */
void sendReply(const char *operation, const char *keyin, TextResult formatted);

#endif /* BRIDGE_H */
