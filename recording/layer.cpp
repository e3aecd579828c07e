/*
** The recording layer: it sits between a plug-in and the platform libraries
** and writes every call across the boundary to the recording
** (docs/recording.md). Each operation of the table in platform/operations
** gets one function here, rec_NAME, which keeps the inputs, calls the
** operation, and keeps its result and what it wrote; the plug-in's sources,
** compiled with rename.h, call rec_NAME wherever they name NAME. The host's
** calls into the plug-in come through QelMain here and through a trampoline
** for each hook the plug-in registers.
**
** Nothing here changes what the plug-in sees: every operation is called with
** the plug-in's own arguments and its answer is handed back as it came.
** When the recording cannot be opened or written, or reaches its size
** limit, the layer stops recording and only passes the calls through.
*/
#include "qelhost.h"
#include "vxapi.h"
#include "winfile.h"

#include "line.h"
#include "sink.h"

#ifndef REC_PLUGIN
# error "REC_PLUGIN names the plug-in"
#endif
#ifndef REC_LIMIT
# define REC_LIMIT (64u * 1024u * 1024u)
#endif

/* The plug-in's own entry point, renamed by rename.h. */
extern "C" int QEL_CDECL rec_pluginMain(int argc, char *argv[]);

namespace rec {

namespace {

enum Phase { kIn, kOut };

/* The lines being built: a call's line is held while the call runs, and a
** hook the host calls meanwhile builds its own in the next buffer. */
const int kLines = 3;
char g_buffers[kLines][kLineCapacity];
int g_busy = 0;

enum State { kUnopened, kRecording, kStopped };
State g_state = kUnopened;
unsigned long long g_seq = 0;
unsigned long long g_written = 0;

/* Room kept below the limit for the stop line. */
const unsigned kStopRoom = 128;

void stop() {
    g_state = kStopped;
    sinkClose();
}

#ifdef REC_FAIL_AFTER
/* A test build's fault: the disk is full after this many lines. */
unsigned long long g_lines = 0;
#endif

/* Writes a line built in buf (no sequence number), the header's way. */
bool writeRaw(const char *bytes, unsigned n) {
#ifdef REC_FAIL_AFTER
    if (++g_lines > REC_FAIL_AFTER) {
        stop();
        return false;
    }
#endif
    if (!sinkWrite(bytes, n)) {
        stop();
        return false;
    }
    g_written += n;
    return true;
}

bool writeHeader() {
    Line l;
    lineBegin(l, g_buffers[g_busy]);
    beginObject(l);
    key(l, "format"); valueAscii(l, "qel-recording");
    key(l, "version"); valueUnsigned(l, 1);
    key(l, "recorder"); valueAscii(l, REC_PLUGIN " recording build");
    key(l, "plugins");
    beginArray(l);
    beginObject(l);
    key(l, "name"); valueAscii(l, REC_PLUGIN);
    key(l, "version"); valueAscii(l, REC_VERSION);
    endObject(l);
    endArray(l);
    key(l, "codePage"); valueUnsigned(l, sinkCodePage());
    char when[32];
    sinkTime(when);
    key(l, "time"); valueAscii(l, when);
    endObject(l);
    l.buf[l.len++] = '\n';
    return writeRaw(l.buf + kSeqRoom, l.len - kSeqRoom);
}

/* Whether events are recorded now; opens the recording at the first. */
bool recording() {
    if (g_state == kUnopened) {
        g_state = kStopped;
        if (sinkOpen(REC_ENV, REC_PLUGIN) && writeHeader()) g_state = kRecording;
    }
    return g_state == kRecording;
}

void writeStop() {
    Line l;
    lineBegin(l, g_buffers[kLines - 1]);
    beginObject(l);
    key(l, "dir"); valueAscii(l, "stop");
    key(l, "reason"); valueAscii(l, "size limit");
    key(l, "limit"); valueUnsigned(l, REC_LIMIT);
    endObject(l);
    unsigned n;
    const char *bytes = lineFinish(l, ++g_seq, &n);
    writeRaw(bytes, n);
    stop();
}

}  // namespace

/* One event: a call, a hook's entry or its return. */
class Event {
public:
    Event(const char *dir, const char *op) : on_(false), op_(op) {
        if (!recording() || g_busy >= kLines - 1) return;  // the last buffer is the stop line's
        on_ = true;
        lineBegin(line_, g_buffers[g_busy++]);
        beginObject(line_);
        key(line_, "plugin"); valueAscii(line_, REC_PLUGIN);
        key(line_, "dir"); valueAscii(line_, dir);
        key(line_, "op"); valueAscii(line_, op);
    }
    ~Event() {
        if (on_) --g_busy;
    }
    bool on() const { return on_ && g_state == kRecording; }
    Line &line() { return line_; }
    const char *op() const { return op_; }

