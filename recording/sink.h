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

}  // namespace rec

#endif
