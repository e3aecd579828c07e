// The CAD host's operations of cadhost, and the C runtime's wide-string
// functions it lends the plug-ins, as the stand-in carries them out.
#include <cstdarg>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "call.hpp"
#include "wideformat.hpp"
#include "simworld_ops.h"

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

extern "C" {

int simw_qelSystem_setFunction(int kind, QelFunction function) {
    return guarded(kHostFailed, [&] {
        Call c("qelSystem_setFunction", argInt(kind), argPtr(reinterpret_cast<const void*>(function), "fn"));
        if (c.faulted()) return c.injectedResult();
        World& w = world();
        if (!w.current) return c.ret(kHostFailed);
        if (kind != QEL_HOOK_DOCUMENT_OPEN && kind != QEL_HOOK_UNLOAD && kind != QEL_HOOK_RELOAD)
            return c.ret(kHostFailed);
        if (function)
            w.current->hooks[kind] = function;
        else
            w.current->hooks.erase(kind);
        return c.ret(QEL_SUCCESS);
    });
}

const char* simw_qelSystem_getCurrTaskID(void) {
    return guarded<const char*>(nullptr, [&]() -> const char* {
        Call c("qelSystem_getCurrTaskID");
        World& w = world();
        const char* id = w.current ? w.current->taskId.c_str() : "";
        c.out(id);
        c.ret(0);
        return id;
    });
}

int simw_qelSystem_getTaskStatistics(QelTaskStatistics* stats, const char* taskName) {
    return guarded(kHostFailed, [&] {
        Call c("qelSystem_getTaskStatistics", argPtr(stats, "stats"), argText(taskName));
        if (c.faulted()) return c.injectedResult();
        if (!taskName) return c.ret(kHostFailed);
        World& w = world();
        std::string t = upper(taskName);
        bool loaded = w.tasks.count(t) > 0;
        for (const auto& p : w.plugins) loaded = loaded || p->taskId == t;
        return c.ret(loaded ? QEL_SUCCESS : kHostNotFound);
    });
}

int simw_qelSystem_getCfgVar(char* value, const char* name, int capacity) {
    return guarded(kHostFailed, [&] {
        Call c("qelSystem_getCfgVar", argPtr(value, "buf"), argText(name), argInt(capacity));
        if (c.faulted()) return c.injectedResult();
        if (!name) return c.ret(kHostFailed);
        World& w = world();
        auto it = w.cfg.find(name);
        if (it == w.cfg.end()) return c.ret(kHostNotFound);
        if (value && capacity > 0) {
            TextAnswer a = hostTextAnswer(true, it->second.size() < static_cast<size_t>(capacity));
            if (a.write) {
                fillHost(value, capacity, it->second);
                c.out(w.shown(value));
            }
            return c.ret(a.result);
        }
        return c.ret(QEL_SUCCESS);
    });
}

int simw_qelSystem_defineCfgVar(const char* name, const char* value, int level) {
    return guarded(kHostFailed, [&] {
        Call c("qelSystem_defineCfgVar", argText(name), argText(value), argInt(level));
        if (c.faulted()) return c.injectedResult();
        if (!name || !*name) return c.ret(kHostFailed);
        std::string v = value ? value : "";
        World& w = world();
        w.cfg[name] = v;
        w.emit(EventKind::Define, w.shown(std::string(name) + "=" + v));
        return c.ret(QEL_SUCCESS);
    });
}

// A null file name opens the calling plug-in's own file, NAME.rsc beside its
// library; a named one is looked for in the plug-in folder.
int simw_qelResource_openFile(QelRscHandle* handle, const char* fileName, int mode) {
    return guarded(kHostFailed, [&] {
        Call c("qelResource_openFile", argPtr(handle, "&handle"), argText(fileName), argInt(mode));
        if (c.faulted()) return c.injectedResult();
        World& w = world();
        std::filesystem::path p;
        if (fileName)
            p = w.pluginDir / fileName;
        else if (w.current)
            p = w.current->library.parent_path() / (w.current->name + ".rsc");
        else
            return c.ret(kHostFailed);
        if (!std::filesystem::is_regular_file(p)) return c.ret(kHostNotFound);
        if (!resourceFileUsable(p)) return c.ret(kHostBadFile);
        if (w.current && !fileName) w.current->resourceOpen = true;
        if (handle) {
            int slot = rscHandles.next++ % 16;
            *handle = reinterpret_cast<QelRscHandle>(&rscHandles.slots[slot]);
        }
        return c.ret(QEL_SUCCESS);
    });
}

int simw_qelOutput_error(const char* text) {
    return guarded(kHostFailed, [&] {
        Call c("qelOutput_error", argText(text));
        if (c.faulted()) return c.injectedResult();
        world().emit(EventKind::Error, world().shown(text));
        return c.ret(QEL_SUCCESS);
    });
}

int simw_qelDialog_dmsgsPrint(const char* text) {
    return guarded(kHostFailed, [&] {
        Call c("qelDialog_dmsgsPrint", argText(text));
        if (c.faulted()) return c.injectedResult();
        world().emit(EventKind::Print, world().shown(text));
        return c.ret(QEL_SUCCESS);
    });
}

int simw_qelOutput_messageCenter(int type, const char* brief, const char* detail, int openAlert) {
    return guarded(kHostFailed, [&] {
        Call c("qelOutput_messageCenter", argInt(type), argText(brief), argText(detail), argInt(openAlert));
        if (c.faulted()) return c.injectedResult();
        world().emit(EventKind::Message, world().shown(brief), type);
        return c.ret(QEL_SUCCESS);
    });
}

// A key-in runs after the running key-in has returned, never inside it. The
// host's key-in line holds 255 characters: a longer text is refused whole.
int simw_qelInput_sendKeyin(const char* text, int literal, int position, const char* taskId) {
    return guarded(kHostFailed, [&] {
        Call c("qelInput_sendKeyin", argText(text), argInt(literal), argInt(position), argText(taskId));
        if (c.faulted()) return c.injectedResult();
        if (!text) return c.ret(kHostFailed);
        World& w = world();
        if (std::strlen(text) > QEL_MAX_KEYIN - 1) {
            w.emit(EventKind::Error, "Key-in refused: longer than 255 characters");
            return c.ret(kHostTooLong);
        }
        w.emit(EventKind::Keyin, w.shown(text));
        w.pendingKeyins.push_back({text, false});
        return c.ret(QEL_SUCCESS);
    });
}

int simw_qelDialog_cmdNumberQueue(int atFront, unsigned int command, const char* taskId, int literal) {
    return guarded(kHostFailed, [&] {
        Call c("qelDialog_cmdNumberQueue", argInt(atFront), argHex(command), argText(taskId), argInt(literal));
        if (c.faulted()) return c.injectedResult();
        world().commandsQueued.push_back(command);
        return c.ret(QEL_SUCCESS);
    });
}

int simw_qelState_startDefaultCommand(void) {
    return guarded(kHostFailed, [&] {
        Call c("qelState_startDefaultCommand");
        if (c.faulted()) return c.injectedResult();
        ++world().defaultCommandStarts;
        return c.ret(QEL_SUCCESS);
    });
}

// The C runtime's wide-string functions as the host lends them. wcstombs and
// mbstowcs convert in the host's code page; a character it lacks (a byte
// sequence that is no character) makes them answer (size_t)-1, as the C
// library reports it. Both write whole characters only, and the terminator
// when there is room for it.
size_t simw_qelCrt_wcstombs(char* dst, const WideChar* src, size_t count) {
    return guarded(static_cast<size_t>(-1), [&] {
        World& w = world();
        Call c("wcstombs", argPtr(dst, "buf"), argText(src), argInt(static_cast<long long>(count)));
        if (c.faulted()) return static_cast<size_t>(c.injectedResult());
        if (!src) return static_cast<size_t>(c.ret(-1));
        bool lossless = true;
        std::string out = wideToHost(w.codePage, src, &lossless);
        if (!lossless) return static_cast<size_t>(c.ret(-1));
        // Whole characters only: cut where the next one would not fit.
        if (dst && out.size() > count) out.resize(hostCutPoint(w.codePage, out, count));
        if (dst) {
            std::memcpy(dst, out.data(), out.size());
            if (out.size() < count) dst[out.size()] = '\0';
            c.out(w.shown(out));
        }
        return static_cast<size_t>(c.ret(static_cast<int>(out.size())));
    });
}

// count is in 16-bit units: a character outside the BMP takes two, and is
// written whole or not at all.
size_t simw_qelCrt_mbstowcs(WideChar* dst, const char* src, size_t count) {
    return guarded(static_cast<size_t>(-1), [&] {
        World& w = world();
        Call c("mbstowcs", argPtr(dst, "buf"), argText(src), argInt(static_cast<long long>(count)));
        if (c.faulted()) return static_cast<size_t>(c.injectedResult());
        if (!src) return static_cast<size_t>(c.ret(-1));
        bool lossless = true;
        WideText wide = hostToWide(w.codePage, src, &lossless);
        if (!lossless) return static_cast<size_t>(c.ret(-1));
        size_t n = wide.size();
        if (dst) {
            n = wideCutPoint(wide, count);
            std::copy(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(n), dst);
            if (n < count) dst[n] = 0;
            c.out(narrow(WideView(wide.data(), n)));
        }
        return static_cast<size_t>(c.ret(static_cast<int>(n)));
    });
}

size_t simw_qelCrt_wcslen(const WideChar* s) {
    return guarded(static_cast<size_t>(0), [&] {
        Call c("wcslen", argText(s));
        return static_cast<size_t>(c.ret(s ? static_cast<int>(wideLength(s)) : 0));
    });
}

WideChar* simw_qelCrt_wcscpy(WideChar* dst, const WideChar* src) {
    return guarded(dst, [&] {
        Call c("wcscpy", argPtr(dst, "buf"), argText(src));
        if (dst && src) std::copy(src, src + wideLength(src) + 1, dst);
        if (dst) c.out(narrow(dst));
        c.ret(0);
        return dst;
    });
}

// As the C library's: at most count units, the rest of them zeros when src
// is shorter; no terminator when it is not.
WideChar* simw_qelCrt_wcsncpy(WideChar* dst, const WideChar* src, size_t count) {
    return guarded(dst, [&] {
        Call c("wcsncpy", argPtr(dst, "buf"), argText(src), argInt(static_cast<long long>(count)));
        if (dst && src) {
            size_t n = wideLength(src, count);
            std::copy(src, src + n, dst);
            std::fill(dst + n, dst + count, static_cast<WideChar>(0));
        }
        c.ret(0);
        return dst;
    });
}

int simw_qelCrt_vswprintf(WideChar* dst, size_t count, const WideChar* format, va_list args) {
    return guarded(-1, [&] {
        Call c("swprintf", argPtr(dst, "buf"), argInt(static_cast<long long>(count)), argText(format));
        if (!dst || !format || count == 0) return c.ret(-1);
        std::optional<WideText> text = formatWide(world().codePage, format, args);
        int n = -1;
        size_t fit = 0;
        if (text) {
            fit = wideCutPoint(*text, count - 1);
            if (text->size() < count) n = static_cast<int>(text->size());
            std::copy(text->begin(), text->begin() + static_cast<std::ptrdiff_t>(fit), dst);
        }
        dst[fit] = 0;
        c.out(narrow(dst));
        return c.ret(n);
    });
}

}  // extern "C"
