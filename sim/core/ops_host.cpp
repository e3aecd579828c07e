// The CAD host's operations (cadhost, cadtools) as the stand-in carries them out.
#include <cstring>
#include <fstream>
#include <sstream>

#include "call.hpp"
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

// A fault armed for a host operation that writes a text into the caller's
// buffer. A text fault writes that text as the operation's output, cut to
// the buffer, and reports whether it fitted; a null text writes nothing and
// fails; a result fault returns its result and writes nothing. write(text)
// puts the text where the operation's output goes and answers whether it
// fitted, or is never called when there is no buffer to write into.
template <typename Write>
int injectedText(Call& c, bool haveBuffer, Write&& write) {
    const Fault& f = *c.fault();
    if (f.kind == Fault::Kind::Result) return c.ret(static_cast<int>(f.result));
    if (f.kind == Fault::Kind::NullText || !haveBuffer) return c.ret(QEL_ERROR);
    return c.ret(write(f.text) ? QEL_SUCCESS : QEL_ERROR_TOO_LONG);
}

}  // namespace

extern "C" {

int simw_qelSystem_setFunction(int kind, QelFunction function) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelSystem_setFunction", {argInt(kind), argPtr(reinterpret_cast<const void*>(function), "fn")});
        if (c.faulted()) return c.ret(static_cast<int>(c.fault()->result));
        World& w = world();
        if (!w.current) return c.ret(QEL_ERROR);
        if (kind != QEL_HOOK_DOCUMENT_OPEN && kind != QEL_HOOK_UNLOAD && kind != QEL_HOOK_RELOAD)
            return c.ret(QEL_ERROR);
        if (function)
            w.current->hooks[kind] = function;
        else
            w.current->hooks.erase(kind);
        return c.ret(QEL_SUCCESS);
    });
}

const char* simw_qelSystem_getCurrTaskID(void) {
    return guarded<const char*>(nullptr, [&]() -> const char* {
        Call c("qelSystem_getCurrTaskID", {});
        World& w = world();
        const char* id = w.current ? w.current->taskId.c_str() : "";
        c.out(id);
        c.ret(0);
        return id;
    });
}

int simw_qelSystem_getTaskStatistics(QelTaskStatistics* stats, const char* taskName) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelSystem_getTaskStatistics", {argPtr(stats, "stats"), argText(taskName)});
        if (c.faulted()) return c.ret(static_cast<int>(c.fault()->result));
        if (!taskName) return c.ret(QEL_ERROR);
        World& w = world();
        std::string t = upper(taskName);
        bool loaded = w.tasks.count(t) > 0;
        for (const auto& p : w.plugins) loaded = loaded || p->taskId == t;
        return c.ret(loaded ? QEL_SUCCESS : QEL_ERROR_NOT_FOUND);
    });
}

int simw_qelSystem_getCfgVar(char* value, const char* name, int capacity) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelSystem_getCfgVar", {argPtr(value, "buf"), argText(name), argInt(capacity)});
        if (c.faulted()) return c.ret(static_cast<int>(c.fault()->result));
        if (!name) return c.ret(QEL_ERROR);
        World& w = world();
        auto it = w.cfg.find(name);
        if (it == w.cfg.end()) return c.ret(QEL_ERROR_NOT_FOUND);
        if (value && capacity > 0) {
            bool fitted = fillNarrow(value, capacity, it->second);
            c.out(value);
            if (!fitted) return c.ret(QEL_ERROR_TOO_LONG);
        }
        return c.ret(QEL_SUCCESS);
    });
}

int simw_qelSystem_defineCfgVar(const char* name, const char* value, int level) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelSystem_defineCfgVar", {argText(name), argText(value), argInt(level)});
        if (c.faulted()) return c.ret(static_cast<int>(c.fault()->result));
        if (!name || !*name) return c.ret(QEL_ERROR);
        std::string v = value ? value : "";
        World& w = world();
        w.cfg[name] = v;
        w.emit(EventKind::Define, std::string(name) + "=" + v);
        return c.ret(QEL_SUCCESS);
    });
}