    void finish() {
        if (!on()) return;
        endObject(line_);
        if (line_.overflow) return;  // never a cut line: this one is left out
        unsigned n;
        const char *bytes = lineFinish(line_, g_seq + 1, &n);
        if (g_written + n + kStopRoom > REC_LIMIT) {
            writeStop();
            return;
        }
        ++g_seq;
        writeRaw(bytes, n);
    }

private:
    bool on_;
    const char *op_;
    Line line_;
};

namespace {

/* The local file of the document the host has open is a path of the
** user's, and no plug-in acts on it (they act on the vault's ids): a
** recording keeps only its length, each unit an underscore, as it keeps the
** document-open hook's. A replay then hands the plug-in a name as long. */
bool sameText(const char *a, const char *b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
bool activeFileName(const char *op, const char *param) {
    return sameText(op, "vkmMain_getActiveMDocument") && sameText(param, "fileName");
}

/* The value of a number, by the signedness of its type. */
template <class T> void number(Line &l, T v) {
    if (T(-1) < T(0))
        valueSigned(l, (long long)v);
    else
        valueUnsigned(l, (unsigned long long)v);
}

template <class T> long long units(T n) { return (long long)n; }

/* Roles: each writes its parameter's value in the phase that keeps it. */
template <class T> void roleIn(Event &e, Phase phase, const char *name, T v) {
    if (phase != kIn) return;
    key(e.line(), name);
    number(e.line(), v);
}

void roleChar(Event &e, Phase phase, const char *name, WideChar c) {
    if (phase != kIn) return;
    key(e.line(), name);
    valueWide(e.line(), &c, 1);
}

template <class C> void roleText(Event &e, Phase phase, const char *name, const C *s, long long n) {
    if (phase != kIn) return;
    key(e.line(), name);
    valueText(e.line(), s, n);
}

void rolePointer(Event &e, Phase phase, const char *name, const volatile void *p) {
    if (phase != kIn) return;
    key(e.line(), name);
    valueAddress(e.line(), (const void *)p);
}

void rolePointer(Event &e, Phase phase, const char *name, QelFunction f) {
    rolePointer(e, phase, name, (const void *)f);
}

/* What a buffer the callee fills holds after the call, read within limit
** units up to its terminator. */
template <class C> void bufferText(Line &l, const C *s, long long limit) {
    bool terminated;
    long long n = textLength(s, limit, &terminated);
    key(l, "text");
    valueText(l, s, n);
    if (!terminated) {
        key(l, "terminated");
        valueBool(l, false);
    }
}

template <class C, class N> void roleOutText(Event &e, Phase phase, const char *name, const C *buffer, N capacity) {
    key(e.line(), name);
    if (phase == kIn) {
        valueAddress(e.line(), buffer);
        return;
    }
    if (!buffer) {
        valueNull(e.line());
        return;
    }
    long long limit = units(capacity);
    if (limit < 0) limit = 0;
    beginObject(e.line());
    key(e.line(), "capacity");
    number(e.line(), capacity);
    if (activeFileName(e.op(), name)) {
        bool terminated;
        long long n = textLength(buffer, limit < kTextUnits ? limit : kTextUnits, &terminated);
        key(e.line(), "text");
        valueMasked(e.line(), n);
        if (!terminated) {
            key(e.line(), "terminated");
            valueBool(e.line(), false);
        }
    } else {
        bufferText(e.line(), buffer, limit < kTextUnits ? limit : kTextUnits);
    }
    endObject(e.line());
}

template <class C> void roleOutUnsized(Event &e, Phase phase, const char *name, const C *buffer) {
    key(e.line(), name);
    if (phase == kIn) {
        valueAddress(e.line(), buffer);
        return;
    }
    if (!buffer) {
        valueNull(e.line());
        return;
    }
    beginObject(e.line());
    bufferText(e.line(), buffer, kTextUnits);
    endObject(e.line());
}

/* The number a callee sets through an address. */
void settled(Line &l, const int *p) { number(l, *p); }

/* What a callee sets through an address, as the row's role says: a number
** (ROLE_OUT_VALUE), or a handle it gives out (ROLE_OUT_HANDLE), kept as the
** address it is, since it means something only to the callee. */
enum Settles { kNumber, kHandle };
template <Settles settles, class T> void roleOut(Event &e, Phase phase, const char *name, T *p) {
    key(e.line(), name);
    if (phase == kIn)
        valueAddress(e.line(), (const void *)p);
    else if (!p)
        valueNull(e.line());
    else if constexpr (settles == kHandle)
        valueAddress(e.line(), (const void *)*p);
    else
        settled(e.line(), p);
}

void roleOpaque(Event &e, Phase phase, const char *name, const void *p) {
    if (phase != kIn) return;
    key(e.line(), name);
    valueAddress(e.line(), p);
}

template <class T> void roleInOutValue(Event &e, Phase, const char *name, T *p) {
    key(e.line(), name);
    if (!p)
        valueNull(e.line());
    else
        settled(e.line(), p);
}

/* An id array the vault client handed out: the recording keeps the first id,
** the one the dialog's single choice gives. */
[[maybe_unused]] void idArray(Line &l, const VxId *ids) {
    if (!ids) {
        valueNull(l);
        return;
    }
    beginObject(l);
    key(l, "address"); valueAddress(l, ids);
    key(l, "count"); valueUnsigned(l, 1);
    key(l, "ids");
    beginArray(l);
    number(l, ids[0]);
    endArray(l);
    endObject(l);
}

/* The records of the table: the fields the caller sets go in, the id arrays
** come out when the call succeeded (a result of 1). */
#define FIELD_IN_FLAGS(f) if (phase == kIn) { key(l, #f); number(l, p->f); }
#define FIELD_IDS(f) if (phase == kOut) { key(l, #f); idArray(l, p->f); }
#define PLATFORM_RECORD(type, fields)                                                  \
    [[maybe_unused]] void record(Event &e, Phase phase, const char *name, const type *p, long long result) { \
        Line &l = e.line();                                                            \
        key(l, name);                                                                  \
        if (!p || (phase == kOut && result != 1)) {                                    \
            valueNull(l);                                                              \
            return;                                                                    \
        }                                                                              \
        beginObject(l);                                                                \
        PLATFORM_ROLES fields                                                          \
        endObject(l);                                                                  \
    }
#include "operations/operations.h"
#undef FIELD_IN_FLAGS
#undef FIELD_IDS

/* The one operation whose arguments the layer changes: a hook the plug-in
** registers is registered as the layer's trampoline of that kind, which
** records the host's calls and passes them to the plug-in's hook. */
QelFunction g_documentOpen, g_unload, g_reload;

int QEL_CDECL throughDocumentOpen(const char *fileName, int mode);
int QEL_CDECL throughUnload(void);
int QEL_CDECL throughReload(int argc, char *argv[]);

int QEL_CDECL registerHook(int kind, QelFunction function) {
    QelFunction *slot = kind == QEL_HOOK_DOCUMENT_OPEN ? &g_documentOpen
                        : kind == QEL_HOOK_UNLOAD      ? &g_unload
                        : kind == QEL_HOOK_RELOAD      ? &g_reload
                                                       : nullptr;
    if (!slot || !function) {
        if (slot) *slot = nullptr;
        return qelSystem_setFunction(kind, function);
    }
    *slot = function;
    QelFunction through = kind == QEL_HOOK_DOCUMENT_OPEN ? (QelFunction)throughDocumentOpen
                          : kind == QEL_HOOK_UNLOAD      ? (QelFunction)throughUnload
                                                         : (QelFunction)throughReload;
    return qelSystem_setFunction(kind, through);
}

/* The function a wrapper calls: the operation itself, but for the hooks'
** registration. */
template <class F> F callee(F f) { return f; }
inline int(QEL_CDECL *callee(int(QEL_CDECL *)(int, QelFunction)))(int, QelFunction) { return registerHook; }

void words(Line &l, int argc, char *argv[]) {
    key(l, "argc");
    number(l, argc);
    key(l, "argv");
    beginArray(l);
    for (int i = 0; argv && i < argc; ++i) valueNarrow(l, argv[i], -1);
    endArray(l);
}

int hookReturn(const char *op, int result) {
    Event e("return", op);
    if (e.on()) {
        key(e.line(), "result");
        number(e.line(), result);
        e.finish();
    }
    return result;
}

int QEL_CDECL throughDocumentOpen(const char *fileName, int mode) {
    {
        Event e("hook", "QelDocumentOpenHook");
        if (e.on()) {
            key(e.line(), "in");
            beginObject(e.line());
            // The plug-ins act on the vault's active document, never on
            // this path of the user's: only its length is kept.
            key(e.line(), "fileName");
            if (fileName) {
                bool terminated;
                valueMasked(e.line(), textLength(fileName, kTextUnits, &terminated));
            } else {
                valueNull(e.line());
            }
            key(e.line(), "mode"); number(e.line(), mode);
            endObject(e.line());
            e.finish();
        }
    }
    QelDocumentOpenHook hook = (QelDocumentOpenHook)g_documentOpen;
    return hookReturn("QelDocumentOpenHook", hook ? hook(fileName, mode) : 0);
}

int QEL_CDECL throughUnload(void) {
    {
        Event e("hook", "QelUnloadHook");
        if (e.on()) {
            key(e.line(), "in");
            beginObject(e.line());
            endObject(e.line());
            e.finish();
        }
    }
    QelUnloadHook hook = (QelUnloadHook)g_unload;
    return hookReturn("QelUnloadHook", hook ? hook() : 0);
}

int hookEntry(const char *op, int argc, char *argv[]) {
    Event e("hook", op);
    if (e.on()) {
        key(e.line(), "in");
        beginObject(e.line());
        words(e.line(), argc, argv);
        endObject(e.line());
        e.finish();
    }
    return 0;
}

int QEL_CDECL throughReload(int argc, char *argv[]) {
    hookEntry("QelReloadHook", argc, argv);
    QelReloadHook hook = (QelReloadHook)g_reload;
    return hookReturn("QelReloadHook", hook ? hook(argc, argv) : 0);
}

}  // namespace

}  // namespace rec

extern "C" QEL_EXPORT int QEL_CDECL QelMain(int argc, char *argv[]) {
    rec::hookEntry("QelMain", argc, argv);
    return rec::hookReturn("QelMain", rec_pluginMain(argc, argv));
}

/*
** The wrappers, one an operation of the table.
*/
#define ROLE_IN(p) rec::roleIn(e, phase, #p, p);
#define ROLE_IN_FLAGS(p) rec::roleIn(e, phase, #p, p);
#define ROLE_IN_CHAR(p) rec::roleChar(e, phase, #p, p);
#define ROLE_IN_TEXT(p, kind) rec::roleText(e, phase, #p, p, -1);
#define ROLE_IN_TEXT_N(p, kind, n) rec::roleText(e, phase, #p, p, rec::units(n));
#define ROLE_IN_PTR(p, label) rec::rolePointer(e, phase, #p, p);
#define ROLE_OUT_TEXT(p, kind, n) rec::roleOutText(e, phase, #p, p, n);
#define ROLE_OUT_TEXT_UNSIZED(p, kind) rec::roleOutUnsized(e, phase, #p, p);
#define ROLE_OUT_VALUE(p, label) rec::roleOut<rec::kNumber>(e, phase, #p, p);
#define ROLE_OUT_HANDLE(p, label) rec::roleOut<rec::kHandle>(e, phase, #p, p);
#define ROLE_OUT_OPAQUE(p, label) rec::roleOpaque(e, phase, #p, p);
#define ROLE_INOUT_VALUE(p) rec::roleInOutValue(e, phase, #p, p);
#define ROLE_INOUT_RECORD(p, type) rec::record(e, phase, #p, p, outcome);

/* Calling the operation, and keeping its result, by the result's role. */
#define REC_CALL_VALUE(result, target, args) result r = target args; outcome = (long long)r;
#define REC_CALL_NARROW_TEXT(result, target, args) result r = target args;
#define REC_CALL_WIDE_TEXT(result, target, args) result r = target args;
#define REC_CALL_POINTER(result, target, args) result r = target args;
#define REC_CALL_NONE(result, target, args) target args;
#define REC_RESULT_VALUE rec::key(e.line(), "result"); rec::number(e.line(), r);
#define REC_RESULT_NARROW_TEXT rec::key(e.line(), "result"); rec::valueNarrow(e.line(), r, -1);
#define REC_RESULT_WIDE_TEXT rec::key(e.line(), "result"); rec::valueWide(e.line(), r, -1);
#define REC_RESULT_POINTER rec::key(e.line(), "result"); rec::valueAddress(e.line(), (const void *)r);
#define REC_RESULT_NONE
#define REC_RETURN_VALUE return r;
#define REC_RETURN_NARROW_TEXT return r;
#define REC_RETURN_WIDE_TEXT return r;
#define REC_RETURN_POINTER return r;
#define REC_RETURN_NONE

#define REC_WRAPPER(result, convention, wrapper, target, op, params, args, resultRole, roles) \
    extern "C" result convention wrapper params {                                           \
        rec::Event e("call", op);                                                           \
        long long outcome = 0;                                                              \
        (void)outcome;                                                                      \
        if (e.on()) {                                                                       \
            rec::Phase phase = rec::kIn;                                                    \
            (void)phase;                                                                    \
            rec::key(e.line(), "in");                                                       \
            rec::beginObject(e.line());                                                     \
            PLATFORM_ROLES roles                                                            \
            rec::endObject(e.line());                                                       \
        }                                                                                   \
        REC_CALL_##resultRole(result, rec::callee(target), args)                            \
        if (e.on()) {                                                                       \
            rec::Phase phase = rec::kOut;                                                   \
            (void)phase;                                                                    \
            REC_RESULT_##resultRole                                                         \
            rec::key(e.line(), "out");                                                      \
            rec::beginObject(e.line());                                                     \
            PLATFORM_ROLES roles                                                            \
            rec::endObject(e.line());                                                       \
            e.finish();                                                                     \
        }                                                                                   \
        REC_RETURN_##resultRole                                                             \
    }

#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) \
    REC_WRAPPER(result, QEL_CDECL, rec_##name, name, #name, params, args, resultRole, roles)
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) \
    REC_WRAPPER(result, QEL_CDECL, rec_qelCrt_##name, qelCrt_##name, "qelCrt_" #name, params, args, resultRole, roles)
#define PLATFORM_KERNEL32(result, name, params, args, faults, resultRole, roles) \
    REC_WRAPPER(result, WINAPI, rec_##name, name, #name, params, args, resultRole, roles)
#define PLATFORM_CRT_VARIADIC(result, name, params, faults, resultRole, roles)
#define PLATFORM_RECORD(type, fields)
/* The libraries the plug-in links (REC_OPS_NAME), one file of the table each. */
#ifdef REC_OPS_cadhost
# include "cadhost.ops"
#endif
#ifdef REC_OPS_cadhost_crt
# include "cadhost_crt.ops"
#endif
#ifdef REC_OPS_cadtools
# include "cadtools.ops"
#endif
#ifdef REC_OPS_kernel32
# include "kernel32.ops"
#endif
#ifdef REC_OPS_vaultcli
# include "vaultcli.ops"
#endif
#ifdef REC_OPS_vaultgen
# include "vaultgen.ops"
#endif
#ifdef REC_OPS_vaultwin
# include "vaultwin.ops"
#endif
#ifdef REC_OPS_vlkapi
# include "vlkapi.ops"
#endif
