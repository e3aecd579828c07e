/*
 * Reads, creates, replaces, copies and removes files for a run, and tells whether an output would
 * land on one of the run's inputs. Reads and removals split a path into folder and name and pass
 * both to the simw_ calls, while new files are created here exclusively, so a name already taken
 * is an error and not an overwrite. Replacing builds on that: a new file beside the target is
 * filled first, then renamed over it. Copying a tree and preparing the default root use the same
 * helpers. Failures come back as text, in why or as the result, where an empty result means
 * success.
 */
#include "files.hpp"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "process.hpp"
#include "simworld.h"

namespace fs = std::filesystem;

namespace hostsim {

namespace {

const char* const kNotRegular = "not a regular file (a FIFO, a device or a folder): hostsim reads only files";

// A file larger than its kind may be is refused before it is read.
std::string tooLarge(unsigned long long size, unsigned long long limit) {
    return std::to_string(size) + " bytes, more than the " + std::to_string(limit) + " a file of its kind may hold";
}

// p as a folder and one name in it, for the world core's walk from the
// folder's handle.
struct InFolder {
    std::string dir, name;
};

// A bare name gets "." as its folder: "a.txt" becomes {".", "a.txt"}. A path that ends in a
// separator has an empty name: "out/" becomes {"out", ""}, which readRegular refuses.
InFolder splitOff(const fs::path& p) {
    return {p.has_parent_path() ? p.parent_path().u8string() : std::string("."), p.filename().u8string()};
}

// A regular file's bytes, the file itself and never what a link there leads
// to. Opened without blocking (a FIFO with no writer would wait forever)
// and checked to be a regular file before anything is read. A file of more
// than limit bytes is refused by its size, before it is read.
bool readRegular(const fs::path& p, std::string& bytes, std::string& why, unsigned long long limit) {
    InFolder f = splitOff(p);
    if (f.name.empty() || f.name == "." || f.name == "..") {
        why = kNotRegular;
        return false;
    }
    std::error_code ec;
    // symlink_status looks at the name itself, so the size is asked only of a regular file.
    // Anything else goes on to the read below, whose result tells which reason to give.
    if (fs::is_regular_file(fs::symlink_status(p, ec))) {
        unsigned long long size = fs::file_size(p, ec);
        if (!ec && size > limit) {
            why = tooLarge(size, limit);
            return false;
        }
    }
    const char* data = nullptr;
    int length = 0;
    switch (simw_read_plain_file(f.dir.c_str(), f.name.c_str(), &data, &length)) {
        case SIMW_READ_OK:
            // Checked again on what was really read: the file may have grown since its size was
            // taken, or the size query may have failed.
            if (static_cast<unsigned long long>(length) > limit) {
                why = tooLarge(static_cast<unsigned long long>(length), limit);
                return false;
            }
            bytes.assign(data, static_cast<size_t>(length));
            return true;
        case SIMW_READ_MISSING: why = "cannot read the file: there is no such file"; break;
        case SIMW_READ_LINK: why = "a link: hostsim reads files only as themselves, never through a link"; break;
        case SIMW_READ_NOT_REGULAR: why = kNotRegular; break;
        default:
            // ec still holds the error of the status or size query above, if there was one, and
            // gives the more exact message.
            why = "cannot read the file" + (ec ? ": " + ec.message() : std::string(": it cannot be opened for reading"));
            break;
    }
    return false;
}

// Creates p, which must not exist, with bytes; flushed to the disk when sync.
bool createNew(const fs::path& p, const std::string& bytes, bool sync) {
#if defined(_WIN32)
    // CREATE_NEW fails when the name exists, and the share mode 0 keeps others from opening the
    // file until it is closed.
    HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    // An empty file needs no write. The count must equal the full size, so a short write, or a
    // size cut by the cast to 32 bits, counts as a failure.
    bool ok = bytes.empty() || (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) &&
                                n == bytes.size());
    ok = (!sync || FlushFileBuffers(h)) && ok;
    CloseHandle(h);
#else
    // O_EXCL fails on any existing name, even a link that leads nowhere. The process's umask
    // narrows the mode 0666.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    // write may take only part: if 4 of 10 bytes go out, the next call starts at offset 4 with 6
    // left. An interrupted call is repeated, and a result of 0 ends the loop as a failure instead
    // of turning forever.
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = (!sync || fsync(fd) == 0) && ok;
    // close stands left of && so that it runs even after a failed write. Its own error counts too,
    // as some file systems report a write error only here.
    ok = ::close(fd) == 0 && ok;
#endif
    // Removes the half-written file. A file that was there before is not touched, since the failed
    // open has already returned.
    if (!ok) removeFile(p);
    return ok;
}

}  // namespace

