// Bounded text for vaultbridge: every formatted or copied text stays within
// its buffer, and the caller learns whether it was whole.
#include <stdarg.h>
#include <string.h>

#include "state.h"
#include "text.h"

TextResult copyText(char *dst, size_t size, const char *src) {
    size_t n;
    if (size == 0) return TEXT_TOO_LONG;
    n = strlen(src);
    if (n >= size) {
        memcpy(dst, src, size - 1);
        dst[size - 1] = '\0';
        return TEXT_TOO_LONG;
    }
    memcpy(dst, src, n + 1);
    return TEXT_OK;
}

/* No host code page takes more than three bytes for one UTF-16 unit (UTF-8:
** three for a character of one unit, four for a pair), so the narrow form of
** a full wide buffer always fits here. */
#define TEXT_NARROW_ROOM (BRIDGE_TEXT_SIZE * 3)

static int isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
static int isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

static size_t wideLength(const wchar_t *text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

/* 1 when a text a vault wrote into its buffer of count units may be one it
** cut there: it fills the buffer, or stops one unit short of it, where a
** surrogate pair that followed did not fit whole. A vault cuts between the
** halves of pairs, never inside one, so the text's last unit tells nothing. */
static int mayBeCut(const wchar_t *text, int count) {
    return wideLength(text) + 2 >= (size_t)count;
}

int sameWide(const wchar_t *a, const wchar_t *b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

/* The first character of a wide text that the checks refuse, as a result. */
static TextResult wideChecked(const wchar_t *text, int checks) {
    for (; *text; ++text) {
        unsigned long c = (unsigned long)*text;
        if ((checks & TEXT_NO_CONTROL) && (c < 0x20 || c == 0x7F)) return TEXT_CONTROL;
        if ((checks & TEXT_NO_SEPARATOR) && *text == L'|') return TEXT_SEPARATOR;
    }
    return TEXT_OK;
}

/* How the host converted a wide text into narrow text. */
typedef enum HostForm {
    FORM_EXACT,   /* the narrow text converts back to the wide text */
    FORM_SHOWN,   /* converted with result 0, but back it gives another text
                  ** (a stand-in character): back holds what it does give */
    FORM_FAILED   /* the host reported a failure: what it wrote is unknown */
} HostForm;

/* Convert wide (terminated, less than BRIDGE_TEXT_SIZE units) into narrow
** (TEXT_NARROW_ROOM bytes), and back into back (BRIDGE_TEXT_SIZE units). */
static HostForm hostForm(const wchar_t *wide, char *narrow, wchar_t *back) {
    narrow[0] = '\0';
    back[0] = 0;
    if (qelCnv_convertUnicodeToMultibyte(wide, -1, narrow, TEXT_NARROW_ROOM) != QEL_SUCCESS) {
        narrow[0] = '\0';
        return FORM_FAILED;
    }
    narrow[TEXT_NARROW_ROOM - 1] = '\0';
    /* Success with nothing written is no conversion of a text that has characters. */
    if (narrow[0] == '\0' && wide[0] != 0) return FORM_FAILED;
    if (qelCnv_convertMultibyteToUnicode(narrow, -1, back, BRIDGE_TEXT_SIZE) != QEL_SUCCESS) return FORM_FAILED;
    back[BRIDGE_TEXT_SIZE - 1] = 0;
    /* Nor is success with nothing written on the way back: what the narrow
    ** text holds (a control character, a separator) would go unchecked. */
    if (back[0] == 0 && narrow[0] != '\0') return FORM_FAILED;
    return sameWide(back, wide) ? FORM_EXACT : FORM_SHOWN;
}

/* The shown form of wide built one character at a time, for a host that
** refused the text as a whole: a character it does not convert becomes the
** default character '?'. Each piece is one character of the code page, so a
** piece of one byte is looked at as the character it is. */
static TextResult shownEach(const wchar_t *wide, char *narrow, int checks) {
    size_t len = 0;
    size_t i = 0;
    narrow[0] = '\0';
    while (wide[i]) {
        wchar_t one[3];
        char piece[8];
        size_t units = isHighSurrogate(wide[i]) && isLowSurrogate(wide[i + 1]) ? 2 : 1;
        size_t n;
        one[0] = wide[i];
        one[1] = units == 2 ? wide[i + 1] : 0;
        one[2] = 0;
        piece[0] = '\0';
        if (qelCnv_convertUnicodeToMultibyte(one, -1, piece, (int)sizeof piece) != QEL_SUCCESS) piece[0] = '\0';
        piece[sizeof piece - 1] = '\0';
        if (piece[0] == '\0') copyText(piece, sizeof piece, "?");
        n = strlen(piece);
        if (n == 1) {
            unsigned char c = (unsigned char)piece[0];
            if ((checks & TEXT_NO_CONTROL) && (c < 0x20 || c == 0x7F)) return TEXT_CONTROL;
            if ((checks & TEXT_NO_SEPARATOR) && c == '|') return TEXT_SEPARATOR;
        }
        if (len + n >= TEXT_NARROW_ROOM) return TEXT_TOO_LONG;
        memcpy(narrow + len, piece, n + 1);
        len += n;
        i += units;
    }
    return TEXT_OK;
}

/* The narrow form of wide that the user is shown, checked character by
** character: exact where the code page has every character, with stand-ins
** where it lacks some. */
static TextResult shownForm(const wchar_t *wide, char *narrow, int checks) {
    wchar_t back[BRIDGE_TEXT_SIZE];
    switch (hostForm(wide, narrow, back)) {
    case FORM_EXACT:
        return wideChecked(wide, checks);
    case FORM_SHOWN:
        return wideChecked(back, checks);
    case FORM_FAILED:
        break;
    }
    return shownEach(wide, narrow, checks);
}

/* Terminate a vault's wide buffer of wideCount units where this file's own
** buffers end, and not after the first half of a pair. */
static void endWide(wchar_t *wide, int wideCount) {
    size_t end = (size_t)wideCount < BRIDGE_TEXT_SIZE ? (size_t)wideCount - 1 : BRIDGE_TEXT_SIZE - 1;
    size_t i;
    wide[end] = 0;
    for (i = 0; i < end && wide[i]; ++i) {
    }
    if (i > 0 && i == end && isHighSurrogate(wide[i - 1])) wide[i - 1] = 0;
}

void keepVaultText(wchar_t *dst, int count, const wchar_t *src) {
    int n = 0;
    if (count < 1) return;
    while (src && src[n] && n < count - 1) {
        dst[n] = src[n];
        ++n;
    }
    if (n > 0 && src[n] && isHighSurrogate(dst[n - 1])) --n;
    dst[n] = 0;
}

TextResult widenText(const char *text, wchar_t *out, int outCount) {
    char back[BRIDGE_TEXT_SIZE];
    /* A narrow text never has fewer bytes than its wide form has units. */
    if (outCount < 1) return TEXT_TOO_LONG;
    if (strlen(text) >= (size_t)outCount || strlen(text) >= sizeof back) return TEXT_TOO_LONG;
    out[0] = 0;
    if (qelCnv_convertMultibyteToUnicode(text, -1, out, outCount) != QEL_SUCCESS) return TEXT_BAD_CHAR;
    out[outCount - 1] = 0;
    /* Bytes that are no character of the code page come back as another
    ** text: the wide form would name something else. */
    back[0] = '\0';
    if (qelCnv_convertUnicodeToMultibyte(out, -1, back, (int)sizeof back) != QEL_SUCCESS) return TEXT_BAD_CHAR;
    back[sizeof back - 1] = '\0';
    return strcmp(back, text) == 0 ? TEXT_OK : TEXT_BAD_CHAR;
}

TextResult widenArgument(const char *text, wchar_t *out, int outCount) {
    TextResult r = widenText(text, out, outCount);
    return r == TEXT_OK ? wideChecked(out, TEXT_NO_CONTROL) : r;
}

/* A terminated text into out: exact, or as shown with stand-in characters. */
static TextResult narrowForm(const wchar_t *wide, char *out, size_t outSize, int checks, int exact) {
    char narrow[TEXT_NARROW_ROOM];
    wchar_t back[BRIDGE_TEXT_SIZE];
    TextResult r;
    if (outSize == 0) return TEXT_TOO_LONG;
    out[0] = '\0';
    if (wideLength(wide) >= BRIDGE_TEXT_SIZE) return TEXT_TOO_LONG;
    if (exact)
        r = hostForm(wide, narrow, back) == FORM_EXACT ? wideChecked(wide, checks) : TEXT_BAD_CHAR;
    else
        r = shownForm(wide, narrow, checks);
    if (r == TEXT_OK) r = copyText(out, outSize, narrow);
    if (r != TEXT_OK) out[0] = '\0';
    return r;
}

/* A vault text into out, once its buffer is known to hold it whole. */
static TextResult narrowVault(wchar_t *wide, int wideCount, char *out, size_t outSize, int checks, int exact) {
    if (outSize == 0) return TEXT_TOO_LONG;
    out[0] = '\0';
    if (wideCount < 1) return TEXT_OK;
    endWide(wide, wideCount);
    if (mayBeCut(wide, wideCount)) return TEXT_CUT;
    return narrowForm(wide, out, outSize, checks, exact);
}

TextResult narrowExact(const wchar_t *wide, char *out, size_t outSize, int checks) {
    return narrowForm(wide, out, outSize, checks, 1);
}

TextResult narrowName(wchar_t *wide, int wideCount, char *out, size_t outSize, int checks) {
    return narrowVault(wide, wideCount, out, outSize, checks, 1);
}

TextResult replyPath(wchar_t *wide, char *out, size_t outSize, size_t room, int checks) {
    TextResult r = narrowVault(wide, BRIDGE_TEXT_SIZE, out, outSize, checks | TEXT_NO_CONTROL, 0);
    if (r == TEXT_SEPARATOR) return r;
    if (r != TEXT_OK || strlen(out) > room) out[0] = '\0';
    return TEXT_OK;
}

/* An error line built piece by piece in the caller's buffer; room for its
** final newline is kept back. */
typedef struct ErrorLine {
    char *buf;
    size_t size;
    size_t len;
    int newline;
} ErrorLine;

static void lineStart(ErrorLine *line, char *buf, size_t size, int newline) {
    line->buf = buf;
    line->size = size;
    line->len = 0;
    line->newline = newline ? 1 : 0;
    if (size > 0) buf[0] = '\0';
}

/* Bytes still free for text, the terminator and the kept-back newline aside. */
static size_t lineRoom(const ErrorLine *line) {
    size_t reserved = 1 + (size_t)line->newline;
    return line->size > line->len + reserved ? line->size - line->len - reserved : 0;
}

static void lineAscii(ErrorLine *line, const char *text) {
    size_t n = strlen(text);
    size_t room = lineRoom(line);
    if (n > room) n = room;
    memcpy(line->buf + line->len, text, n);
    line->len += n;
    line->buf[line->len] = '\0';
}

/* The shown form of the first units of text (at most BRIDGE_TEXT_SIZE - 1),
** into narrow; its length in bytes. */
static size_t shownHead(const wchar_t *text, size_t units, char *narrow) {
    wchar_t head[BRIDGE_TEXT_SIZE];
    memcpy(head, text, units * sizeof head[0]);
    head[units] = 0;
    if (shownForm(head, narrow, 0) != TEXT_OK) narrow[0] = '\0';
    return strlen(narrow);
}

/* Append as much of a vault text as the line has room for, cut between two
** characters: the longest head whose shown form fits, found by halving. */
static void lineWide(ErrorLine *line, const wchar_t *text) {
    char narrow[TEXT_NARROW_ROOM];
    char best[TEXT_NARROW_ROOM];
    size_t room = lineRoom(line);
    size_t units = 0, fits = 0, over;
    if (!text || !text[0] || room == 0) return;
    while (units < room && units < BRIDGE_TEXT_SIZE - 1 && text[units]) ++units;
    if (units > 0 && isHighSurrogate(text[units - 1]) && isLowSurrogate(text[units])) --units;
    best[0] = '\0';
    if (shownHead(text, units, best) > room) {
        best[0] = '\0';
        over = units;
        while (over - fits > 1) {
            size_t mid = fits + (over - fits) / 2;
            if (isHighSurrogate(text[mid - 1]) && isLowSurrogate(text[mid])) {
                if (mid + 1 >= over) break;  /* the one character left does not fit */
                ++mid;
            }
            if (shownHead(text, mid, narrow) <= room) {
                fits = mid;
                memcpy(best, narrow, strlen(narrow) + 1);
            } else {
                over = mid;
            }
        }
    }
    memcpy(line->buf + line->len, best, strlen(best) + 1);
    line->len += strlen(best);
}

static void lineNumber(ErrorLine *line, int number) {
    char digits[16];
    formatText(digits, sizeof digits, "%d", number);
    lineAscii(line, digits);
}

static void lineWrite(ErrorLine *line) {
    if (line->size == 0) return;
    if (line->newline) line->buf[line->len++] = '\n';
    line->buf[line->len] = '\0';
    writeErrorLine(line->buf);
}

void writeVaultError(const char *format, ...) {
    char keyin[BRIDGE_KEYIN_SIZE];
    char literal[2] = {0, 0};
    ErrorLine line;
    size_t n = strlen(format);
    int newline = n > 0 && format[n - 1] == '\n';
    const char *p;
    va_list ap;
    va_start(ap, format);
    lineStart(&line, keyin, sizeof keyin, newline);
    for (p = format; *p && !(newline && p == format + n - 1); ++p) {
        if (p[0] == '%' && p[1] == 'S') {
            lineWide(&line, va_arg(ap, const wchar_t *));
        } else if (p[0] == '%' && p[1] == 's') {
            lineAscii(&line, va_arg(ap, const char *));
        } else if (p[0] == '%' && p[1] == 'd') {
            lineNumber(&line, va_arg(ap, int));
        } else {
            literal[0] = *p;
            lineAscii(&line, literal);
            continue;
        }
        ++p;
    }
    va_end(ap);
    lineWrite(&line);
}

void refuseArgument(const char *operation, const char *what, TextResult why, const char *consequence) {
    char line[BRIDGE_KEYIN_SIZE];
    const char *how = why == TEXT_TOO_LONG ? "longer than 255 characters"
                      : why == TEXT_CONTROL ? "holds a control character"
                                            : "holds a character the host's code page lacks";
    formatText(line, sizeof line, "ERROR -> %s -> %s %s, %s\n", operation, what, how, consequence);
    writeErrorLine(line);
}

void writeErrorLine(const char *line) {
    qelOutput_messageCenter(QEL_MESSAGE_ERROR, line, line, 0);
}

void sendReply(const char *operation, const char *keyin, TextResult formatted) {
    char line[BRIDGE_KEYIN_SIZE];
    const char *why = formatted == TEXT_TOO_LONG || formatted == TEXT_CUT
                                                    ? "reply longer than 255 characters, not sent"
                      : formatted == TEXT_BAD_CHAR  ? "reply holds a character the host's code page lacks, not sent"
                      : formatted == TEXT_CONTROL   ? "reply holds a control character, not sent"
                      : formatted == TEXT_SEPARATOR ? "reply field holds the separator |, not sent"
                                                    : 0;
    if (why) {
        formatText(line, sizeof line, "ERROR -> %s -> %s\n", operation, why);
        writeErrorLine(line);
        return;
    }
    qelInput_sendKeyin(keyin, 1, 0, 0);
}
