// Bounded text for vaultbridge: every formatted or copied text stays within
// its buffer, and the caller learns whether it was whole.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "bridge.h"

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

const char *textOrEmpty(const char *text) { return text ? text : ""; }

const wchar_t *wideOrEmpty(const wchar_t *text) { return text ? text : L""; }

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

void refuseArgument(const char *operation, const char *what, TextResult why, const char *consequence) {
    char line[BRIDGE_KEYIN_SIZE];
    const char *how = why == TEXT_TOO_LONG  ? "longer than 255 characters"
                      : why == TEXT_CONTROL ? "holds a control character"
                                            : "cannot be converted";
    formatText(line, sizeof line, "ERROR -> %s -> %s %s, %s\n", operation, what, how, consequence);
    writeErrorLine(line);
}

void writeFormattedError(const char *operation, const char *line, TextResult formatted) {
    char fallback[BRIDGE_KEYIN_SIZE];
    if (formatted == TEXT_BAD_CHAR) {
        formatText(fallback, sizeof fallback, "ERROR -> %s -> the error text holds a character the host cannot show\n",
                   operation);
        writeErrorLine(fallback);
        return;
    }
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
        why = "reply holds a character the host cannot show, not sent";
    else if (hasControlChar(keyin))
        why = "reply holds a control character, not sent";
    if (why) {
        formatText(line, sizeof line, "ERROR -> %s -> %s\n", operation, why);
        writeErrorLine(line);
        return;
    }
    qelInput_sendKeyin(keyin, 1, 0, 0);
}
