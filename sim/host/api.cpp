// The world core's control interface (simworld.h).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "call.hpp"
#include "host.hpp"
#include "demo_vault.hpp"
#include "simworld.h"
#include "vault_folder.hpp"

using namespace sim;
namespace fs = std::filesystem;

namespace {

// A failure's text into the caller's buffer, cut to its capacity: 1 for a
// failure, 0 for none.
int reported(const Failure& failure, char* err, int capacity) {
    if (!failure) return 0;
    // A null buffer or a capacity of 0 drops the text, yet the result is still 1, so a caller that
    // wants only the outcome may pass neither.
    if (err && capacity > 0) fillNarrow(err, capacity, *failure);
    return 1;
}

// The session's error texts are empty when nothing went wrong.
int reported(const std::string& error, char* err, int capacity) {
    return reported(error.empty() ? Failure() : Failure(error), err, capacity);
}

// A null folder means the current one. u8path reads the name as UTF-8, where a path built straight
// from a char string on Windows would take it in the system's code page.
fs::path folderArgument(const char* dir) { return fs::u8path(dir ? dir : "."); }

// The sign is tested before the cast, since -1 as a size_t would be a huge index. With 3 events, 0
// to 2 give an event; -1 and 3 give null. The pointer goes into the world's own list, so it must
// not outlive a change to that list.
const Event* eventAt(int i) {
    auto& ev = world().events;
    return i >= 0 && static_cast<size_t>(i) < ev.size() ? &ev[static_cast<size_t>(i)] : nullptr;
}

// Texts built for the C caller live in these slots, because a pointer into a local string would
// dangle on return. A pointer stays good until the next call that writes the same slot, so a
// caller copies what it wants to keep.
std::string lineSlot;
std::string cfgSlot;
std::string escapeSlot;
std::string jsonSlot;
std::string fileSlot;  // the last file simw_read_plain_file read

// The C prompts last given to simw_set_prompts. The world's callbacks read them here at the time
// of the call, so the context must stay alive until other prompts replace it.
struct Prompts {
    SimwDocumentPrompt document = nullptr;
    SimwProjectPrompt project = nullptr;
    void* context = nullptr;
} prompts;

}  // namespace

