// vaultbridge's text helpers called directly at their buffers' edges,
// compiled as the plug-in compiles them (16-bit wide text, no exceptions),
// against the stand-in's host conversions: each case a line of the table,
// its buffer followed by guard bytes that must stay untouched. The exit code
// is the number of cases that failed; each is named on standard error.
#include <string.h>

#include "simworld.h"
#include "state.h"
#include "text.h"
#include "text_edges.hpp"

namespace {

using namespace edges;

// formatText and copyText at size - 1, size and size + 1 bytes.
void narrowCases() {
    const struct {
        const char *text;
        TextResult result;
        const char *written;
    } cases[] = {
        {"abcdefg", TEXT_OK, "abcdefg"},
        {"abcdefgh", TEXT_TOO_LONG, "abcdefg"},
        {"abcdefghi", TEXT_TOO_LONG, "abcdefg"},
    };
    for (const auto &c : cases) {
        char buf[12];
        memset(buf, kGuard, sizeof buf);
        if (formatText(buf, 8, "%s", c.text) != c.result || strcmp(buf, c.written) != 0) fail(c.text, "formatText");
        guarded("formatText", buf, 8);
        memset(buf, kGuard, sizeof buf);
        if (copyText(buf, 8, c.text) != c.result || strcmp(buf, c.written) != 0) fail(c.text, "copyText");
        guarded("copyText", buf, 8);
    }
}

bool sameUnits(const wchar_t *a, const Units &b) { return sameWide(a, b.u) != 0; }

// keepVaultText at count - 1, count and count + 1 units, a pair at the cut.
void keepCases() {
    const struct {
        const char *what;
        unsigned short source[8];
        unsigned short kept[8];
    } cases[] = {
        {"3 units in 4", {kA, kA, kA}, {kA, kA, kA}},
        {"4 units in 4", {kA, kA, kA, kA}, {kA, kA, kA}},
        {"5 units in 4", {kA, kA, kA, kA, kA}, {kA, kA, kA}},
        {"a pair ending at 3 units", {kA, kHigh, kLow}, {kA, kHigh, kLow}},
        {"a pair across the cut", {kA, kA, kHigh, kLow}, {kA, kA}},
    };
    for (const auto &c : cases) {
        wchar_t buf[8];
        for (wchar_t &u : buf) u = (wchar_t)kGuard;
        keepVaultText(buf, 4, units(c.source).u);
        if (!sameUnits(buf, units(c.kept))) fail(c.what, "keepVaultText");
        guarded(c.what, buf, 4);
    }
}

// narrowExact into 8 bytes, in 65001 and 932: exact, too long by one byte,
// or holding a character the code page lacks.
void exactCases() {
    const struct {
        const char *what;
        int codePage;
        unsigned short source[8];
        TextResult result;
    } cases[] = {
        {"7 bytes of 3-byte characters and a letter", 65001, {kHei, kHei, kA}, TEXT_OK},
        {"8 bytes: two letters and two 3-byte characters", 65001, {kA, kA, kHei, kHei}, TEXT_TOO_LONG},
        {"7 bytes with a pair", 65001, {kA, kA, kA, kHigh, kLow}, TEXT_OK},
        {"8 bytes with a pair", 65001, {kA, kA, kA, kA, kHigh, kLow}, TEXT_TOO_LONG},
        {"932: 7 bytes", 932, {kHei, kHei, kHei, kA}, TEXT_OK},
        {"932: 8 bytes", 932, {kHei, kHei, kHei, kHei}, TEXT_TOO_LONG},
        {"932: a character it lacks", 932, {kHei, kE}, TEXT_BAD_CHAR},
    };
    for (const auto &c : cases) {
        char buf[12];
        simw_set_code_page(c.codePage);
        memset(buf, kGuard, sizeof buf);
        TextResult r = narrowExact(units(c.source).u, buf, 8, 0);
        if (r != c.result) fail(c.what, "narrowExact's result");
        if (r != TEXT_OK && buf[0] != '\0') fail(c.what, "a text not exact left in the buffer");
        guarded(c.what, buf, 8);
    }
    simw_set_code_page(65001);
}

}  // namespace

int main() {
    simw_reset();
    narrowCases();
    keepCases();
    exactCases();
    return finish("text edges of vaultbridge");
}
