// The report's file through Windows' own file API.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "probe.h"

namespace probe {

namespace {

// The report is opened and written through KERNEL32's functions found by
// name, never through the DLL's import table: a host simulator may bind a
// plug-in's imported file functions to a world of its own, and the report
// is no file of that world.
typedef HANDLE(WINAPI *CreateFileFn)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
typedef DWORD(WINAPI *GetFileTypeFn)(HANDLE);
typedef BOOL(WINAPI *WriteFileFn)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
typedef BOOL(WINAPI *HandleFn)(HANDLE);
typedef BOOLEAN(WINAPI *GenRandomFn)(PVOID, ULONG);

FARPROC kernel32(const char *name) {
    HMODULE module = GetModuleHandleW(L"kernel32.dll");
    return module ? GetProcAddress(module, name) : nullptr;
}

bool append(WCHAR *path, unsigned &at, unsigned units, const char *s) {
    while (*s) {
        if (at + 1 >= units) return false;
        path[at++] = (WCHAR)(unsigned char)*s++;
    }
    path[at] = 0;
    return true;
}

// 64 bits from the system's random source (advapi32's RtlGenRandom).
bool randomBits(unsigned char *out, unsigned n) {
    HMODULE advapi = LoadLibraryW(L"advapi32.dll");
    if (!advapi) return false;
    GenRandomFn gen = (GenRandomFn)(void (*)(void))GetProcAddress(advapi, "SystemFunction036");
    bool ok = gen && gen(out, n);
    FreeLibrary(advapi);
    return ok;
}

// %TEMP%\hostprobe-PID-RANDOM.report.txt
bool defaultName(WCHAR *path, unsigned units) {
    DWORD temp = GetTempPathW(units, path);
    if (temp == 0 || temp >= units) return false;
    unsigned char random[8];
    if (!randomBits(random, sizeof random)) return false;
    char name[kReportNameBytes];
    defaultReportName(GetCurrentProcessId(), random, name);
    unsigned at = temp;
    return append(path, at, units, name);
}

}  // namespace

bool writeReportFile(const char *text, unsigned length, WideChar *path, unsigned pathUnits) {
    path[0] = 0;
    DWORD named = GetEnvironmentVariableW(L"HOSTPROBE_REPORT", path, pathUnits);
    if (named >= pathUnits) return false;  // a name longer than we keep: no report
    if (named == 0 && !defaultName(path, pathUnits)) return false;
    CreateFileFn create = (CreateFileFn)(void (*)(void))kernel32("CreateFileW");
    GetFileTypeFn fileType = (GetFileTypeFn)(void (*)(void))kernel32("GetFileType");
    WriteFileFn writeFile = (WriteFileFn)(void (*)(void))kernel32("WriteFile");
    HandleFn flush = (HandleFn)(void (*)(void))kernel32("FlushFileBuffers");
    HandleFn close = (HandleFn)(void (*)(void))kernel32("CloseHandle");
    if (!create || !fileType || !writeFile || !flush || !close) return false;
    // A new file only: CREATE_NEW refuses whatever stands at the name (an
    // earlier report, a link, a reparse point, which is not followed), and a
    // name that opens a device or a pipe is let go unwritten.
    HANDLE h = create(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = fileType(h) == FILE_TYPE_DISK;
    while (ok && length) {
        DWORD written = 0;
        ok = writeFile(h, text, length, &written, nullptr) && written > 0;
        text += written;
        length -= written;
    }
    ok = flush(h) && ok;
    ok = close(h) && ok;
    return ok;
}

}  // namespace probe

// (No DllMain of the probe's own: it holds nothing between calls.)
