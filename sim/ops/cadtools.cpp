// The CAD host's operations of cadtools, the text conversions in the host's
// code page and the file names, as the stand-in carries them out.
#include <cstring>

#include "call.hpp"
#include "wrapper.hpp"

using namespace sim;

namespace sim::bodies {

// Conversions between the host's code page and wide text. srcLength -1
// takes the text up to its terminator; what is written is terminated within
// capacity and never ends inside a character. A character with no form on
// the other side, and a text longer than the capacity, are answered as the
// host variants say (hostTextAnswer).
int qelCnv_convertMultibyteToUnicode(Output& out, const char* src, int srcLength, WideChar* dst, int capacity) {
    if (!src || !dst || capacity < 1) return kHostFailed;
    World& w = world();
    std::string s = srcLength < 0 ? std::string(src) : std::string(src, strnlen(src, static_cast<size_t>(srcLength)));
    bool lossless = true;
    WideText wide = hostToWide(w.codePage, s, &lossless);
    TextAnswer a = hostTextAnswer(lossless, wide.size() < static_cast<size_t>(capacity));
    if (a.write) {
        fillWide(dst, capacity, wide);
        out.wrote(narrow(dst));
    }
    return a.result;
}

int qelCnv_convertUnicodeToMultibyte(Output& out, const WideChar* src, int srcLength, char* dst, int capacity) {
    if (!src || !dst || capacity < 1) return kHostFailed;
    World& w = world();
    WideText s(src, srcLength < 0 ? wideLength(src) : wideLength(src, static_cast<size_t>(srcLength)));
    bool lossless = true;
    std::string bytes = wideToHost(w.codePage, s, &lossless);
    TextAnswer a = hostTextAnswer(lossless, bytes.size() < static_cast<size_t>(capacity));
    if (a.write) {
        fillHost(dst, capacity, bytes);
        out.wrote(w.shown(dst));
    }
    return a.result;
}

// Windows file names: "C:" device, directory up to its last separator, name,
// and the extension from the last period of the final component.
int qelFile_parseName(Output& out, const char* path, char* device, char* directory, char* name, char* extension) {
    if (!path) return kHostFailed;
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
    out.wrote(world().shown(dev + "|" + dir + "|" + nm + "|" + ext));
    return result;
}

int qelFile_buildName(Output& out, char* output, const char* device, const char* directory, const char* name,
                      const char* extension) {
    if (!output) return kHostFailed;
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
        out.wrote(world().shown(output));
    }
    return a.result;
}

}  // namespace sim::bodies

// A text fault writes its text where the operation's text goes (injectedText).
namespace sim::wrap {

int injected(Op<OpId::qelCnv_convertMultibyteToUnicode>, Call& c, Output& out, const char*, int, WideChar* dst,
             int capacity) {
    return injectedText(c, dst && capacity >= 1, [&](const std::string& text) {
        bool fitted = fillWide(dst, capacity, widen(text));
        out.wrote(narrow(dst));
        return fitted;
    });
}

int injected(Op<OpId::qelCnv_convertUnicodeToMultibyte>, Call& c, Output& out, const WideChar*, int, char* dst,
             int capacity) {
    return injectedText(c, dst && capacity >= 1, [&](const std::string& text) {
        bool fitted = fillHost(dst, capacity, utf8ToHost(world().codePage, text));
        out.wrote(world().shown(dst));
        return fitted;
    });
}

// An injected text is the name part; the other parts are empty.
int injected(Op<OpId::qelFile_parseName>, Call& c, Output& out, const char*, char* device, char* directory,
             char* name, char* extension) {
    return injectedText(c, name != nullptr, [&](const std::string& text) {
        if (device) fillHost(device, kDevicePartSize, "");
        if (directory) fillHost(directory, kDirectoryPartSize, "");
        if (extension) fillHost(extension, kExtensionPartSize, "");
        bool fitted = fillHost(name, kNamePartSize, utf8ToHost(world().codePage, text));
        out.wrote("||" + world().shown(name) + "|");
        return fitted;
    });
}

int injected(Op<OpId::qelFile_buildName>, Call& c, Output& out, char* output, const char*, const char*, const char*,
             const char*) {
    return injectedText(c, output != nullptr, [&](const std::string& text) {
        bool fitted = fillHost(output, kFileNameSize, utf8ToHost(world().codePage, text));
        out.wrote(world().shown(output));
        return fitted;
    });
}

}  // namespace sim::wrap

#define SIMW_FAILURE kHostFailed
#include "wrappers.h"
#include "cadtools.ops"
