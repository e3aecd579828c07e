// The report's file in the native build, through the POSIX file API; it
// stands where the DLL has Windows' own.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/random.h>
#include <unistd.h>

#include "probe.h"

namespace probe {

namespace {

const unsigned kPathBytes = 4096;

bool append(char *path, unsigned &at, const char *s) {
    while (*s) {
        if (at + 1 >= kPathBytes) return false;
        path[at++] = *s++;
    }
    path[at] = 0;
    return true;
}

// In the temporary folder, under a name with 64 bits of the system's random
// source in it.
bool defaultName(char *path, unsigned &at) {
    const char *temp = getenv("TMPDIR");
    unsigned char random[8];
    if (getrandom(random, sizeof random, 0) != (ssize_t)sizeof random) return false;
    char name[kReportNameBytes];
    defaultReportName((unsigned long)getpid(), random, name);
    return append(path, at, temp && *temp ? temp : "/tmp") && append(path, at, "/") && append(path, at, name);
}

// The file's name as UTF-16 for the message, a byte that starts no
// well-formed UTF-8 sequence as U+FFFD.
void widenName(const char *name, WideChar *out, unsigned units) {
    const unsigned char *s = (const unsigned char *)name;
    unsigned at = 0;
    while (*s && at + 2 < units) {
        unsigned c = *s, need = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 4;
        unsigned cp = need == 0 ? c : c & (0x3F >> need);
        bool ok = need < 4 && c < 0xF5;
        for (unsigned k = 1; ok && k <= need; ++k) {
            if ((s[k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[k] & 0x3F);
        }
        if (!ok || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            out[at++] = (WideChar)0xFFFD;
            ++s;
            continue;
        }
        if (cp >= 0x10000) {
            out[at++] = (WideChar)(0xD800 + ((cp - 0x10000) >> 10));
            out[at++] = (WideChar)(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[at++] = (WideChar)cp;
        }
        s += need + 1;
    }
    out[at] = 0;
}

}  // namespace

bool writeReportFile(const char *text, unsigned length, WideChar *path, unsigned pathUnits) {
    char name[kPathBytes];
    unsigned at = 0;
    name[0] = 0;
    const char *named = getenv("HOSTPROBE_REPORT");
    if (named && *named ? !append(name, at, named) : !defaultName(name, at)) return false;
    // A new file only: O_EXCL refuses whatever stands at the name (a link,
    // even a dangling one, a FIFO, a device, an earlier report), and a new
    // file is a regular one. O_NONBLOCK keeps a FIFO from holding the host.
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    while (ok && length) {
        ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            text += n;
            length -= (unsigned)n;
        }
    }
    ok = close(fd) == 0 && ok;
    widenName(name, path, pathUnits);
    return ok;
}

}  // namespace probe
