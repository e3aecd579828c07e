// Texts and definitions for propstamp: every copy and conversion stays within
// its buffer, and every value is defined under the naming scheme. Wide text
// becomes narrow text only through the wide-string functions the host lends
// (qelCrt_), which follow the host's code page.
#include <string.h>

#include "propstamp.h"

/* Bytes one character can take in any code page the host runs in. */
#define PS_CHAR_BYTES 8

/* A UTF-16 surrogate half; on a 32-bit wchar_t such a value is no character. */
static int isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
static int isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

int mayBeCut(const wchar_t *text, size_t count) {
    return qelCrt_wcslen(text) + 2 >= count;
}

int copyWide(wchar_t *dst, size_t count, const wchar_t *src) {
    size_t n;
    if (count == 0) return 0;
    if (!src) src = L"";
    n = qelCrt_wcslen(src);
    if (n < count) {
        qelCrt_wcscpy(dst, src);
        return 1;
    }
    n = count - 1;
    /* Never keep the first half of a pair whose second half was cut off. */
    if (n > 0 && isHighSurrogate(src[n - 1])) --n;
    qelCrt_wcsncpy(dst, src, n);
    dst[n] = 0;
    return 0;
}

/* One character at a time, for a text that holds one the code page lacks:
** that one becomes the default character '?', the way Windows converts. */
static TextResult toNarrowEach(char *dst, size_t size, const wchar_t *src) {
    TextResult whole = TEXT_OK;
    wchar_t one[3];
    char mb[PS_CHAR_BYTES];
    size_t len = 0;
    size_t i = 0;
    while (src[i]) {
        size_t units = isHighSurrogate(src[i]) && isLowSurrogate(src[i + 1]) ? 2 : 1;
        size_t n;
        one[0] = src[i];
        one[1] = units == 2 ? src[i + 1] : 0;
        one[2] = 0;
        n = qelCrt_wcstombs(mb, one, sizeof mb);
        if (n == (size_t)-1 || n == 0 || n > sizeof mb) {
            mb[0] = '?';
            n = 1;
            whole = TEXT_BAD_CHAR;
        }
        if (n > size - 1 - len) {
            dst[len] = '\0';
            return TEXT_TOO_LONG;
        }
        memcpy(dst + len, mb, n);
        len += n;
        i += units;
    }
    dst[len] = '\0';
    return whole;
}

/* Convert the whole of src, whose narrow form takes need bytes, into dst
** (size bytes, more than need); 0 and dst empty when the host's answer does
** not match what it said it would take. */
static int toNarrowWhole(char *dst, size_t size, const wchar_t *src, size_t need) {
    if (qelCrt_wcstombs(dst, src, size) != need) {
        dst[0] = '\0';
        return 0;
    }
    dst[need] = '\0';
    return 1;
}

TextResult toNarrow(char *dst, size_t size, const wchar_t *src) {
    size_t need, n;
    if (size == 0) return TEXT_TOO_LONG;
    dst[0] = '\0';
    need = qelCrt_wcstombs(0, src, 0);
    if (need == (size_t)-1) return toNarrowEach(dst, size, src);
    if (need < size) return toNarrowWhole(dst, size, src, need) ? TEXT_OK : TEXT_TOO_LONG;
    /* wcstombs stops before a character that would not fit whole, so the cut
    ** text never ends inside one. */
    n = qelCrt_wcstombs(dst, src, size - 1);
    dst[n < size ? n : 0] = '\0';
    return TEXT_TOO_LONG;
}

int toNarrowName(char *dst, size_t size, const wchar_t *src) {
    size_t need;
    if (size == 0) return 0;
    dst[0] = '\0';
    need = qelCrt_wcstombs(0, src, 0);
    if (need == (size_t)-1 || need >= size) return 0;
    return toNarrowWhole(dst, size, src, need);
}

int isPrefixSwitchOn(void) {
    return qelSystem_getCfgVar(0, PS_PREFIX_SWITCH, 0) == 0 ? 1 : 0;
}

int widenAscii(wchar_t *dst, size_t count, const char *src) {
    size_t n;
    if (count == 0) return 0;
    dst[0] = 0;
    n = qelCrt_mbstowcs(dst, src, count);
    if (n == (size_t)-1 || n >= count) {
        dst[0] = 0;
        return 0;
    }
    dst[n] = 0;
    return 1;
}

/* Define value under prefix + suffix; a name that would not fit is not
** defined, since a cut name is another variable. */
static void defineOne(const char *prefix, const char *suffix, const char *value) {
    char name[PS_TEXT_SIZE];
    if (formatText(name, sizeof name, "%s%s", prefix, suffix) != TEXT_OK) return;
    qelSystem_defineCfgVar(name, value, QEL_CFG_LEVEL_APPLICATION);
}

void defineVariable(const char *suffix, const char *value, TwinOrder order) {
    if (order == TWIN_FIRST && isPrefixSwitchOn()) defineOne(PS_TWIN_PREFIX, suffix, value);
    defineOne(PS_PREFIX, suffix, value);
    if (order == QNVAR_FIRST && isPrefixSwitchOn()) defineOne(PS_TWIN_PREFIX, suffix, value);
}
