/*
** vaultbridge's bounded text: every formatted or copied text stays within
** its buffer and says whether it was whole, and wide text becomes narrow text
** only through the host's conversion, in the host's code page.
*/
#ifndef VB_TEXT_H
#define VB_TEXT_H

#include <stddef.h>

#include "qelhost.h"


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

/* Write one error line to the message center, formatted: %S a vault text
** (wide; null is empty), %s a text of the line's own (ASCII), %d a number.
** Vault texts go through the host's conversion, which cuts only between
** characters and puts the code page's default character where it lacks one:
** an error line is for the user to read, so a cut or a stand-in character is
** better than no line. A line that ends in a newline keeps it, cut or not. */
void writeVaultError(const char *format, ...);

/* Refuse an argument that widenText or widenFolder did not convert: one
** line "ERROR -> operation -> what ..., consequence" saying why. */
void refuseArgument(const char *operation, const char *what, TextResult why, const char *consequence);

/* Write one error line to the message center (type 10, brief and detail). */
void writeErrorLine(const char *line);
/* Hand a reply key-in to the host, unless it did not fit or holds a control
** character: then write one "ERROR -> operation -> ..." line and send nothing,
** since a cut or split reply would make the macro tool act on a wrong text. */
void sendReply(const char *operation, const char *keyin, TextResult formatted);

#endif /* VB_TEXT_H */
