/*
** vaultbridge's bounded text: every formatted or copied text stays within
** its buffer and says whether it was whole, and wide text becomes narrow text
** only through the host's conversion, in the host's code page.
**
** The host promises one thing of a conversion: a result of 0 means the whole
** text, converted and terminated within the capacity. What it does otherwise
** (with a character its code page lacks, with a text too long) differs
** between hosts, so these helpers decide on what they can see: a text is
** taken as exact only when its converted form converts back to the very same
** text, and its length is measured against the buffer here. Narrow text is
** looked at character by character through its wide form, never byte by byte:
** in a double-byte code page the second byte of a character can be any of
** '|', '\' or a letter.
*/
#ifndef VB_TEXT_H
#define VB_TEXT_H

#include <stddef.h>

#include "../common/format_text.h"
#include "qelhost.h"

/* What a reply's text must not hold (flags of the narrow... helpers). */
#define TEXT_NO_CONTROL   1  /* a control character: a line break would split the key-in */
#define TEXT_NO_SEPARATOR 2  /* '|': the macro tool splits the reply's fields there */

/* Copy src into dst (size bytes), terminated; TEXT_TOO_LONG when it was cut. */
TextResult copyText(char *dst, size_t size, const char *src);
/* 1 when two wide texts are the same. */
int sameWide(const wchar_t *a, const wchar_t *b);

/* Convert a narrow argument into out (outCount wide units) whole, or report
** why not: TEXT_TOO_LONG or TEXT_BAD_CHAR, and out is not to be used. A text
** too long for out is not handed to the host at all. */
TextResult widenText(const char *text, wchar_t *out, int outCount);
/* widenText for an argument that a success reply will carry (a folder, a
** file): one with a control character is refused (TEXT_CONTROL) before any
** vault work, since no reply naming it could be sent. */
TextResult widenArgument(const char *text, wchar_t *out, int outCount);

/* The narrow form of a text no host or vault can have cut (a piece of an
** argument) that names something, into out (outSize bytes): TEXT_OK only
** when it is exact; a substitute character would name another file.
** Otherwise TEXT_BAD_CHAR, TEXT_TOO_LONG, or what the checks (TEXT_NO_...)
** refuse, and out is empty. */
TextResult narrowExact(const wchar_t *wide, char *out, size_t outSize, int checks);
/* narrowExact for a vault text in the vault's buffer of wideCount units
** (terminated here if the vault did not): TEXT_CUT, and out empty, for a
** text that may be one the vault cut there (254 units or more in a buffer
** of 256). */
TextResult narrowName(wchar_t *wide, int wideCount, char *out, size_t outSize, int checks);
/* A vault path a lookup wrote into its buffer of BRIDGE_TEXT_SIZE units, for
** a reply field, into out (outSize bytes) as it is shown: the default
** character '?' stands in for a character the host's code page lacks, as the
** host's own conversion does. One rule
** for every path a reply carries, whatever the cause: a path the reply cannot
** carry whole (the lookup failed or may have cut it, it holds a control
** character, or it takes more than the room bytes the reply has left) goes
** out empty, and the reply is still sent. TEXT_SEPARATOR, out empty, only for
** a '|' that the checks refuse; otherwise TEXT_OK. */
TextResult replyPath(wchar_t *wide, char *out, size_t outSize, size_t room, int checks);

/* Copy a text the vault client returned into dst (count units) before the
** client is called again, which may end the text's life; a null text is
** empty, and a longer one is cut between two characters. */
void keepVaultText(wchar_t *dst, int count, const wchar_t *src);

/* Write one error line to the message center, formatted: %S a vault text
** (wide; null is empty), %s a text of the line's own (ASCII), %d a number.
** Vault texts are shown as in a reply (replyPath), and a line too long for
** its buffer is cut between two characters: an error line is for the user
** to read, so a cut or a stand-in character is better than no line. A line
** that ends in a newline keeps it, cut or not. */
void writeVaultError(const char *format, ...);

/* Refuse an argument that widenText or widenArgument did not convert: one
** line "ERROR -> operation -> what ..., consequence" saying why. */
void refuseArgument(const char *operation, const char *what, TextResult why, const char *consequence);

/* Write one error line to the message center (type 10, brief and detail). */
void writeErrorLine(const char *line);
/* Hand a reply key-in to the host when its text is whole (TEXT_OK); otherwise
** write one "ERROR -> operation -> ..." line saying why and send nothing,
** since a cut or split reply would make the macro tool act on a wrong text. */
void sendReply(const char *operation, const char *keyin, TextResult formatted);

#endif /* VB_TEXT_H */
