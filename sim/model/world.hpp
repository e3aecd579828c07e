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
#include "events.hpp"
#include "qelhost.h"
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
    std::map<std::string, std::wstring, std::less<>> textSlots;  // what text operations returned

    // Everything back to its start but the plug-in folder, the root, the code
    // page, the built-in plug-ins and the vault as last loaded. The host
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

// ---------------------------------------------------------------------------
// Windows paths on the host machine (paths.cpp).

// The local file behind a Windows path, below the root on every platform, so a
// simulated session never writes outside it: resolved as resolveInside does,
// links followed. nullopt: the path cannot be mapped (UNC, a ".." above the
// top, empty) or it leads outside the root (through a link).
std::optional<std::filesystem::path> mapLocalPath(const std::string& windowsPath);
// p as it really is on disk, when that is top or below it: the part that
// exists resolved, every link followed, the rest appended as written. nullopt
// when it leads outside top, through a link or otherwise, or when it cannot
// be resolved (a link whose target is missing, a ".." below the part that
// exists). The same rule on every platform; the stand-in passes every path it
// opens or creates below the root or in the vault folder through it.
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& top,
                                                   const std::filesystem::path& p);
// A Windows path's parts: the "C:" device, the directory up to and with its
// last separator, the name, and the extension from the last period of the
// final component, with its period. The text is in the code page given.
struct PathParts {
    std::string device, directory, name, extension;
};
PathParts splitWindowsPath(const std::string& path, int codePage);
// A Windows path in one comparable form: separators as '\', upper case.
std::string normalizeWindowsPath(const std::string& p);
bool iequals(const std::string& a, const std::string& b);
std::string upper(std::string s);
// The edit distance of two names, ignoring ASCII case (insertions, deletions
// and substitutions of one character each); bound + 1 for any distance
// beyond bound, which it stops measuring at.
size_t editDistance(const std::string& a, const std::string& b, size_t bound);
// The files at resolved paths (resolveInside), opened without following a
// link at the last step (O_NOFOLLOW; on Windows the handle's final path must
// be the path itself), so a link put there after the check leads nowhere.
// The contents of a regular file, or nullopt when it cannot be read whole.
std::optional<std::string> readLocalFile(const std::filesystem::path& p);
// Whether the file opens for reading; regular: whether it is a regular file.
bool openableLocalFile(const std::filesystem::path& p, bool& regular);
// Removes the regular file p itself, never what a link there leads to (Wine
// would remove a link's target): true when p is gone or was never there,
// false when a link, a folder or anything else is in its place.
bool removePlainFile(const std::filesystem::path& p);
// Creates p, which must not be there yet (not even as a link: O_EXCL,
// CREATE_NEW), with bytes; durable: flushed to the disk before it is closed.
// false on any failure, and then a file it created is removed again.
bool createNewFile(const std::filesystem::path& p, const std::string& bytes, bool durable);

// Text widths (text.cpp): UTF-8, the stand-in's own texts (vault.json,
// scripts, transcripts), to and from wide text.
std::wstring widen(const std::string& s);
std::string narrow(const wchar_t* s);
std::string narrow(const std::wstring& s);

}  // namespace sim
