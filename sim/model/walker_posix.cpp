// The walker on Linux (walker.hpp): each step is openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS (openat with O_NOFOLLOW where the
// kernel lacks it), and each act is relative to the folder's descriptor.
// Locks are flock's.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "walker.hpp"
#include "windows_names.hpp"

namespace sim {

namespace fs = std::filesystem;

namespace {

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

// The names in an open folder.
std::vector<std::string> namesOf(int dir) {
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

}  // namespace

namespace walk {

struct Folder::Impl {
    Fd h;
};

Folder::Folder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;

namespace {

int fdOf(const Folder& f) { return f.impl().h.get(); }

Folder folderFor(int fd) {
    auto impl = std::make_unique<Folder::Impl>();
    impl->h = Fd(fd);
    return Folder(std::move(impl));
}

}  // namespace

std::optional<Folder> openTop(const fs::path& top) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return folderFor(fd);
}

std::optional<Folder> stepInto(const Folder& from, const std::string& name, bool create) {
    int fd = openBeneath(fdOf(from), name, O_RDONLY | O_DIRECTORY);
    if (fd < 0 && errno == ENOENT && create) {
        if (::mkdirat(fdOf(from), name.c_str(), 0777) != 0 && errno != EEXIST) return std::nullopt;
        fd = openBeneath(fdOf(from), name, O_RDONLY | O_DIRECTORY);
    }
    if (fd < 0) return std::nullopt;
    return folderFor(fd);
}

bool presentIn(const Folder& folder, const std::string& name) {
    struct stat st;
    return fstatat(fdOf(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The name itself when it is there as written, else the one entry equal to
// it without case.
std::string spelledIn(const Folder& folder, const std::string& name) {
    if (presentIn(folder, name)) return name;
    std::string want = foldedName(name);
    std::vector<std::string> names = namesOf(fdOf(folder));
    std::sort(names.begin(), names.end());  // the same one every time when several match
    for (const auto& n : names)
        if (foldedName(n) == want) return n;
    return name;
}

LocalKind kindIn(const Folder& folder, const std::string& name) {
    struct stat st;
    if (fstatat(fdOf(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? LocalKind::Missing : LocalKind::Other;
    return S_ISDIR(st.st_mode) ? LocalKind::Folder : S_ISREG(st.st_mode) ? LocalKind::File : LocalKind::Other;
}

// O_NONBLOCK: a FIFO does not wait for a writer; a regular file ignores it.
bool readIn(const Folder& folder, const std::string& name, bool& regular, std::string* bytes) {
    Fd fd(openBeneath(fdOf(folder), name, O_RDONLY | O_NONBLOCK));
    struct stat st;
    regular = fd.ok() && fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
    if (!fd.ok() || !bytes || !regular) return fd.ok();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes->append(buf, static_cast<size_t>(n));
    }
}

bool removeIn(const Folder& folder, const std::string& name) {
    struct stat st;
    if (fstatat(fdOf(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && ::unlinkat(fdOf(folder), name.c_str(), 0) == 0;
}

// A link is removed itself; a folder swapped for a link meanwhile is refused
// by the step into it, and then removed as the link it is now.
bool removeTreeIn(const Folder& folder, const std::string& name) {
    struct stat st;
    if (fstatat(fdOf(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(fdOf(folder), name.c_str(), 0) == 0 || errno == ENOENT;
    bool ok = true;
    if (auto sub = stepInto(folder, name, false))
        for (const auto& n : namesIn(*sub)) ok = removeTreeIn(*sub, n) && ok;
    if (::unlinkat(fdOf(folder), name.c_str(), AT_REMOVEDIR) == 0) return ok;
    if (errno == ENOTDIR) return ::unlinkat(fdOf(folder), name.c_str(), 0) == 0 && ok;
    return errno == ENOENT && ok;
}

bool createIn(const Folder& folder, const std::string& name, const std::string& bytes, bool durable) {
    // O_EXCL with O_CREAT fails on any name that is there, a link included.
    int fd = openBeneath(fdOf(folder), name, O_WRONLY | O_CREAT | O_EXCL, 0666);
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
    if (!ok) ::unlinkat(fdOf(folder), name.c_str(), 0);
    return ok;
}

// A new file rather than one truncated in place: truncating makes some file
// systems flush the file at close, which would make every repeated copy-out
// wait for the disk.
bool writeIn(const Folder& folder, const std::string& name, const std::string& bytes) {
    return removeIn(folder, name) && createIn(folder, name, bytes, false);
}

bool renameIn(const Folder& folder, const std::string& from, const std::string& to, bool durable) {
    if (::renameat(fdOf(folder), from.c_str(), fdOf(folder), to.c_str()) != 0) return false;
    // A rename is an entry of the folder: it survives a power loss once the
    // folder itself is on the disk. A file system that cannot sync a folder
    // (EINVAL) keeps nothing to sync.
    return !durable || fsync(fdOf(folder)) == 0 || errno == EINVAL;
}

std::vector<std::string> namesIn(const Folder& folder) { return namesOf(fdOf(folder)); }

}  // namespace walk

// --- Locks ---------------------------------------------------------------------------

// The lock file is removed while it is still locked, so that a run waiting
// on it finds it gone and takes the lock of the next one.
struct FileLock::Impl {
    std::optional<walk::Folder> parent;
    std::string name;
    Fd fd;
    ~Impl() {
        if (fd.ok() && parent) ::unlinkat(walk::fdOf(*parent), name.c_str(), 0);
    }
};

FileLock::FileLock() = default;
FileLock::~FileLock() = default;
FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;

// flock: the lock goes with the open file, so a run that ends in any way,
// killed included, releases it.
walk::LockTry walk::tryLock(Folder&& folder, const std::string& name, const std::string& owner,
                            std::unique_ptr<FileLock::Impl>& held, std::string& seen) {
    int dir = fdOf(folder);
    int fd = openBeneath(dir, name, O_RDWR | O_CREAT, 0666);
    if (fd < 0) return LockTry::Refused;
    Fd file(fd);
    struct stat st, now;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return LockTry::Refused;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Locked, but perhaps a file its holder has removed meanwhile.
        if (fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != st.st_ino ||
            now.st_dev != st.st_dev)
            return LockTry::Again;
        if (ftruncate(fd, 0) != 0 || pwrite(fd, owner.data(), owner.size(), 0) != static_cast<ssize_t>(owner.size()))
            return LockTry::Refused;
        held = std::make_unique<FileLock::Impl>();
        held->parent = std::move(folder);
        held->name = name;
        held->fd = std::move(file);
        return LockTry::Taken;
    }
    if (errno != EWOULDBLOCK) return LockTry::Refused;
    char buf[64];
    ssize_t n = pread(fd, buf, sizeof buf, 0);
    if (n > 0) seen.assign(buf, static_cast<size_t>(n));
    return LockTry::Busy;
}

}  // namespace sim
