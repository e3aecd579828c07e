/*
** One line of a recording: a JSON object built in a fixed buffer, with the
** platform interface's values kept as the recording format keeps them
** (docs/recording.md). A line is begun without its sequence number, which
** the recording gives it when it writes the line, so that the lines of a
** hook called during a call are numbered in the order they are written.
*/
#ifndef RECORDING_LINE_H
#define RECORDING_LINE_H

#include "widechar.h"

namespace rec {

/* A text read up to its terminator is read at most this many units. */
const int kTextUnits = 32768;
/* Room before a line's body for {"seq":N, */
const unsigned kSeqRoom = 32;
/* The longest line: five texts of kTextUnits units at their widest
** (a lone surrogate's four hex digits and its six-byte escape each). */
const unsigned kLineCapacity = 2u * 1024u * 1024u;
const int kMaxDepth = 16;

struct Line {
    char *buf;            /* kLineCapacity bytes, the body from kSeqRoom */
    unsigned len;         /* bytes used, from the start of buf */
    bool overflow;        /* a value did not fit: the line is not written */
    int depth;
    bool needComma[kMaxDepth];
    bool afterKey;
};

void lineBegin(Line &l, char *buf);
void beginObject(Line &l);
void endObject(Line &l);
void beginArray(Line &l);
void endArray(Line &l);
void key(Line &l, const char *name);

void valueNull(Line &l);
void valueBool(Line &l, bool v);
void valueSigned(Line &l, long long v);
void valueUnsigned(Line &l, unsigned long long v);
void valueAddress(Line &l, const void *p);
/* An ASCII text of the recording's own (an operation's name, a reason). */
void valueAscii(Line &l, const char *s);
/* A text kept by its length alone: n underscores, one for each unit. */
void valueMasked(Line &l, long long n);
/* A narrow text in the host's code page: n bytes, or up to its terminator
** (at most kTextUnits) when n < 0; null as null. */
void valueNarrow(Line &l, const char *s, long long n);
/* A wide text: n units, or up to its terminator when n < 0; null as null. */
void valueWide(Line &l, const WideChar *s, long long n);

/* Units up to the terminator within limit; *terminated says whether one was
** found there. */
long long narrowLength(const char *s, long long limit, bool *terminated);
long long wideLength(const WideChar *s, long long limit, bool *terminated);

/* The same for either kind of text, by its unit. */
inline long long textLength(const char *s, long long limit, bool *terminated) {
    return narrowLength(s, limit, terminated);
}
inline long long textLength(const WideChar *s, long long limit, bool *terminated) {
    return wideLength(s, limit, terminated);
}
inline void valueText(Line &l, const char *s, long long n) { valueNarrow(l, s, n); }
inline void valueText(Line &l, const WideChar *s, long long n) { valueWide(l, s, n); }

/* Writes the sequence number in front of the body and returns the whole
** line, ending in "}\n" (the caller has closed the object). */
const char *lineFinish(Line &l, unsigned long long seq, unsigned *length);

}  // namespace rec

#endif
