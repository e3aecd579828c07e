/*
** Where a recording goes: the operating system's side of the recording
** layer (sink_windows.cpp through Windows' file API, sink_posix.cpp for the
** native build). Every function leaves the thread's last error as it found
** it, so that the plug-in sees the host's answers unchanged.
*/
#ifndef RECORDING_SINK_H
#define RECORDING_SINK_H

#include "widechar.h"

namespace rec {

/* Opens the recording: the file the environment variable envName names,
** or NAME-PID.rec.jsonl in the temporary folder when it is unset. False
** when it cannot be opened. */
bool sinkOpen(const char *envName, const char *plugin);
/* Writes n bytes; false when they could not all be written. */
bool sinkWrite(const char *bytes, unsigned n);
void sinkClose();

/* The host's code page: the one hostsim says it runs in (HOSTSIM_CODEPAGE),
** otherwise the system's (natively UTF-8). Read when the recording opens. */
unsigned sinkCodePage();
/* The time now, UTC, as 2026-12-21T12:00:00Z (21 bytes with the terminator). */
void sinkTime(char out[32]);
/* A rendering of n bytes of the host's code page as UTF-16 into out (room
** for n units); returns the units written. */
unsigned sinkRender(const char *bytes, unsigned n, WideChar *out);

/* A path put together for the recording's file: an ASCII text, or a number
** in decimal (base 10) or as 16 hexadecimal digits (base 16), appended to a
** path of capacity units, terminated; false when it does not fit. */
template <class C> bool pathAppend(C *path, unsigned &at, unsigned capacity, const char *s) {
    while (*s) {
        if (at + 1 >= capacity) return false;
        path[at++] = (C)(unsigned char)*s++;
    }
    path[at] = 0;
    return true;
}
template <class C>
bool pathAppendNumber(C *path, unsigned &at, unsigned capacity, unsigned long long v, unsigned base) {
    char digits[24];
    int d = 0;
    do {
        digits[d++] = "0123456789ABCDEF"[v % base];
        v /= base;
    } while (v || (base == 16 && d < 16));
    char text[24];
    int p = 0;
    while (d) text[p++] = digits[--d];
    text[p] = 0;
    return pathAppend(path, at, capacity, text);
}

}  // namespace rec

#endif
