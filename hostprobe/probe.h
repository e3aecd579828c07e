/*
** hostprobe: what one load learns of the host it runs in.
**
** Where the host's interface leaves an answer open (a character the code
** page lacks, a text longer than the capacity, a vault lookup into a buffer
** too small, ...), the probe asks the host small harmless questions and
** classifies each answer as one of the answers the stand-in offers as a host
** variant, or as none of them. Every output buffer is guarded: the capacity
** passed is smaller than the buffer, and the rest is filled with a pattern
** that no answer to the probe's questions holds.
**
** The probe only reads: conversions, file names, one configuration variable
** that is never defined, the active document and its paths. It keeps no
** document's name, path or contents, only lengths and classifications.
*/
#ifndef HOSTPROBE_PROBE_H
#define HOSTPROBE_PROBE_H

#include "qelhost.h"
#include "vxapi.h"

namespace probe {

/* Units of pattern past the capacity of every guarded buffer. */
const unsigned kGuard = 16;
const char kNarrowPattern = 0x7F;
const WideChar kWidePattern = (WideChar)0xFDD0;

/* What a call left in a guarded buffer of capacity units. */
struct Seen {
    int result;
    bool past;        /* a unit past the capacity changed */
    bool untouched;   /* no unit within the capacity changed */
    bool terminated;  /* a terminator within the capacity */
    unsigned length;  /* the units before it */
};

void fillPattern(char *buf, unsigned units);
void fillPattern(WideChar *buf, unsigned units);
/* buf holds capacity + kGuard units, filled with the pattern before the call. */
Seen look(const char *buf, unsigned capacity, int result);
Seen look(const WideChar *buf, unsigned capacity, int result);

/* A family's answer: one of its three variants, none of them, or not learnt. */
const int kNone = -1;
const int kUnknown = -2;
struct Verdict {
    int variant;
    const char *op;    /* the operation that answered so (for none), or 0 */
    const char *what;  /* what it did, for none and unknown */
};
Verdict matched(int variant);
Verdict none(const char *op, const char *what);
Verdict unknown(const char *why);
/* Takes one probe's verdict into the family's: the first none stays; a
** probe that names another variant than the ones before makes it none. */
void agree(Verdict &family, Verdict probe);

/* The families, in the order of the report and of the host variants. */
enum Family { kLacking, kLong, kLookup, kCrt, kNames, kVariables, kFamilies };

struct Findings {
    unsigned codePage;  /* 0 when the conversions fit none known */
    const char *noCharacter; /* bytes the host takes for no character, or 0 */
    Verdict family[kFamilies];
    bool namesKept;     /* the parts of a path joined give the path again */
    bool vaultDocument; /* the active document is a vault document */
    unsigned folderPathUnits, documentPathUnits, fileNameUnits;
};

/* The host's code page, from how it converts two characters. */
unsigned learnCodePage();
void probeConversions(Findings &f);  /* lacking, long */
void probeRuntime(Findings &f);      /* crt */
void probeFileNames(Findings &f);    /* names, variables */
void probeLookups(Findings &f);      /* lookup */

/* The report's text into buf (capacity bytes); false when it did not fit. */
bool composeReport(const Findings &f, char *buf, unsigned capacity, unsigned *length);

/* The report's default file name, hostprobe-PID-RANDOM.report.txt, RANDOM
** being the 8 random bytes in hexadecimal; out has room for 64 bytes. */
const unsigned kReportNameBytes = 64;
void defaultReportName(unsigned long pid, const unsigned char random[8], char *out);

/* The report's file: a new regular file, never one a link or a device
** stands for, named by HOSTPROBE_REPORT or made in the temporary folder
** under a name no other process can predict. Its name goes into path (room
** for pathUnits units) as wide text. False when no file could be made. */
bool writeReportFile(const char *text, unsigned length, WideChar *path, unsigned pathUnits);

}  // namespace probe

#endif
