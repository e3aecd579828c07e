// The files hostsim reads beside a session (its arguments, its expected
// transcript, the file of --check) and the ones a suite writes (expected and
// actual transcripts, a report): read without waiting on a FIFO, written by
// replacing, never through a link.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hostsim {

// The whole text of a regular file, as UTF-8: a UTF-8 byte-order mark is
// dropped, a UTF-16 file is named as such. The file is opened from a handle
// of its folder as itself, never through a link, without blocking, and
// looked at before it is read, so a link is refused and a FIFO, a device or
// a folder is refused at once instead of being waited on. False with why
// ("a link ...", "not a regular file ...", "cannot read the file: ...", "the
// file is UTF-16; save it as UTF-8"). A file of more than limit bytes is
// refused with its size before it is read.
bool readTextFile(const std::filesystem::path& p, std::string& text, std::string& why,
                  unsigned long long limit = ~0ull);

// Drops a UTF-8 byte-order mark at the start of text. Returns why the text
// is no UTF-8 at all (UTF-16, as PowerShell 5 writes it), or "".
std::string takeByteOrderMark(std::string& text);

// The lines of a text; a CR before each line end is dropped (a file written
// on Windows), and a last line without its line end is a line.
std::vector<std::string> textLines(const std::string& text);

// Replaces p with a new file holding text: written whole beside it, then
// renamed over it, so the file that was there is never written into, and a
// reader sees the old file or the new one. A link at p (to anything, or to
// nothing) and anything but a regular file are refused: hostsim never writes
// through one. False with why.
bool replaceFile(const std::filesystem::path& p, const std::string& text, std::string& why);

// Whether p itself is a link (not followed).
bool isLink(const std::filesystem::path& p);

// Removes p and everything below it, each name from the handle of its
// folder, so that a folder swapped for a link meanwhile is never followed; a
// link is removed itself, never what it leads to (on Windows it stays: Wine
// would remove what it leads to).
void removeTree(const std::filesystem::path& p);
// Removes the regular file p; a link, a folder or anything else there stays.
void removeFile(const std::filesystem::path& p);

// Copies the folders and regular files below from into to (a fixture
// folder into a session's fresh root); a file already in to is replaced. A
// link or anything else is refused, named by shown and its path below it.
bool copyTree(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& shown,
              std::string& why);

// Makes the default root (hostsim-root) fresh for a run: made, with a mark
// file (.hostsim-root) that says hostsim made it, or emptied of what an
// earlier run left there when it holds that mark. A folder without the mark
// that holds anything, or a link, is somebody else's and is refused. The
// reason it cannot be used, or "".
std::string freshDefaultRoot(const std::filesystem::path& root);

// The files a run reads (its session, the vault's files, an expected
// transcript), known by their identity rather than their spelling: the
// device and number of the file (on Windows its volume and file index), so
// that "a/../x", another case or a hard link of an input is that input.
// An output that is one of them is refused before anything runs: it would
// replace what the run reads.
class RunInputs {
public:
    // p, shown as what ("the session"); nothing when it does not exist.
    void add(const std::filesystem::path& p, const std::string& what);
    // vault.json of the vault loaded from dir, and every stored file it lists.
    void addLoadedVault(const std::filesystem::path& dir);
    // Why output, the value of option, may not be written, or "".
    std::string clash(const std::string& option, const std::string& output) const;

private:
    struct Input {
        unsigned long long volume, index;
        std::string what;
    };
    std::vector<Input> inputs_;
};

// A folder that did not exist and is made now, below parent, named
// prefix-XXXXXX; it is this run's own, so the run may remove it whole.
// Empty when none could be made.
std::filesystem::path makeOwnFolder(const std::filesystem::path& parent, const std::string& prefix);

}  // namespace hostsim
