// hostprobe's entry point and its report: what the host answered, family by
// family, written to a new file, and one message-center line that says where.
#include "probe.h"

#ifndef HOSTPROBE_VERSION
#define HOSTPROBE_VERSION "unknown"
#endif

namespace probe {

namespace {

// The families' names and their variants' names, as hostsim takes them.
const char *const kFamilyNames[kFamilies] = {"lacking", "long", "lookup", "crt", "names", "variables"};
const char *const kVariantNames[kFamilies][3] = {
    {"lacking-substituted", "lacking-substituted-error", "lacking-refused"},
    {"long-cut-error", "long-cut-silent", "long-refused"},
    {"lookup-fails", "lookup-cut", "lookup-untouched"},
    {"standard", 0, 0},
    {"standard", 0, 0},
    {"standard", 0, 0},
};
// The families the stand-in offers variants of: the --host-variant value.
const int kVariantFamilies = 3;

// A text built in a caller's buffer: always terminated; overflow is sticky.
struct Text {
    char *buf;
    unsigned capacity, length;
    bool overflow;
};

void put(Text &t, const char *s) {
    while (*s) {
        if (t.length + 1 >= t.capacity) {
            t.overflow = true;
            break;
        }
        t.buf[t.length++] = *s++;
    }
    t.buf[t.length] = 0;
}

void putNumber(Text &t, unsigned long v) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    char s[24];
    int at = 0;
    while (n) s[at++] = digits[--n];
    s[at] = 0;
    put(t, s);
}

// The --host-variant value, or why there is none.
void putHostVariant(Text &t, const Findings &f) {
    bool anyNone = false;
    for (int i = 0; i < kFamilies; ++i) anyNone = anyNone || f.family[i].variant == kNone;
    if (anyNone) {
        put(t, "none: no variant covers");
        for (int i = 0; i < kFamilies; ++i)
            if (f.family[i].variant == kNone) {
                put(t, " ");
                put(t, kFamilyNames[i]);
            }
        return;
    }
    bool first = true;
    for (int i = 0; i < kVariantFamilies; ++i)
        if (f.family[i].variant >= 0) {
            if (!first) put(t, ",");
            put(t, kVariantNames[i][f.family[i].variant]);
            first = false;
        }
    for (int i = 0; i < kVariantFamilies; ++i)
        if (f.family[i].variant == kUnknown) {
            put(t, first ? "(" : " (");
            put(t, kFamilyNames[i]);
            put(t, " not learnt: its default)");
            first = false;
        }
}

void putVerdict(Text &t, const Verdict &v, int family) {
    if (v.variant >= 0) {
        put(t, kVariantNames[family][v.variant]);
    } else if (v.variant == kNone) {
        put(t, "none: ");
        put(t, v.op);
        put(t, " ");
        put(t, v.what);
    } else {
        put(t, "unknown: ");
        put(t, v.what);
    }
}

}  // namespace

void defaultReportName(unsigned long pid, const unsigned char random[8], char *out) {
    Text t = {out, kReportNameBytes, 0, false};
    put(t, "hostprobe-");
    putNumber(t, pid);
    put(t, "-");
    char hex[17];
    for (unsigned i = 0; i < 8; ++i) {
        hex[2 * i] = "0123456789abcdef"[random[i] >> 4];
        hex[2 * i + 1] = "0123456789abcdef"[random[i] & 15];
    }
    hex[16] = 0;
    put(t, hex);
    put(t, ".report.txt");
}

bool composeReport(const Findings &f, char *buf, unsigned capacity, unsigned *length) {
    Text t = {buf, capacity, 0, false};
    put(t, "hostprobe report 1\nprobe: hostprobe " HOSTPROBE_VERSION "\ncode-page: ");
    if (f.codePage) putNumber(t, f.codePage);
    else put(t, "unknown (its conversions fit none of 65001, 1252, 932)");
    put(t, "\ninterface-version: not given (the interface has no call that tells it)\nactive-document: ");
    if (f.vaultDocument) {
        put(t, "a vault document; folder path ");
        putNumber(t, f.folderPathUnits);
        put(t, " units, document path ");
        putNumber(t, f.documentPathUnits);
        put(t, " units, file name ");
        putNumber(t, f.fileNameUnits);
        put(t, " units");
    } else {
        put(t, "none of the vault");
    }
    put(t, f.namesKept ? "\nfile-names: the parts of a path join to the path again"
                       : "\nfile-names: the parts of a path do not join to the path again");
    for (int i = 0; i < kFamilies; ++i) {
        put(t, "\nfamily ");
        put(t, kFamilyNames[i]);
        put(t, ": ");
        putVerdict(t, f.family[i], i);
    }
    put(t, "\nhost-variant: ");
    putHostVariant(t, f);
    put(t, "\n");
    *length = t.length;
    return !t.overflow;
}

namespace {

// The message-center line: where the report is, or, when no file could be
// made, what it would have said in short. The file's name goes to the host
// through its own conversion; a name the code page cannot carry is not shown.
void announce(const Findings &f, bool written, const WideChar *path) {
    char line[4096 + kGuard];
    Text t = {line, sizeof line - kGuard, 0, false};
    if (written) {
        put(t, "hostprobe: the report is in ");
        char name[3072 + kGuard];
        fillPattern(name, sizeof name);
        int r = qelCnv_convertUnicodeToMultibyte(path, -1, name, (int)(sizeof name - kGuard));
        Seen s = look(name, sizeof name - kGuard, r);
        if (s.terminated && !s.past && !s.untouched && s.length > 0) put(t, name);
        else put(t, "the temporary folder (its name cannot be shown in the host's code page)");
    } else {
        put(t, "hostprobe: no report file could be made (HOSTPROBE_REPORT names a file that exists, or the "
               "temporary folder takes no new file); host-variant: ");
        putHostVariant(t, f);
    }
    qelOutput_messageCenter(QEL_MESSAGE_ERROR, line, line, 0);
}

void probeHost() {
    Findings f;
    f.codePage = 0;
    f.noCharacter = 0;
    f.namesKept = false;
    f.vaultDocument = false;
    f.folderPathUnits = f.documentPathUnits = f.fileNameUnits = 0;
    for (int i = 0; i < kFamilies; ++i) f.family[i] = unknown("not probed");
    f.codePage = learnCodePage();
    probeConversions(f);
    probeRuntime(f);
    probeFileNames(f);
    probeLookups(f);

    char text[4096];
    unsigned length = 0;
    composeReport(f, text, sizeof text, &length);  // (a report of fixed lines: it fits)
    WideChar path[1024];
    bool written = writeReportFile(text, length, path, sizeof path / sizeof path[0]);
    announce(f, written, path);
}

}  // namespace

}  // namespace probe

extern "C" QEL_EXPORT int QEL_CDECL QelMain(int, char *[]) {
    QelRscHandle rsc = 0;
    qelResource_openFile(&rsc, 0, 0);  // nothing in it is needed: a failure changes nothing
    probe::probeHost();
    return 0;
}
