// The CAD host's operations of cadhost, and the C runtime's wide-string
// functions it lends the plug-ins, as the stand-in carries them out.
#include <cstdarg>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "call.hpp"
#include "wideformat.hpp"
#include "wrapper.hpp"

using namespace sim;

namespace {

// A resource file is text: the line "QELRSC 1", then "key = value" lines,
// blank lines and lines starting with '#'. Anything else is malformed.
bool resourceFileUsable(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first) {
            if (line != "QELRSC 1") return false;
            first = false;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (line.find('=') == std::string::npos || line[0] == '=') return false;
    }
    return !first;
}

struct ResourceHandles {
    char slots[16];  // what a QelRscHandle points at; only its address matters
    int next = 0;
} rscHandles;

}  // namespace

namespace sim::bodies {

// The hook is registered (or removed) by the call's follow-up, below.
int qelSystem_setFunction(int kind, QelFunction /*function*/) {
    if (!world().current) return kHostFailed;
    if (kind != QEL_HOOK_DOCUMENT_OPEN && kind != QEL_HOOK_UNLOAD && kind != QEL_HOOK_RELOAD) return kHostFailed;
    return QEL_SUCCESS;
}

const char* qelSystem_getCurrTaskID(void) {
    World& w = world();
    return w.current ? w.current->taskId.c_str() : "";
}

int qelSystem_getTaskStatistics(QelTaskStatistics* /*stats*/, const char* taskName) {
    if (!taskName) return kHostFailed;
    World& w = world();
    std::string t = upper(taskName);
    bool loaded = w.tasks.count(t) > 0;
    for (const auto& p : w.plugins) loaded = loaded || p->taskId == t;
    return loaded ? QEL_SUCCESS : kHostNotFound;
}

int qelSystem_getCfgVar(Output& out, char* value, const char* name, int capacity) {
    if (!name) return kHostFailed;
    World& w = world();
    auto it = w.cfg.find(name);
    if (it == w.cfg.end()) return kHostNotFound;
    if (value && capacity > 0) {
        TextAnswer a = hostTextAnswer(true, it->second.size() < static_cast<size_t>(capacity));
        if (a.write) {
            fillHost(value, capacity, it->second);
            out.wrote(w.shown(value));
        }
        return a.result;
    }
    return QEL_SUCCESS;
}

// The variable is defined by the call's follow-up, below.
int qelSystem_defineCfgVar(const char* name, const char* /*value*/, int /*level*/) {
    return !name || !*name ? kHostFailed : QEL_SUCCESS;
}

// A null file name opens the calling plug-in's own file, NAME.rsc beside its
// library; a named one is looked for in the plug-in folder.
int qelResource_openFile(QelRscHandle* handle, const char* fileName, int /*mode*/) {
    World& w = world();
    std::filesystem::path p;
    if (fileName)
        p = w.pluginDir / fileName;
    else if (w.current)
        p = w.current->library.parent_path() / (w.current->name + ".rsc");
    else
        return kHostFailed;
    if (!std::filesystem::is_regular_file(p)) return kHostNotFound;
    if (!resourceFileUsable(p)) return kHostBadFile;
    if (w.current && !fileName) w.current->resourceOpen = true;
    if (handle) {
        int slot = rscHandles.next++ % 16;
        *handle = reinterpret_cast<QelRscHandle>(&rscHandles.slots[slot]);
    }
    return QEL_SUCCESS;
}

// The texts are shown by the calls' follow-ups, below.
int qelOutput_error(const char*) { return QEL_SUCCESS; }
int qelDialog_dmsgsPrint(const char*) { return QEL_SUCCESS; }
int qelOutput_messageCenter(int, const char*, const char*, int) { return QEL_SUCCESS; }

// A key-in runs after the running key-in has returned, never inside it. The
// host's key-in line holds 255 characters: a longer text is refused whole.
// The transcript shows the key-in by the call's follow-up, below.
int qelInput_sendKeyin(const char* text, int /*literal*/, int /*position*/, const char* /*taskId*/) {
    if (!text) return kHostFailed;
    World& w = world();
    if (std::strlen(text) > QEL_MAX_KEYIN - 1) {
        w.emit(EventKind::Error, "Key-in refused: longer than 255 characters");
        return kHostTooLong;
    }
    w.pendingKeyins.push_back({text, false});
    return QEL_SUCCESS;
}

int qelDialog_cmdNumberQueue(int /*atFront*/, unsigned int command, const char* /*taskId*/, int /*literal*/) {
    world().commandsQueued.push_back(command);
    return QEL_SUCCESS;
}

int qelState_startDefaultCommand(void) {
    ++world().defaultCommandStarts;
    return QEL_SUCCESS;
}

// The C runtime's wide-string functions as the host lends them. wcstombs and
// mbstowcs convert in the host's code page; a character it lacks (a byte
// sequence that is no character) makes them answer (size_t)-1, as the C
// library reports it. Both write whole characters only, and the terminator
// when there is room for it.
size_t wcstombs(Output& written, char* dst, const WideChar* src, size_t count) {
    if (!src) return static_cast<size_t>(-1);
    World& w = world();
    bool lossless = true;
    std::string out = wideToHost(w.codePage, src, &lossless);
    if (!lossless) return static_cast<size_t>(-1);
    // Whole characters only: cut where the next one would not fit.
    if (dst && out.size() > count) out.resize(hostCutPoint(w.codePage, out, count));
    if (dst) {
        std::memcpy(dst, out.data(), out.size());
        if (out.size() < count) dst[out.size()] = '\0';
        written.wrote(w.shown(out));
    }
    return out.size();
}

// count is in 16-bit units: a character outside the BMP takes two, and is
// written whole or not at all.
size_t mbstowcs(Output& out, WideChar* dst, const char* src, size_t count) {
    if (!src) return static_cast<size_t>(-1);
    bool lossless = true;
    WideText wide = hostToWide(world().codePage, src, &lossless);
    if (!lossless) return static_cast<size_t>(-1);
    size_t n = wide.size();
    if (dst) {
        n = wideCutPoint(wide, count);
        std::copy(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(n), dst);
        if (n < count) dst[n] = 0;
        out.wrote(narrow(WideView(wide.data(), n)));
    }
    return n;
}

size_t wcslen(const WideChar* s) { return s ? wideLength(s) : 0; }

WideChar* wcscpy(Output& out, WideChar* dst, const WideChar* src) {
    if (dst && src) std::copy(src, src + wideLength(src) + 1, dst);
    if (dst) out.wrote(narrow(dst));
    return dst;
}

// As the C library's: at most count units, the rest of them zeros when src
// is shorter; no terminator when it is not.
WideChar* wcsncpy(WideChar* dst, const WideChar* src, size_t count) {
    if (dst && src) {
        size_t n = wideLength(src, count);
        std::copy(src, src + n, dst);
        std::fill(dst + n, dst + count, static_cast<WideChar>(0));
    }
    return dst;
}

int swprintf(Output& out, WideChar* dst, size_t count, const WideChar* format, va_list args) {
    if (!dst || !format || count == 0) return -1;
    std::optional<WideText> text = formatWide(world().codePage, format, args);
    int n = -1;
    size_t fit = 0;
    if (text) {
        fit = wideCutPoint(*text, count - 1);
        if (text->size() < count) n = static_cast<int>(text->size());
        std::copy(text->begin(), text->begin() + static_cast<std::ptrdiff_t>(fit), dst);
    }
    dst[fit] = 0;
    out.wrote(narrow(dst));
    return n;
}

}  // namespace sim::bodies

