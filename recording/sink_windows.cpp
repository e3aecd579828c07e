// The recording's file through Windows' own file API. Each line is handed
// to WriteFile as it is made: what the system has been given survives a
// host that crashes.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "sink.h"

namespace rec {

namespace {

HANDLE g_file = INVALID_HANDLE_VALUE;
UINT g_codePage = 0;

// The code page hostsim runs its session in, from its variable; the
// system's when there is none (a real host's narrow texts are in it).
UINT hostCodePage() {
    WCHAR v[16];
    DWORD n = GetEnvironmentVariableW(L"HOSTSIM_CODEPAGE", v, 16);
    unsigned cp = 0;
    for (DWORD i = 0; n > 0 && n < 16 && i < n && v[i] >= '0' && v[i] <= '9' && cp <= 65535; ++i)
        cp = cp * 10 + (unsigned)(v[i] - '0');
    return cp >= 1 && cp <= 65535 ? cp : GetACP();
}

// The folder of a path ends here: the rest is added to it.
const unsigned kPathUnits = 1024;

// Keeps the thread's last error across the recording's own calls.
struct KeepLastError {
    DWORD saved;
    KeepLastError() : saved(GetLastError()) {}
    ~KeepLastError() { SetLastError(saved); }
};

// The recording's own file is opened and closed through KERNEL32's functions
// found by name, never through the DLL's import table: a host simulator may
// bind the plug-in's imported file functions to a world of its own, and
// the recording is not the plug-in's file.
typedef HANDLE(WINAPI *CreateFileFn)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
typedef BOOL(WINAPI *CloseHandleFn)(HANDLE);

FARPROC kernel32(const char *name) {
    HMODULE module = GetModuleHandleW(L"kernel32.dll");
    return module ? GetProcAddress(module, name) : nullptr;
}

// 64 bits from the system's random source (RtlGenRandom, advapi32's
// SystemFunction036), found by name as the file functions are.
bool randomBits(unsigned long long &out) {
    typedef HMODULE(WINAPI * LoadLibraryFn)(LPCWSTR);
    typedef BOOLEAN(WINAPI * GenRandomFn)(PVOID, ULONG);
    LoadLibraryFn load = (LoadLibraryFn)(void (*)(void))kernel32("LoadLibraryW");
    HMODULE advapi = load ? load(L"advapi32.dll") : nullptr;
    GenRandomFn gen = advapi ? (GenRandomFn)(void (*)(void))GetProcAddress(advapi, "SystemFunction036") : nullptr;
    return gen && gen(&out, sizeof out);
}

// The recording's file, made new (CREATE_NEW refuses whatever is there,
// a link included).
HANDLE createNew(const WCHAR *path) {
    CreateFileFn create = (CreateFileFn)(void (*)(void))kernel32("CreateFileW");
    if (!create) return INVALID_HANDLE_VALUE;
    return create(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Whether the file open at h is the one path names, no link followed on
// the way: the name the system gives the handle is the full path itself
// (Wine opens what a link leads to even with FILE_FLAG_OPEN_REPARSE_POINT).
// ASCII letters compare without case; anything else as it is.
bool namedAsOpened(HANDLE h, const WCHAR *path) {
    typedef DWORD(WINAPI * FinalFn)(HANDLE, LPWSTR, DWORD, DWORD);
    typedef DWORD(WINAPI * FullFn)(LPCWSTR, DWORD, LPWSTR, LPWSTR *);
    FinalFn final = (FinalFn)(void (*)(void))kernel32("GetFinalPathNameByHandleW");
    FullFn full = (FullFn)(void (*)(void))kernel32("GetFullPathNameW");
    if (!final || !full) return false;
    WCHAR opened[kPathUnits], named[kPathUnits];
    DWORD a = final(h, opened, kPathUnits, 0);
    DWORD b = full(path, kPathUnits, named, nullptr);
    if (a == 0 || a >= kPathUnits || b == 0 || b >= kPathUnits) return false;
    const WCHAR *o = opened;
    if (o[0] == '\\' && o[1] == '\\' && o[2] == '?' && o[3] == '\\') o += 4;
    const WCHAR *n = named;
    for (; *o && *n; ++o, ++n) {
        WCHAR x = *o >= 'a' && *o <= 'z' ? (WCHAR)(*o - 32) : *o;
        WCHAR y = *n >= 'a' && *n <= 'z' ? (WCHAR)(*n - 32) : *n;
        if (x != y) return false;
    }
    return *o == 0 && *n == 0;
}

// A file the administrator named that is there already is replaced only
// when it is a plain file of its own: the link or reparse point itself is
// opened, never what it leads to, and refused; so is a pipe, a device, a
// folder, or a second name of another file. It is emptied only after that.
HANDLE replaceExisting(const WCHAR *path) {
    typedef DWORD(WINAPI * GetFileTypeFn)(HANDLE);
    typedef BOOL(WINAPI * GetInfoFn)(HANDLE, LPBY_HANDLE_FILE_INFORMATION);
    typedef BOOL(WINAPI * SetEndFn)(HANDLE);
    CreateFileFn create = (CreateFileFn)(void (*)(void))kernel32("CreateFileW");
    CloseHandleFn close = (CloseHandleFn)(void (*)(void))kernel32("CloseHandle");
    GetFileTypeFn type = (GetFileTypeFn)(void (*)(void))kernel32("GetFileType");
    GetInfoFn info = (GetInfoFn)(void (*)(void))kernel32("GetFileInformationByHandle");
    SetEndFn setEnd = (SetEndFn)(void (*)(void))kernel32("SetEndOfFile");
    if (!create || !close || !type || !info || !setEnd) return INVALID_HANDLE_VALUE;
    HANDLE h = create(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    BY_HANDLE_FILE_INFORMATION about;
    bool plain = type(h) == FILE_TYPE_DISK && info(h, &about) &&
                 !(about.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
                 about.nNumberOfLinks == 1 && namedAsOpened(h, path) && setEnd(h);
    if (!plain) {
        close(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

}  // namespace

bool sinkOpen(const char *envName, const char *plugin) {
    KeepLastError keep;
    g_codePage = hostCodePage();
    WCHAR name[64];
    unsigned n = 0;
    while (envName[n] && n + 1 < sizeof name / sizeof name[0]) {
        name[n] = (WCHAR)(unsigned char)envName[n];
        ++n;
    }
    name[n] = 0;
    WCHAR path[kPathUnits];
    DWORD length = GetEnvironmentVariableW(name, path, kPathUnits);
    if (length >= kPathUnits) return false;  // a path longer than we keep: no recording
    if (length > 0) {
        g_file = createNew(path);
        if (g_file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) g_file = replaceExisting(path);
        return g_file != INVALID_HANDLE_VALUE;
    }
    // NAME-PID-RANDOM.rec.jsonl in the temporary folder: a name no other
    // process can know ahead, made new.
    DWORD temp = GetTempPathW(kPathUnits, path);
    if (temp == 0 || temp >= kPathUnits) return false;
    unsigned at = temp;
    unsigned long long random;
    if (!randomBits(random)) return false;
    const unsigned room = kPathUnits;
    if (!pathAppend(path, at, room, plugin) || !pathAppend(path, at, room, "-") ||
        !pathAppendNumber(path, at, room, GetCurrentProcessId(), 10) || !pathAppend(path, at, room, "-") ||
        !pathAppendNumber(path, at, room, random, 16) || !pathAppend(path, at, room, ".rec.jsonl"))
        return false;
    g_file = createNew(path);
    return g_file != INVALID_HANDLE_VALUE;
}

bool sinkWrite(const char *bytes, unsigned n) {
    if (g_file == INVALID_HANDLE_VALUE) return false;
    KeepLastError keep;
    while (n) {
        DWORD written = 0;
        if (!WriteFile(g_file, bytes, n, &written, nullptr) || written == 0) return false;
        bytes += written;
        n -= written;
    }
    return true;
}

void sinkClose() {
    if (g_file == INVALID_HANDLE_VALUE) return;
    KeepLastError keep;
    FlushFileBuffers(g_file);
    CloseHandleFn close = (CloseHandleFn)(void (*)(void))kernel32("CloseHandle");
    if (close) close(g_file);
    g_file = INVALID_HANDLE_VALUE;
}

unsigned sinkCodePage() { return g_codePage; }

void sinkTime(char out[32]) {
    SYSTEMTIME t;
    GetSystemTime(&t);
    unsigned fields[6] = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
    const char seps[6] = {'-', '-', 'T', ':', ':', 'Z'};
    int at = 0;
    for (int i = 0; i < 6; ++i) {
        unsigned v = fields[i] % 10000;
        if (i == 0) {
            out[at++] = (char)('0' + v / 1000);
            out[at++] = (char)('0' + v / 100 % 10);
        }
        out[at++] = (char)('0' + v / 10 % 10);
        out[at++] = (char)('0' + v % 10);
        out[at++] = seps[i];
    }
    out[at] = 0;
}

unsigned sinkRender(const char *bytes, unsigned n, WideChar *out) {
    if (n == 0) return 0;
    KeepLastError keep;
    int count = MultiByteToWideChar(g_codePage, 0, bytes, (int)n, out, (int)n);
    return count > 0 ? (unsigned)count : 0;
}

}  // namespace rec

// The recording is closed when the host unloads the plug-in, so that a later
// load in the same host session can open it again.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) rec::sinkClose();
    return TRUE;
}
