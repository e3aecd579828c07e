// File names and configuration variables: the host's own answers on
// inputs that hold no open question, held to what the interface promises.
#include "probe.h"

namespace probe {

namespace {

// Room for any part of the probe's path; the host is given no capacity.
const unsigned kPart = 260;
const char *const kPath = "C:\\probe\\name.ext";

bool sameText(const char *a, const char *b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// A text the host wrote into a buffer of kPart bytes it was given no
// capacity for; "" when it is sound.
const char *partFault(const Seen &s) {
    if (s.past) return "wrote past a buffer of 260 bytes for a part of a short path";
    if (!s.terminated) return "left a part without its terminator";
    return "";
}

}  // namespace

void probeFileNames(Findings &f) {
    Verdict &names = f.family[kNames];
    char device[kPart + kGuard], directory[kPart + kGuard], name[kPart + kGuard], extension[kPart + kGuard];
    char *parts[] = {device, directory, name, extension};
    for (char *p : parts) fillPattern(p, kPart + kGuard);
    int r = qelFile_parseName(kPath, device, directory, name, extension);
    for (char *p : parts) {
        const char *fault = partFault(look(p, kPart, r));
        if (*fault) agree(names, none("qelFile_parseName", fault));
    }
    if (r != QEL_SUCCESS) agree(names, none("qelFile_parseName", "failed on a short plain path"));
    if (names.variant != kNone) {
        char joined[kPart + kGuard];
        fillPattern(joined, kPart + kGuard);
        int b = qelFile_buildName(joined, device, directory, name, extension);
        Seen s = look(joined, kPart, b);
        const char *fault = partFault(s);
        if (*fault) agree(names, none("qelFile_buildName", fault));
        else if (b != QEL_SUCCESS) agree(names, none("qelFile_buildName", "failed on the parts of a short plain path"));
        f.namesKept = *fault == 0 && b == QEL_SUCCESS && sameText(joined, kPath);
    }
    agree(names, matched(0));

    // A variable nobody defines, asked for as propstamp asks for its switch
    // and with a buffer.
    Verdict &variables = f.family[kVariables];
    const char *const undefined = "HOSTPROBE_NEVER_DEFINED";
    if (qelSystem_getCfgVar(0, undefined, 0) == QEL_SUCCESS)
        agree(variables, none("qelSystem_getCfgVar", "answered 0 (defined) for a variable nobody defines"));
    char value[kPart + kGuard];
    fillPattern(value, kPart + kGuard);
    int v = qelSystem_getCfgVar(value, undefined, 16);
    if (look(value, 16, v).past) agree(variables, none("qelSystem_getCfgVar", "wrote past the capacity it was given"));
    else if (v == QEL_SUCCESS)
        agree(variables, none("qelSystem_getCfgVar", "answered 0 (defined) for a variable nobody defines"));
    agree(variables, matched(0));
}

}  // namespace probe