extern "C" {

void simw_reset(void) {
    guarded(0, [] {
        resetWorld();
        return 0;
    });
}

// A null name or main is ignored without a report, and a name given again replaces the earlier
// entry.
void simw_add_builtin_plugin(const char* name, SimwPluginMain main, const char* resourceDir) {
    guarded(0, [&] {
        if (name && main) world().builtins[name] = {main, resourceDir ? resourceDir : ""};
        return 0;
    });
}

// Folder names are UTF-8 on every platform.
void simw_set_plugin_dir(const char* dir) { world().pluginDir = fs::u8path(dir ? dir : ""); }
// Null gives an empty path here, not the current folder as in folderArgument.
void simw_set_root(const char* dir) { world().root = fs::u8path(dir ? dir : ""); }

int simw_load_vault_dir(const char* dir, char* err, int capacity) {
    return guarded(1, [&] { return reported(loadVaultFolder(folderArgument(dir)), err, capacity); });
}

int simw_load_vault_text(const char* json, const char* baseDir, char* err, int capacity) {
    return guarded(1, [&] {
        return reported(loadVaultFolderText(json ? json : "", folderArgument(baseDir)), err, capacity);
    });
}

int simw_load_demo_vault(char* err, int capacity) {
    return guarded(1, [&] {
        // Stands in for reading the vault's folder: loadVault asks it for files by name, and they
        // come from memory. The name must match exactly. Each string is built with its size, so
        // zero bytes within a file are kept.
        auto find = [](const std::string& name) -> std::optional<std::string> {
            for (size_t i = 0; i < kDemoFileCount; ++i)
                if (name == kDemoFiles[i].name)
                    return std::string(reinterpret_cast<const char*>(kDemoFiles[i].data), kDemoFiles[i].size);
            return std::nullopt;
        };
        auto json = find("vault.json");
        if (!json) return reported(Failure("the demo vault is missing"), err, capacity);
        return reported(loadVault(std::move(*json), find, "demo vault.json"), err, capacity);
    });
}

int simw_lock_vault_dir(const char* dir, int waitMilliseconds, char* err, int capacity) {
    return guarded(1, [&] { return reported(lockVaultFolder(folderArgument(dir), waitMilliseconds), err, capacity); });
}

void simw_unlock_vault_dir(void) { unlockVaultFolder(); }

int simw_new_vault_folder(const char* dir, char* err, int capacity) {
    return guarded(1, [&] { return reported(makeStartingVaultFolder(folderArgument(dir)), err, capacity); });
}

// Null bytes with length 0 make an empty file; null bytes with a greater length, or a negative
// length, are refused before anything is made. There is no error text, only 0 or 1.
int simw_new_vault_file(const char* dir, const char* relative, const char* bytes, int length) {
    return guarded(1, [&] {
        if (length < 0 || (length > 0 && !bytes)) return 1;
        return addStartingVaultFile(folderArgument(dir), relative ? relative : "",
                                    bytes ? std::string(bytes, static_cast<size_t>(length)) : std::string())
                   ? 0
                   : 1;
    });
}

int simw_save_vault_dir(const char* dir, char* err, int capacity) {
    return guarded(1, [&] { return reported(saveVaultFolder(folderArgument(dir)), err, capacity); });
}

int simw_vault_changed(void) { return world().vaultChanged ? 1 : 0; }

// A snapshot: later changes to the vault do not show in it until the next call, which overwrites
// it.
const char* simw_vault_json(void) {
    return guarded<const char*>("", [] {
        jsonSlot = vaultToJson(world().vault);
        return jsonSlot.c_str();
    });
}

// The session's empty string for success becomes 0 through the string form of reported. A null
// line runs as an empty one.
int simw_run_line(const char* line, char* err, int capacity) {
    return guarded(1, [&] { return reported(runSessionLine(line ? line : ""), err, capacity); });
}

int simw_check_line(const char* line, char* err, int capacity) {
    return guarded(1, [&] { return reported(checkSessionLine(line ? line : ""), err, capacity); });
}

// Gives the number of warnings and adds each as an event, so read the events after this call. A
// second call does not count the same handlers again, as each is marked optional once it is named.
int simw_end_session(void) {
    return guarded(0, [] { return warnHandlersThatNeverRan(); });
}

// The C interface's kinds are the table's.
#define SIMW_EVENT_SAME(kind, constant, json, prefix, body) \
    static_assert(SIMW_EVENT_##constant == static_cast<int>(EventKind::kind), "SIMW_EVENT_" #constant);
// Makes one static_assert for each row of the table. simw_event_kind relies on them when it casts
// a kind straight to int: a row whose number differs from its constant in simworld.h stops the
// build.
SIM_EVENT_KINDS(SIMW_EVENT_SAME)
#undef SIMW_EVENT_SAME

void simw_clear_events(void) { world().events.clear(); }

int simw_event_count(void) { return static_cast<int>(world().events.size()); }

// An index out of range gives -1, not 0, which a real kind could have.
int simw_event_kind(int i) {
    const Event* e = eventAt(i);
    return e ? static_cast<int>(e->kind) : -1;
}

const char* simw_event_line(int i) {
    return guarded<const char*>("", [&] {
        const Event* e = eventAt(i);
        lineSlot = e ? eventLine(*e) : "";
        return lineSlot.c_str();
    });
}

// Points into the event itself, with no slot between, so the texts of two events can be held at
// once. The pointer must not be kept over simw_clear_events or the running of another line.
const char* simw_event_text(int i) {
    const Event* e = eventAt(i);
    return e ? e->text.c_str() : "";
}

// 0 also stands for an index out of range, so check the index against simw_event_count first.
int simw_event_message_type(int i) {
    const Event* e = eventAt(i);
    return e ? e->messageType : 0;
}

const char* simw_event_op(int i) {
    const Event* e = eventAt(i);
    return e ? e->op.c_str() : "";
}

int simw_event_argc(int i) {
    const Event* e = eventAt(i);
    return e ? static_cast<int>(e->args.size()) : 0;
}

// The slot belongs to this function alone: an argument's text survives a call to
// simw_event_result, but not one for the next argument. An index out of range returns "" and
// leaves the slot as it was.
const char* simw_event_arg(int i, int a) {
    return guarded<const char*>("", [&] {
        static std::string slot;
        const Event* e = eventAt(i);
        if (!e || a < 0 || static_cast<size_t>(a) >= e->args.size()) return "";
        slot = tracedValue(e->args[static_cast<size_t>(a)]);
        return slot.c_str();
    });
}

const char* simw_event_result(int i) {
    return guarded<const char*>("", [&] {
        static std::string slot;
        const Event* e = eventAt(i);
        slot = e ? tracedResult(*e) : "";
        return slot.c_str();
    });
}

// Only a call event with no result set counts as running; other kinds and a bad index give 0.
int simw_event_running(int i) {
    const Event* e = eventAt(i);
    return e && e->kind == EventKind::Call && !e->result ? 1 : 0;
}

// The text is wrapped as a text value so that tracedValue writes it in the same form as a text
// argument.
const char* simw_event_out(int i) {
    return guarded<const char*>("", [&] {
        static std::string slot;
        const Event* e = eventAt(i);
        slot = e && e->out ? tracedValue({CallValue::Form::Text, *e->out}) : "";
        return slot.c_str();
    });
}

const char* simw_event_json(int i) {
    return guarded<const char*>("", [&] {
        static std::string slot;
        const Event* e = eventAt(i);
        slot = e ? eventJson(*e) : "";
        return slot.c_str();
    });
}

// Null means the variable is not set, which keeps it apart from one set to an empty value. The
// names are keyed in the host's code page, so the UTF-8 name is converted before the lookup.
const char* simw_cfg_get(const char* name) {
    if (!name) return nullptr;
    World& w = world();
    auto it = w.cfg.find(utf8ToHost(w.codePage, name));
    if (it == w.cfg.end()) return nullptr;
    cfgSlot = w.shown(it->second);
    return cfgSlot.c_str();
}

// The length decides where the text ends, not a terminator, so zero bytes within it are escaped
// too. Null text or a length of 0 or less gives "".
const char* simw_escape_text(const char* text, int length) {
    escapeSlot = text && length > 0 ? escapeText(std::string(text, static_cast<size_t>(length)), false) : "";
    return escapeSlot.c_str();
}

// An unknown code page is refused before anything changes, so the world and the environment
// variable keep their former values.
int simw_set_code_page(int codePage) {
    if (!knownCodePage(codePage)) return 1;
    world().codePage = codePage;
    // The recording build of a plug-in finds the host's code page here: a
    // host on Windows runs in the system's, which the stand-in's need not be.
    std::string value = std::to_string(codePage);
#if defined(_WIN32)
    // This sets the process environment, which GetEnvironmentVariable reads; the C runtime's
    // getenv has a copy of its own that does not follow.
    SetEnvironmentVariableA("HOSTSIM_CODEPAGE", value.c_str());
#else
    // The last argument lets a later call overwrite the value of an earlier one.
    setenv("HOSTSIM_CODEPAGE", value.c_str(), 1);
#endif
    return 0;
}

int simw_code_page(void) { return world().codePage; }

int simw_local_path(const char* windowsPath, char* out, int capacity) {
    return guarded(1, [&] {
        auto local = mapLocalPath(windowsPath ? windowsPath : "");
        if (!local) return 1;
        std::string path = localPathOf(*local).u8string();
        // A path that does not fit is refused, unlike an error text, which is cut: a cut path
        // would name another file. The terminator needs a byte as well, so a path of 10 bytes
        // needs a capacity of 11.
        if (!out || capacity < 1 || path.size() >= static_cast<size_t>(capacity)) return 1;
        fillNarrow(out, capacity, path);
        return 0;
    });
}

int simw_read_plain_file(const char* dir, const char* relative, const char** bytes, int* length) {
    return guarded(SIMW_READ_FAILED, [&] {
        auto place = placeIn(folderArgument(dir), relative ? relative : "");
        // This return comes before bytes and length are written, so a caller must look at the
        // result before it uses them.
        if (!place) return SIMW_READ_LINK;
        PlainRead r = readPlainFile(*place, fileSlot);
        // The length goes out as an int, so a larger file counts as unreadable rather than
        // overflow it.
        if (r == PlainRead::Read && fileSlot.size() > static_cast<size_t>(INT_MAX)) r = PlainRead::Unreadable;
        // After a failed read the caller gets length 0, never part of a file or the file read
        // before.
        if (r != PlainRead::Read) fileSlot.clear();
        // The bytes stay in fileSlot, so the pointer holds until the next call of this function.
        if (bytes) *bytes = fileSlot.data();
        if (length) *length = static_cast<int>(fileSlot.size());
        // There is no default, so a compiler can warn when PlainRead gains a value that is not
        // handled here.
        switch (r) {
            case PlainRead::Read: return SIMW_READ_OK;
            case PlainRead::Missing: return SIMW_READ_MISSING;
            case PlainRead::Link: return SIMW_READ_LINK;
            case PlainRead::NotRegular: return SIMW_READ_NOT_REGULAR;
            case PlainRead::Unreadable: break;
        }
        return SIMW_READ_FAILED;
    });
}

int simw_remove_plain_file(const char* dir, const char* relative) {
    return guarded(1, [&] {
        auto place = placeIn(folderArgument(dir), relative ? relative : "");
        // A path that placeIn turns down and a removal that fails both give 1; nothing is removed
        // in the first case.
        return place && removePlainFile(*place) ? 0 : 1;
    });
}

int simw_remove_tree(const char* dir, const char* relative) {
    return guarded(1, [&] {
        auto place = placeIn(folderArgument(dir), relative ? relative : "");
        return place && removeLocalTree(*place) ? 0 : 1;
    });
}

// Counts the rows of the table, not distinct directives: one with two usage lines has two rows, so
// its name can come up twice.
int simw_directive_count(void) { return static_cast<int>(directivesEnd() - directivesBegin()); }

static const DirectiveInfo* directiveAt(int i) {
    return i >= 0 && i < simw_directive_count() ? directivesBegin() + i : nullptr;
}

// These texts belong to the table and need no slot, so several can be held at once.
const char* simw_directive_name(int i) { return directiveAt(i) ? directiveAt(i)->name : ""; }
const char* simw_directive_usage(int i) { return directiveAt(i) ? directiveAt(i)->usage : ""; }
const char* simw_directive_meaning(int i) { return directiveAt(i) ? directiveAt(i)->meaning : ""; }

int simw_operation_count(void) { return static_cast<int>(operationsEnd() - operationsBegin()); }

static const Operation* operationAt(int i) {
    return i >= 0 && i < simw_operation_count() ? operationsBegin() + i : nullptr;
}

const char* simw_operation_name(int i) { return operationAt(i) ? operationAt(i)->header : ""; }
const char* simw_operation_traced(int i) { return operationAt(i) ? operationAt(i)->traced : ""; }
int simw_operation_faultable(int i) { return operationAt(i) && operationAt(i)->faultable ? 1 : 0; }

int simw_dialog_arrays_outstanding(void) { return static_cast<int>(world().dialogArrays.size()); }
int simw_bad_frees(void) { return world().badFrees; }

// A null operation or an nth below 1 arms nothing. Faults for one operation are kept in the order
// they were armed, so arming another does not replace the first.
void simw_arm_fault(const char* operation, int kind, int result, const char* text, int nth) {
    guarded(0, [&] {
        if (!operation || nth < 1) return 0;
        Fault f;
        // A kind that is neither of the two text constants is taken as a result fault.
        f.kind = kind == SIMW_FAULT_NULL_TEXT ? Fault::Kind::NullText
                 : kind == SIMW_FAULT_TEXT    ? Fault::Kind::Text
                                              : Fault::Kind::Result;
        f.result = result;
        f.text = text ? text : "";
        f.countdown = nth;
        world().faults[operation].push_back(f);
        return 0;
    });
}

void simw_set_prompts(SimwDocumentPrompt document, SimwProjectPrompt project, void* context) {
    prompts = {document, project, context};
    World& w = world();
    // Both are cleared first, so passing null takes away a prompt set earlier and the world sees
    // an empty callback instead of one that calls a null pointer.
    w.documentPrompt = nullptr;
    w.projectPrompt = nullptr;
    if (document)
        w.documentPrompt = [] {
            DocumentAnswer a;
            // The C prompt writes the chosen ids straight into the answer and returns only its
            // result.
            a.result = prompts.document(prompts.context, &a.project, &a.document);
            return a;
        };
    if (project) w.projectPrompt = [] { return prompts.project(prompts.context); };
}

}  // extern "C"
