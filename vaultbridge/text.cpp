// Bounded text for vaultbridge: every formatted or copied text stays within
// its buffer, and the caller learns whether it was whole.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "state.h"
#include "text.h"

TextResult formatText(char *buf, size_t size, const char *format, ...) {
    va_list ap;
    int n;
    if (size == 0) return TEXT_TOO_LONG;
    va_start(ap, format);
    n = vsnprintf(buf, size, format, ap);
    va_end(ap);
    if (n < 0) {
        buf[0] = '\0';  /* a wide text with no narrow form: the partial text means nothing */
        return TEXT_BAD_CHAR;
    }
    buf[size - 1] = '\0';
    return (size_t)n < size ? TEXT_OK : TEXT_TOO_LONG;
}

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

int hasControlChar(const char *text) {
    const unsigned char *p;
    for (p = (const unsigned char *)text; *p; ++p)
        if (*p < 0x20 || *p == 0x7F) return 1;
    return 0;
}

TextResult widenText(const char *text, wchar_t *out, int outCount) {
    int r;
    if (outCount < 1) return TEXT_TOO_LONG;
    if (strlen(text) >= (size_t)outCount) return TEXT_TOO_LONG;
    out[0] = 0;
    r = qelCnv_convertMultibyteToUnicode(text, -1, out, outCount);
    out[outCount - 1] = 0;
    if (r == QEL_SUCCESS) return TEXT_OK;
    return r == QEL_ERROR_TOO_LONG ? TEXT_TOO_LONG : TEXT_BAD_CHAR;
}

TextResult widenFolder(const char *folder, wchar_t *out, int outCount) {
    if (hasControlChar(folder)) return TEXT_CONTROL;
    return widenText(folder, out, outCount);
}

TextResult narrowText(wchar_t *wide, int wideCount, char *out, size_t outSize) {
    int r;
    if (outSize == 0) return TEXT_TOO_LONG;
    out[0] = '\0';
    if (wideCount < 1) return TEXT_OK;
    wide[wideCount - 1] = 0;
    r = qelCnv_convertUnicodeToMultibyte(wide, -1, out, (int)outSize);
    out[outSize - 1] = '\0';
    if (r == QEL_SUCCESS) return TEXT_OK;
    return r == QEL_ERROR_TOO_LONG ? TEXT_TOO_LONG : TEXT_BAD_CHAR;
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

static void lineWide(ErrorLine *line, const wchar_t *text) {
    size_t room = lineRoom(line);
    char *at = line->buf + line->len;
    if (!text || room == 0) return;
    /* The host cuts between characters and stands its default character in
    ** for one its code page lacks; whatever it wrote is kept. */
    at[0] = '\0';
    qelCnv_convertUnicodeToMultibyte(text, -1, at, (int)(room + 1));
    at[room] = '\0';
    line->len += strlen(at);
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
    const char *how = why == TEXT_TOO_LONG  ? "longer than 255 characters"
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
    const char *why = 0;
    if (formatted == TEXT_TOO_LONG)
        why = "reply longer than 255 characters, not sent";
    else if (formatted == TEXT_BAD_CHAR)
        why = "reply holds a character the host's code page lacks, not sent";
    else if (hasControlChar(keyin))
        why = "reply holds a control character, not sent";
    if (why) {
        formatText(line, sizeof line, "ERROR -> %s -> %s\n", operation, why);
        writeErrorLine(line);
        return;
    }
    qelInput_sendKeyin(keyin, 1, 0, 0);
}
