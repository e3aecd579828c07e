// The CAD host's operations of cadtools, the text conversions in the host's
// code page and the file names, as the stand-in carries them out.
#include <cstring>

#include "call.hpp"
#include "simworld_ops.h"

using namespace sim;

extern "C" {

// Conversions between the host's code page and wide text. srcLength -1
// takes the text up to its terminator; what is written is terminated within
// capacity and never ends inside a character. A character with no form on
// the other side, and a text longer than the capacity, are answered as the
// host variants say (hostTextAnswer).
int simw_qelCnv_convertMultibyteToUnicode(const char* src, int srcLength, WideChar* dst, int capacity) {
    return guarded(kHostFailed, [&] {
        World& w = world();
        Call c("qelCnv_convertMultibyteToUnicode",
               argText(src), argInt(srcLength), argPtr(dst, "buf"), argInt(capacity));
        if (c.faulted())
            return injectedText(c, dst && capacity >= 1, [&](const std::string& text) {
                bool fitted = fillWide(dst, capacity, widen(text));
                c.out(narrow(dst));
                return fitted;
            });
        if (!src || !dst || capacity < 1) return c.ret(kHostFailed);
        std::string s = srcLength < 0 ? std::string(src) : std::string(src, strnlen(src, static_cast<size_t>(srcLength)));
        bool lossless = true;
        WideText wide = hostToWide(w.codePage, s, &lossless);
        TextAnswer a = hostTextAnswer(lossless, wide.size() < static_cast<size_t>(capacity));
        if (a.write) {
            fillWide(dst, capacity, wide);
            c.out(narrow(dst));
        }
        return c.ret(a.result);
    });
}

int simw_qelCnv_convertUnicodeToMultibyte(const WideChar* src, int srcLength, char* dst, int capacity) {
    return guarded(kHostFailed, [&] {
        World& w = world();
        Call c("qelCnv_convertUnicodeToMultibyte",
               argText(src), argInt(srcLength), argPtr(dst, "buf"), argInt(capacity));
        if (c.faulted())
            return injectedText(c, dst && capacity >= 1, [&](const std::string& text) {
                bool fitted = fillHost(dst, capacity, utf8ToHost(w.codePage, text));
                c.out(w.shown(dst));
                return fitted;
            });
        if (!src || !dst || capacity < 1) return c.ret(kHostFailed);
        WideText s(src, srcLength < 0 ? wideLength(src) : wideLength(src, static_cast<size_t>(srcLength)));
        bool lossless = true;
        std::string bytes = wideToHost(w.codePage, s, &lossless);
        TextAnswer a = hostTextAnswer(lossless, bytes.size() < static_cast<size_t>(capacity));
        if (a.write) {
            fillHost(dst, capacity, bytes);
            c.out(w.shown(dst));
        }
        return c.ret(a.result);
    });
}

// Windows file names: "C:" device, directory up to its last separator, name,
// and the extension from the last period of the final component.
int simw_qelFile_parseName(const char* path, char* device, char* directory, char* name, char* extension) {
    return guarded(kHostFailed, [&] {
        Call c("qelFile_parseName", argText(path), argPtr(device, "buf"), argPtr(directory, "buf"),
                                     argPtr(name, "buf"), argPtr(extension, "buf"));
        // An injected text is the name part; the other parts are empty.
        if (c.faulted())
            return injectedText(c, name != nullptr, [&](const std::string& text) {
                if (device) fillHost(device, kDevicePartSize, "");
                if (directory) fillHost(directory, kDirectoryPartSize, "");
                if (extension) fillHost(extension, kExtensionPartSize, "");
                bool fitted = fillHost(name, kNamePartSize, utf8ToHost(world().codePage, text));
                c.out("||" + world().shown(name) + "|");
                return fitted;
            });
        if (!path) return c.ret(kHostFailed);
        PathParts parts = splitWindowsPath(path, world().codePage);
        const std::string &dev = parts.device, &dir = parts.directory, &nm = parts.name, &ext = parts.extension;
        int result = QEL_SUCCESS;
        auto put = [&](char* part, int size, const std::string& text) {
            if (!part) return;
            TextAnswer a = hostTextAnswer(true, text.size() < static_cast<size_t>(size));
            if (a.write) fillHost(part, size, text);
            if (result == QEL_SUCCESS) result = a.result;
        };
        put(device, kDevicePartSize, dev);
        put(directory, kDirectoryPartSize, dir);
        put(name, kNamePartSize, nm);
        put(extension, kExtensionPartSize, ext);
        c.out(world().shown(dev + "|" + dir + "|" + nm + "|" + ext));
        return c.ret(result);
    });
}

int simw_qelFile_buildName(char* output, const char* device, const char* directory, const char* name,
                           const char* extension) {
    return guarded(kHostFailed, [&] {
        Call c("qelFile_buildName", argPtr(output, "buf"), argText(device), argText(directory), argText(name),
                                     argText(extension));
        if (c.faulted())
            return injectedText(c, output != nullptr, [&](const std::string& text) {
                bool fitted = fillHost(output, kFileNameSize, utf8ToHost(world().codePage, text));
                c.out(world().shown(output));
                return fitted;
            });
        if (!output) return c.ret(kHostFailed);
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
        TextAnswer a = hostTextAnswer(true, s.size() < static_cast<size_t>(kFileNameSize));
        if (a.write) {
            fillHost(output, kFileNameSize, s);
            c.out(world().shown(output));
        }
        return c.ret(a.result);
    });
}

}  // extern "C"
