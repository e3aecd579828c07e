// Texts and definitions for propstamp: every copy and conversion stays within
// its buffer, and every value is defined under the naming scheme.
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "propstamp.h"

/* A UTF-16 surrogate half; on a 32-bit wchar_t such a value is no character. */
static int isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
static int isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

int copyWide(wchar_t *dst, size_t count, const wchar_t *src) {
    size_t n;
    if (count == 0) return 0;
    if (!src) src = L"";
    n = wcslen(src);
    if (n < count) {
        wcscpy(dst, src);
        return 1;
    }
    n = count - 1;
    /* Never keep the first half of a pair whose second half was cut off. */
    if (n > 0 && isHighSurrogate(src[n - 1])) --n;
    wcsncpy(dst, src, n);
    dst[n] = 0;
    return 0;
}

int toNarrow(char *dst, size_t size, const wchar_t *src) {
    mbstate_t state;
    char mb[MB_LEN_MAX];
    size_t len = 0;
    size_t i;
    if (size == 0) return 0;
    memset(&state, 0, sizeof state);
    /* One character at a time, so that a character of several bytes (any
    ** double-byte code page) is either whole in the buffer or left out with
    ** everything after it. */
    for (i = 0; src[i]; ++i) {
        size_t n = wcrtomb(mb, src[i], &state);
        if (n == (size_t)-1) {
            mb[0] = '?';
            n = 1;
            memset(&state, 0, sizeof state);
            if (isHighSurrogate(src[i]) && isLowSurrogate(src[i + 1])) ++i;  /* one '?' for the pair */
        }
        if (n > size - 1 - len) {
            dst[len] = '\0';
            return 0;
        }
        memcpy(dst + len, mb, n);
        len += n;
    }
    dst[len] = '\0';
    return 1;
}

int isPrefixSwitchOn(void) {
    return qelSystem_getCfgVar(0, PS_PREFIX_SWITCH, 0) == 0 ? 1 : 0;
}

/* Define value under prefix + suffix; a name that would not fit is not
** defined, since a cut name is another variable. */
static void defineOne(const char *prefix, const char *suffix, const char *value) {
    char name[PS_TEXT_SIZE];
    int n = snprintf(name, sizeof name, "%s%s", prefix, suffix);
    if (n < 0 || (size_t)n >= sizeof name) return;
    qelSystem_defineCfgVar(name, value, QEL_CFG_LEVEL_APPLICATION);
}

void defineVariable(const char *suffix, const char *value, TwinOrder order) {
    if (order == TWIN_FIRST && isPrefixSwitchOn()) defineOne(PS_TWIN_PREFIX, suffix, value);
    defineOne(PS_PREFIX, suffix, value);
    if (order == QNVAR_FIRST && isPrefixSwitchOn()) defineOne(PS_TWIN_PREFIX, suffix, value);
}
