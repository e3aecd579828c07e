// Windows paths of the simulated host machine, and the files behind them.
// Key-ins and the vault speak Windows paths on every platform; only here do
// they meet real files. Every drive path maps below the world's root folder
// (X:\a\b -> ROOT/X/a/b), on Windows as well, so a simulated session never
// touches the real drives. Local names follow Windows' rules on every build
// (windows_names.hpp).
//
// A path is never checked first and used later: every operation walks from
// an open handle of its top folder (the root, or the vault folder), one
// component at a time, each opened relative to the folder before it and never
// through a link, and acts on the last one through that folder's handle. A
// folder swapped for a link during the run is then refused, not followed.
// The walker of each platform takes the steps (walker.hpp).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "walker.hpp"
#include "windows_names.hpp"
#include "world.hpp"

namespace sim {

namespace fs = std::filesystem;

using walk::Folder;

namespace {

// The folder that holds a place's last name, walked to from its top; with
// create, missing folders on the way are made. The last name comes back in
// its real spelling. blocked: the way ends at something that is there and is
// no plain folder (a link, a file), rather than at a name that is missing.
std::optional<Folder> parentOf(const LocalPlace& place, std::string& last, bool create, bool* blocked = nullptr) {
    if (blocked) *blocked = false;
    if (place.parts.empty()) return std::nullopt;
    auto f = walk::openTop(place.top);
    if (!f && create) {
        // The top itself is the user's (the root is made on demand).
        std::error_code ec;
        fs::create_directories(place.top, ec);
        f = walk::openTop(place.top);
    }
    if (!f) return std::nullopt;
    for (size_t i = 0; i + 1 < place.parts.size(); ++i) {
        std::string name = place.windowsNames ? walk::spelledIn(*f, place.parts[i]) : place.parts[i];
        auto next = walk::stepInto(*f, name, create);
        if (!next) {
            if (blocked) *blocked = walk::presentIn(*f, name);
            return std::nullopt;
        }
        f = std::move(next);
    }
    last = place.windowsNames ? walk::spelledIn(*f, place.parts.back()) : place.parts.back();
    return f;
}

// A place's own folder (the top for a place with no parts).
std::optional<Folder> folderOf(const LocalPlace& place, bool create) {
    if (place.parts.empty()) return walk::openTop(place.top);
    std::string last;
    auto parent = parentOf(place, last, create);
    if (!parent) return std::nullopt;
    return walk::stepInto(*parent, last, create);
}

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
        // A stream name, a broken text or a character Windows refuses: never a plain file.
        if (!isSep(c) && refusedInWindowsName(c)) return std::nullopt;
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

fs::path localPathOf(const LocalPlace& place) {
    fs::path out = place.top;
    auto f = walk::openTop(place.top);
    for (const auto& part : place.parts) {
        std::string name = f && place.windowsNames ? walk::spelledIn(*f, part) : part;
        out /= fs::u8path(name);
        if (f) f = walk::stepInto(*f, name, false);
    }
    return out;
}

LocalKind localKind(const LocalPlace& place) {
    if (place.parts.empty()) return walk::openTop(place.top) ? LocalKind::Folder : LocalKind::Missing;
    std::string last;
    bool blocked = false;
    auto parent = parentOf(place, last, false, &blocked);
    if (!parent) return blocked ? LocalKind::Other : LocalKind::Missing;
    return walk::kindIn(*parent, last);
}

std::optional<std::string> readLocalFile(const LocalPlace& place) {
    std::string last, bytes;
    bool regular = false;
    auto parent = parentOf(place, last, false);
    if (!parent || !walk::readIn(*parent, last, regular, &bytes) || !regular) return std::nullopt;
    return bytes;
}

bool openableLocalFile(const LocalPlace& place, bool& regular) {
    std::string last;
    regular = false;
    auto parent = parentOf(place, last, false);
    return parent && walk::readIn(*parent, last, regular, nullptr);
}

bool makeLocalFolders(const LocalPlace& place) { return folderOf(place, true).has_value(); }

bool removePlainFile(const LocalPlace& place) {
    std::string last;
    auto parent = parentOf(place, last, false);
    if (!parent) return localKind(place) == LocalKind::Missing;
    return walk::removeIn(*parent, last);
}

bool createNewFile(const LocalPlace& place, const std::string& bytes, bool durable) {
    std::string last;
    auto parent = parentOf(place, last, false);
    return parent && walk::createIn(*parent, last, bytes, durable);
}

bool writeLocalFile(const LocalPlace& place, const std::string& bytes) {
    std::string last;
    auto parent = parentOf(place, last, false);
    return parent && walk::writeIn(*parent, last, bytes);
}

bool replaceLocalFile(const LocalPlace& from, const LocalPlace& to, bool durable) {
    if (from.parts.size() != to.parts.size() ||
        !std::equal(from.parts.begin(), from.parts.end() - 1, to.parts.begin()) || from.top != to.top)
        return false;
    std::string last;
    auto parent = parentOf(to, last, false);
    return parent && walk::renameIn(*parent, from.parts.back(), last, durable);
}

std::optional<std::vector<std::string>> listLocalFolder(const LocalPlace& place) {
    auto f = folderOf(place, false);
    if (!f) return std::nullopt;
    return walk::namesIn(*f);
}

// --- Files of hostsim's own ------------------------------------------------------

PlainRead readPlainFile(const LocalPlace& place, std::string& bytes) {
    bytes.clear();
    std::string last;
    bool regular = false;
    auto parent = parentOf(place, last, false);
    if (!parent || !walk::readIn(*parent, last, regular, &bytes)) {
        bytes.clear();
        switch (localKind(place)) {
            case LocalKind::Missing: return PlainRead::Missing;
            case LocalKind::File: return PlainRead::Unreadable;
            case LocalKind::Folder: return PlainRead::NotRegular;
            case LocalKind::Other: break;
        }
        return PlainRead::Link;
    }
    return regular ? PlainRead::Read : PlainRead::NotRegular;
}

bool removeLocalTree(const LocalPlace& place) {
    std::string last;
    auto parent = parentOf(place, last, false);
    if (!parent) return localKind(place) == LocalKind::Missing;
    return walk::removeTreeIn(*parent, last);
}

// --- Locks ---------------------------------------------------------------------------

bool FileLock::held() const { return impl_ != nullptr; }

FileLock lockLocalFile(const LocalPlace& place, int waitMilliseconds, const std::string& owner, std::string& holder) {
    FileLock lock;
    holder.clear();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, waitMilliseconds));
    for (;;) {
        std::string last, seen;
        auto parent = parentOf(place, last, false);
        if (!parent) return lock;
        walk::LockTry t = walk::tryLock(std::move(*parent), last, owner, lock.impl_, seen);
        if (t == walk::LockTry::Again) continue;
        if (t != walk::LockTry::Busy) return lock;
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

}  // namespace sim
