// The simulated world behind the platform libraries: the CAD host's state,
// the vault, the trace of every platform call and the armed faults. One
// instance per process. The model knows nothing of the operations (sim/ops)
// that read and change it, nor of the host that drives it (sim/host).
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.hpp"
#include "edit_distance.hpp"
#include "events.hpp"
#include "qelhost.h"
#include "text_variants.hpp"
#include "vault.hpp"
#include "vxapi.h"

namespace sim {

// ---------------------------------------------------------------------------
// The host's plug-ins.

struct Plugin {
    std::string name;     // as the load key-in named it
    std::string taskId;   // the name upper-cased
    std::filesystem::path library;
    void* handle = nullptr;
    QelMainFunc main = nullptr;
    std::map<int, QelFunction> hooks;
    bool resourceOpen = false;
};

struct DocumentAnswer {
    int result = 0;
    VxId project = 0, document = 0;
};

// What a dialog with no queued answer does: an interactive host asks.
using DocumentPrompt = std::function<DocumentAnswer()>;
using ProjectPrompt = std::function<VxId()>;

struct World {
    // Host side. Narrow texts of the host (key-ins, configuration variables,
    // what the plug-ins write) are bytes in its code page.
    int codePage = kCodePageUtf8;
    // The answers the host gives where its interface leaves them open: read
    // through consultVariants(), which counts the reads.
    HostVariants variants;
    std::map<std::string, std::string> cfg;
    std::set<std::string> tasks{"VLK"};  // loaded host tasks, upper case
    std::vector<std::unique_ptr<Plugin>> plugins;
    Plugin* current = nullptr;  // the plug-in the host is calling into
    std::filesystem::path pluginDir;
    // Plug-ins linked into the process (the fuzz targets): loaded by name
    // without a library file; their resource file is in the folder given.
    struct Builtin {
        QelMainFunc main = nullptr;
        std::filesystem::path resourceDir;
    };
    std::map<std::string, Builtin> builtins;
    std::filesystem::path root;  // drive paths map below it
    // Local files another program keeps open for writing (.hold), by their
    // place's key: true when it shares nothing, false when it shares reading
    // and writing.
    std::map<std::string, bool> held;
    struct ActiveDocument {
        VxId project = 0, document = 0;
        std::string fileName;
        bool open = false;
    } active;
    struct PendingKeyin {
        std::string text;
        bool echo = false;  // shown as "> TEXT" when it runs (.on handlers)
    };
    std::deque<PendingKeyin> pendingKeyins;
    // .on MACRO [once] [optional] KEYIN: whenever MACRO runs, the host then
    // runs KEYIN with the reply's words put in for $1..., $*.
    struct MacroHandler {
        std::string macro;  // as written (UTF-8), matched ignoring case
        std::string keyin;  // host text, before the reply's words are put in
        bool once = false;      // removed once it has run
        bool optional = false;  // may never run: no word about it at the end
        bool ran = false;
        bool removed = false;   // by .off, or after its one run
    };
    std::vector<MacroHandler> macroHandlers;  // in the order they were given
    std::vector<std::string> macrosRun;  // every "vba run" macro name, in order
    std::vector<unsigned> commandsQueued;
    int defaultCommandStarts = 0;

    // Vault side.
    Vault vault;
    Vault loaded;  // the vault as last loaded: a reset returns to it
    bool vaultChanged = false;
    std::vector<VxId> selDocuments;  // pairs flattened: project, id, project, id ...
    VxId selProject = 0;
    int selState = 0, selWorkflow = 0;
    std::vector<Link> selLinks;
    int selTable = 0;
    std::vector<int> selRows;
    struct LastError {
        int id = 0;
        std::string message, detail;
    } lastError;
    std::map<int, std::string> errorMessages;  // for vxApi_GetMessageByErrorId
    std::deque<DocumentAnswer> documentAnswers;
    std::deque<std::optional<VxId>> projectAnswers;  // nullopt: cancel
    DocumentPrompt documentPrompt;
    ProjectPrompt projectPrompt;
    std::set<void*> dialogArrays;  // handed out, not yet released
    int badFrees = 0;

    // Trace and faults.
    std::vector<Event> events;
    // Looked up by an operation's name as it stands: every platform call
    // asks for its fault, and no name needs a copy for that.
    std::map<std::string, std::vector<Fault>, std::less<>> faults;
    std::map<std::string, WideText, std::less<>> textSlots;  // what text operations returned