// Strips a UTF-8 mark from text in place and returns an error for UTF-16, or "" when the text can
// be used. Without a mark, the first four bytes decide: 7B 00 22 00 is taken as little-endian and
// 00 7B 00 22 as big-endian. Text shorter than four bytes skips that test.
std::string takeByteOrderMark(std::string& text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0)
        return "the file is UTF-16; save it as UTF-8";
    // UTF-16 without its mark: an ASCII character and a NUL byte, in turn.
    if (text.size() >= 4 && ((text[0] && !text[1] && text[2] && !text[3]) || (!text[0] && text[1] && !text[2] && text[3])))
        return "the file is UTF-16; save it as UTF-8";
    return "";
}

// After a failed read text is empty; after a UTF-16 refusal it still holds the bytes, so callers
// must go by the result. On success why is emptied.
bool readTextFile(const fs::path& p, std::string& text, std::string& why, unsigned long long limit) {
    text.clear();
    if (!readRegular(p, text, why, limit)) return false;
    why = takeByteOrderMark(text);
    return why.empty();
}

// Takes both line endings: "a\r\nb\n" gives "a" and "b". The final newline adds no empty line, and
// empty text gives no lines, but "a\n\n" gives "a" and "".
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

#if defined(_WIN32)
namespace {

// The path an existing file or folder really is, every link followed.
std::optional<std::wstring> finalPathOf(const fs::path& p) {
    // Access 0 is enough to ask for the name, and FILE_FLAG_BACKUP_SEMANTICS is needed to open a
    // folder. Links are followed because FILE_FLAG_OPEN_REPARSE_POINT is not given.
    HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring buf(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    // When the buffer is too small, n is the size needed with the terminator; on success it is the
    // length without it. So n >= size means grow and ask again.
    if (n >= buf.size()) {
        buf.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= buf.size()) return std::nullopt;
    buf.resize(n);
    return buf;
}

// Compares without regard to case, so "C:\Vault" equals "c:\vault". The sizes are compared first
// because std::equal would otherwise read past a shorter b.
bool sameName(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t c, wchar_t d) {
               return std::towupper(static_cast<wint_t>(c)) == std::towupper(static_cast<wint_t>(d));
           });
}

}  // namespace
#endif

// False also when the name doesn't exist or can't be examined, so callers check for existence
// themselves.
bool isLink(const fs::path& p) {
#if defined(_WIN32)
    DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    // Wine shows a Linux link as the file it leads to: a link is a name whose
    // file is not where its folder is.
    std::error_code ec;
    // Made absolute so that a bare file name has a parent folder to compare with.
    fs::path full = fs::absolute(p, ec);
    if (ec) return false;
    auto file = finalPathOf(full), folder = finalPathOf(full.parent_path());
    if (!file || !folder) return false;
    // With the folder at \\?\C:\vault, a.txt is expected at \\?\C:\vault\a.txt; any other place
    // means a link. A drive's root already ends in a backslash, so one is added only where it is
    // missing.
    std::wstring expected = *folder;
    if (!expected.empty() && expected.back() != L'\\') expected += L'\\';
    return !sameName(*file, expected + full.filename().wstring());
#else
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
#endif
}

