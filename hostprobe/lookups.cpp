// The vault's lookups into a buffer too small: the open document's folder
// path, its document path and the active document's file name, each read
// once whole and once with a capacity one unit short (or short where a cut
// would fall between the halves of a pair). Only their lengths are kept.
#include "probe.h"

namespace probe {

namespace {

const unsigned kPathCap = 1024;      // a path read whole, in units
const unsigned kFileNameCap = 256;   // the file name's buffer, as propstamp passes it

struct Active {
    VxId project, document;
    bool idsKept;  // a later query gave the same ids
};

typedef int (*Lookup)(Active &a, WideChar *buf, int capacity);

int folderPath(Active &a, WideChar *buf, int capacity) {
    return vxApi_GetProjectNamePath(a.project, VX_PATH_NAMES, L'\\', buf, capacity);
}

int documentPath(Active &a, WideChar *buf, int capacity) {
    return vxApi_GetDocumentNamePath(a.project, a.document, 0, L'\\', buf, capacity);
}

int fileName(Active &a, WideChar *buf, int capacity) {
    int documentType = 0, modelId = 0;
    VxId project = 0, document = 0;
    int r = vkmMain_getActiveMDocument(&documentType, &project, &document, 0, &modelId, buf, capacity);
    a.idsKept = project == a.project && document == a.document;
    return r;
}

bool isHighHalf(WideChar c) { return c >= 0xD800 && c <= 0xDBFF; }

// A lookup into a buffer too small for full, the text it gives whole. Its
// result counts only where the interface promises one (the folder path's
// non-zero when written); the others are judged by their buffer alone.
Verdict shortVerdict(const Seen &s, const WideChar *got, const WideChar *full, bool resultPromised, const char *op) {
    bool succeeded = !resultPromised || s.result != 0;
    bool failed = !resultPromised || s.result == 0;
    if (s.past) return none(op, "wrote past the capacity it was given");
    if (s.untouched) return succeeded ? matched(2) : none(op, "failed and left the buffer as it was");
    if (!s.terminated) return none(op, "left the text without its terminator");
    if (s.length == 0) return failed ? matched(0) : none(op, "succeeded with an empty text");
    for (unsigned i = 0; i < s.length; ++i)
        if (got[i] != full[i]) return none(op, "wrote a text other than the one it gives whole, cut");
    if (isHighHalf(got[s.length - 1])) return none(op, "cut the text between the two halves of a pair");
    return succeeded ? matched(1) : none(op, "cut the text and failed");
}

// Reads the text whole, then into a buffer too small. Returns the text's
// length, or 0 when it could not be read whole.
unsigned probeOne(Verdict &family, Active &a, Lookup lookup, bool resultPromised, const char *op) {
    WideChar full[kPathCap + kGuard];
    fillPattern(full, kPathCap + kGuard);
    Seen whole = look(full, kPathCap, lookup(a, full, (int)kPathCap));
    if (whole.past) {
        agree(family, none(op, "wrote past the capacity it was given"));
        return 0;
    }
    if ((resultPromised && whole.result == 0) || !whole.terminated || whole.length < 2) return 0;
    unsigned length = whole.length;
    // One unit short, or short by the low half of the first pair, where a
    // cut must not leave the high half behind.
    unsigned capacity = length;
    for (unsigned i = 0; i + 1 < length; ++i)
        if (isHighHalf(full[i])) {
            capacity = i + 2;
            break;
        }
    WideChar cut[kPathCap + kGuard];
    fillPattern(cut, kPathCap + kGuard);
    Seen s = look(cut, capacity, lookup(a, cut, (int)capacity));
    agree(family, shortVerdict(s, cut, full, resultPromised, op));
    return length;
}

}  // namespace

void probeLookups(Findings &f) {
    Verdict &family = f.family[kLookup];
    Active a = {0, 0, true};
    int documentType = 0, modelId = 0;
    WideChar name[kFileNameCap + kGuard];
    fillPattern(name, kFileNameCap + kGuard);
    int r = vkmMain_getActiveMDocument(&documentType, &a.project, &a.document, 0, &modelId, name, (int)kFileNameCap);
    Seen s = look(name, kFileNameCap, r);
    if (s.past) agree(family, none("vkmMain_getActiveMDocument", "wrote past the capacity it was given"));
    f.vaultDocument = a.project != 0 && a.document != 0;
    if (!f.vaultDocument) {
        if (family.variant == kUnknown) family = unknown("no vault document was open");
        return;
    }
    f.folderPathUnits = probeOne(family, a, folderPath, true, "vxApi_GetProjectNamePath");
    f.documentPathUnits = probeOne(family, a, documentPath, false, "vxApi_GetDocumentNamePath");
    f.fileNameUnits = probeOne(family, a, fileName, false, "vkmMain_getActiveMDocument");
    if (!a.idsKept)
        agree(family, none("vkmMain_getActiveMDocument", "gave other ids when its file name did not fit"));
    if (family.variant == kUnknown) family = unknown("the open document's paths could not be read");
}

}  // namespace probe