    // Everything back to its start but the plug-in folder, the root, the code
    // page, the host variants, the built-in plug-ins and the vault as last loaded. The host
    // unloads its plug-ins first (resetWorld).
    void reset();
    void emit(EventKind k, std::string text, int messageType = 0);
    // A host text (bytes in the code page) as the transcript shows it, UTF-8.
    std::string shown(const std::string& hostText) const { return hostToUtf8(codePage, hostText); }
    std::string shown(const char* hostText) const { return hostText ? shown(std::string(hostText)) : ""; }
    std::optional<Fault> takeFault(std::string_view op);
    void setError(int id, std::string message, std::string detail);
};

World& world();

// The host variants, for an answer they decide, counted: a run that never
// consults them behaves alike under every variant, and the variant runs of
// the tests repeat only the tests that did. The count stays through a reset.
const HostVariants& consultVariants();
unsigned long variantConsultations();

// ---------------------------------------------------------------------------
// Windows paths on the host machine (paths.cpp; the name rules and the path
// texts in windows_names.cpp, the walk in walker.hpp).

// A local file or folder: a top folder (the root, or a vault folder) and the
// names below it, UTF-8. Every operation on it walks from an open handle of
// the top, one name at a time, never through a link (paths.cpp): a link on
// the way, even one swapped in during the run, is refused, not followed.
struct LocalPlace {
    std::filesystem::path top;
    std::vector<std::string> parts;
    bool windowsNames = false;  // below the root: names compare without case
    LocalPlace child(const std::string& name) const;
    // One text for every spelling of the place (upper case for Windows names).
    std::string key() const;
};

// The local file behind a Windows path of the simulated machine, below the
// root on every platform: X:\a\b is ROOT/X/a/b. Windows' rules hold: a
// component's trailing dots and blanks are dropped, names compare without
// case when used. nullopt: the path cannot be mapped (UNC, a ".." above the
// top, a stream, empty) or names a reserved device (CON, NUL, AUX.txt ...).
std::optional<LocalPlace> mapLocalPath(const std::string& windowsPath);
// A file below top by a relative path with '/' or '\\' (a vault's stored
// file); nullopt for an absolute path, "..", or nothing.
std::optional<LocalPlace> placeIn(const std::filesystem::path& top, const std::string& relative);
// A place's path, in its real spelling where it exists: for messages and for
// tests that look at the files.
std::filesystem::path localPathOf(const LocalPlace& place);
enum class LocalKind { Missing, File, Folder, Other };  // Other: a link, a device, a refused way
LocalKind localKind(const LocalPlace& place);
// The contents of a regular file, or nullopt when it cannot be read whole.
std::optional<std::string> readLocalFile(const LocalPlace& place);
// Whether the file opens for reading; regular: whether it is a regular file.
bool openableLocalFile(const LocalPlace& place, bool& regular);
// The folder and the ones on the way to it, made where missing.
bool makeLocalFolders(const LocalPlace& place);
// Removes the regular file itself, never what a link there leads to: true
// when it is gone or was never there, false when a link, a folder or anything
// else is in its place.
bool removePlainFile(const LocalPlace& place);
// Creates the file, which must not be there yet (not even as a link: O_EXCL,
// CREATE_NEW), with bytes; durable: flushed to the disk before it is closed.
// false on any failure, and then a file it created is removed again.
bool createNewFile(const LocalPlace& place, const std::string& bytes, bool durable);
// The file's bytes, the file created when missing; never through a link, and
// a folder or anything else in its place is left alone (false).
bool writeLocalFile(const LocalPlace& place, const std::string& bytes);
// Renames from over to (both in one folder), replacing to's entry whatever it
// is or links to; durable: the folder synced after.
bool replaceLocalFile(const LocalPlace& from, const LocalPlace& to, bool durable);
// The names in a folder; nullopt when it cannot be opened as one.
std::optional<std::vector<std::string>> listLocalFolder(const LocalPlace& place);

// A file hostsim reads of its own (a suite's session, its expected
// transcript): Read with its bytes only for a regular file reached without a
// link. Link: a link, or a way that is no plain folder; NotRegular: a FIFO,
// a device or a folder, which is never waited on.
enum class PlainRead { Read, Missing, Link, NotRegular, Unreadable };
PlainRead readPlainFile(const LocalPlace& place, std::string& bytes);
// Removes the file or folder and everything below it, each name from the
// handle of the folder it is in: a folder swapped for a link meanwhile is
// never followed. A link is removed itself (on Windows it stays: Wine would
// remove what it leads to). True when nothing of it is left.
bool removeLocalTree(const LocalPlace& place);

// An exclusive lock on a file, held until the object goes (or the process
// ends, however it ends).
class FileLock {
public:
    FileLock();
    ~FileLock();
    FileLock(FileLock&&) noexcept;
    FileLock& operator=(FileLock&&) noexcept;
    bool held() const;
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    friend FileLock lockLocalFile(const LocalPlace&, int, const std::string&, std::string&);
};
// Takes the lock of the file (created when missing), waiting up to the time
// given for another holder, and writes owner into it. Not held: holder is
// what the holder wrote, or empty when the file cannot be a lock (a link, a
// folder, no such folder).
FileLock lockLocalFile(const LocalPlace& place, int waitMilliseconds, const std::string& owner, std::string& holder);

// Share modes (FILE_SHARE_... values) against the files another program holds
// open (World::held): whether an open with this access (kShareRead for
// reading, ...) and this share mode succeeds.
constexpr unsigned kShareRead = 1, kShareWrite = 2, kShareDelete = 4;
bool shareAllows(const LocalPlace& place, unsigned access, unsigned share);

// A Windows path's parts: the "C:" device, the directory up to and with its
// last separator, the name, and the extension from the last period of the
// final component, with its period. The text is in the code page given.
struct PathParts {
    std::string device, directory, name, extension;
};
PathParts splitWindowsPath(const std::string& path, int codePage);
// A Windows path in one comparable form: separators as '\\', trailing dots
// and blanks of each component dropped, upper case.
std::string normalizeWindowsPath(const std::string& p);

// ---------------------------------------------------------------------------
// Texts of the stand-in (text.cpp; the transcript's escaping is declared in
// events.hpp).

// Text widths: UTF-8, the stand-in's own texts (vault.json, scripts,
// transcripts), to and from wide text.
WideText widen(const std::string& s);
std::string narrow(const WideChar* s);  // a null text is ""
std::string narrow(WideView s);
// Names compared and written without ASCII case.
bool iequals(const std::string& a, const std::string& b);
std::string upper(std::string s);

}  // namespace sim