// What the lent functions answer when their body throws: as for a failure
// of their own, or the caller's buffer back.
namespace sim::wrap {

size_t failure(Op<OpId::wcstombs>, char*, const WideChar*, size_t) { return static_cast<size_t>(-1); }
size_t failure(Op<OpId::mbstowcs>, WideChar*, const char*, size_t) { return static_cast<size_t>(-1); }
size_t failure(Op<OpId::wcslen>, const WideChar*) { return 0; }
WideChar* failure(Op<OpId::wcscpy>, WideChar* dst, const WideChar*) { return dst; }
WideChar* failure(Op<OpId::wcsncpy>, WideChar* dst, const WideChar*, size_t) { return dst; }
int failure(Op<OpId::swprintf>, WideChar*, size_t, const WideChar*, va_list) { return -1; }

// An armed text is the variable's value: defined, and written (cut to the
// buffer) where the caller gave one; a null text leaves it undefined.
int injected(Op<OpId::qelSystem_getCfgVar>, Call& c, Output& out, char* value, const char*, int capacity) {
    return injectedText(c, true, [&](const std::string& text) {
        if (!value || capacity < 1) return true;
        bool fitted = fillHost(value, capacity, utf8ToHost(world().codePage, text));
        out.wrote(world().shown(value));
        return fitted;
    });
}

// What the host makes of a call that succeeded, whether its body or a
// replay answered it: the hook it registers, the variable it defines, and
// the lines the transcript shows. A call that failed shows nothing here.
void followUp(Op<OpId::qelSystem_setFunction>, int r, int kind, QelFunction function) {
    World& w = world();
    if (r != QEL_SUCCESS || !w.current) return;
    if (function)
        w.current->hooks[kind] = function;
    else
        w.current->hooks.erase(kind);
}
void followUp(Op<OpId::qelSystem_defineCfgVar>, int r, const char* name, const char* value, int) {
    if (r != QEL_SUCCESS || !name) return;
    World& w = world();
    std::string v = value ? value : "";
    w.cfg[name] = v;
    w.emit(EventKind::Define, w.shown(std::string(name) + "=" + v));
}
void followUp(Op<OpId::qelOutput_error>, int r, const char* text) {
    if (r == QEL_SUCCESS) world().emit(EventKind::Error, world().shown(text));
}
void followUp(Op<OpId::qelDialog_dmsgsPrint>, int r, const char* text) {
    if (r == QEL_SUCCESS) world().emit(EventKind::Print, world().shown(text));
}
void followUp(Op<OpId::qelOutput_messageCenter>, int r, int type, const char* brief, const char*, int) {
    if (r == QEL_SUCCESS) world().emit(EventKind::Message, world().shown(brief), type);
}
void followUp(Op<OpId::qelInput_sendKeyin>, int r, const char* text, int, int, const char*) {
    if (r == QEL_SUCCESS && text) world().emit(EventKind::Keyin, world().shown(text));
}

}  // namespace sim::wrap

#define SIMW_FAILURE kHostFailed
#include "wrappers.h"
#include "cadhost.ops"
#include "cadhost_crt.ops"

// swprintf takes its arguments as a va_list here: its wrapper is made from
// its row with the arguments named.
#undef PLATFORM_CRT
#undef PLATFORM_CRT_VARIADIC
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles)
#define PLATFORM_CRT_VARIADIC(result, name, params, faults, resultRole, roles) \
    SIMW_WRAP(result, name, faults, resultRole, roles, (dst, count, format, args))
extern "C" int simw_qelCrt_vswprintf(WideChar* dst, size_t count, const WideChar* format, va_list args) {
#include "cadhost_crt.ops"
}