// A null file name opens the calling plug-in's own file, NAME.rsc beside its
// library; a named one is looked for in the plug-in folder.
int simw_qelResource_openFile(QelRscHandle* handle, const char* fileName, int mode) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelResource_openFile", {argPtr(handle, "&handle"), argText(fileName), argInt(mode)});
        if (c.faulted()) return c.ret(static_cast<int>(c.fault()->result));
        World& w = world();
        std::filesystem::path p;
        if (fileName)
            p = w.pluginDir / fileName;
        else if (w.current)
            p = w.current->library.parent_path() / (w.current->name + ".rsc");
        else
            return c.ret(QEL_ERROR);
        if (!std::filesystem::is_regular_file(p)) return c.ret(QEL_ERROR_NOT_FOUND);
        if (!resourceFileUsable(p)) return c.ret(QEL_ERROR_BAD_FILE);
        if (w.current && !fileName) w.current->resourceOpen = true;
        if (handle) {
            int slot = rscHandles.next++ % 16;
            *handle = reinterpret_cast<QelRscHandle>(&rscHandles.slots[slot]);
        }
        return c.ret(QEL_SUCCESS);
    });
}

int simw_qelOutput_error(const char* text) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelOutput_error", {argText(text)});
        if (c.faulted()) return c.ret(static_cast<int>(c.fault()->result));
        world().emit(EventKind::Error, text ? text : "");
        return c.ret(QEL_SUCCESS);
    });
}

int simw_qelDialog_dmsgsPrint(const char* text) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelDialog_dmsgsPrint", {argText(text)});
        if (c.faulted()) return c.ret(static_cast<int>(c.fault()->result));
        world().emit(EventKind::Print, text ? text : "");
        return c.ret(QEL_SUCCESS);
    });
}

int simw_qelOutput_messageCenter(int type, const char* brief, const char* detail, int openAlert) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelOutput_messageCenter", {argInt(type), argText(brief), argText(detail), argInt(openAlert)});
        if (c.faulted()) return c.ret(static_cast<int>(c.fault()->result));
        world().emit(EventKind::Message, brief ? brief : "", type);
        return c.ret(QEL_SUCCESS);
    });
}

// A key-in runs after the running key-in has returned, never inside it. The
// host's key-in line holds 255 characters: a longer text is refused whole.
int simw_qelInput_sendKeyin(const char* text, int literal, int position, const char* taskId) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelInput_sendKeyin", {argText(text), argInt(literal), argInt(position), argText(taskId)});
        if (c.faulted()) return c.ret(static_cast<int>(c.fault()->result));
        if (!text) return c.ret(QEL_ERROR);
        World& w = world();
        if (std::strlen(text) > QEL_MAX_KEYIN - 1) {
            w.emit(EventKind::Error, "Key-in refused: longer than 255 characters");
            return c.ret(QEL_ERROR_TOO_LONG);
        }
        w.emit(EventKind::Keyin, text);
        w.pendingKeyins.push_back({text, false});
        return c.ret(QEL_SUCCESS);
    });
}

int simw_qelDialog_cmdNumberQueue(int atFront, unsigned int command, const char* taskId, int literal) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelDialog_cmdNumberQueue", {argInt(atFront), argHex(command), argText(taskId), argInt(literal)});
        if (c.faulted()) return c.ret(static_cast<int>(c.fault()->result));
        world().commandsQueued.push_back(command);
        return c.ret(QEL_SUCCESS);
    });
}

int simw_qelState_startDefaultCommand(void) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelState_startDefaultCommand", {});
        if (c.faulted()) return c.ret(static_cast<int>(c.fault()->result));
        ++world().defaultCommandStarts;
        return c.ret(QEL_SUCCESS);
    });
}

// Conversions between the host's code page (UTF-8 here) and wide text.
// srcLength -1 takes the text up to its terminator; the output is always
// terminated within capacity and never ends in half a character.
int simw_qelCnv_convertMultibyteToUnicode(const char* src, int srcLength, wchar_t* dst, int capacity) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelCnv_convertMultibyteToUnicode",
               {argText(src), argInt(srcLength), argPtr(dst, "buf"), argInt(capacity)});
        if (c.faulted())
            return injectedText(c, dst && capacity >= 1, [&](const std::string& text) {
                bool fitted = fillWide(dst, capacity, widen(text));
                c.out(narrow(dst));
                return fitted;
            });
        if (!src || !dst || capacity < 1) return c.ret(QEL_ERROR);
        std::string s = srcLength < 0 ? std::string(src) : std::string(src, strnlen(src, static_cast<size_t>(srcLength)));
        bool fitted = fillWide(dst, capacity, widen(s));
        c.out(narrow(dst));
        return c.ret(fitted ? QEL_SUCCESS : QEL_ERROR_TOO_LONG);
    });
}

