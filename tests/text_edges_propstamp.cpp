// propstamp's text helpers called directly at their buffers' edges, compiled
// as the plug-in compiles them (16-bit wide text, no exceptions), against
// the stand-in's lent wide-string functions: each case a line of the table,
// its buffer followed by guard bytes that must stay untouched. The exit code
// is the number of cases that failed; each is named on standard error.
#include <string.h>

#include "propstamp.h"
#include "simworld.h"
#include "text_edges.hpp"

namespace {

using namespace edges;

struct NarrowCase {
    const char *what;
    int codePage;
    unsigned short source[16];
    size_t size;
    TextResult result;
    const char *written;  // UTF-8 for 65001, bytes of the code page otherwise
};

// size - 1, size and size + 1 bytes of narrow text, in one-, two-, three-
// and four-byte characters, with a character the code page lacks.
const NarrowCase kNarrow[] = {
    {"7 one-byte characters in 8", 65001, {kA, kA, kA, kA, kA, kA, kA}, 8, TEXT_OK, "aaaaaaa"},
    {"8 one-byte characters in 8", 65001, {kA, kA, kA, kA, kA, kA, kA, kA}, 8, TEXT_TOO_LONG, "aaaaaaa"},
    {"9 one-byte characters in 8", 65001, {kA, kA, kA, kA, kA, kA, kA, kA, kA}, 8, TEXT_TOO_LONG, "aaaaaaa"},
    {"two 3-byte characters and a letter: 7 bytes", 65001, {kHei, kHei, kA}, 8, TEXT_OK, "\xE5\xB9\xB3\xE5\xB9\xB3" "a"},
    {"two letters and two 3-byte characters: 8 bytes", 65001, {kA, kA, kHei, kHei}, 8, TEXT_TOO_LONG,
     "aa\xE5\xB9\xB3"},
    {"three 3-byte characters: 9 bytes", 65001, {kHei, kHei, kHei}, 8, TEXT_TOO_LONG, "\xE5\xB9\xB3\xE5\xB9\xB3"},
    {"a pair after 3 letters: 7 bytes", 65001, {kA, kA, kA, kHigh, kLow}, 8, TEXT_OK, "aaa\xF0\x9F\x98\x80"},
    {"a pair after 4 letters: 8 bytes", 65001, {kA, kA, kA, kA, kHigh, kLow}, 8, TEXT_TOO_LONG, "aaaa"},
    {"932: three 2-byte characters and a letter", 932, {kHei, kHei, kHei, kA}, 8, TEXT_OK,
     "\x95\xBD\x95\xBD\x95\xBD" "a"},
    {"932: four 2-byte characters: 8 bytes", 932, {kHei, kHei, kHei, kHei}, 8, TEXT_TOO_LONG,
     "\x95\xBD\x95\xBD\x95\xBD"},
    {"932: a character it lacks, 7 bytes", 932, {kHei, kHei, kHei, kE}, 8, TEXT_BAD_CHAR, "\x95\xBD\x95\xBD\x95\xBD?"},
    {"932: a character it lacks, 8 bytes", 932, {kHei, kHei, kHei, kA, kE}, 8, TEXT_TOO_LONG,
     "\x95\xBD\x95\xBD\x95\xBD" "a"},
    {"932: a character it lacks, 1 byte in 2", 932, {kE}, 2, TEXT_BAD_CHAR, "?"},
    {"932: a character it lacks, 2 bytes in 2", 932, {kA, kE}, 2, TEXT_TOO_LONG, "a"},
};

void narrowCases() {
    for (const NarrowCase &c : kNarrow) {
        char buf[24];
        Units src = units(c.source);
        simw_set_code_page(c.codePage);
        memset(buf, kGuard, sizeof buf);
        TextResult r = toNarrow(buf, c.size, src.u);
        if (r != c.result) fail(c.what, "another result");
        if (strcmp(buf, c.written) != 0) fail(c.what, "another text");
        guarded(c.what, buf, c.size);
    }
}

struct WideCase {
    const char *what;
    unsigned short source[16];
    size_t count;
    int whole;
    unsigned short written[16];
};

// copyWide at count - 1, count and count + 1 units, a pair at the cut.
const WideCase kWide[] = {
    {"3 units in 4", {kA, kA, kA}, 4, 1, {kA, kA, kA}},
    {"4 units in 4", {kA, kA, kA, kA}, 4, 0, {kA, kA, kA}},
    {"5 units in 4", {kA, kA, kA, kA, kA}, 4, 0, {kA, kA, kA}},
    {"a pair ending at 3 units", {kA, kHigh, kLow}, 4, 1, {kA, kHigh, kLow}},
    {"a pair across the cut", {kA, kA, kHigh, kLow}, 4, 0, {kA, kA}},
};

void wideCases() {
    for (const WideCase &c : kWide) {
        wchar_t buf[12];
        Units src = units(c.source), want = units(c.written);
        for (wchar_t &u : buf) u = (wchar_t)kGuard;
        if (copyWide(buf, c.count, src.u) != c.whole) fail(c.what, "whole or not, the other answer");
        size_t i = 0;
        for (; want.u[i] && buf[i] == want.u[i]; ++i) {
        }
        if (want.u[i] != 0 || buf[i] != 0) fail(c.what, "another text");
        guarded(c.what, buf, c.count);
    }
}

// A vault text in its buffer of 8 units: 5 units are whole; 6 may be a cut
// that left out a pair, 7 one at the buffer's end.
void cutCases() {
    const struct {
        size_t units;
        int mayBeCut;
    } cases[] = {{5, 0}, {6, 1}, {7, 1}};
    for (const auto &c : cases) {
        wchar_t text[8];
        for (size_t i = 0; i < c.units; ++i) text[i] = L'a';
        text[c.units] = 0;
        if (mayBeCut(text, 8) != c.mayBeCut) fail("mayBeCut", c.mayBeCut ? "a text that may be cut taken as whole"
                                                                         : "a whole text taken as maybe cut");
    }
}

}  // namespace

int main() {
    simw_reset();
    narrowCases();
    wideCases();
    cutCases();
    simw_set_code_page(65001);
    return finish("text edges of propstamp");
}
