/*
** Recordings of the platform boundary, for hostsim and the tests: a record
** of every call the plug-ins make and every hook the host calls, and the
** replay of such a recording against the ordinary plug-in (docs/recording.md).
*/
#ifndef SIMWORLD_RECORDING_H
#define SIMWORLD_RECORDING_H

#include <stddef.h>

#include "simworld_api.h"

/* A recording holds at most this many bytes, its stop line included. */
#define SIMW_RECORDING_LIMIT (64u << 20)

#ifdef __cplusplus
extern "C" {
#endif

/* Record every crossing and hook call from now on; version is the plug-ins'
** version the header gives. A replay in progress ends. */
SIMW_API void simw_record_start(const char *version);
/* The recording so far: its header, then a line an event. Valid until the
** next call; simw_record_length gives its length after that call. */
SIMW_API const char *simw_record_text(void);
SIMW_API int simw_record_length(void);
SIMW_API void simw_record_stop(void);

/* Read a recording of length bytes for a replay: 0, or 1 with the reason in
** err (larger than a recording may be, a line too long or too deep, not a
** recording, another format version, an unknown code page). */
SIMW_API int simw_replay_load(const char *text, size_t length, char *err, int capacity);
/* The host's code page the recording was made in. */
SIMW_API int simw_replay_code_page(void);
/* Make the recording's next call into a plug-in (QelMain or a hook), and
** answer every call it makes from the recording: 1 when one was made, 0 at
** the recording's end, -1 at the first divergence. */
SIMW_API int simw_replay_step(void);
/* The divergence, "" for none: where in file (its name as shown), the
** recorded line and the call made, one under the other. */
SIMW_API const char *simw_replay_report(const char *file);
SIMW_API void simw_replay_end(void);

#ifdef __cplusplus
}
#endif

#endif
