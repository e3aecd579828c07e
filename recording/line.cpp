// One line of a recording, in a fixed buffer: JSON values as the recording
// format keeps the platform interface's values.
#include "line.h"
#include "sink.h"

namespace rec {

namespace {

// Streams JSON text straight into the caller's buffer, with no tree built in between. The body's
// characters go through put, which checks the space, while separate decides from the flags in Line
// whether a comma is due first. A line runs from lineBegin through beginObject, keys with their
// values and endObject to lineFinish, which sets the sequence number into the room left in front.
// Running out of space or depth only sets overflow and the calls carry on, so the caller has to
// look at that flag.
const char kHex[] = "0123456789ABCDEF";

// Once the buffer is full, len stops growing and later characters are dropped too, so what is kept
// is a prefix of the line. Only lineBegin clears overflow.
void put(Line &l, char c) {
    if (l.len + 1 >= kLineCapacity) {
        l.overflow = true;
        return;
    }
    l.buf[l.len++] = c;
}

void putText(Line &l, const char *s) {
    while (*s) put(l, *s++);
}

// The comma before a value or a key, where one is due.
void separate(Line &l) {
    // A key has already placed its comma, so its value takes none. In {"a":1,"b":2} the comma
    // comes from the key b, which finds needComma set by the key a.
    if (l.afterKey) {
        l.afterKey = false;
        return;
    }
    if (l.needComma[l.depth]) put(l, ',');
    l.needComma[l.depth] = true;
}

// One code point inside a JSON string, escaped as nlohmann-json dumps it.
void putCodePoint(Line &l, unsigned cp) {
    // cp must be at most 0x10FFFF and no surrogate; callers replace lone ones first. From 0x80 up
    // it is written as UTF-8: 0x20AC becomes E2 82 AC.
    switch (cp) {
    case '"': putText(l, "\\\""); return;
    case '\\': putText(l, "\\\\"); return;
    case '\b': putText(l, "\\b"); return;
    case '\f': putText(l, "\\f"); return;
    case '\n': putText(l, "\\n"); return;
    case '\r': putText(l, "\\r"); return;
    case '\t': putText(l, "\\t"); return;
    default: break;
    }
    if (cp < 0x20) {
        const char lower[] = "0123456789abcdef";
        putText(l, "\\u00");
        put(l, lower[cp >> 4]);
        put(l, lower[cp & 15]);
    } else if (cp < 0x80) {
        put(l, (char)cp);
    } else if (cp < 0x800) {
        put(l, (char)(0xC0 | (cp >> 6)));
        put(l, (char)(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        put(l, (char)(0xE0 | (cp >> 12)));
        put(l, (char)(0x80 | ((cp >> 6) & 0x3F)));
        put(l, (char)(0x80 | (cp & 0x3F)));
    } else {
        put(l, (char)(0xF0 | (cp >> 18)));
        put(l, (char)(0x80 | ((cp >> 12) & 0x3F)));
        put(l, (char)(0x80 | ((cp >> 6) & 0x3F)));
        put(l, (char)(0x80 | (cp & 0x3F)));
    }
}

bool isHigh(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-16 units as a JSON string; a lone surrogate reads as U+FFFD.
void putWideString(Line &l, const WideChar *s, long long n) {
    put(l, '"');
    for (long long i = 0; i < n; ++i) {
        // The cast through unsigned short keeps a unit within 0 to 0xFFFF even if WideChar is
        // signed; sign extension would defeat the surrogate tests.
        unsigned u = (unsigned)(unsigned short)s[i];
        if (isHigh(u) && i + 1 < n && isLow((unsigned)(unsigned short)s[i + 1])) {
            unsigned low = (unsigned)(unsigned short)s[++i];
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            putCodePoint(l, 0x10000u + ((u - 0xD800u) << 10) + (low - 0xDC00u));
        } else if (isHigh(u) || isLow(u)) {
            putCodePoint(l, 0xFFFD);
        } else {
            putCodePoint(l, u);
        }
    }
    put(l, '"');
}

bool wellFormed(const WideChar *s, long long n) {
    for (long long i = 0; i < n; ++i) {
        unsigned u = (unsigned)(unsigned short)s[i];
        if (isHigh(u) && i + 1 < n && isLow((unsigned)(unsigned short)s[i + 1])) {
            ++i;
        } else if (isHigh(u) || isLow(u)) {
            return false;
        }
    }
    return true;
}

// The rendering of a narrow text that is not all ASCII, built in pieces of
// this many bytes.
const unsigned kRenderPiece = 1024;

}  // namespace

void lineBegin(Line &l, char *buf) {
    l.buf = buf;
    // The first thing written must be beginObject, so that its brace lands at kSeqRoom, the byte
    // lineFinish writes over.
    l.len = kSeqRoom;
    l.overflow = false;
    l.depth = 0;
    l.needComma[0] = false;
    l.afterKey = false;
}

namespace {

void openBracket(Line &l, char bracket) {
    separate(l);
    put(l, bracket);
    // depth stays at most kMaxDepth - 1, the last index of needComma. With 16 levels, the
    // sixteenth nested bracket is refused and the line marked as overflowed.
    if (l.depth + 1 >= kMaxDepth) {
        l.overflow = true;
        return;
    }
    l.needComma[++l.depth] = false;
}

void closeBracket(Line &l, char bracket) {
    put(l, bracket);
    if (l.depth > 0) --l.depth;
}

}  // namespace

void beginObject(Line &l) { openBracket(l, '{'); }
void endObject(Line &l) { closeBracket(l, '}'); }
void beginArray(Line &l) { openBracket(l, '['); }
void endArray(Line &l) { closeBracket(l, ']'); }

// The name is written without escaping, so it must hold no quote, backslash or control character.
void key(Line &l, const char *name) {
    separate(l);
    put(l, '"');
    putText(l, name);
    putText(l, "\":");
    l.afterKey = true;
}

void valueNull(Line &l) {
    separate(l);
    putText(l, "null");
}

void valueBool(Line &l, bool v) {
    separate(l);
    putText(l, v ? "true" : "false");
}

void valueUnsigned(Line &l, unsigned long long v) {
    separate(l);
    char digits[24];
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) put(l, digits[--n]);
}

void valueSigned(Line &l, long long v) {
    if (v >= 0) {
        valueUnsigned(l, (unsigned long long)v);
        return;
    }
    separate(l);
    put(l, '-');
    l.afterKey = true;  // the digits follow without a comma
    // Subtracting in unsigned arithmetic gives the magnitude even for the smallest long long,
    // whose negation would overflow as a signed value.
    valueUnsigned(l, 0ull - (unsigned long long)v);
}

void valueAddress(Line &l, const void *p) {
    if (!p) {
        valueNull(l);
        return;
    }
    separate(l);
    unsigned long long v = (unsigned long long)(__UINTPTR_TYPE__)p;
    putText(l, "\"0x");
    // The width is fixed by the pointer size, leading zeros included: 16 digits for 8-byte
    // pointers, 8 for 4-byte ones.
    for (int shift = (int)sizeof(void *) * 8 - 4; shift >= 0; shift -= 4) put(l, kHex[(v >> shift) & 15]);
    put(l, '"');
}

void valueAscii(Line &l, const char *s) {
    separate(l);
    put(l, '"');
    while (*s) putCodePoint(l, (unsigned char)*s++);
    put(l, '"');
}

void valueMasked(Line &l, long long n) {
    separate(l);
    put(l, '"');
    for (long long i = 0; i < n; ++i) put(l, '_');
    put(l, '"');
}

// The unit at s[limit] is never read, so a terminator exactly there counts as not found.
long long narrowLength(const char *s, long long limit, bool *terminated) {
    long long n = 0;
    while (n < limit && s[n]) ++n;
    *terminated = n < limit;
    return n;
}

long long wideLength(const WideChar *s, long long limit, bool *terminated) {
    long long n = 0;
    while (n < limit && s[n]) ++n;
    *terminated = n < limit;
    return n;
}

void valueNarrow(Line &l, const char *s, long long n) {
    if (!s) {
        valueNull(l);
        return;
    }
    if (n < 0) {
        bool terminated;
        n = narrowLength(s, kTextUnits, &terminated);
    } else if (n > kTextUnits) {
        n = kTextUnits;
    }
    bool ascii = true;
    for (long long i = 0; i < n; ++i) ascii = ascii && (unsigned char)s[i] < 0x80;
    // Plain ASCII, the empty text included, becomes a simple string. Anything else becomes an
    // object with the exact bytes in hex and a readable rendering.
    if (ascii) {
        separate(l);
        put(l, '"');
        for (long long i = 0; i < n; ++i) putCodePoint(l, (unsigned char)s[i]);
        put(l, '"');
        return;
    }
    beginObject(l);
    key(l, "bytes");
    put(l, '"');
    for (long long i = 0; i < n; ++i) {
        put(l, kHex[(unsigned char)s[i] >> 4]);
        put(l, kHex[(unsigned char)s[i] & 15]);
    }
    put(l, '"');
    l.needComma[l.depth] = true;
    // The string went out through put, not separate, so the flag set by key is still up. Left so,
    // the next key would lose its comma.
    l.afterKey = false;
    key(l, "text");
    // Rendered in pieces, each cut after a byte below 0x80 where one is
    // near, so that a character of two bytes is seldom split.
    put(l, '"');
    WideChar units[kRenderPiece];
    long long at = 0;
    while (at < n) {
        long long piece = n - at < (long long)kRenderPiece ? n - at : (long long)kRenderPiece;
        if (at + piece < n) {
            // With 1024 bytes in hand and the last 24 of them 0x80 or above, cut stops at 1000. If
            // no lower byte turns up in the second half, the full piece is taken, so the loop
            // always advances.
            long long cut = piece;
            while (cut > piece / 2 && (unsigned char)s[at + cut - 1] >= 0x80) --cut;
            if (cut > piece / 2) piece = cut;
        }
        unsigned count = sinkRender(s + at, (unsigned)piece, units);
        for (unsigned i = 0; i < count; ++i) {
            unsigned u = (unsigned)(unsigned short)units[i];
            if (isHigh(u) && i + 1 < count && isLow((unsigned)(unsigned short)units[i + 1])) {
                unsigned low = (unsigned)(unsigned short)units[++i];
                putCodePoint(l, 0x10000u + ((u - 0xD800u) << 10) + (low - 0xDC00u));
            } else {
                putCodePoint(l, isHigh(u) || isLow(u) ? 0xFFFD : u);
            }
        }
        at += piece;
    }
    put(l, '"');
    // endObject does not clear this flag; left set, it would swallow the comma before whatever
    // follows the object.
    l.afterKey = false;
    endObject(l);
}

void valueWide(Line &l, const WideChar *s, long long n) {
    if (!s) {
        valueNull(l);
        return;
    }
    if (n < 0) {
        bool terminated;
        n = wideLength(s, kTextUnits, &terminated);
    } else if (n > kTextUnits) {
        n = kTextUnits;
    }
    // Ill-formed UTF-16 cannot be restored from a string with U+FFFD in it, so its units are also
    // kept, four hex digits each.
    if (wellFormed(s, n)) {
        separate(l);
        putWideString(l, s, n);
        return;
    }
    beginObject(l);
    key(l, "units");
    put(l, '"');
    for (long long i = 0; i < n; ++i) {
        unsigned u = (unsigned)(unsigned short)s[i];
        put(l, kHex[(u >> 12) & 15]);
        put(l, kHex[(u >> 8) & 15]);
        put(l, kHex[(u >> 4) & 15]);
        put(l, kHex[u & 15]);
    }
    put(l, '"');
    l.afterKey = false;
    l.needComma[l.depth] = true;
    key(l, "text");
    putWideString(l, s, n);
    l.afterKey = false;
    endObject(l);
}

const char *lineFinish(Line &l, unsigned long long seq, unsigned *length) {
    // This can itself set overflow, so the flag is final only after this call.
    put(l, '\n');
    // {"seq":N, right before the body, which begins after its own '{'.
    char head[kSeqRoom];
    unsigned n = 0;
    const char *open = "{\"seq\":";
    while (*open) head[n++] = *open++;
    char digits[24];
    int d = 0;
    do {
        digits[d++] = (char)('0' + seq % 10);
        seq /= 10;
    } while (seq);
    while (d) head[n++] = digits[--d];
    head[n++] = ',';
    // For seq 7 the head is 9 bytes and start is 24, so its comma falls on byte 32, over the
    // brace. That comma needs a member after it, so the body must not be empty. The longest head,
    // with 20 digits, is 28 bytes and fits the room.
    unsigned start = kSeqRoom + 1 - n;  // the body's '{' at kSeqRoom is replaced
    for (unsigned i = 0; i < n; ++i) l.buf[start + i] = head[i];
    *length = l.len - start;
    return l.buf + start;
}

}  // namespace rec
