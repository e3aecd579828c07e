// Windows paths of the simulated host machine. Key-ins and the vault speak
// Windows paths on every platform; only here do they meet real files. Every
// drive path maps below the world's root folder (X:\a\b -> ROOT/X/a/b), on
// Windows as well, so a simulated session never touches the real drives.
//
// The textual mapping alone would not keep that promise: a link below the
// root (ROOT/C/evil -> /elsewhere) leads out of it. So every path the
// stand-in opens or creates below the root or in the vault folder is resolved
// first, the part that exists with its links followed, and refused when it
// leads outside; files are then opened without following a link at the last
// step, so a link put there after the check is not followed either.
#include <algorithm>
#include <cctype>
#include <cwctype>

#include "world.hpp"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace sim {

namespace fs = std::filesystem;

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

#if defined(_WIN32)
// The path an open handle really stands for, every link and junction on the
// way followed, in its plain drive form (without the "\\?\" prefix).
std::optional<fs::path> finalPath(HANDLE h) {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return std::nullopt;
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(n + 1);
    }
    if (buf.rfind(L"\\\\?\\UNC\\", 0) == 0)
        buf = L"\\\\" + buf.substr(8);
    else if (buf.rfind(L"\\\\?\\", 0) == 0)
        buf = buf.substr(4);
    return fs::path(buf);
}

// Whether the name is there at all, a link whose target is missing included.
bool existsAsName(const fs::path& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// An existing file or folder as it really is, its links followed.
std::optional<fs::path> resolvedExisting(const fs::path& p) {
    HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    auto r = finalPath(h);
    CloseHandle(h);
    return r;
}

// Windows names compare without regard to case.
bool sameName(const fs::path& a, const fs::path& b) {
    const std::wstring &x = a.native(), &y = b.native();
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](wchar_t c, wchar_t d) {
               return std::towupper(static_cast<wint_t>(c)) == std::towupper(static_cast<wint_t>(d));
           });
}
#else
bool existsAsName(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

std::optional<fs::path> resolvedExisting(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::canonical(p, ec);  // realpath: every link on the way followed
    if (ec) return std::nullopt;
    return r;
}

bool sameName(const fs::path& a, const fs::path& b) { return a == b; }
#endif

// p as it really is on disk: the longest part that exists resolved, links
// followed, and the rest appended as written. A link that cannot be followed
// (its target missing) ends in nullopt, as does a ".." after the part that
// exists: what it would lead to cannot be told before it exists.
std::optional<fs::path> resolved(const fs::path& given) {
    std::error_code ec;
    fs::path p = fs::absolute(given, ec);
    if (ec || p.empty()) return std::nullopt;
    std::vector<fs::path> rest;
    while (!existsAsName(p)) {
        fs::path parent = p.parent_path();
        if (parent == p || parent.empty()) return std::nullopt;
        rest.push_back(p.filename());
        p = parent;
    }
    auto r = resolvedExisting(p);
    if (!r) return std::nullopt;
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        if (*it == "..") return std::nullopt;
        if (it->empty() || *it == ".") continue;
        *r /= *it;
    }
    return r;
}

// Whether p is top or below it, component by component.
bool within(const fs::path& top, const fs::path& p) {
    auto q = p.begin();
    for (auto t = top.begin(); t != top.end(); ++t) {
        if (t->empty()) continue;  // a trailing separator of the top
        if (q == p.end() || !sameName(*t, *q)) return false;
        ++q;
    }
    return true;
}

}  // namespace

std::optional<fs::path> resolveInside(const fs::path& top, const fs::path& p) {
    auto t = resolved(top);
    auto r = resolved(p);
    if (!t || !r || !within(*t, *r)) return std::nullopt;
    return r;
}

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

std::string normalizeWindowsPath(const std::string& p) {
    std::string out;
    for (char c : p) {
        char n = isSep(c) ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (n == '\\' && !out.empty() && out.back() == '\\' && out.size() > 1) continue;  // fold "\\"
        out += n;
    }
    return out;
}