// Puts text at p by writing a temporary file and renaming it over p, so a failed write leaves the
// old file whole. p may be missing, and is then created. why is set only on failure.
bool replaceFile(const fs::path& p, const std::string& text, std::string& why) {
    std::error_code ec;
    if (isLink(p)) {
        why = "it is a link: hostsim replaces only files of its own, never what a link leads to";
        return false;
    }
    fs::file_status st = fs::symlink_status(p, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) {
        why = "it is not a regular file";
        return false;
    }
    // In the target's own folder, because a rename can't cross file systems. For report.txt and
    // process 42 the name is .report.txt.tmp-42; a leftover of that name makes createNew fail.
    fs::path tmp = p.parent_path() / fs::u8path("." + p.filename().u8string() + ".tmp-" + std::to_string(sim::ownProcessId()));
    // Flushed to the disk before the rename, so that after a crash the new name doesn't stand for
    // bytes that were not yet written.
    if (!createNew(tmp, text, true)) {
        why = "cannot write " + tmp.u8string();
        return false;
    }
#if defined(_WIN32)
    bool ok = MoveFileExW(tmp.c_str(), p.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    bool ok = std::rename(tmp.c_str(), p.c_str()) == 0;
#endif
    if (!ok) {
        removeFile(tmp);
        why = "cannot replace the file";
    }
    return ok;
}

void removeTree(const fs::path& p) {
    InFolder f = splitOff(p);
    simw_remove_tree(f.dir.c_str(), f.name.c_str());
}

// Reports no failure. Where it matters the next step shows it: createNew fails if the name is
// still taken.
void removeFile(const fs::path& p) {
    InFolder f = splitOff(p);
    simw_remove_plain_file(f.dir.c_str(), f.name.c_str());
}

// Copies the contents of from into to, which must exist; shown is the path used in messages and
// grows with each level. Stops at the first failure and leaves what was already copied.
bool copyTree(const fs::path& from, const fs::path& to, const std::string& shown, std::string& why) {
    std::error_code ec;
    std::vector<fs::path> entries;
    // The whole list is taken first, so the folder is closed before the recursion goes deeper. A
    // failed increment ends the loop, which is why ec is checked after it.
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) {
        why = shown + ": cannot read the folder: " + ec.message();
        return false;
    }
    for (const auto& e : entries) {
        std::string name = shown + "/" + e.filename().u8string();
        fs::path target = to / e.filename();
        fs::file_status st = fs::symlink_status(e, ec);
        // Tested before the folder case, or the recursion would walk into what the link leads to.
        if (isLink(e) || fs::is_symlink(st)) {
            why = name + ": a link; a fixture folder holds folders and files only";
            return false;
        }
        if (fs::is_directory(st)) {
            // create_directory returns false for a folder already there. That is accepted, so two
            // fixture trees can merge, but a link in its place is not.
            if (!fs::create_directory(target, ec) && !fs::is_directory(fs::symlink_status(target, ec))) {
                why = name + ": cannot make the folder in the session's root";
                return false;
            }
            if (!copyTree(e, target, name, why)) return false;
            continue;
        }
        std::string bytes;
        if (!readRegular(e, bytes, why, ~0ull)) {
            why = name + ": " + why;
            return false;
        }
        // A file of common.root that the session's own fixtures hold too is
        // replaced by theirs.
        removeFile(target);
        // Creation is exclusive, so the old copy must be gone first; a folder of that name makes
        // the copy fail. The bytes are not flushed to the disk.
        if (!createNew(target, bytes, false)) {
            why = name + ": cannot copy it into the session's root";
            return false;
        }
    }
    return true;
}

// Makes root an empty folder that holds only its mark, and returns "" or the reason it could not.
// All the checks come before the first removal, so a refused folder keeps its contents.
std::string freshDefaultRoot(const fs::path& root) {
    const fs::path mark = root / ".hostsim-root";
    const std::string shown = root.u8string();
    std::error_code ec;
    fs::file_status st = fs::symlink_status(root, ec);
    if (isLink(root) || fs::is_symlink(st)) return shown + ": a link; hostsim plays on a default root of its own only";
    if (fs::exists(st) && !fs::is_directory(st)) return shown + ": not a folder";
    if (!fs::exists(st) && !fs::create_directory(root, ec)) return shown + ": cannot make the folder";
    bool marked = !isLink(mark) && fs::is_regular_file(fs::symlink_status(mark, ec));
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() != mark.filename()) entries.push_back(it->path());
    if (ec) return shown + ": cannot read the folder: " + ec.message();
    // An empty folder without the mark is taken over and marked below; one that holds even a
    // single other file is refused.
    if (!marked && !entries.empty())
        return shown + ": a folder hostsim did not make (there is no .hostsim-root in it), and hostsim empties its "
                       "default root before each run: give --root " + shown +
               " to play on it as it is, or move it away";
    // Each entry is removed from a handle of the root, which is opened from
    // its parent's as itself: a folder in it swapped for a link meanwhile,
    // or the root itself, is never followed.
    InFolder self = splitOff(root);
    // For the root work/play and an entry a, the call gets the folder "work" and the name
    // "play/a".
    for (const auto& e : entries)
        simw_remove_tree(self.dir.c_str(), (self.name + "/" + e.filename().u8string()).c_str());
    std::string why;
    if (!marked && !replaceFile(mark, "hostsim made this folder, and empties it at the start of each run without "
                                      "--root.\n", why))
        return shown + ": cannot mark the folder as hostsim's: " + why;
    return "";
}

