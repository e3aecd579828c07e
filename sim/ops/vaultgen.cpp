// The vault client's operations of vaultgen, the path split and the
// applications by extension, as the stand-in carries them out.
#include <algorithm>

#include "call.hpp"
#include "wrapper.hpp"

using namespace sim;

namespace sim::bodies {

// Like the C runtime's _wsplitpath: "C:", "\dir\", "base", ".ext".
int vxApi_SplitPath(Output& out, const WideChar* path, WideChar* drive, WideChar* directory, WideChar* baseName,
                    WideChar* extension) {
    if (!path) return 0;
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
    out.wrote(narrow(dev) + "|" + narrow(dir) + "|" + narrow(base) + "|" + narrow(ext));
    return 1;
}

int vxApi_GetFExtensionApplication(const WideChar* extension) {
    std::string e = narrow(extension);
    for (const auto& a : world().vault.applications)
        if (!e.empty() && iequals(a.extension, e)) return a.id;
    return 0;
}

}  // namespace sim::bodies

namespace sim::wrap {

// An armed text is the base name, the other parts empty; cut to the path's
// length, as the caller sized each buffer for a part of it. A null text
// splits nothing.
int injected(Op<OpId::vxApi_SplitPath>, Call& c, Output& out, const WideChar* path, WideChar* drive,
             WideChar* directory, WideChar* baseName, WideChar* extension) {
    const Fault& f = *c.fault();
    if (f.kind == Fault::Kind::Result) return c.injectedResult();
    if (f.kind == Fault::Kind::NullText || !path) return c.ret(0);
    int room = static_cast<int>(wideLength(path)) + 1;
    for (WideChar* part : {drive, directory, extension}) fillWide(part, room, SIM_WIDE(""));
    fillWide(baseName, room, widen(f.text));
    out.wrote("||" + (baseName ? narrow(baseName) : std::string()) + "|");
    return c.ret(1);
}

}  // namespace sim::wrap

#define SIMW_FAILURE 0
#include "wrappers.h"
#include "vaultgen.ops"
