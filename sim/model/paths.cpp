// Windows paths of the simulated host machine, and the files behind them.
// Key-ins and the vault speak Windows paths on every platform; only here do
// they meet real files. Every drive path maps below the world's root folder
// (X:\a\b -> ROOT/X/a/b), on Windows as well, so a simulated session never
// touches the real drives.
//
// Local names follow Windows' rules on every build: they compare without
// case, a component's trailing dots and blanks are dropped, and the reserved
// device names (CON, NUL, COM1, ... with any extension) name no file.
//
// A path is never checked first and used later: every operation walks from
// an open handle of its top folder (the root, or the vault folder), one
// component at a time, each opened relative to the folder before it and never
// through a link, and acts on the last one through that folder's handle. A
// folder swapped for a link during the run is then refused, not followed.
// Natively each step is openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS
// (openat with O_NOFOLLOW where the kernel lacks it). On Windows each step is
// opened relative to the folder's handle (NtCreateFile), as itself rather
// than what a link there leads to, and held open without delete sharing so
// that it cannot be renamed meanwhile; its final path must be the path it
// was opened by, and it must be the folder's own listed entry of that name.
//
// Under Wine one gap stays: a Linux process is not held back by Windows'
// share modes, and Wine removes and renames a file by its path name. The
// stand-in therefore writes a local copy through its handle there, and
// removes or renames only its own temporaries, the vault's files and the
// folders hostsim made for itself.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <type_traits>

#include "world.hpp"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winternl.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace sim {

namespace fs = std::filesystem;

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

// --- Windows names -------------------------------------------------------------

