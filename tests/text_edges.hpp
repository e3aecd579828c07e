// What the tables of the plug-ins' text helpers share (text_edges_*.cpp):
// texts given as UTF-16 units, guard bytes after every buffer, and the count
// of failed cases that each table's exit code is. Compiled as a plug-in is
// (16-bit wide text, no exceptions, no C++ library).
#pragma once

#include <stddef.h>
#include <stdio.h>

namespace edges {

const char kGuard = 'Z';
const unsigned short kA = 'a';
const unsigned short kHei = 0x5E73;                 // 平: 3 bytes in 65001, 2 in 932
const unsigned short kE = 0xE9;                     // é: 932 lacks it
const unsigned short kHigh = 0xD83D, kLow = 0xDE00;  // U+1F600: 4 bytes in 65001

inline int& failures() {
    static int count = 0;
    return count;
}

inline void fail(const char* what, const char* why) {
    fprintf(stderr, "text edges: %s: %s\n", what, why);
    ++failures();
}

// A terminated wide text of up to 15 units.
struct Units {
    wchar_t u[16];
};

inline Units units(const unsigned short* s) {
    Units w;
    size_t i = 0;
    for (; s[i] && i < 15; ++i) w.u[i] = (wchar_t)s[i];
    w.u[i] = 0;
    return w;
}

// Fails the case when anything past the first size elements of buf changed.
template <typename T, size_t N>
void guarded(const char* what, const T (&buf)[N], size_t size) {
    for (size_t i = size; i < N; ++i)
        if (buf[i] != (T)kGuard) {
            fail(what, "written past the buffer");
            return;
        }
}

// The table's exit code: the number of failed cases.
inline int finish(const char* table) {
    if (failures() == 0) printf("%s: every case passed\n", table);
    return failures();
}

}  // namespace edges
