// How the stand-in reaches the files below a top folder: the walker, one
// for each platform behind this interface (walker_posix.cpp, walker_win32.cpp).
// Every step opens one name relative to an open folder, never through a link
// and never above it, and every act on a file goes through the folder that
// holds it (paths.cpp walks the way, the walker takes each step).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "world.hpp"

namespace sim::walk {

// An open folder on the way, held so that it stays where it is.
class Folder {
public:
    struct Impl;  // the platform's handle
    explicit Folder(std::unique_ptr<Impl> impl);
    ~Folder();
    Folder(Folder&&) noexcept;
    Folder& operator=(Folder&&) noexcept;
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// The top folder itself (the root, or a vault folder).
std::optional<Folder> openTop(const std::filesystem::path& top);
// The folder of that name in from, as itself; with create, made when missing.
std::optional<Folder> stepInto(const Folder& from, const std::string& name, bool create);
// The real spelling of an existing name in the folder (a name Windows would
// find without case).
std::string spelledIn(const Folder& folder, const std::string& name);
// Whether the name is there at all, a link included.
bool presentIn(const Folder& folder, const std::string& name);

// The acts on one name in an open folder (world.hpp says what each public
// function promises; these are its last step).
LocalKind kindIn(const Folder& folder, const std::string& name);
// A file opened for reading, without waiting for a writer (a FIFO): whether
// it opened, whether it is a regular file, and, when asked, its bytes.
bool readIn(const Folder& folder, const std::string& name, bool& regular, std::string* bytes);
bool removeIn(const Folder& folder, const std::string& name);
// The name and everything below it, each name removed from the handle of the
// folder it is in, so that a folder swapped for a link meanwhile is never
// followed.
bool removeTreeIn(const Folder& folder, const std::string& name);
bool createIn(const Folder& folder, const std::string& name, const std::string& bytes, bool durable);
bool writeIn(const Folder& folder, const std::string& name, const std::string& bytes);
bool renameIn(const Folder& folder, const std::string& from, const std::string& to, bool durable);
std::vector<std::string> namesIn(const Folder& folder);

// One try at a file's lock (lockLocalFile waits and tries again). Taken: the
// lock is in held, owner written into the file. Busy: another holds it, and
// seen is what it wrote. Again: the file went while it was taken; try again
// at once. Refused: the file cannot be a lock.
enum class LockTry { Taken, Busy, Again, Refused };
LockTry tryLock(Folder&& folder, const std::string& name, const std::string& owner,
                std::unique_ptr<FileLock::Impl>& held, std::string& seen);

}  // namespace sim::walk