// The upper case Windows compares names in, for the letters of the Latin,
// Greek and Cyrillic alphabets (a name in other letters compares as written).
char32_t upperLetter(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;  // Latin-1
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
        if (evenUpper) return (c & 1) ? c - 1 : c;
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;  // Greek
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;                // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

// A local name as Windows compares it: upper case.
std::string foldedName(const std::string& name) {
    auto wide = widen(name);
    for (auto& c : wide) c = static_cast<std::decay_t<decltype(c)>>(upperLetter(static_cast<char32_t>(c)));
    return narrow(wide);
}

// A component as Windows reads it: its trailing dots and blanks dropped.
std::string windowsComponent(std::string c) {
    while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.pop_back();
    return c;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name a device, not a file, with any
// extension and blanks before it ("AUX.txt", "nul .dgn").
bool reservedDeviceName(const std::string& component) {
    std::string base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    base = upper(base);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

// --- Walking from an open folder --------------------------------------------

#if defined(_WIN32)
// The path an open handle really stands for, every link and junction on the
// way followed, in its long form ("\\?\C:\..."). Wine answers
// GetFinalPathNameByHandleW only up to 260 characters; past them the name
// on its volume (which has no such limit) is taken, on the drive of the path
// it was opened by.
std::optional<std::wstring> finalPath(HANDLE h, const std::wstring& openedBy) {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            buf.clear();
            break;
        }
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(n + 1);
    }
    if (buf.empty()) {
        std::vector<char> info(sizeof(FILE_NAME_INFO) + 65536 * sizeof(WCHAR));
        auto* name = reinterpret_cast<FILE_NAME_INFO*>(info.data());
        if (openedBy.size() < 6 || openedBy.rfind(L"\\\\?\\", 0) != 0 || openedBy[5] != L':' ||
            !GetFileInformationByHandleEx(h, FileNameInfo, name, static_cast<DWORD>(info.size())))
            return std::nullopt;
        buf = openedBy.substr(0, 6) + std::wstring(name->FileName, name->FileNameLength / sizeof(WCHAR));
    }
    if (buf.rfind(L"\\\\?\\", 0) != 0) buf = L"\\\\?\\" + buf;
    while (buf.size() > 7 && buf.back() == L'\\') buf.pop_back();
    return buf;
}

bool sameWide(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// A path in the long form, so that it may pass 260 characters.
std::wstring longForm(const fs::path& p) {
    // The long form takes a path as it stands: "." and ".." are resolved first.
    std::wstring s = fs::absolute(p).lexically_normal().native();
    for (auto& c : s)
        if (c == L'/') c = L'\\';
    if (s.rfind(L"\\\\?\\", 0) == 0) return s;
    if (s.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + s.substr(2);
    return L"\\\\?\\" + s;
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { reset(); }
    Handle(Handle&& o) noexcept : h_(o.h_) { o.h_ = INVALID_HANDLE_VALUE; }
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = o.h_;
            o.h_ = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    void reset() {
        if (ok()) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// A folder on the way: its handle, held so that it stays where it is (no
// delete sharing: it cannot be renamed or removed meanwhile), and its path.
struct Folder {
    Handle h;
    std::wstring path;  // long form, as its handle reports it
};

enum class Opened { Yes, Missing, Busy, Refused };

// The kernel's own open, relative to an open folder's handle: the name is
// looked up in that very folder, wherever it has been moved meanwhile, and a
// folder on the way swapped for a link changes nothing.
using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                          ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

NtCreateFileCall ntCreateFile() {
    static auto call = reinterpret_cast<NtCreateFileCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile")));
    return call;
}

constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr NTSTATUS kNameInvalid = static_cast<NTSTATUS>(0xC0000033L);  // no file can have that name
constexpr NTSTATUS kPathNotFound = static_cast<NTSTATUS>(0xC000003AL);
constexpr NTSTATUS kSharingViolation = static_cast<NTSTATUS>(0xC0000043L);
constexpr NTSTATUS kDeletePending = static_cast<NTSTATUS>(0xC0000056L);
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022L);
constexpr ULONG kOpen = 1, kCreate = 2, kOpenIf = 3;               // dispositions
constexpr ULONG kDirectory = 0x1, kNotDirectory = 0x40;           // options
constexpr ULONG kDeleteOnClose = 0x1000;

// Whether the handle is the entry of that name in the folder, as the
// folder's own listing (through its handle) gives it: no link (a reparse
// point) and the same file. Wine opens what a link leads to whatever it is
// asked, and tells a handle's path by its name, which a swap changes; the
// listing and the file's index come from the folder and the file themselves.
bool listedAs(const Folder& folder, std::wstring leaf, HANDLE h) {
    using QueryDirectory = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG,
                                            BOOLEAN, PUNICODE_STRING, BOOLEAN);
    static auto query = reinterpret_cast<QueryDirectory>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryDirectoryFile")));
    struct Entry {  // FILE_ID_BOTH_DIR_INFORMATION
        ULONG next, index;
        LARGE_INTEGER created, accessed, written, changed, size, allocated;
        ULONG attributes, nameLength, eaSize;
        CCHAR shortLength;
        WCHAR shortName[12];
        LARGE_INTEGER id;
        WCHAR name[1];
    };
    BY_HANDLE_FILE_INFORMATION info;
    if (!query || !GetFileInformationByHandle(h, &info)) return false;
    std::vector<char> buf(sizeof(Entry) + 65536);
    UNICODE_STRING us;
    us.Buffer = leaf.data();
    us.Length = us.MaximumLength = static_cast<USHORT>(leaf.size() * sizeof(WCHAR));
    IO_STATUS_BLOCK io{};
    const ULONG kIdBothDirectoryInformation = 37;
    if (query(folder.h.get(), nullptr, nullptr, nullptr, &io, buf.data(), static_cast<ULONG>(buf.size()),
              kIdBothDirectoryInformation, TRUE, &us, TRUE) < 0)
        return false;
    const auto* e = reinterpret_cast<const Entry*>(buf.data());
    ULONGLONG index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return !(e->attributes & FILE_ATTRIBUTE_REPARSE_POINT) && static_cast<ULONGLONG>(e->id.QuadPart) == index;
}

void deleteByHandle(HANDLE h) {
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
}

// Opens (or creates) name in folder as itself, not what a link there leads
// to: the handle must report the path it was opened by and be no reparse
// point. A file it created and then refuses is removed again.
Opened openIn(const Folder& folder, const std::string& name, DWORD access, DWORD share, ULONG disposition,
              ULONG options, Handle& out, std::wstring& path) {
    path = folder.path + L"\\" + fs::u8path(name).native();
    std::wstring leaf = fs::u8path(name).native();
    if (!ntCreateFile() || leaf.empty() || leaf.size() > 32767) return Opened::Refused;
    UNICODE_STRING us;
    us.Buffer = leaf.data();
    us.Length = us.MaximumLength = static_cast<USHORT>(leaf.size() * sizeof(WCHAR));
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, folder.h.get(), nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    NTSTATUS st = ntCreateFile()(&h, access | SYNCHRONIZE, &oa, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
                                 options | 0x20 /* synchronous */ | 0x4000 /* backup intent */ | FILE_OPEN_REPARSE_POINT,
                                 nullptr, 0);
    if (st < 0) {
        if (st == kNameNotFound || st == kPathNotFound || st == kNameInvalid) return Opened::Missing;
        if (st == kSharingViolation || st == kDeletePending || st == kAccessDenied) return Opened::Busy;
        return Opened::Refused;
    }
    out = Handle(h);
    bool created = io.Information == 2 /* FILE_CREATED */;
    BY_HANDLE_FILE_INFORMATION info;
    auto final = finalPath(h, path);
    if (!final || !sameWide(*final, path) || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !listedAs(folder, leaf, h)) {
        if (created) deleteByHandle(h);
        out.reset();
        return Opened::Refused;
    }
    path = *final;
    return Opened::Yes;
}

bool isFolder(const Handle& h) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(h.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isRegular(const Handle& h) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(h.get()) == FILE_TYPE_DISK && GetFileInformationByHandle(h.get(), &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const DWORD kShareKeep = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::optional<Folder> openTop(const fs::path& top) {
    std::wstring p = longForm(top);
    HANDLE h = CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | FILE_TRAVERSE, kShareKeep,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    Folder f{Handle(h), L""};
    auto final = finalPath(h, p);
    if (!final || !isFolder(f.h)) return std::nullopt;
    f.path = *final;
    return f;
}

std::optional<Folder> stepInto(const Folder& from, const std::string& name, bool create) {
    Folder f;
    Opened o = openIn(from, name, FILE_READ_ATTRIBUTES | FILE_TRAVERSE | FILE_LIST_DIRECTORY, kShareKeep,
                      create ? kOpenIf : kOpen, kDirectory, f.h, f.path);
    if (o != Opened::Yes || !isFolder(f.h)) return std::nullopt;
    return f;
}

// The names in an open folder, listed by its path. (A listing through its
// handle would fix the handle's name mask, which listedAs relies on.)
std::vector<std::string> namesAt(const Folder& folder) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW data;
    std::wstring pattern = folder.path + L"\\*";
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        std::wstring n = data.cFileName;
        if (n != L"." && n != L"..") out.push_back(fs::path(n).u8string());
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return out;
}

// The real spelling of an existing name in the folder (Windows finds it
// without case itself).
std::string spelledIn(const Folder&, const std::string& name) { return name; }

// Whether the name is there at all, a link included.
bool presentIn(const Folder& folder, const std::string& name) {
    std::wstring p = folder.path + L"\\" + fs::u8path(name).native();
    return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES;
}
#else
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    bool ok() const { return fd_ >= 0; }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Folder {
    Fd h;
};

// One name in the folder, opened relative to it, never through a link and
// never above it. The kernel's openat2 refuses both by itself; where it
// lacks openat2 the name is one component with no "..", and O_NOFOLLOW
// refuses a link.
int openBeneath(int dir, const std::string& name, int flags, mode_t mode = 0) {
    static bool haveOpenat2 = true;
    if (haveOpenat2) {
        struct open_how how {};
        how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        long fd;
        do {
            fd = syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how);
        } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
        if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
        haveOpenat2 = false;
    }
    int fd;
    do {
        fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::optional<Folder> openTop(const fs::path& top) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return Folder{Fd(fd)};
}

std::optional<Folder> stepInto(const Folder& from, const std::string& name, bool create) {
    int fd = openBeneath(from.h.get(), name, O_RDONLY | O_DIRECTORY);
    if (fd < 0 && errno == ENOENT && create) {
        if (::mkdirat(from.h.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return std::nullopt;
        fd = openBeneath(from.h.get(), name, O_RDONLY | O_DIRECTORY);
    }
    if (fd < 0) return std::nullopt;
    return Folder{Fd(fd)};
}

// The names in an open folder.
std::vector<std::string> namesIn(int dir) {
    std::vector<std::string> out;
    int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    DIR* d = fdopendir(fd);
    if (!d) {
        ::close(fd);
        return out;
    }
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
    return out;
}

// Whether the name is there at all, a link included.
bool presentIn(const Folder& folder, const std::string& name) {
    struct stat st;
    return fstatat(folder.h.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The real spelling of a name in the folder: the name itself when it is
// there as written, else the one entry equal to it without case.
std::string spelledIn(const Folder& folder, const std::string& name) {
    struct stat st;
    if (fstatat(folder.h.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    std::string want = foldedName(name);
    std::vector<std::string> names = namesIn(folder.h.get());
    std::sort(names.begin(), names.end());  // the same one every time when several match
    for (const auto& n : names)
        if (foldedName(n) == want) return n;
    return name;
}
#endif

// The folder that holds a place's last name, walked to from its top; with
// create, missing folders on the way are made. The last name comes back in
// its real spelling. blocked: the way ends at something that is there and is
// no plain folder (a link, a file), rather than at a name that is missing.
std::optional<Folder> parentOf(const LocalPlace& place, std::string& last, bool create, bool* blocked = nullptr) {
    if (blocked) *blocked = false;
    if (place.parts.empty()) return std::nullopt;
    auto f = openTop(place.top);
    if (!f && create) {
        // The top itself is the user's (the root is made on demand).
        std::error_code ec;
        fs::create_directories(place.top, ec);
        f = openTop(place.top);
    }
    if (!f) return std::nullopt;
    for (size_t i = 0; i + 1 < place.parts.size(); ++i) {
        std::string name = place.windowsNames ? spelledIn(*f, place.parts[i]) : place.parts[i];
        auto next = stepInto(*f, name, create);
        if (!next) {
            if (blocked) *blocked = presentIn(*f, name);
            return std::nullopt;
        }
        f = std::move(next);
    }
    last = place.windowsNames ? spelledIn(*f, place.parts.back()) : place.parts.back();
    return f;
}

// A place's own folder (the top for a place with no parts).
std::optional<Folder> folderOf(const LocalPlace& place, bool create) {
    if (place.parts.empty()) return openTop(place.top);
    std::string last;
    auto parent = parentOf(place, last, create);
    if (!parent) return std::nullopt;
    return stepInto(*parent, last, create);
}

// --- One file --------------------------------------------------------------------

#if defined(_WIN32)
class InFile {
public:
    InFile(const LocalPlace& place) {
        std::string last;
        auto parent = parentOf(place, last, false);
        std::wstring path;
        if (parent) openIn(*parent, last, GENERIC_READ, kShareKeep, kOpen, kNotDirectory, h_, path);
    }
    bool open() const { return h_.ok(); }
    bool regular() const { return isRegular(h_); }
    bool readAll(std::string& out) {
        char buf[65536];
        for (;;) {
            DWORD n = 0;
            if (!::ReadFile(h_.get(), buf, sizeof buf, &n, nullptr)) return false;
            if (n == 0) return true;
            out.append(buf, n);
        }
    }

private:
    Handle h_;
};
#else
// A file opened for reading. It does not wait for a writer either (a FIFO):
// a regular file ignores O_NONBLOCK.
class InFile {
public:
    InFile(const LocalPlace& place) {
        std::string last;
        auto parent = parentOf(place, last, false);
        if (parent) fd_ = Fd(openBeneath(parent->h.get(), last, O_RDONLY | O_NONBLOCK));
    }
    bool open() const { return fd_.ok(); }
    bool regular() const {
        struct stat st;
        return fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode);
    }
    bool readAll(std::string& out) {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd_.get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            out.append(buf, static_cast<size_t>(n));
        }
    }

private:
    Fd fd_;
};
#endif

}  // namespace

// --- Places --------------------------------------------------------------------------

LocalPlace LocalPlace::child(const std::string& name) const {
    LocalPlace p = *this;
    p.parts.push_back(name);
    return p;
}

std::string LocalPlace::key() const {
    std::string k;
    for (const auto& part : parts) k += (k.empty() ? "" : "/") + (windowsNames ? foldedName(part) : part);
    return k;
}

std::optional<LocalPlace> placeIn(const fs::path& top, const std::string& relative) {
    LocalPlace p{top, {}, false};
    std::string part;
    for (size_t i = 0; i <= relative.size(); ++i) {
        if (i < relative.size() && !isSep(relative[i])) {
            part += relative[i];
            continue;
        }
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") p.parts.push_back(part);
        part.clear();
    }
    if (p.parts.empty() || (!relative.empty() && isSep(relative[0]))) return std::nullopt;
    return p;
}

std::optional<LocalPlace> mapLocalPath(const std::string& windowsPath) {
    const std::string& p = windowsPath;
    if (p.empty()) return std::nullopt;
    if (p.size() >= 2 && isSep(p[0]) && isSep(p[1])) return std::nullopt;  // UNC: no network here
    std::string drive = "C";  // the current drive of the simulated host
    size_t start = 0;
    if (p.size() >= 2 && p[1] == ':') {
        if (!std::isalpha(static_cast<unsigned char>(p[0]))) return std::nullopt;
        drive = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(p[0]))));
        start = 2;
    }
    LocalPlace place{world().root, {drive}, true};
    std::string part;
    for (size_t i = start; i <= p.size(); ++i) {
        char c = i < p.size() ? p[i] : '\\';
        if (c == ':' || c == '\0') return std::nullopt;  // a stream name or a broken text, never a plain file
        if (!isSep(c)) {
            part += c;
            continue;
        }
        if (part == "..") {
            if (place.parts.size() == 1) return std::nullopt;  // above the top of the drive
            place.parts.pop_back();
        } else if (part != ".") {
            std::string name = windowsComponent(part);
            if (reservedDeviceName(name)) return std::nullopt;
            if (!name.empty()) place.parts.push_back(name);
        }
        part.clear();
    }
    return place;
}

bool isReservedDeviceName(const std::string& name) { return reservedDeviceName(windowsComponent(name)); }

fs::path localPathOf(const LocalPlace& place) {
    fs::path out = place.top;
    auto f = openTop(place.top);
    for (const auto& part : place.parts) {
        std::string name = f && place.windowsNames ? spelledIn(*f, part) : part;
        out /= fs::u8path(name);
        if (f) f = stepInto(*f, name, false);
    }
    return out;
}

LocalKind localKind(const LocalPlace& place) {
    if (place.parts.empty()) return openTop(place.top) ? LocalKind::Folder : LocalKind::Missing;
    std::string last;
    bool blocked = false;
    auto parent = parentOf(place, last, false, &blocked);
    if (!parent) return blocked ? LocalKind::Other : LocalKind::Missing;
#if defined(_WIN32)
    Handle h;
    std::wstring path;
    Opened o = openIn(*parent, last, FILE_READ_ATTRIBUTES, kShareAll, kOpen, 0, h, path);
    if (o == Opened::Missing) return LocalKind::Missing;
    if (o == Opened::Refused) return LocalKind::Other;
    return isFolder(h) ? LocalKind::Folder : isRegular(h) ? LocalKind::File : LocalKind::Other;
#else
    struct stat st;
    if (fstatat(parent->h.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? LocalKind::Missing : LocalKind::Other;
    return S_ISDIR(st.st_mode) ? LocalKind::Folder : S_ISREG(st.st_mode) ? LocalKind::File : LocalKind::Other;
#endif
}

std::optional<std::string> readLocalFile(const LocalPlace& place) {
    InFile f(place);
    std::string bytes;
    if (!f.open() || !f.regular() || !f.readAll(bytes)) return std::nullopt;
    return bytes;
}

bool openableLocalFile(const LocalPlace& place, bool& regular) {
    InFile f(place);
    regular = f.open() && f.regular();
    return f.open();
}

bool makeLocalFolders(const LocalPlace& place) { return folderOf(place, true).has_value(); }

bool removePlainFile(const LocalPlace& place) {
    std::string last;
    auto parent = parentOf(place, last, false);
    if (!parent) return localKind(place) == LocalKind::Missing;
#if defined(_WIN32)
    // Removed through its own handle: a link in its place is refused by the
    // open, and what a link leads to is never removed.
    Handle h;
    std::wstring path;
    Opened o = openIn(*parent, last, DELETE | FILE_READ_ATTRIBUTES, kShareAll, kOpen, kNotDirectory, h, path);
    if (o == Opened::Missing) return true;
    if (o != Opened::Yes || !isRegular(h)) return false;
    FILE_DISPOSITION_INFO gone{TRUE};
    return SetFileInformationByHandle(h.get(), FileDispositionInfo, &gone, sizeof gone) != 0;
#else
    struct stat st;
    if (fstatat(parent->h.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && ::unlinkat(parent->h.get(), last.c_str(), 0) == 0;
#endif
}

bool createNewFile(const LocalPlace& place, const std::string& bytes, bool durable) {
    std::string last;
    auto parent = parentOf(place, last, false);
    if (!parent) return false;
#if defined(_WIN32)
    // A creation fails on any name that is there, a link included.
    Handle h;
    std::wstring path;
    if (openIn(*parent, last, GENERIC_WRITE | DELETE, 0, kCreate, kNotDirectory, h, path) != Opened::Yes) return false;
    HANDLE raw = h.get();
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        ok = WriteFile(raw, bytes.data() + done, chunk, &n, nullptr) && n > 0;
        done += n;
    }
    if (ok && durable) ok = FlushFileBuffers(raw) != 0;
    if (!ok) deleteByHandle(raw);
    return ok;
#else
    // O_EXCL with O_CREAT fails on any name that is there, a link included.
    int fd = openBeneath(parent->h.get(), last, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    if (ok && durable) ok = fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlinkat(parent->h.get(), last.c_str(), 0);
    return ok;
#endif
}

bool writeLocalFile(const LocalPlace& place, const std::string& bytes) {
#if defined(_WIN32)
    // Through the file's own handle, opened relative to its folder's: Wine
    // removes a file by its path name when the handle closes, and that name
    // may lead elsewhere by then.
    std::string last;
    auto parent = parentOf(place, last, false);
    if (!parent) return false;
    Handle h;
    std::wstring path;
    if (openIn(*parent, last, GENERIC_WRITE, 0, kOpenIf, kNotDirectory, h, path) != Opened::Yes || !isRegular(h) ||
        !SetEndOfFile(h.get()))
        return false;
    for (size_t done = 0; done < bytes.size();) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(h.get(), bytes.data() + done, chunk, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
#else
    // A new file rather than one truncated in place: truncating makes some
    // file systems flush the file at close, which would make every repeated
    // copy-out wait for the disk.
    return removePlainFile(place) && createNewFile(place, bytes, false);
#endif
}

bool replaceLocalFile(const LocalPlace& from, const LocalPlace& to, bool durable) {
    if (from.parts.size() != to.parts.size() ||
        !std::equal(from.parts.begin(), from.parts.end() - 1, to.parts.begin()) || from.top != to.top)
        return false;
    std::string last;
    auto parent = parentOf(to, last, false);
    if (!parent) return false;
    const std::string& source = from.parts.back();
#if defined(_WIN32)
    (void)durable;
    // Renamed through the source's own handle, into the folder's own handle.
    Handle h;
    std::wstring path;
    if (openIn(*parent, source, DELETE | SYNCHRONIZE, kShareAll, kOpen, kNotDirectory, h, path) != Opened::Yes)
        return false;
    std::wstring target = fs::u8path(last).native();
    std::vector<char> buf(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(WCHAR));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = parent->h.get();
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(WCHAR));
    std::copy(target.begin(), target.end(), info->FileName);
    using SetInformation = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
    static auto setInformation = reinterpret_cast<SetInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile")));
    IO_STATUS_BLOCK io{};
    const ULONG kRenameInformation = 10;
    return setInformation &&
           setInformation(h.get(), &io, info, static_cast<ULONG>(buf.size()), kRenameInformation) >= 0;
#else
    if (::renameat(parent->h.get(), source.c_str(), parent->h.get(), last.c_str()) != 0) return false;
    // A rename is an entry of the folder: it survives a power loss once the
    // folder itself is on the disk. A file system that cannot sync a folder
    // (EINVAL) keeps nothing to sync.
    return !durable || fsync(parent->h.get()) == 0 || errno == EINVAL;
#endif
}

std::optional<std::vector<std::string>> listLocalFolder(const LocalPlace& place) {
    auto f = folderOf(place, false);
    if (!f) return std::nullopt;
#if defined(_WIN32)
    return namesAt(*f);
#else
    return namesIn(f->h.get());
#endif
}

// --- Files of hostsim's own ------------------------------------------------------

PlainRead readPlainFile(const LocalPlace& place, std::string& bytes) {
    bytes.clear();
    InFile f(place);
    if (!f.open()) {
        switch (localKind(place)) {
            case LocalKind::Missing: return PlainRead::Missing;
            case LocalKind::File: return PlainRead::Unreadable;
            case LocalKind::Folder: return PlainRead::NotRegular;
            case LocalKind::Other: break;
        }
        return PlainRead::Link;
    }
    if (!f.regular()) return PlainRead::NotRegular;
    return f.readAll(bytes) ? PlainRead::Read : PlainRead::Unreadable;
}

namespace {

#if defined(_WIN32)
// Removes name in folder and all below it, each reached from the handle of
// the folder it is in. A link is refused by the open and stays: Wine would
// remove what it leads to. A folder's entries go first, from a handle that
// holds it in place; then the folder, opened again as itself for deleting:
// a link swapped in meanwhile is refused by that open.
bool removeIn(const Folder& folder, const std::string& name) {
    bool ok = true;
    if (auto sub = stepInto(folder, name, false))
        for (const auto& n : namesAt(*sub)) ok = removeIn(*sub, n) && ok;
    Handle h;
    std::wstring path;
    Opened o = openIn(folder, name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, kOpen, 0, h, path);
    if (o == Opened::Missing) return ok;
    if (o != Opened::Yes) return false;
    FILE_DISPOSITION_INFO gone{TRUE};
    return SetFileInformationByHandle(h.get(), FileDispositionInfo, &gone, sizeof gone) != 0 && ok;
}
#else
// Removes name in the folder dir and all below it, each reached from the
// handle of the folder it is in. A link is removed itself; a folder swapped
// for a link meanwhile is refused by the open, and then removed as the link
// it is now.
bool removeIn(int dir, const std::string& name) {
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT;
    bool ok = true;
    Fd sub(openBeneath(dir, name, O_RDONLY | O_DIRECTORY));
    if (sub.ok())
        for (const auto& n : namesIn(sub.get())) ok = removeIn(sub.get(), n) && ok;
    if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0) return ok;
    if (errno == ENOTDIR) return ::unlinkat(dir, name.c_str(), 0) == 0 && ok;
    return errno == ENOENT && ok;
}
#endif

}  // namespace

bool removeLocalTree(const LocalPlace& place) {
    std::string last;
    auto parent = parentOf(place, last, false);
    if (!parent) return localKind(place) == LocalKind::Missing;
#if defined(_WIN32)
    return removeIn(*parent, last);
#else
    return removeIn(parent->h.get(), last);
#endif
}

// --- Locks ---------------------------------------------------------------------------

struct FileLock::Impl {
#if defined(_WIN32)
    Handle h;  // opened delete-on-close: the lock file goes with it
#else
    // The lock file is removed while it is still locked, so that a run
    // waiting on it finds it gone and takes the lock of the next one.
    Folder parent;
    std::string name;
    Fd fd;
    ~Impl() {
        if (fd.ok() && parent.h.ok()) ::unlinkat(parent.h.get(), name.c_str(), 0);
    }
#endif
};

FileLock::FileLock() = default;
FileLock::~FileLock() = default;
FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;
bool FileLock::held() const { return impl_ != nullptr; }

FileLock lockLocalFile(const LocalPlace& place, int waitMilliseconds, const std::string& owner, std::string& holder) {
    FileLock lock;
    holder.clear();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, waitMilliseconds));
    for (;;) {
        std::string last;
        auto parent = parentOf(place, last, false);
        if (!parent) return lock;
        bool busy = false;
        std::string seen;
#if defined(_WIN32)
        // Opened for writing and sharing only reading: another run's open of
        // it fails until this handle is closed, at the run's end however it
        // ends, and the file goes with the handle.
        Handle h;
        std::wstring path;
        Opened o = openIn(*parent, last, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, kOpenIf,
                          kNotDirectory | kDeleteOnClose, h, path);
        if (o == Opened::Yes) {
            DWORD n = 0;
            if (!isRegular(h) || !SetEndOfFile(h.get()) ||
                !WriteFile(h.get(), owner.data(), static_cast<DWORD>(owner.size()), &n, nullptr))
                return lock;
            auto impl = std::make_unique<FileLock::Impl>();
            impl->h = std::move(h);
            lock.impl_ = std::move(impl);
            return lock;
        }
        busy = o == Opened::Busy;
        if (busy) {
            Handle r;
            if (openIn(*parent, last, GENERIC_READ, kShareAll, kOpen, kNotDirectory, r, path) == Opened::Yes) {
                char buf[64];
                DWORD n = 0;
                if (ReadFile(r.get(), buf, sizeof buf, &n, nullptr)) seen.assign(buf, n);
            }
        }
#else
        // flock: the lock goes with the open file, so a run that ends in any
        // way, killed included, releases it.
        int fd = openBeneath(parent->h.get(), last, O_RDWR | O_CREAT, 0666);
        if (fd < 0) return lock;
        Fd file(fd);
        struct stat st, now;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return lock;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Locked, but perhaps a file its holder has removed meanwhile.
            if (fstatat(parent->h.get(), last.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != st.st_ino ||
                now.st_dev != st.st_dev)
                continue;
            if (ftruncate(fd, 0) != 0 ||
                pwrite(fd, owner.data(), owner.size(), 0) != static_cast<ssize_t>(owner.size()))
                return lock;
            auto impl = std::make_unique<FileLock::Impl>();
            impl->parent = std::move(*parent);
            impl->name = last;
            impl->fd = std::move(file);
            lock.impl_ = std::move(impl);
            return lock;
        }
        busy = errno == EWOULDBLOCK;
        if (busy) {
            char buf[64];
            ssize_t n = pread(fd, buf, sizeof buf, 0);
            if (n > 0) seen.assign(buf, static_cast<size_t>(n));
        }
#endif
        if (!busy) return lock;
        if (!seen.empty()) holder = seen;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (holder.empty()) holder = "?";
            return lock;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

// --- Share modes -----------------------------------------------------------------------

bool shareAllows(const LocalPlace& place, unsigned access, unsigned share) {
    auto it = world().held.find(place.key());
    if (it == world().held.end()) return true;
    // What the other program holds: reading and writing, sharing reading and
    // writing, or nothing. An open succeeds only when each side shares what
    // the other one does.
    const unsigned heldAccess = kShareRead | kShareWrite;
    const unsigned heldShare = it->second ? 0u : kShareRead | kShareWrite;
    return (access & ~heldShare) == 0 && (heldAccess & ~share) == 0;
}

// --- Windows path texts ----------------------------------------------------------------

PathParts splitWindowsPath(const std::string& p, int codePage) {
    PathParts parts;
    size_t pos = 0;
    if (p.size() >= 2 && p[1] == ':') {
        parts.device = p.substr(0, 2);
        pos = 2;
    }
    // Separators and periods are looked for character by character: in a
    // double-byte code page the second byte of a character can be a '\'.
    size_t lastSep = std::string::npos, dot = std::string::npos;
    for (size_t i = pos; i < p.size(); i += std::max<size_t>(1, hostCharLength(codePage, p, i))) {
        if (isSep(p[i])) lastSep = i;
        if (p[i] == '.') dot = i;
    }
    if (lastSep != std::string::npos) {
        parts.directory = p.substr(pos, lastSep + 1 - pos);
        pos = lastSep + 1;
    }
    if (dot != std::string::npos && dot >= pos) {
        parts.name = p.substr(pos, dot - pos);
        parts.extension = p.substr(dot);
    } else {
        parts.name = p.substr(pos);
    }
    return parts;
}

// Separators as '\' (a run of them folded), each component as Windows reads
// it (trailing dots and blanks dropped), and upper case: two paths of one
// local file compare equal.
std::string normalizeWindowsPath(const std::string& p) {
    std::string out, part;
    auto flush = [&] {
        std::string c = part == "." || part == ".." ? part : windowsComponent(part);
        out += foldedName(c);
        part.clear();
    };
    for (char c : p) {
        if (!isSep(c)) {
            part += c;
            continue;
        }
        flush();
        if (out.size() > 1 && out.back() == '\\') continue;  // fold "\\", but keep a UNC start
        out += '\\';
    }
    flush();
    return out;
}

}  // namespace sim
