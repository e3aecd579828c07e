/*
** propstamp: publishes the vault facts of the document open in the host as
** host configuration variables, at load, at every reload and at every
** document open. It keeps nothing between calls: every buffer lives on the
** stack of one publication, and the variables it defines live in the host.
*/
#ifndef PROPSTAMP_H
#define PROPSTAMP_H

#include "../common/format_text.h"
#include "qelhost.h"
#include "vxapi.h"

#define PS_TEXT_SIZE        1024  /* values and names, narrow bytes or wide characters, with the terminator */
#define PS_CONDITION_SIZE   256   /* the attribute row condition, wide characters */
#define PS_ACTIVE_NAME_SIZE 256   /* the active document's file name, wide; handed over, never read */
/* The saved file name is as large as the value it copies, so that every file
** name that QNVAR_FILENAME can hold also reaches the full file path. */
#define PS_FILE_NAME_SIZE   PS_TEXT_SIZE

#define PS_COUNT(a) (sizeof(a) / sizeof((a)[0]))

#define PS_PREFIX        "QNVAR_"
#define PS_TWIN_PREFIX   "TOLVERAN_QN_"
#define PS_PREFIX_SWITCH "USE_TOLVERAN_QN_PREFIX"

/* The longest suffix whose names fit a name buffer under both prefixes. */
#define PS_MAX_SUFFIX (PS_TEXT_SIZE - 1 - (sizeof PS_TWIN_PREFIX - 1))

/* Which of a value's two names is defined first. */
typedef enum TwinOrder {
    TWIN_FIRST,  /* the switch is tested, the twin defined, then the QNVAR_ name */
    QNVAR_FIRST  /* the QNVAR_ name, then the switch is tested and the twin defined */
} TwinOrder;

/* Frame and hooks (publisher.cpp) */
int QEL_CDECL runPublisher(int argc, char *argv[]);
int QEL_CDECL onDocumentOpen(const char *fileName, int mode);
int QEL_CDECL onUnload(void);
int queryActiveDocument(VxId *projectId, VxId *documentId);

/* Document, folder, state and workflow rows (document.cpp) */
int publishDocumentVariables(VxId projectId, VxId documentId);

/* Attribute columns (attributes.cpp) */
int publishAttributeVariables(VxId projectId, VxId documentId);

/* Texts and definitions (text.cpp) */

/* Copy a vault text into dst (count wide characters), terminated; a null
** text is empty. 0 when it had to be cut. */
int copyWide(wchar_t *dst, size_t count, const wchar_t *src);
/* 1 when a text the vault wrote into a buffer of count units may be one it
** cut there: it fills the buffer, or stops one unit short of it, where a
** surrogate pair that followed did not fit whole. A vault cuts between the
** halves of pairs, never inside one, so the text's own last unit tells
** nothing. */
int mayBeCut(const wchar_t *text, size_t count);
/* Convert a wide name into dst whole: 0, and dst empty, when it does not fit
** or holds a character the code page lacks, since a name with a stand-in
** character is some other name. */
int toNarrowName(char *dst, size_t size, const wchar_t *src);
/* Convert a wide value into dst (size bytes) in the host's code page,
** terminated, never ending in part of a character; a character the code page
** lacks becomes its default character '?'. TEXT_OK: dst is the exact narrow
** form; TEXT_BAD_CHAR: whole, with default characters; TEXT_TOO_LONG: cut. */
TextResult toNarrow(char *dst, size_t size, const wchar_t *src);

/* Widen an ASCII text (numbers and the record's condition) into dst (count
** wide characters) through the host: 1 when it fitted whole. */
int widenAscii(wchar_t *dst, size_t count, const char *src);
/* 1 when the host reports the prefix switch defined. */
int isPrefixSwitchOn(void);
/* Define value under PS_PREFIX + suffix and, when the switch is on, under
** PS_TWIN_PREFIX + suffix, in the given order. */
void defineVariable(const char *suffix, const char *value, TwinOrder order);

#endif /* PROPSTAMP_H */
