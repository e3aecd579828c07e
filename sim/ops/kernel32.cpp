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
#include "wrapper.hpp"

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

namespace sim::bodies {

DWORD GetFileAttributesW(LPCWSTR path) {
    auto local = mapLocalPath(windowsPath(path));
    LocalKind kind = local ? localKind(*local) : LocalKind::Missing;
    if (kind != LocalKind::File && kind != LocalKind::Folder) return INVALID_FILE_ATTRIBUTES;
    return kind == LocalKind::Folder ? FILE_ATTRIBUTE_DIRECTORY : kAttributeArchive;
}

// Opens for reading only (the one use the plug-ins have): a file that cannot
// be opened for reading gives INVALID_HANDLE_VALUE.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* /*security*/, DWORD disposition,
                   DWORD /*flags*/, HANDLE /*templateFile*/) {
    auto local = mapLocalPath(windowsPath(path));
    if (!local || access != GENERIC_READ || disposition != OPEN_EXISTING || localKind(*local) == LocalKind::Folder ||
        !shareAllows(*local, kShareRead, share))
        return INVALID_HANDLE_VALUE;
    bool regular = false;
    if (!openableLocalFile(*local, regular)) return INVALID_HANDLE_VALUE;
    auto* file = new StandInFile;
    file->disk = regular;
    openFiles.insert(file);
    return reinterpret_cast<HANDLE>(file);
}

DWORD GetFileType(HANDLE handle) {
    auto it = openFiles.find(reinterpret_cast<StandInFile*>(handle));
    return it != openFiles.end() && (*it)->disk ? FILE_TYPE_DISK : FILE_TYPE_UNKNOWN;
}

BOOL CloseHandle(HANDLE handle) {
    auto it = openFiles.find(reinterpret_cast<StandInFile*>(handle));
    if (it == openFiles.end()) return 0;
    delete *it;
    openFiles.erase(it);
    return 1;
}

}  // namespace sim::bodies

namespace sim::wrap {

// The trace shows an opened handle as the number of files open with it.
int shownResult(Op<OpId::CreateFileW>, HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? -1 : static_cast<int>(openFiles.size());
}

DWORD failure(Op<OpId::GetFileAttributesW>, LPCWSTR) { return INVALID_FILE_ATTRIBUTES; }
HANDLE failure(Op<OpId::CreateFileW>, LPCWSTR, DWORD, DWORD, SECURITY_ATTRIBUTES*, DWORD, DWORD, HANDLE) {
    return INVALID_HANDLE_VALUE;
}

}  // namespace sim::wrap

#define SIMW_FAILURE 0
#include "wrappers.h"
#include "kernel32.ops"
