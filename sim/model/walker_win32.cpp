// The walker on Windows (walker.hpp): each step is opened relative to the
// folder's handle (NtCreateFile), as itself rather than what a link there
// leads to, and held open without delete sharing so that it cannot be
// renamed meanwhile; its final path must be the path it was opened by, and it
// must be the folder's own listed entry of that name. Locks are share modes.
//
// Under Wine one gap stays: a Linux process is not held back by Windows'
// share modes, and Wine removes and renames a file by its path name. The
// stand-in therefore writes a local copy through its handle there, and
// removes or renames only its own temporaries, the vault's files and the
// folders hostsim made for itself.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winternl.h>

#include <algorithm>

#include "walker.hpp"

namespace sim {

namespace fs = std::filesystem;

namespace {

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

}  // namespace

// A folder on the way: its handle, held so that it stays where it is (no
// delete sharing: it cannot be renamed or removed meanwhile), and its path.
struct walk::Folder::Impl {
    Handle h;
    std::wstring path;  // long form, as its handle reports it
};

walk::Folder::Folder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
walk::Folder::~Folder() = default;
walk::Folder::Folder(Folder&&) noexcept = default;
walk::Folder& walk::Folder::operator=(Folder&&) noexcept = default;

namespace {

using Dir = walk::Folder::Impl;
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

// What a step asks of an open handle: its attributes and its file index,
// from the file itself. (GetFileInformationByHandle asks the volume for its
// serial number too: under Wine that is most of a step's cost.)
struct Facts {
    ULONG attributes = 0;
    ULONGLONG index = 0;
};

std::optional<Facts> factsOf(HANDLE h) {
    using QueryInformation = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
    static auto query = reinterpret_cast<QueryInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    struct {
        ULONG attributes, reparseTag;
    } tag{};                // FILE_ATTRIBUTE_TAG_INFORMATION
    LARGE_INTEGER index{};  // FILE_INTERNAL_INFORMATION
    IO_STATUS_BLOCK io{};
    const ULONG kInternalInformation = 6, kAttributeTagInformation = 35;
    if (!query || query(h, &io, &tag, sizeof tag, kAttributeTagInformation) < 0 ||
        query(h, &io, &index, sizeof index, kInternalInformation) < 0)
        return std::nullopt;
    return Facts{tag.attributes, static_cast<ULONGLONG>(index.QuadPart)};
}

bool isFolder(const Facts& f) { return (f.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// A file on a disk, not a folder, a device or a pipe.
bool isRegular(const Handle& h, const Facts& f) { return !isFolder(f) && GetFileType(h.get()) == FILE_TYPE_DISK; }

// Whether the handle is the entry of that name in the folder, as the
// folder's own listing (through its handle) gives it: no link (a reparse
// point) and the same file. Wine opens what a link leads to whatever it is
// asked, and tells a handle's path by its name, which a swap changes; the
// listing and the file's index come from the folder and the file themselves.
bool listedAs(const Dir& folder, std::wstring leaf, const Facts& facts) {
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
    if (!query) return false;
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
    return !(e->attributes & FILE_ATTRIBUTE_REPARSE_POINT) && static_cast<ULONGLONG>(e->id.QuadPart) == facts.index;
}

void deleteByHandle(HANDLE h) {
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
}

// Opens (or creates) name in folder as itself, not what a link there leads
// to: the handle must report the path it was opened by and be no reparse
// point. A file it created and then refuses is removed again. facts: the
// opened file's.
Opened openIn(const Dir& folder, const std::string& name, DWORD access, DWORD share, ULONG disposition,
              ULONG options, Handle& out, std::wstring& path, Facts& facts) {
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
    auto final = finalPath(h, path);
    auto known = factsOf(h);
    if (!final || !sameWide(*final, path) || !known || (known->attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !listedAs(folder, leaf, *known)) {
        if (created) deleteByHandle(h);
        out.reset();
        return Opened::Refused;
    }
    path = *final;
    facts = *known;
    return Opened::Yes;
}

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const DWORD kShareKeep = FILE_SHARE_READ | FILE_SHARE_WRITE;

Dir& dirOf(const walk::Folder& f) { return f.impl(); }

walk::Folder folderFor(Handle h, std::wstring path) {
    auto impl = std::make_unique<Dir>();
    impl->h = std::move(h);
    impl->path = std::move(path);
    return walk::Folder(std::move(impl));
}

}  // namespace

namespace walk {

std::optional<Folder> openTop(const fs::path& top) {
    std::wstring p = longForm(top);
    HANDLE h = CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | FILE_TRAVERSE, kShareKeep,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    Handle held(h);
    auto final = finalPath(h, p);
    auto facts = factsOf(h);
    if (!final || !facts || !isFolder(*facts)) return std::nullopt;
    return folderFor(std::move(held), *final);
}

std::optional<Folder> stepInto(const Folder& from, const std::string& name, bool create) {
    Handle h;
    std::wstring path;
    Facts facts;
    Opened o = openIn(dirOf(from), name, FILE_READ_ATTRIBUTES | FILE_TRAVERSE | FILE_LIST_DIRECTORY, kShareKeep,
                      create ? kOpenIf : kOpen, kDirectory, h, path, facts);
    if (o != Opened::Yes || !isFolder(facts)) return std::nullopt;
    return folderFor(std::move(h), std::move(path));
}

// Windows finds a name without case itself.
std::string spelledIn(const Folder&, const std::string& name) { return name; }

bool presentIn(const Folder& folder, const std::string& name) {
    std::wstring p = dirOf(folder).path + L"\\" + fs::u8path(name).native();
    return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES;
}

LocalKind kindIn(const Folder& folder, const std::string& name) {
    Handle h;
    std::wstring path;
    Facts facts;
    Opened o = openIn(dirOf(folder), name, FILE_READ_ATTRIBUTES, kShareAll, kOpen, 0, h, path, facts);
    if (o == Opened::Missing) return LocalKind::Missing;
    if (o == Opened::Refused) return LocalKind::Other;
    return isFolder(facts) ? LocalKind::Folder : isRegular(h, facts) ? LocalKind::File : LocalKind::Other;
}

bool readIn(const Folder& folder, const std::string& name, bool& regular, std::string* bytes) {
    Handle h;
    std::wstring path;
    Facts facts;
    regular = false;
    if (openIn(dirOf(folder), name, GENERIC_READ, kShareKeep, kOpen, kNotDirectory, h, path, facts) != Opened::Yes)
        return false;
    regular = isRegular(h, facts);
    if (!bytes || !regular) return true;
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) return false;
        if (n == 0) return true;
        bytes->append(buf, n);
    }
}

// Removed through its own handle: a link in its place is refused by the
// open, and what a link leads to is never removed.
bool removeIn(const Folder& folder, const std::string& name) {
    Handle h;
    std::wstring path;
    Facts facts;
    Opened o =
        openIn(dirOf(folder), name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, kOpen, kNotDirectory, h, path, facts);
    if (o == Opened::Missing) return true;
    if (o != Opened::Yes || !isRegular(h, facts)) return false;
    FILE_DISPOSITION_INFO gone{TRUE};
    return SetFileInformationByHandle(h.get(), FileDispositionInfo, &gone, sizeof gone) != 0;
}

// A link is refused by the open and stays: Wine would remove what it leads
// to. A folder's entries go first, from a handle that holds it in place; then
// the folder, opened again as itself for deleting: a link swapped in
// meanwhile is refused by that open.
bool removeTreeIn(const Folder& folder, const std::string& name) {
    bool ok = true;
    if (auto sub = stepInto(folder, name, false))
        for (const auto& n : namesIn(*sub)) ok = removeTreeIn(*sub, n) && ok;
    Handle h;
    std::wstring path;
    Facts facts;
    Opened o = openIn(dirOf(folder), name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, kOpen, 0, h, path, facts);
    if (o == Opened::Missing) return ok;
    if (o != Opened::Yes) return false;
    FILE_DISPOSITION_INFO gone{TRUE};
    return SetFileInformationByHandle(h.get(), FileDispositionInfo, &gone, sizeof gone) != 0 && ok;
}

bool createIn(const Folder& folder, const std::string& name, const std::string& bytes, bool durable) {
    // A creation fails on any name that is there, a link included.
    Handle h;
    std::wstring path;
    Facts facts;
    if (openIn(dirOf(folder), name, GENERIC_WRITE | DELETE, 0, kCreate, kNotDirectory, h, path, facts) != Opened::Yes)
        return false;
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
}

// Through the file's own handle, opened relative to its folder's: Wine
// removes a file by its path name when the handle closes, and that name may
// lead elsewhere by then.
bool writeIn(const Folder& folder, const std::string& name, const std::string& bytes) {
    Handle h;
    std::wstring path;
    Facts facts;
    if (openIn(dirOf(folder), name, GENERIC_WRITE, 0, kOpenIf, kNotDirectory, h, path, facts) != Opened::Yes ||
        !isRegular(h, facts) || !SetEndOfFile(h.get()))
        return false;
    for (size_t done = 0; done < bytes.size();) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(h.get(), bytes.data() + done, chunk, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}

// Renamed through the source's own handle, into the folder's own handle.
bool renameIn(const Folder& folder, const std::string& from, const std::string& to, bool) {
    Handle h;
    std::wstring path;
    Facts facts;
    if (openIn(dirOf(folder), from, DELETE | SYNCHRONIZE, kShareAll, kOpen, kNotDirectory, h, path, facts) !=
        Opened::Yes)
        return false;
    std::wstring target = fs::u8path(to).native();
    std::vector<char> buf(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(WCHAR));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = dirOf(folder).h.get();
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(WCHAR));
    std::copy(target.begin(), target.end(), info->FileName);
    using SetInformation = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
    static auto setInformation = reinterpret_cast<SetInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile")));
    IO_STATUS_BLOCK io{};
    const ULONG kRenameInformation = 10;
    return setInformation &&
           setInformation(h.get(), &io, info, static_cast<ULONG>(buf.size()), kRenameInformation) >= 0;
}

std::vector<std::string> namesIn(const Folder& folder) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW data;
    std::wstring pattern = dirOf(folder).path + L"\\*";
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        std::wstring n = data.cFileName;
        if (n != L"." && n != L"..") out.push_back(fs::path(n).u8string());
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return out;
}

}  // namespace walk

// --- Locks ---------------------------------------------------------------------------

struct FileLock::Impl {
    Handle h;  // opened delete-on-close: the lock file goes with it
};

FileLock::FileLock() = default;
FileLock::~FileLock() = default;
FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;

// Opened for writing and sharing only reading: another run's open of it
// fails until this handle is closed, at the run's end however it ends, and
// the file goes with the handle.
walk::LockTry walk::tryLock(Folder&& folder, const std::string& name, const std::string& owner,
                            std::unique_ptr<FileLock::Impl>& held, std::string& seen) {
    Handle h;
    std::wstring path;
    Facts facts;
    Opened o = openIn(dirOf(folder), name, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, kOpenIf,
                      kNotDirectory | kDeleteOnClose, h, path, facts);
    if (o == Opened::Yes) {
        DWORD n = 0;
        if (!isRegular(h, facts) || !SetEndOfFile(h.get()) ||
            !WriteFile(h.get(), owner.data(), static_cast<DWORD>(owner.size()), &n, nullptr))
            return LockTry::Refused;
        held = std::make_unique<FileLock::Impl>();
        held->h = std::move(h);
        return LockTry::Taken;
    }
    if (o != Opened::Busy) return LockTry::Refused;
    Handle r;
    if (openIn(dirOf(folder), name, GENERIC_READ, kShareAll, kOpen, kNotDirectory, r, path, facts) == Opened::Yes) {
        char buf[64];
        DWORD n = 0;
        if (ReadFile(r.get(), buf, sizeof buf, &n, nullptr)) seen.assign(buf, n);
    }
    return LockTry::Busy;
}

}  // namespace sim
