// The simulated world behind the six platform libraries: the CAD host's
// state, the vault, the trace of every platform call, fault injection, the
// plug-in loader and the key-in processor. One instance per process.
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
#include <vector>

#include "codepage.hpp"
#include "qelhost.h"
#include "vxapi.h"

namespace sim {

// ---------------------------------------------------------------------------
// Events: what the host shows, in the order it happens, and the trace.

enum class EventKind {
    Input,    // "> KEYIN": a key-in the host runs from the script or an .on handler
    Keyin,    // "keyin: TEXT": a key-in a plug-in sent
    Message,  // "message: TEXT": a message-center entry
    Error,    // "error: TEXT": an error-output line
    Print,    // "print: TEXT": a status print
    Define,   // "define: NAME=VALUE"
    Cfg,      // "cfg: NAME=VALUE": a line of .print cfg
    Vault,    // "vault: ...": a line of .print vault
    Call,     // "call: NAME(ARGS) -> RESULT": one platform call
};

struct Event {
    EventKind kind = EventKind::Print;
    std::string text;               // the transcript text after the prefix
    // Call events only:
    std::string op;
    std::vector<std::string> args;  // each argument as passed, formatted
    std::string result;
    std::string out;                // what the call wrote into an out buffer, if anything
    int messageType = 0;            // Message events: the message type
};

std::string eventLine(const Event& e);  // one transcript line, without newline
std::string escapeText(const std::string& s, bool dropTrailingNewline);

// ---------------------------------------------------------------------------
// Faults: the next (or every, or the Nth) call of an operation returns a
// chosen result, or a chosen text, and does nothing else.

struct Fault {
    enum class Kind { Result, NullText, Text } kind = Kind::Result;
    long long result = 0;
    std::string text;
    bool always = false;
    int countdown = 1;  // fires when it reaches 1; counts down on every call
};

// ---------------------------------------------------------------------------
// The vault.

struct Project {
    VxId id = 0;
    VxId parent = 0;
    std::string name, description;
};

struct Document {
    VxId project = 0, id = 0;
    std::string name, fileName, description, version, created, updated, fileUpdated, lastLocked;
    int state = 0, workflow = 0, application = 0;
    std::string file;     // where vault.json keeps the stored file, relative to it
    std::string content;  // the stored file's bytes
    bool out = false;     // copied out and not yet released
    std::string localCopy;  // Windows path of the last local copy, empty if none
};

struct NamedId {
    int id = 0;
    std::string name;
};

struct Application {
    std::string extension;  // with its period
    int id = 0;
};

struct Table {
    int id = 0;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

struct Link {
    VxId project = 0, document = 0;
    int table = 0;
};

struct Vault {
    std::vector<Project> projects;
    std::vector<NamedId> states, workflows;
    std::vector<Application> applications;
    std::vector<Document> documents;  // kept in (project, id) order
    std::vector<Table> tables;
    std::vector<Link> links;

    const Project* project(VxId id) const;
    Document* document(VxId project, VxId id);
    const Table* table(int id) const;
    std::string projectPath(VxId id, bool descriptions, const std::string& sep) const;
    void sortDocuments();
};

// Reads vault.json text; fileLoader turns a document's "file" into its bytes
// (nullopt: the file does not exist). Returns an error naming the JSON path
// at fault, or an empty string.
using FileLoader = std::function<std::optional<std::string>(const std::string&)>;
std::string parseVault(const std::string& json, const FileLoader& fileLoader, Vault& out);
std::string vaultToJson(const Vault& v);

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
    std::map<std::string, std::vector<std::string>> macroHandlers;  // .on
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
    std::map<std::string, std::vector<Fault>> faults;
    std::map<std::string, std::wstring> textSlots;  // what text operations returned

    void reset();
    void emit(EventKind k, std::string text, int messageType = 0);
    // A host text (bytes in the code page) as the transcript shows it, UTF-8.
    std::string shown(const std::string& hostText) const { return hostToUtf8(codePage, hostText); }
    std::string shown(const char* hostText) const { return hostText ? shown(std::string(hostText)) : ""; }
    std::optional<Fault> takeFault(const std::string& op);
    void setError(int id, std::string message, std::string detail);
};

World& world();

// ---------------------------------------------------------------------------
// Host behaviour (host.cpp).

// Runs one key-in and every key-in it causes, in order. Returns false when the
// chain of sent key-ins did not end.
bool runKeyin(const std::string& line, bool echo);
void unloadPlugin(const std::string& name);
void unloadAll();
void openDocument(VxId project, VxId document, const std::string& fileName, int arg);

// ---------------------------------------------------------------------------
// Windows paths on the host machine (paths.cpp).

// The local file behind a Windows path, below the root on every platform, so a
// simulated session never writes outside it. nullopt: the path cannot be
// mapped (UNC, a ".." above the top, empty).
std::optional<std::filesystem::path> mapLocalPath(const std::string& windowsPath);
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
// The contents of a local file, or nullopt when it cannot be read whole.
std::optional<std::string> readLocalFile(const std::filesystem::path& p);

// Text widths (text.cpp): UTF-8, the stand-in's own texts (vault.json,
// scripts, transcripts), to and from wide text.
std::wstring widen(const std::string& s);
std::string narrow(const wchar_t* s);
std::string narrow(const std::wstring& s);

// Session lines (session.cpp). Each returns an error text for a bad line;
// the check changes nothing, so a whole script can be checked before it runs.
struct Words;
using Action = std::function<void()>;
// One directive: its name, its words after the name, what it does, and the
// reader that turns a line into its action (null for a second usage line of
// a directive that has two).
struct DirectiveInfo {
    const char* name;
    const char* usage;
    const char* meaning;
    std::string (*parse)(const Words&, Action&);
};
const DirectiveInfo* directivesBegin();
const DirectiveInfo* directivesEnd();
std::string runSessionLine(const std::string& line);
std::string checkSessionLine(const std::string& line);

}  // namespace sim
