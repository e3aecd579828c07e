// The recording's file in the native build, through the POSIX file API; it
// stands where the DLL has Windows' own. The stand-in's host runs in UTF-8
// unless told otherwise, and the native build renders narrow texts so.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "sink.h"

namespace rec {

namespace {

int g_fd = -1;
unsigned g_codePage = 65001;

// The code page hostsim runs its session in, from its variable; UTF-8 when
// there is none.
unsigned hostCodePage() {
    const char *v = getenv("HOSTSIM_CODEPAGE");
    unsigned cp = 0;
    for (int i = 0; v && v[i] >= '0' && v[i] <= '9' && cp <= 65535; ++i) cp = cp * 10 + (unsigned)(v[i] - '0');
    return v && *v && cp >= 1 && cp <= 65535 ? cp : 65001;
}

const unsigned kPathBytes = 4096;

// Declared before the first system call of a function, it restores errno on every return path.
struct KeepErrno {
    int saved;
    KeepErrno() : saved(errno) {}
    ~KeepErrno() { errno = saved; }
};

// Runs at dlclose or process exit; after an explicit sinkClose it finds -1 and does nothing.
__attribute__((destructor)) void closeAtUnload() { sinkClose(); }

// The recording's file, made new: never through a link (O_NOFOLLOW, and
// O_EXCL refuses whatever is there already).
int createNew(const char *path) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
}

// A file the administrator named that is there already is replaced only
// when it is a plain file of its own: not a link (O_NOFOLLOW), not a FIFO or
// a device (opened without blocking, then looked at), not a second name of
// another file. It is emptied only after that.
int replaceExisting(const char *path) {
    int fd = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool sinkOpen(const char *envName, const char *plugin) {
    KeepErrno keep;
    g_codePage = hostCodePage();
    char path[kPathBytes];
    unsigned at = 0;
    const char *named = getenv(envName);
    if (named && *named) {
        if (!pathAppend(path, at, kPathBytes, named)) return false;
        g_fd = createNew(path);
        if (g_fd < 0 && errno == EEXIST) g_fd = replaceExisting(path);
        return g_fd >= 0;
    }
    // NAME-PID-RANDOM.rec.jsonl in the temporary folder: a name no other
    // process can know ahead, made new.
    const char *temp = getenv("TMPDIR");
    unsigned long long random;
    if (getentropy(&random, sizeof random) != 0) return false;
    const unsigned room = kPathBytes;
    if (!pathAppend(path, at, room, temp && *temp ? temp : "/tmp") || !pathAppend(path, at, room, "/") ||
        !pathAppend(path, at, room, plugin) || !pathAppend(path, at, room, "-") ||
        !pathAppendNumber(path, at, room, (unsigned long long)getpid(), 10) || !pathAppend(path, at, room, "-") ||
        !pathAppendNumber(path, at, room, random, 16) || !pathAppend(path, at, room, ".rec.jsonl"))
        return false;
    g_fd = createNew(path);
    return g_fd >= 0;
}

bool sinkWrite(const char *bytes, unsigned n) {
    if (g_fd < 0) return false;
    KeepErrno keep;
    // write may take only part of the buffer, so the loop goes on from where it stopped. After
    // false, some of the bytes may already be in the file.
    while (n) {
        ssize_t written = write(g_fd, bytes, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        n -= (unsigned)written;
    }
    return true;
}

void sinkClose() {
    if (g_fd < 0) return;
    KeepErrno keep;
    close(g_fd);
    g_fd = -1;
}

unsigned sinkCodePage() { return g_codePage; }

void sinkTime(char out[32]) {
    time_t now = time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    strftime(out, 32, "%Y-%m-%dT%H:%M:%SZ", &t);
}

namespace {

// Windows-1252's characters of 0x80 to 0x9F (0 where it has none); the
// rest are Latin-1's.
const unsigned short kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

unsigned render1252(const unsigned char *s, unsigned n, WideChar *out) {
    for (unsigned i = 0; i < n; ++i) {
        unsigned c = s[i];
        unsigned short w = c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : (unsigned short)c;
        out[i] = (WideChar)(w ? w : 0xFFFD);
    }
    return n;
}

// 932 character by character: ASCII and the half-width katakana as
// themselves; a double-byte character, whose table the native build does
// not carry, as one U+FFFD (the bytes beside it are exact).
unsigned render932(const unsigned char *s, unsigned n, WideChar *out) {
    unsigned count = 0;
    for (unsigned i = 0; i < n; ++i) {
        unsigned c = s[i];
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (c < 0x80) out[count++] = (WideChar)c;
        else if (c >= 0xA1 && c <= 0xDF) out[count++] = (WideChar)(0xFF61 + (c - 0xA1));
        else {
            out[count++] = (WideChar)0xFFFD;
            if (lead && i + 1 < n) ++i;
        }
    }
    return count;
}

}  // namespace

// The host's bytes as UTF-16: UTF-8 with a byte that starts no well-formed
// sequence as U+FFFD, or 1252 or 932 as above.
unsigned sinkRender(const char *bytes, unsigned n, WideChar *out) {
    if (g_codePage == 1252) return render1252((const unsigned char *)bytes, n, out);
    if (g_codePage == 932) return render932((const unsigned char *)bytes, n, out);
    const unsigned char *s = (const unsigned char *)bytes;
    unsigned i = 0, count = 0;
    while (i < n) {
        unsigned c = s[i], need = 0, cp = 0, min = 0;
        if (c < 0x80) { cp = c; }
        else if (c >= 0xC2 && c <= 0xDF) { need = 1; cp = c & 0x1F; min = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { need = 2; cp = c & 0x0F; min = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { need = 3; cp = c & 0x07; min = 0x10000; }
        else { out[count++] = (WideChar)0xFFFD; ++i; continue; }
        bool ok = i + need < n || need == 0;
        for (unsigned k = 1; ok && k <= need; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out[count++] = (WideChar)0xFFFD;
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out[count++] = (WideChar)(0xD800 + ((cp - 0x10000) >> 10));
            out[count++] = (WideChar)(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[count++] = (WideChar)cp;
        }
        i += need + 1;
    }
    return count;
}

}  // namespace rec