int simw_qelCnv_convertUnicodeToMultibyte(const wchar_t* src, int srcLength, char* dst, int capacity) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelCnv_convertUnicodeToMultibyte",
               {argText(src), argInt(srcLength), argPtr(dst, "buf"), argInt(capacity)});
        if (c.faulted())
            return injectedText(c, dst && capacity >= 1, [&](const std::string& text) {
                bool fitted = fillNarrow(dst, capacity, text);
                c.out(dst);
                return fitted;
            });
        if (!src || !dst || capacity < 1) return c.ret(QEL_ERROR);
        std::wstring s = srcLength < 0 ? std::wstring(src) : std::wstring(src, wcsnlen(src, static_cast<size_t>(srcLength)));
        bool fitted = fillNarrow(dst, capacity, narrow(s));
        c.out(dst);
        return c.ret(fitted ? QEL_SUCCESS : QEL_ERROR_TOO_LONG);
    });
}

// Windows file names: "C:" device, directory up to its last separator, name,
// and the extension from the last period of the final component.
int simw_qelFile_parseName(const char* path, char* device, char* directory, char* name, char* extension) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelFile_parseName", {argText(path), argPtr(device, "buf"), argPtr(directory, "buf"),
                                     argPtr(name, "buf"), argPtr(extension, "buf")});
        // An injected text is the name part; the other parts are empty.
        if (c.faulted())
            return injectedText(c, name != nullptr, [&](const std::string& text) {
                if (device) fillNarrow(device, QEL_MAX_DEVICE, "");
                if (directory) fillNarrow(directory, QEL_MAX_DIRECTORY, "");
                if (extension) fillNarrow(extension, QEL_MAX_EXTENSION, "");
                bool fitted = fillNarrow(name, QEL_MAX_NAME, text);
                c.out("||" + std::string(name) + "|");
                return fitted;
            });
        if (!path) return c.ret(QEL_ERROR);
        std::string p = path;
        std::string dev, dir, nm, ext;
        size_t pos = 0;
        if (p.size() >= 2 && p[1] == ':') {
            dev = p.substr(0, 2);
            pos = 2;
        }
        size_t lastSep = p.find_last_of("\\/");
        if (lastSep != std::string::npos && lastSep >= pos) {
            dir = p.substr(pos, lastSep + 1 - pos);
            pos = lastSep + 1;
        }
        std::string rest = p.substr(pos);
        size_t dot = rest.find_last_of('.');
        if (dot != std::string::npos) {
            nm = rest.substr(0, dot);
            ext = rest.substr(dot);
        } else {
            nm = rest;
        }
        bool fitted = true;
        if (device) fitted = fillNarrow(device, QEL_MAX_DEVICE, dev) && fitted;
        if (directory) fitted = fillNarrow(directory, QEL_MAX_DIRECTORY, dir) && fitted;
        if (name) fitted = fillNarrow(name, QEL_MAX_NAME, nm) && fitted;
        if (extension) fitted = fillNarrow(extension, QEL_MAX_EXTENSION, ext) && fitted;
        c.out(dev + "|" + dir + "|" + nm + "|" + ext);
        return c.ret(fitted ? QEL_SUCCESS : QEL_ERROR_TOO_LONG);
    });
}

int simw_qelFile_buildName(char* output, const char* device, const char* directory, const char* name,
                           const char* extension) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelFile_buildName", {argPtr(output, "buf"), argText(device), argText(directory), argText(name),
                                     argText(extension)});
        if (c.faulted())
            return injectedText(c, output != nullptr, [&](const std::string& text) {
                bool fitted = fillNarrow(output, QEL_MAX_FILENAME, text);
                c.out(output);
                return fitted;
            });
        if (!output) return c.ret(QEL_ERROR);
        std::string s;  // built apart first: output may be one of the inputs
        if (device && *device) s += device;
        if (directory && *directory) {
            s += directory;
            if (s.back() != '\\' && s.back() != '/') s += '\\';
        }
        if (name) s += name;
        if (extension && *extension) {
            if (extension[0] != '.') s += '.';
            s += extension;
        }
        bool fitted = fillNarrow(output, QEL_MAX_FILENAME, s);
        c.out(output);
        return c.ret(fitted ? QEL_SUCCESS : QEL_ERROR_TOO_LONG);
    });
}

// The local file behind a Windows path, mapped below the root like every
// other file operation of the stand-in.
int simw_qelFile_checkFile(const char* path) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelFile_checkFile", {argText(path)});
        if (c.faulted()) return c.ret(static_cast<int>(c.fault()->result));
        if (!path) return c.ret(QEL_ERROR);
        auto local = mapLocalPath(path);
        std::error_code ec;
        if (!local || !std::filesystem::exists(*local, ec)) return c.ret(QEL_ERROR_NOT_FOUND);
        return c.ret(std::filesystem::is_regular_file(*local, ec) ? QEL_SUCCESS : QEL_ERROR_BAD_FILE);
    });
}

}  // extern "C"
