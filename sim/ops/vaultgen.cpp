// The vault client's operations of vaultgen, the path split and the
// applications by extension, as the stand-in carries them out.
#include <algorithm>

#include "call.hpp"
#include "simworld_ops.h"

using namespace sim;

extern "C" {

// Like the C runtime's _wsplitpath: "C:", "\dir\", "base", ".ext".
int simw_vxApi_SplitPath(const WideChar* path, WideChar* drive, WideChar* directory, WideChar* baseName,
                         WideChar* extension) {
    return guarded(0, [&] {
        Call c("vxApi_SplitPath", argText(path), argPtr(drive, "buf"), argPtr(directory, "buf"),
                                   argPtr(baseName, "buf"), argPtr(extension, "buf"));
        if (c.faulted()) return c.injectedResult();
        if (!path) return c.ret(0);
        PathParts parts = splitWindowsPath(narrow(path), kCodePageUtf8);
        WideText dev = widen(parts.device), dir = widen(parts.directory), base = widen(parts.name),
                     ext = widen(parts.extension);
        // Each part is a piece of path: a buffer as long as path holds it.
        auto put = [](WideChar* b, const WideText& s) {
            if (!b) return;
            std::copy(s.begin(), s.end(), b);
            b[s.size()] = 0;
        };
        put(drive, dev);
        put(directory, dir);
        put(baseName, base);
        put(extension, ext);
        c.out(narrow(dev) + "|" + narrow(dir) + "|" + narrow(base) + "|" + narrow(ext));
        return c.ret(1);
    });
}

int simw_vxApi_GetFExtensionApplication(const WideChar* extension) {
    return guarded(0, [&] {
        Call c("vxApi_GetFExtensionApplication", argText(extension));
        if (c.faulted()) return c.injectedResult();
        std::string e = narrow(extension);
        for (const auto& a : world().vault.applications)
            if (!e.empty() && iequals(a.extension, e)) return c.ret(a.id);
        return c.ret(0);
    });
}

}  // extern "C"
