// formatText: the bounded formatter both plug-ins compile.
#include <stdarg.h>
#include <stdio.h>

#include "format_text.h"

TextResult formatText(char *buf, size_t size, const char *format, ...) {
    va_list args;
    int n;
    if (size == 0) return TEXT_TOO_LONG;
    va_start(args, format);
    n = vsnprintf(buf, size, format, args);
    va_end(args);
    if (n < 0) {
        buf[0] = '\0';  /* not formatted: a partial text means nothing */
        return TEXT_TOO_LONG;
    }
    buf[size - 1] = '\0';
    return (size_t)n < size ? TEXT_OK : TEXT_TOO_LONG;
}