namespace {

// The identity of the file a name leads to; false when there is none.
bool identityOf(const fs::path& p, unsigned long long& volume, unsigned long long& index) {
#if defined(_WIN32)
    // Follows links on purpose, unlike the reads above: two spellings, a hard link or a link to
    // the same file must give the same identity.
    HANDLE h = CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return false;
    volume = info.dwVolumeSerialNumber;
    index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
#else
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return false;
    volume = static_cast<unsigned long long>(st.st_dev);
    index = static_cast<unsigned long long>(st.st_ino);
    return true;
#endif
}

}  // namespace

// An input that can't be found is left out, as there is no file an output could replace. The
// identity is the one the file has at this moment.
void RunInputs::add(const fs::path& p, const std::string& what) {
    Input in{0, 0, what};
    if (identityOf(p, in.volume, in.index)) inputs_.push_back(std::move(in));
}

void RunInputs::addLoadedVault(const fs::path& dir) {
    add(dir / "vault.json", "the vault's vault.json");
    // Parsed without exceptions: bad text gives a discarded value, which is no object, and a
    // missing "documents" reads as null, which is no array. Either way only vault.json is
    // recorded.
    auto vault = nlohmann::json::parse(simw_vault_json(), nullptr, false);
    if (!vault.is_object() || !vault["documents"].is_array()) return;
    for (const auto& d : vault["documents"])
        if (d.is_object() && d["file"].is_string())
            add(dir / fs::u8path(d["file"].get<std::string>()), "the vault's stored file " + d["file"].get<std::string>());
}

// Returns the refusal text, or "" when output may be written. An output that doesn't exist yet has
// no identity and can't clash.
std::string RunInputs::clash(const std::string& option, const std::string& output) const {
    // A link is never written through: replaceFile refuses it by itself.
    unsigned long long volume = 0, index = 0;
    if (output.empty() || isLink(fs::u8path(output)) || !identityOf(fs::u8path(output), volume, index)) return "";
    // Both numbers must match, since a file's index is unique only within its volume.
    for (const auto& in : inputs_)
        if (in.volume == volume && in.index == index)
            return option + " " + output + ": that is " + in.what +
                   ", which this run reads: an output never replaces an input; nothing was run";
    return "";
}

// Makes a new folder under parent with a random name and returns its path, or an empty path on
// failure, which callers must check.
fs::path makeOwnFolder(const fs::path& parent, const std::string& prefix) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    // The process id is mixed in so that two processes that draw the same seed still pick
    // different names.
    std::mt19937 pick(seed() ^ static_cast<unsigned>(sim::ownProcessId()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + "-";
        // sizeof counts the terminating NUL: 37 - 1 leaves the 36 letters and digits.
        for (int i = 0; i < 10; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
        fs::path p = parent / fs::u8path(name);
        std::error_code ec;
        // True only when this call made it: a folder, a file or a link of
        // that name already there is somebody else's.
        if (fs::create_directory(p, ec)) return p;
        // A taken name leads to another attempt, up to 100. Any other error, such as a missing
        // parent, would only repeat, so it ends the search at once.
        if (ec && ec != std::errc::file_exists) return {};
    }
    return {};
}

}  // namespace hostsim
