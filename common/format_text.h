/*
** Bounded formatting, written once and compiled into each plug-in: what a
** plug-in's text helpers report, and formatText, the one formatter over a
** caller's buffer. Plug-in code: no heap, no exceptions, nothing but the C
** runtime's vsnprintf, which each DLL imports already.
*/
#ifndef PLUGIN_FORMAT_TEXT_H
#define PLUGIN_FORMAT_TEXT_H

#include <stddef.h>

#if defined(__MINGW32__)
# define TEXT_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#elif defined(__GNUC__)
# define TEXT_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
# define TEXT_PRINTF(f, a)
#endif

/* What a bounded text helper reports. */
typedef enum TextResult {
    TEXT_OK = 0,        /* the whole text is in the buffer */
    TEXT_TOO_LONG = 1,  /* the text does not fit its buffer */
    TEXT_BAD_CHAR = 2,  /* a character has no form on the other side of the host's conversion */
    TEXT_CONTROL = 3,   /* the text holds a control character */
    TEXT_SEPARATOR = 4, /* a reply field holds the reply's separator | */
    TEXT_CUT = 5        /* the vault filled its buffer: the text may be one it had to cut */
} TextResult;

/* Format narrow texts (%s) and numbers (%d) into buf (size bytes): always
** terminated, never written past size. TEXT_OK: the whole text is in buf.
** TEXT_TOO_LONG: it is not; buf holds it cut after size - 1 bytes, or
** nothing when the C runtime could not format it. Wide text reaches narrow
** text through the host, never through the C runtime. */
TextResult formatText(char *buf, size_t size, const char *format, ...) TEXT_PRINTF(3, 4);

#endif /* PLUGIN_FORMAT_TEXT_H */
