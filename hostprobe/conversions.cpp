// The host's conversions: a character the code page lacks, a text longer
// than the capacity, the code page itself.
#include "probe.h"

namespace probe {

namespace {

const unsigned kCap = 16;  // the capacity a conversion is given, in units

const char *const kToNarrow = "qelCnv_convertUnicodeToMultibyte";
const char *const kToWide = "qelCnv_convertMultibyteToUnicode";

Seen toNarrow(const WideChar *src, char *buf, unsigned capacity) {
    fillPattern(buf, capacity + kGuard);
    return look(buf, capacity, qelCnv_convertUnicodeToMultibyte(src, -1, buf, (int)capacity));
}

Seen toWide(const char *src, WideChar *buf, unsigned capacity) {
    fillPattern(buf, capacity + kGuard);
    return look(buf, capacity, qelCnv_convertMultibyteToUnicode(src, -1, buf, (int)capacity));
}

// A whole conversion: success, terminated within the capacity, nothing past it.
bool whole(const Seen &s) { return s.result == QEL_SUCCESS && s.terminated && !s.past; }

unsigned textLength(const char *s) {
    unsigned n = 0;
    while (s[n]) ++n;
    return n;
}

bool sameUnits(const char *a, const char *b, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool sameUnits(const WideChar *a, const WideChar *b, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The bytes of a conversion are exactly expected.
bool bytesAre(const char *buf, const Seen &s, const char *expected) {
    return whole(s) && s.length == textLength(expected) && sameUnits(buf, expected, s.length);
}

// A wide character the code page lacks, between two letters: a Han
// character in 1252, an accented letter in 932, a lone surrogate half
// (a character of no code page) elsewhere.
const WideChar *lackingText(unsigned codePage) {
    static const WideChar kHan[] = {'a', 0x5E73, 'b', 0};
    static const WideChar kAcute[] = {'a', 0x00E9, 'b', 0};
    static const WideChar kLone[] = {'a', 0xD800, 'b', 0};
    return codePage == 1252 ? kHan : codePage == 932 ? kAcute : kLone;
}

// A conversion of a text with a character the other side lacks; inPlace:
// the text written keeps the letters around it.
Verdict lackingVerdict(const Seen &s, bool inPlace, const char *op) {
    if (s.past) return none(op, "wrote past the capacity it was given");
    if (s.untouched) return s.result != QEL_SUCCESS ? matched(2) : none(op, "succeeded and wrote nothing");
    if (!s.terminated) return none(op, "left the output without its terminator");
    if (!inPlace) return none(op, "wrote a text other than the source with a character in place of the one lacking");
    return matched(s.result == QEL_SUCCESS ? 0 : 1);
}

// A conversion of a text longer than the capacity; cutWell: what it wrote
// is the source cut between characters.
Verdict longVerdict(const Seen &s, bool cutWell, const char *op) {
    if (s.past) return none(op, "wrote past the capacity it was given");
    if (s.untouched) return s.result != QEL_SUCCESS ? matched(2) : none(op, "succeeded and wrote nothing");
    if (!s.terminated) return none(op, "left the output without its terminator");
    if (!cutWell) return none(op, "wrote a text that is not the source cut between characters");
    return matched(s.result != QEL_SUCCESS ? 0 : 1);
}

// What was written is a non-empty beginning of full that ends where one of
// its characters ends (bounds: the offsets where characters end).
template <typename Unit>
bool cutBetween(const Unit *got, const Seen &s, const Unit *full, const unsigned *bounds, unsigned boundCount) {
    if (s.length == 0 || !sameUnits(got, full, s.length)) return false;
    for (unsigned i = 0; i < boundCount; ++i)
        if (bounds[i] == s.length) return true;
    return false;
}

void probeLacking(Findings &f) {
    Verdict &family = f.family[kLacking];
    char narrow[kCap + kGuard];
    const WideChar *src = lackingText(f.codePage);
    Seen s = toNarrow(src, narrow, kCap);
    agree(family, lackingVerdict(s, s.terminated && s.length >= 3 && narrow[0] == 'a' && narrow[s.length - 1] == 'b',
                                 kToNarrow));

    // Bytes that are no character: the first of these the host does not
    // take for a character of its code page (one it converts back whole).
    static const char *const kCandidates[] = {"a\xFF", "a\x81", "a\x80"};
    for (const char *bytes : kCandidates) {
        WideChar wide[kCap + kGuard];
        Seen w = toWide(bytes, wide, kCap);
        if (whole(w) && !w.untouched) {
            char back[kCap + kGuard];
            Seen b = toNarrow(wide, back, kCap);
            if (whole(b) && b.length == textLength(bytes) && sameUnits(back, bytes, b.length)) continue;
        }
        agree(family, lackingVerdict(w, w.terminated && w.length >= 2 && wide[0] == 'a', kToWide));
        f.noCharacter = bytes;
        break;
    }
}

void probeLong(Findings &f) {
    Verdict &family = f.family[kLong];
    static const unsigned kAll[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned cap = 5;

    char narrow[kCap + kGuard];
    Seen s = toNarrow(L"abcdefgh", narrow, cap);
    agree(family, longVerdict(s, cutBetween(narrow, s, "abcdefgh", kAll, 8), kToNarrow));

    WideChar wide[kCap + kGuard];
    Seen w = toWide("abcdefgh", wide, cap);
    agree(family, longVerdict(w, cutBetween(wide, w, L"abcdefgh", kAll, 8), kToWide));

    // A cut that could fall inside a character of two or more bytes.
    if (f.codePage == 65001 || f.codePage == 932) {
        static const WideChar kTwice[] = {'a', 0x5E73, 0x5E73, 0};
        const char *full = f.codePage == 932 ? "a\x95\xBD\x95\xBD" : "a\xE5\xB9\xB3\xE5\xB9\xB3";
        unsigned n = f.codePage == 932 ? 2 : 3;
        unsigned bounds[] = {1, 1 + n};
        Seen c = toNarrow(kTwice, narrow, 1 + 2 * n);
        agree(family, longVerdict(c, cutBetween(narrow, c, full, bounds, 2), kToNarrow));
    }
    // A cut that could fall between the two halves of a pair.
    if (f.codePage == 65001) {
        static const WideChar kPairs[] = {'a', 0xD83D, 0xDE00, 0xD83D, 0xDE00, 0};
        static const unsigned kPairBounds[] = {1, 3, 5};
        Seen p = toWide("a\xF0\x9F\x98\x80\xF0\x9F\x98\x80", wide, 5);
        agree(family, longVerdict(p, cutBetween(wide, p, kPairs, kPairBounds, 3), kToWide));
    }
}

}  // namespace

unsigned learnCodePage() {
    char acute[kCap + kGuard], han[kCap + kGuard];
    Seen a = toNarrow(L"\u00E9", acute, kCap);
    Seen h = toNarrow(L"\u5E73", han, kCap);
    if (bytesAre(acute, a, "\xC3\xA9") && bytesAre(han, h, "\xE5\xB9\xB3")) return 65001;
    if (bytesAre(acute, a, "\xE9")) return 1252;
    if (bytesAre(han, h, "\x95\xBD")) return 932;
    return 0;
}

void probeConversions(Findings &f) {
    probeLacking(f);
    probeLong(f);
}

// The lent C runtime's conversions, held to their standard meaning: the
// count of bytes or units written without the terminator, the terminator
// only where there is room, nothing past count, and (size_t)-1 for a
// character the code page cannot hold.
void probeRuntime(Findings &f) {
    Verdict &family = f.family[kCrt];
    const size_t kFailed = (size_t)-1;
    const char *const toNarrowOp = "wcstombs", *const toWideOp = "mbstowcs";
    char narrow[kCap + kGuard];
    WideChar wide[kCap + kGuard];

    fillPattern(narrow, kCap + kGuard);
    size_t r = qelCrt_wcstombs(narrow, L"abc", 8);
    Seen s = look(narrow, 8, 0);
    if (s.past) agree(family, none(toNarrowOp, "wrote past the count it was given"));
    else if (r != 3 || !s.terminated || s.length != 3 || !sameUnits(narrow, "abc", 3))
        agree(family, none(toNarrowOp, "did not convert a short text whole"));

    fillPattern(narrow, kCap + kGuard);
    r = qelCrt_wcstombs(narrow, L"abcdefgh", 4);
    s = look(narrow, 4, 0);
    if (s.past) agree(family, none(toNarrowOp, "wrote past the count it was given"));
    else if (r != 4 || !sameUnits(narrow, "abcd", 4)) agree(family, none(toNarrowOp, "did not stop at the count"));

    if (qelCrt_wcstombs(0, L"abc", 0) != 3) agree(family, none(toNarrowOp, "did not measure a text"));
    fillPattern(narrow, kCap + kGuard);
    r = qelCrt_wcstombs(narrow, lackingText(f.codePage), kCap);
    if (look(narrow, kCap, 0).past) agree(family, none(toNarrowOp, "wrote past the count it was given"));
    else if (r != kFailed) agree(family, none(toNarrowOp, "did not answer -1 for a character the code page lacks"));

    fillPattern(wide, kCap + kGuard);
    r = qelCrt_mbstowcs(wide, "abc", 8);
    s = look(wide, 8, 0);
    if (s.past) agree(family, none(toWideOp, "wrote past the count it was given"));
    else if (r != 3 || !s.terminated || s.length != 3 || !sameUnits(wide, L"abc", 3))
        agree(family, none(toWideOp, "did not convert a short text whole"));

    fillPattern(wide, kCap + kGuard);
    r = qelCrt_mbstowcs(wide, "abcdefgh", 4);
    s = look(wide, 4, 0);
    if (s.past) agree(family, none(toWideOp, "wrote past the count it was given"));
    else if (r != 4 || !sameUnits(wide, L"abcd", 4)) agree(family, none(toWideOp, "did not stop at the count"));

    if (f.noCharacter) {
        fillPattern(wide, kCap + kGuard);
        r = qelCrt_mbstowcs(wide, f.noCharacter, kCap);
        if (look(wide, kCap, 0).past) agree(family, none(toWideOp, "wrote past the count it was given"));
        else if (r != kFailed) agree(family, none(toWideOp, "did not answer -1 for bytes that are no character"));
    }
    agree(family, matched(0));
}

}  // namespace probe
