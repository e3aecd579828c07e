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
    TEXT_BAD_CHAR = 2,  /* a character has no form on the other side of the host's conversion */
    TEXT_CONTROL = 3    /* an argument holds a control character and was not converted */
} TextResult;

/* Format into buf (size bytes); the result is always terminated and never
** written past size. Narrow texts (%s) and numbers only: wide text reaches
** narrow text through the host's conversion, never through the C runtime. */
TextResult formatText(char *buf, size_t size, const char *format, ...) BRIDGE_PRINTF(3, 4);
/* Copy src into dst (size bytes), terminated; TEXT_TOO_LONG when it was cut. */
TextResult copyText(char *dst, size_t size, const char *src);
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
** if the vault did not) into out through the host; a conversion the host had
** to cut, or in which the host's code page lacked a character, reports
** TEXT_TOO_LONG or TEXT_BAD_CHAR. out is always terminated. */
TextResult narrowText(wchar_t *wide, int wideCount, char *out, size_t outSize);

/* An error line built piece by piece in the caller's buffer. Vault texts go
** through the host's conversion, which cuts only between characters and puts
** the code page's default character where it lacks one: an error line is
** for the user to read, so a cut or a stand-in character is better than no
** line. A line that ends in a newline keeps it, cut or not. */
typedef struct ErrorLine {
    char *buf;
    size_t size;
    size_t len;
    int newline;  /* room for the final newline is kept back */
} ErrorLine;

void lineStart(ErrorLine *line, char *buf, size_t size, int newline);
/* A text of ASCII characters (the line's own words). */
void lineAscii(ErrorLine *line, const char *text);
/* A vault text; null is empty. */
void lineWide(ErrorLine *line, const wchar_t *text);
void lineNumber(ErrorLine *line, int number);
/* Terminate the line (with its newline) and write it to the message center. */
void lineWrite(ErrorLine *line);

/* Refuse an argument that widenText or widenFolder did not convert: one
** line "ERROR -> operation -> what ..., consequence" saying why. */
void refuseArgument(const char *operation, const char *what, TextResult why, const char *consequence);

/* Write one error line to the message center (type 10, brief and detail). */
void writeErrorLine(const char *line);
/* Hand a reply key-in to the host, unless it did not fit or holds a control
** character: then write one "ERROR -> operation -> ..." line and send nothing,
** since a cut or split reply would make the macro tool act on a wrong text. */
void sendReply(const char *operation, const char *keyin, TextResult formatted);

#endif /* BRIDGE_H */
