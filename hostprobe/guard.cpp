// Guarded buffers and the verdicts drawn from them.
#include "probe.h"

namespace probe {

// The count includes the guard: for a capacity of 16 callers pass 16 + kGuard = 32, since look
// reads that far and would take an unfilled unit for an overrun.
void fillPattern(char *buf, unsigned units) {
    for (unsigned i = 0; i < units; ++i) buf[i] = kNarrowPattern;
}

void fillPattern(WideChar *buf, unsigned units) {
    for (unsigned i = 0; i < units; ++i) buf[i] = kWidePattern;
}

// One loop for both widths: the pattern past the capacity, the pattern
// within it, and the first terminator within it.
template <typename Unit>
static Seen lookAt(const Unit *buf, unsigned capacity, int result, Unit pattern) {
    // Without a terminator the length stays 0, so it means an empty text only when terminated is
    // set.
    Seen s = {result, false, true, false, 0};
    for (unsigned i = capacity; i < capacity + kGuard; ++i)
        if (buf[i] != pattern) s.past = true;
    for (unsigned i = 0; i < capacity; ++i) {
        if (buf[i] != pattern) s.untouched = false;
        // Only the first zero counts: "abc" written into 8 units gives length 3, whatever follows
        // it.
        if (!s.terminated && buf[i] == 0) {
            s.terminated = true;
            s.length = i;
        }
    }
    return s;
}

Seen look(const char *buf, unsigned capacity, int result) {
    return lookAt(buf, capacity, result, kNarrowPattern);
}

Seen look(const WideChar *buf, unsigned capacity, int result) {
    return lookAt(buf, capacity, result, kWidePattern);
}

Verdict matched(int variant) {
    Verdict v = {variant, 0, 0};
    return v;
}

Verdict none(const char *op, const char *what) {
    Verdict v = {kNone, op, what};
    return v;
}

Verdict unknown(const char *why) {
    Verdict v = {kUnknown, 0, why};
    return v;
}

// The family has to start as kUnknown, so that its first probe sets it: matched(0) then makes it
// 0, and a later matched(1) turns it into none for good.
void agree(Verdict &family, Verdict probe) {
    if (family.variant == kNone || probe.variant == kUnknown) return;
    if (probe.variant == kNone || family.variant == kUnknown) {
        family = probe;
    } else if (family.variant != probe.variant) {
        family = none(probe.op, "answered as another variant than the family's other probes");
    }
}

}  // namespace probe
