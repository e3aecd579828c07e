// The Windows file functions a plug-in calls (KERNEL32), as the stand-in
// carries them out: a drive path maps below the root, as for every other
// file operation of the stand-in, so a session reads the same files on every
// build, with Windows' rules for names (paths.cpp). A link on the way is
// never followed: no such file, nothing opened. A file another program holds
// open (.hold) opens only with a share mode that allows what it does, as on
// Windows (ERROR_SHARING_VIOLATION). Natively the stand-in's
// kernel32 library forwards here; on Windows the loader binds a plug-in's
// imports of these functions here.
#include <set>

#include "call.hpp"
#include "simworld_ops.h"

using namespace sim;

namespace {

// What a handle of the stand-in's file layer points at: only its address
// matters, and whether the file behind it is a regular one.
struct StandInFile {
    bool disk = false;
};
std::set<StandInFile*> openFiles;

constexpr DWORD kAttributeArchive = 0x20;

std::string windowsPath(LPCWSTR path) { return path ? narrow(path) : std::string(); }

}  // namespace


extern "C" {

DWORD WINAPI simw_GetFileAttributesW(LPCWSTR path) {
    return guarded(INVALID_FILE_ATTRIBUTES, [&] {
        Call c("GetFileAttributesW", argText(path));
        if (c.faulted()) return static_cast<DWORD>(c.injectedResult());
        auto local = mapLocalPath(windowsPath(path));
        LocalKind kind = local ? localKind(*local) : LocalKind::Missing;
        if (kind != LocalKind::File && kind != LocalKind::Folder) return static_cast<DWORD>(c.ret(-1));
        DWORD attributes = kind == LocalKind::Folder ? FILE_ATTRIBUTE_DIRECTORY : kAttributeArchive;
        return static_cast<DWORD>(c.ret(static_cast<int>(attributes)));
    });
}

// Opens for reading only (the one use the plug-ins have): a file that cannot
// be opened for reading gives INVALID_HANDLE_VALUE.
HANDLE WINAPI simw_CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                               DWORD disposition, DWORD flags, HANDLE templateFile) {
    return guarded(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
        Call c("CreateFileW", argText(path), argHex(access), argHex(share), argPtr(security, "security"),
                               argInt(disposition), argHex(flags), argPtr(templateFile, "template"));
        if (c.faulted()) {
            c.injectedResult();
            return c.fault()->result == -1 ? INVALID_HANDLE_VALUE : nullptr;
        }
        auto local = mapLocalPath(windowsPath(path));
        if (!local || access != GENERIC_READ || disposition != OPEN_EXISTING ||
            localKind(*local) == LocalKind::Folder || !shareAllows(*local, kShareRead, share)) {
            c.ret(-1);
            return INVALID_HANDLE_VALUE;
        }
        bool regular = false;
        if (!openableLocalFile(*local, regular)) {
            c.ret(-1);
            return INVALID_HANDLE_VALUE;
        }
        auto* file = new StandInFile;
        file->disk = regular;
        openFiles.insert(file);
        c.ret(static_cast<int>(openFiles.size()));
        return reinterpret_cast<HANDLE>(file);
    });
}

DWORD WINAPI simw_GetFileType(HANDLE handle) {
    return guarded(static_cast<DWORD>(FILE_TYPE_UNKNOWN), [&] {
        Call c("GetFileType", argPtr(handle, "handle"));
        if (c.faulted()) return static_cast<DWORD>(c.injectedResult());
        auto it = openFiles.find(reinterpret_cast<StandInFile*>(handle));
        DWORD type = it != openFiles.end() && (*it)->disk ? FILE_TYPE_DISK : FILE_TYPE_UNKNOWN;
        return static_cast<DWORD>(c.ret(static_cast<int>(type)));
    });
}

BOOL WINAPI simw_CloseHandle(HANDLE handle) {
    return guarded(0, [&] {
        Call c("CloseHandle", argPtr(handle, "handle"));
        auto it = openFiles.find(reinterpret_cast<StandInFile*>(handle));
        if (it == openFiles.end()) return c.ret(0);
        delete *it;
        openFiles.erase(it);
        return c.ret(1);
    });
}

}  // extern "C"