std::optional<fs::path> mapLocalPath(const std::string& windowsPath) {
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
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (parts.empty()) return false;  // above the top of the drive
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (size_t i = start; i < p.size(); ++i) {
        char c = p[i];
        if (isSep(c)) {
            if (!flush()) return std::nullopt;
        } else if (c == ':' || c == '\0') {
            return std::nullopt;  // a stream name or a broken text, never a plain file
        } else {
            part += c;
        }
    }
    if (!flush()) return std::nullopt;
    fs::path out = world().root / drive;
    for (const auto& s : parts) out /= fs::u8path(s);  // Windows paths here are UTF-8
    return resolveInside(world().root, out);
}

namespace {

#if defined(_WIN32)
// A file opened for reading. The open follows a link at the last step (Wine
// offers no open of a Linux link itself); the handle's own final path then
// tells whether it did, and a handle that is not the resolved path it was
// opened by is closed again: the same as a refused no-follow open.
class InFile {
public:
    explicit InFile(const fs::path& p) {
        h_ = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h_ == INVALID_HANDLE_VALUE) return;
        auto final = finalPath(h_);
        if (!final || !sameName(*final, p)) close();
    }
    ~InFile() { close(); }
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;
    bool open() const { return h_ != INVALID_HANDLE_VALUE; }
    bool regular() const {
        BY_HANDLE_FILE_INFORMATION info;
        return GetFileType(h_) == FILE_TYPE_DISK && GetFileInformationByHandle(h_, &info) &&
               !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    bool readAll(std::string& out) {
        char buf[65536];
        for (;;) {
            DWORD n = 0;
            if (!::ReadFile(h_, buf, sizeof buf, &n, nullptr)) return false;
            if (n == 0) return true;
            out.append(buf, n);
        }
    }

private:
    void close() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }
    HANDLE h_ = INVALID_HANDLE_VALUE;
};
#else
// A file opened for reading, never through a link at the last step. It does
// not wait for a writer either (a FIFO): a regular file ignores O_NONBLOCK.
class InFile {
public:
    explicit InFile(const fs::path& p) : fd_(::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {}
    ~InFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;
    bool open() const { return fd_ >= 0; }
    bool regular() const {
        struct stat st;
        return fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    }
    bool readAll(std::string& out) {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            out.append(buf, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
};
#endif

}  // namespace

std::optional<std::string> readLocalFile(const fs::path& p) {
    InFile f(p);
    std::string bytes;
    if (!f.open() || !f.regular() || !f.readAll(bytes)) return std::nullopt;
    return bytes;
}

bool openableLocalFile(const fs::path& p, bool& regular) {
    InFile f(p);
    regular = f.open() && f.regular();
    return f.open();
}

bool removePlainFile(const fs::path& p) {
#if defined(_WIN32)
    if (!existsAsName(p)) return true;
    {
        // Wine removes what a link leads to rather than the link: only a
        // file that is its own final path is removed.
        InFile f(p);
        if (!f.open() || !f.regular()) return false;
    }
    return DeleteFileW(p.c_str()) != 0;
#else
    std::error_code ec;
    auto st = fs::symlink_status(p, ec);
    if (!fs::exists(st)) return true;
    return fs::is_regular_file(st) && fs::remove(p, ec);
#endif
}

bool createNewFile(const fs::path& p, const std::string& bytes, bool durable) {
#if defined(_WIN32)
    // CREATE_NEW fails on any name that is there, a link included.
    HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        ok = WriteFile(h, bytes.data() + done, chunk, &n, nullptr) && n > 0;
        done += n;
    }
    if (ok && durable) ok = FlushFileBuffers(h) != 0;
    ok = CloseHandle(h) && ok;
    if (!ok) DeleteFileW(p.c_str());
    return ok;
#else
    // O_EXCL with O_CREAT fails on any name that is there, a link included.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
    if (!ok) ::unlink(p.c_str());
    return ok;
#endif
}

}  // namespace sim
