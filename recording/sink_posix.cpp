// The recording's file in the native build, through the POSIX file API; it
// stands where the DLL has Windows' own. The stand-in's host runs in UTF-8
// unless told otherwise, and the native build renders narrow texts so.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "sink.h"

namespace rec {

namespace {

// Keeps one recording file per process image in g_fd, where -1 means none is open. sinkOpen builds
// the path and sets the descriptor, sinkWrite sends whole buffers to it, and sinkClose resets it,
// also when the library is unloaded. The file operations restore errno on the way out, so the code
// around them sees its own value. Rendering and time need no open file.
int g_fd = -1;

const unsigned kPathBytes = 4096;

// at stays the index of the terminator, so calls chain. A path holds at most 4095 bytes; on false
// it may lack its terminator and must not be used.
bool append(char *path, unsigned &at, const char *s) {
    while (*s) {
        if (at + 1 >= kPathBytes) return false;
        path[at++] = *s++;
    }
    path[at] = 0;
    return true;
}

// Declared before the first system call of a function, it restores errno on every return path.
struct KeepErrno {
    int saved;
    KeepErrno() : saved(errno) {}
    ~KeepErrno() { errno = saved; }
};

// Runs at dlclose or process exit; after an explicit sinkClose it finds -1 and does nothing.
__attribute__((destructor)) void closeAtUnload() { sinkClose(); }

}  // namespace

bool sinkOpen(const char *envName, const char *plugin) {
    KeepErrno keep;
    char path[kPathBytes];
    unsigned at = 0;
    const char *named = getenv(envName);
    // A variable that is set but empty counts as unset.
    if (named && *named) {
        if (!append(path, at, named)) return false;
    } else {
        const char *temp = getenv("TMPDIR");
        char pid[24];
        unsigned long v = (unsigned long)getpid();
        char digits[24];
        int d = 0, p = 0;
        do {
            digits[d++] = (char)('0' + v % 10);
            v /= 10;
        } while (v);
        while (d) pid[p++] = digits[--d];
        pid[p] = 0;
        if (!append(path, at, temp && *temp ? temp : "/tmp") || !append(path, at, "/") || !append(path, at, plugin) ||
            !append(path, at, "-") || !append(path, at, pid) || !append(path, at, ".rec.jsonl"))
            return false;
    }
    // An existing file of that name is emptied. The descriptor is not passed on to programs
    // started by exec, and a new file is readable by its owner only.
    g_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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

unsigned sinkCodePage() { return 65001; }

void sinkTime(char out[32]) {
    time_t now = time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    strftime(out, 32, "%Y-%m-%dT%H:%M:%SZ", &t);
}

// UTF-8 to UTF-16, a byte that starts no well-formed sequence as U+FFFD.
unsigned sinkRender(const char *bytes, unsigned n, WideChar *out) {
    const unsigned char *s = (const unsigned char *)bytes;
    unsigned i = 0, count = 0;
    while (i < n) {
        unsigned c = s[i], need = 0, cp = 0, min = 0;
        if (c < 0x80) { cp = c; }
        else if (c >= 0xC2 && c <= 0xDF) { need = 1; cp = c & 0x1F; min = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { need = 2; cp = c & 0x0F; min = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { need = 3; cp = c & 0x07; min = 0x10000; }
        else { out[count++] = (WideChar)0xFFFD; ++i; continue; }
        // All continuation bytes must lie within n before any is read.
        bool ok = i + need < n || need == 0;
        for (unsigned k = 1; ok && k <= need; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // min rejects overlong forms: 0xE0 0x80 0x80 decodes to 0, below 0x800. Only the first
        // byte is then skipped, and the next ones are tried afresh, giving three U+FFFD here.
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out[count++] = (WideChar)0xFFFD;
            ++i;
            continue;
        }
        // A pair comes from four bytes and any other unit from at least one, so out never needs
        // more than n units.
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
