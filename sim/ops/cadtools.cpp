// The CAD host's operations of cadtools, the text conversions in the host's
// code page and the file names, as the stand-in carries them out.
#include <cstring>
#include <cwchar>

#include "call.hpp"
#include "simworld_ops.h"

using namespace sim;

extern "C" {

// Conversions between the host's code page and wide text. srcLength -1
// takes the text up to its terminator; the output is always terminated
// within capacity and never ends inside a character. A character with no
// form on the other side is replaced by the default character and reported,
// as Windows reports a used default character.
int simw_qelCnv_convertMultibyteToUnicode(const char* src, int srcLength, wchar_t* dst, int capacity) {
    return guarded(QEL_ERROR, [&] {
        World& w = world();
        Call c("qelCnv_convertMultibyteToUnicode",
               argText(src), argInt(srcLength), argPtr(dst, "buf"), argInt(capacity));
        if (c.faulted())
            return injectedText(c, dst && capacity >= 1, [&](const std::string& text) {
                bool fitted = fillWide(dst, capacity, widen(text));
                c.out(narrow(dst));
                return fitted;
            });
        if (!src || !dst || capacity < 1) return c.ret(QEL_ERROR);
        std::string s = srcLength < 0 ? std::string(src) : std::string(src, strnlen(src, static_cast<size_t>(srcLength)));
        bool lossless = true;
        bool fitted = fillWide(dst, capacity, hostToWide(w.codePage, s, &lossless));
        c.out(narrow(dst));
        return c.ret(!fitted ? QEL_ERROR_TOO_LONG : lossless ? QEL_SUCCESS : QEL_ERROR_DEFAULT_CHAR);
    });
}

int simw_qelCnv_convertUnicodeToMultibyte(const wchar_t* src, int srcLength, char* dst, int capacity) {
    return guarded(QEL_ERROR, [&] {
        World& w = world();
        Call c("qelCnv_convertUnicodeToMultibyte",
               argText(src), argInt(srcLength), argPtr(dst, "buf"), argInt(capacity));
        if (c.faulted())
            return injectedText(c, dst && capacity >= 1, [&](const std::string& text) {
                bool fitted = fillHost(dst, capacity, utf8ToHost(w.codePage, text));
                c.out(w.shown(dst));
                return fitted;
            });
        if (!src || !dst || capacity < 1) return c.ret(QEL_ERROR);
        std::wstring s = srcLength < 0 ? std::wstring(src) : std::wstring(src, wcsnlen(src, static_cast<size_t>(srcLength)));
        bool lossless = true;
        bool fitted = fillHost(dst, capacity, wideToHost(w.codePage, s, &lossless));
        c.out(w.shown(dst));
        return c.ret(!fitted ? QEL_ERROR_TOO_LONG : lossless ? QEL_SUCCESS : QEL_ERROR_DEFAULT_CHAR);
    });
}

// Windows file names: "C:" device, directory up to its last separator, name,
// and the extension from the last period of the final component.
int simw_qelFile_parseName(const char* path, char* device, char* directory, char* name, char* extension) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelFile_parseName", argText(path), argPtr(device, "buf"), argPtr(directory, "buf"),
                                     argPtr(name, "buf"), argPtr(extension, "buf"));
        // An injected text is the name part; the other parts are empty.
        if (c.faulted())
            return injectedText(c, name != nullptr, [&](const std::string& text) {
                if (device) fillHost(device, QEL_MAX_DEVICE, "");
                if (directory) fillHost(directory, QEL_MAX_DIRECTORY, "");
                if (extension) fillHost(extension, QEL_MAX_EXTENSION, "");
                bool fitted = fillHost(name, QEL_MAX_NAME, utf8ToHost(world().codePage, text));
                c.out("||" + world().shown(name) + "|");
                return fitted;
            });
        if (!path) return c.ret(QEL_ERROR);
        PathParts parts = splitWindowsPath(path, world().codePage);
        const std::string &dev = parts.device, &dir = parts.directory, &nm = parts.name, &ext = parts.extension;
        bool fitted = true;
        if (device) fitted = fillHost(device, QEL_MAX_DEVICE, dev) && fitted;
        if (directory) fitted = fillHost(directory, QEL_MAX_DIRECTORY, dir) && fitted;
        if (name) fitted = fillHost(name, QEL_MAX_NAME, nm) && fitted;
        if (extension) fitted = fillHost(extension, QEL_MAX_EXTENSION, ext) && fitted;
        c.out(world().shown(dev + "|" + dir + "|" + nm + "|" + ext));
        return c.ret(fitted ? QEL_SUCCESS : QEL_ERROR_TOO_LONG);
    });
}

int simw_qelFile_buildName(char* output, const char* device, const char* directory, const char* name,
                           const char* extension) {
    return guarded(QEL_ERROR, [&] {
        Call c("qelFile_buildName", argPtr(output, "buf"), argText(device), argText(directory), argText(name),
                                     argText(extension));
        if (c.faulted())
            return injectedText(c, output != nullptr, [&](const std::string& text) {
                bool fitted = fillHost(output, QEL_MAX_FILENAME, utf8ToHost(world().codePage, text));
                c.out(world().shown(output));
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
        bool fitted = fillHost(output, QEL_MAX_FILENAME, s);
        c.out(world().shown(output));
        return c.ret(fitted ? QEL_SUCCESS : QEL_ERROR_TOO_LONG);
    });
}

}  // extern "C"
