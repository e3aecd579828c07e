// The vault client's operations of vaultcli (documents, folders, states,
// workflows, links, errors) as the stand-in carries them out.
//
// Failures set the last error, as the real client does; its ids and texts are
// the stand-in's own:
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "call.hpp"
#include "wrapper.hpp"

using namespace sim;
namespace fs = std::filesystem;

namespace {

// These ids reach callers through vxApi_GetLastErrorId, so renumbering one changes what a plug-in
// sees. Some cover several causes that only the message tells apart: kFileNotFound also stands for
// a source file that is in use or cannot be read, kBadArgument also for an unknown property.
enum ErrorId {
    kDocumentNotFound = 1001,
    kProjectNotFound = 1002,
    kNoMatch = 1003,
    kFileNotFound = 1004,
    kBadFileName = 1005,
    kBufferTooSmall = 1006,
    kNothingSelected = 1007,
    kStateNotFound = 1008,
    kWorkflowNotFound = 1009,
    kTableNotFound = 1010,
    kBadCondition = 1011,
    kBadArgument = 1012,
    kWriteFailed = 1013,
    kIdTaken = 1015,
    kLocked = 1016,
};

std::string ids(VxId p, VxId d) { return "ProjectId=" + std::to_string(p) + " DocumentId=" + std::to_string(d); }

// The bodies below call this only on failure and do not reset the error when they succeed, so a
// caller has to look at an operation's result before it reads the last error.
void fail(int id, const char* message, const std::string& detail) { world().setError(id, message, detail); }

// The fixed clock of the stand-in: transcripts repeat from run to run.
const char* kNow = "2026-12-21 12:00:00";

// A selection index read past the selection.
bool inRange(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

// The selection is one flat list of id pairs, project first: index 1 reads entries 2 and 3. It
// keeps ids, not pointers, so the document is looked up again on each call and the result may be
// null even for an index in range.
Document* selectedDocument(int index) {
    World& w = world();
    size_t n = w.selDocuments.size() / 2;
    if (!inRange(index, n)) return nullptr;
    return w.vault.document(w.selDocuments[2 * static_cast<size_t>(index)],
                            w.selDocuments[2 * static_cast<size_t>(index) + 1]);
}

// Shared end of the two name path operations: returns 1 with the path in the buffer, or 0 with the
// last error set.
int pathResult(Output& out, WideChar* buffer, int capacity, const std::string& path) {
    if (!buffer || capacity < 1) {
        fail(kBadArgument, "Invalid argument", "no buffer");
        return 0;
    }
    WideText w = widen(path);
    // The terminating zero needs a place too, hence >= and not >: a path of 9 characters fits a
    // capacity of 10 but not one of 9.
    if (w.size() >= static_cast<size_t>(capacity)) {
        // In this case a short buffer still counts as success, and what is reported is only as
        // much of the path as the buffer now holds, not the whole path.
        if (shortLookupSucceeds(buffer, capacity, w)) {
            out.wrote(narrow(WideView(w).substr(0, wideLength(buffer, static_cast<size_t>(capacity)))));
            return 1;
        }
        // Empty the buffer so that a caller who ignores the result does not go on with old text.
        fillWide(buffer, capacity, SIM_WIDE(""));
        fail(kBufferTooSmall, "Buffer too small", "the path has " + std::to_string(w.size()) + " characters");
        return 0;
    }
    fillWide(buffer, capacity, w);
    out.wrote(path);
    return 1;
}

// Write a local copy below the root; a copy that already holds these bytes
// is left as it is (what is not a regular file reads as nothing).
bool writeLocalCopy(const LocalPlace& file, const std::string& bytes) {
    // No result and an empty text are different here: a document without content still gets its
    // file written when there is none yet, while an existing empty file is left alone.
    auto old = readLocalFile(file);
    if (old && *old == bytes) return true;
    return writeLocalFile(file, bytes);
}

// Every refusal comes before the document is marked, so a failed copy leaves the out mark,
// localCopy and vaultChanged as they were. The short buffer is also refused before a folder or
// file is made.
int copyOut(Output& out, VxId projectId, VxId documentId, const WideChar* folder, WideChar* buffer, int capacity) {
    World& w = world();
    Document* d = w.vault.document(projectId, documentId);
    if (!d) {
        fail(kDocumentNotFound, "Document not found", ids(projectId, documentId));
        return 0;
    }
    // A document someone holds locked is not copied out, as a real vault refuses it.
    if (!d->lockedBy.empty()) {
        fail(kLocked, "Document is locked", "by " + d->lockedBy);
        return 0;
    }
    std::string dir = narrow(folder);
    if (dir.empty() || !buffer || capacity < 1) {
        fail(kBadArgument, "Invalid argument", "no target folder");
        return 0;
    }
    // The stored name is about to be appended to the caller's folder, so it is checked before any
    // path is built from it.
    if (!safeFileName(d->fileName)) {
        fail(kBadFileName, "Invalid file name", d->fileName);
        return 0;
    }
    // The local copy is reported in the form the folder was given.
    bool slashesOnly = dir.find('/') != std::string::npos && dir.find('\\') == std::string::npos;
    std::string local = dir;
    // A separator is added only when the folder does not end in one. "C:/work" gives
    // "C:/work/a.txt", while "C:\work", a folder mixing both kinds and one with no separator at
    // all get a backslash.
    if (local.back() != '\\' && local.back() != '/') local += slashesOnly ? '/' : '\\';
    local += d->fileName;
    WideText wideLocal = widen(local);
    bool fits = wideLocal.size() < static_cast<size_t>(capacity);
    // With any other setting of lookup the copy goes ahead despite the short buffer, and the
    // buffer is filled at the end.
    if (!fits && consultVariants().lookup == ShortLookup::Fails) {
        fail(kBufferTooSmall, "Buffer too small",
             "the local path has " + std::to_string(wideLocal.size()) + " characters");
        return 0;
    }
    // The folder and then the file are walked to below the root: a link on
    // the way is refused like a path that cannot be mapped, and nothing is
    // written there. A local file another program holds open cannot be
    // replaced, whatever it shares, as on Windows.
    auto target = mapLocalPath(dir);
    if (!target || !makeLocalFolders(*target)) {
        fail(kWriteFailed, "Cannot create the local folder", dir);
        return 0;
    }
    // A name Windows refuses (a device, a character such as * or |) cannot
    // be written on Windows, and is not on any build.
    if (!windowsFileName(d->fileName)) {
        fail(kWriteFailed, "Cannot write the local file", local);
        return 0;
    }
    LocalPlace file = target->child(d->fileName);
    if (!shareAllows(file, kShareWrite | kShareDelete, 0)) {
        fail(kWriteFailed, "The file is in use by another program", local);
        return 0;
    }
    // This also succeeds without writing when the file already holds the content, so copying out
    // twice is harmless to the local file.
    if (!writeLocalCopy(file, d->content)) {
        fail(kWriteFailed, "Cannot write the local file", local);
        return 0;
    }
    d->out = true;
    // vxApi_GetProjectIdFromFileName2 finds the document again by this path.
    d->localCopy = local;
    w.vaultChanged = true;
    // The result of shortLookupSucceeds is not needed here, because the setting under which a
    // short buffer fails has already returned above. The text reported to the trace is the full
    // local path in both cases.
    if (fits)
        fillWide(buffer, capacity, wideLocal);
    else
        shortLookupSucceeds(buffer, capacity, wideLocal);
    out.wrote(local);
    return 1;
}

// Both free operations end here and behave alike. localCopy is kept, so the file can still be
// traced back to its project after the release, and releasing a document that is not out succeeds
// as well.
int release(VxId projectId, VxId documentId) {
    Document* d = world().vault.document(projectId, documentId);
    if (!d) {
        fail(kDocumentNotFound, "Document not found", ids(projectId, documentId));
        return 0;
    }
    // Only the out mark goes: the stand-in never deletes a file outside its
    // own storage, so the local copy stays in both forms of the release.
    d->out = false;
    world().vaultChanged = true;
    return 1;
}

// Lets a text operation record its error and return "no text" in one statement. No text means
// failure; an empty property is returned as an empty text instead.
std::optional<WideText> noText(int id, const char* message, const std::string& detail) {
    fail(id, message, detail);
    return std::nullopt;
}

// The pointer leads into the list itself, so it holds only while that list is unchanged. Null
// means the id is not there.
const std::string* namedId(const std::vector<NamedId>& list, int id) {
    for (const auto& e : list)
        if (e.id == id) return &e.name;
    return nullptr;
}

// "where COLUMN=VALUE and COLUMN=VALUE ...": the only conditions the
// stand-in's attribute tables understand.
bool parseCondition(const std::string& cond, std::vector<std::pair<std::string, std::string>>& out) {
    // Takes the keyword in any case and strips the blanks around the rest, which must not be
    // empty.
    static const std::regex whole(R"(^\s*where\s+(.+?)\s*$)", std::regex::icase);
    // Group 1 is the column name, which may have blanks inside; it matches as little as possible
    // so that blanks before the = stay out of it. Group 2 is the value as written, group 3 the
    // text between the quotes when there are any.
    static const std::regex term(R"(^\s*([A-Za-z_][A-Za-z0-9_ ]*?)\s*=\s*('([^']*)'|[^\s']*)\s*$)");
    std::smatch m;
    if (!std::regex_match(cond, m, whole)) return false;
    std::string rest = m[1];
    static const std::regex andSep(R"(\s+and\s+)", std::regex::icase);
    // The -1 asks for the pieces between the separators. "where Part No = 'A 1' and REV=2" is
    // split into "Part No = 'A 1'" and "REV=2", which become the pairs (Part No, A 1) and (REV,
    // 2).
    std::sregex_token_iterator it(rest.begin(), rest.end(), andSep, -1), end;
    for (; it != end; ++it) {
        std::string t = *it;
        std::smatch tm;
        // One bad term refuses the whole condition. Terms read before it are already in out, so a
        // caller must not use out after false.
        if (!std::regex_match(t, tm, term)) return false;
        // Asking whether group 3 matched, not whether it is empty, makes '' an empty value;
        // otherwise the two quotes themselves would be taken as the value.
        out.emplace_back(tm[1], tm[3].matched ? tm[3].str() : tm[2].str());
    }
    return !out.empty();
}

}  // namespace

namespace sim::bodies {

int vxApi_SelectDocument(VxId projectId, VxId documentId) {
    World& w = world();
    // The old selection goes first, so after a failure nothing is selected and the property
    // getters fail too instead of answering for the previous document.
    w.selDocuments.clear();
    if (!w.vault.document(projectId, documentId)) {
        fail(kDocumentNotFound, "Document not found", ids(projectId, documentId));
        return 0;
    }
    w.selDocuments = {projectId, documentId};
    return 1;
}

// Project 0 searches all projects and a null text leaves that property out of the search; every
// text given must equal the whole property, apart from case. Returns the number found, and finding
// none also sets the last error.
int vxApi_SelectDocumentsByNameProp(VxId projectId, const WideChar* name, const WideChar* fileName,
                                    const WideChar* description, const WideChar* version) {
    World& w = world();
    w.selDocuments.clear();
    // Pointers into the vault's list are good enough here because nothing adds or removes
    // documents before they are turned into ids.
    std::vector<const Document*> found;
    for (const auto& d : w.vault.documents) {
        if (projectId != 0 && d.project != projectId) continue;
        if (name && !iequals(d.name, narrow(name))) continue;
        if (fileName && !iequals(d.fileName, narrow(fileName))) continue;
        if (description && !iequals(d.description, narrow(description))) continue;
        if (version && !iequals(d.version, narrow(version))) continue;
        found.push_back(&d);
    }
    // Fixes what each selection index means, whatever the order in the vault: by document id, then
    // by project. Project/document pairs 5/2, 3/2 and 9/1 come out as 9/1, 3/2, 5/2.
    std::stable_sort(found.begin(), found.end(), [](const Document* a, const Document* b) {
        return a->id != b->id ? a->id < b->id : a->project < b->project;
    });
    for (const Document* d : found) {
        w.selDocuments.push_back(d->project);
        w.selDocuments.push_back(d->id);
    }
    if (found.empty())
        fail(kNoMatch, "No document matches the search",
             "ProjectId=" + std::to_string(projectId) + " FileName=" + narrow(fileName));
    return static_cast<int>(found.size());
}

// Zero is not proof of failure: a document can be created with state or workflow 0, and that 0 is
// returned here without setting an error.
int vxApi_GetDocumentNumericProperty(int property, int index) {
    const Document* d = selectedDocument(index);
    if (!d) {
        fail(kNothingSelected, "No document selected", "index " + std::to_string(index));
        return 0;
    }
    switch (property) {
        case VX_DOC_PROP_ID: return d->id;
        case VX_DOC_PROP_WORKFLOW_ID: return d->workflow;
        case VX_DOC_PROP_STATE_ID: return d->state;
        case VX_DOC_PROP_PROJECT_ID: return d->project;
        default: fail(kBadArgument, "Unknown property", std::to_string(property)); return 0;
    }
}

std::optional<WideText> vxApi_GetDocumentStringProperty(int property, int index) {
    const Document* d = selectedDocument(index);
    if (!d) return noText(kNothingSelected, "No document selected", "index " + std::to_string(index));
    switch (property) {
        case VX_DOC_PROP_NAME: return widen(d->name);
        case VX_DOC_PROP_FILENAME: return widen(d->fileName);
        case VX_DOC_PROP_DESCRIPTION: return widen(d->description);
        case VX_DOC_PROP_VERSION: return widen(d->version);
        case VX_DOC_PROP_CREATE_TIME: return widen(d->created);
        case VX_DOC_PROP_UPDATE_TIME: return widen(d->updated);
        case VX_DOC_PROP_FILE_UPDATE_TIME: return widen(d->fileUpdated);
        case VX_DOC_PROP_LAST_LOCK_TIME: return widen(d->lastLocked);
        default: return noText(kBadArgument, "Unknown property", std::to_string(property));
    }
}

int vxApi_GetDocumentNamePath(Output& out, VxId projectId, VxId documentId, int form, WideChar separator,
                              WideChar* buffer, int capacity) {
    World& w = world();
    const Document* d = w.vault.document(projectId, documentId);
    if (!d) {
        fail(kDocumentNotFound, "Document not found", ids(projectId, documentId));
        if (buffer && capacity > 0) fillWide(buffer, capacity, SIM_WIDE(""));
        return 0;
    }
    std::string sep = narrow(WideView(&separator, 1));
    // The form changes only how the folders are written; the last part is the document's name in
    // both forms, not its description or file name.
    std::string path = w.vault.projectPath(projectId, form == VX_PATH_DESCRIPTIONS, sep) + sep + d->name;
    return pathResult(out, buffer, capacity, path);
}

VxId vxApi_GetProjectIdFromFileName2(const WideChar* path) {
    // Both sides are normalized before the comparison, so different spellings of one path can
    // meet. Documents without a local copy are skipped, and the first match in the vault's order
    // decides.
    std::string p = normalizeWindowsPath(narrow(path));
    for (const auto& d : world().vault.documents)
        if (!d.localCopy.empty() && normalizeWindowsPath(d.localCopy) == p) return d.project;
    // No local copy is an answer, not a failure: the last error stays
    // what the last operation that failed (or .error) made it.
    return 0;
}

int vxApi_CopyOutDocument(Output& out, VxId projectId, VxId documentId, const WideChar* folder, WideChar* buffer,
                          int capacity) {
    return copyOut(out, projectId, documentId, folder, buffer, capacity);
}

int vxApi_FreeDocument(VxId projectId, VxId documentId, int /*flags*/) {
    return release(projectId, documentId);
}

int vxApi_FreeDocumentLeaveCopy(VxId projectId, VxId documentId, int /*flags*/) {
    return release(projectId, documentId);
}

int vxApi_DeleteDocument(int /*flags*/, VxId projectId, VxId documentId) {
    World& w = world();
    auto& docs = w.vault.documents;
    auto it = std::find_if(docs.begin(), docs.end(),
                           [&](const Document& d) { return d.project == projectId && d.id == documentId; });
    if (it == docs.end()) {
        fail(kDocumentNotFound, "Document not found", ids(projectId, documentId));
        return 0;
    }
    // Has to be read before the erase, which makes the iterator invalid.
    w.vault.freedPlace = it->place;
    docs.erase(it);
    auto& links = w.vault.links;
    // The document's links go with it, so a later document given the same ids does not inherit
    // them.
    links.erase(std::remove_if(links.begin(), links.end(),
                               [&](const Link& l) { return l.project == projectId && l.document == documentId; }),
                links.end());
    // The whole selection is dropped, even when it was about other documents.
    w.selDocuments.clear();
    w.vaultChanged = true;
    return 1;
}

// Creation stores a copy of the local file; the local file itself is left
// alone. The wanted id is taken when it is free, else the next free one.
int vxApi_CreateDocument(Output& out, VxId* documentId, VxId projectId, int workflowId, int stateId,
                         int /*departmentId*/, int applicationId, int /*typeId*/, int /*ownerId*/,
                         const WideChar* sourceFile, const WideChar* fileName, const WideChar* name,
                         const WideChar* description, const WideChar* version, int /*accessFlags*/,
                         int /*leaveLocalCopy*/, int checkOut, int /*reserved1*/, int /*reserved2*/) {
    World& w = world();
    // The id goes both ways: the wanted id is read from it and the id really given is written
    // back. It is written only on success, and every failure below returns before the vault is
    // changed.
    if (!documentId) {
        fail(kBadArgument, "Invalid argument", "no document id");
        return 0;
    }
    if (!w.vault.project(projectId)) {
        fail(kProjectNotFound, "Folder not found", "ProjectId=" + std::to_string(projectId));
        return 0;
    }
    std::string fn = narrow(fileName);
    if (!safeFileName(fn)) {
        fail(kBadFileName, "Invalid file name", fn);
        return 0;
    }
    // Zero for the state or the workflow means none and is accepted; any other id must be known to
    // the vault.
    if ((stateId && !namedId(w.vault.states, stateId)) || (workflowId && !namedId(w.vault.workflows, workflowId))) {
        fail(kBadArgument, "Unknown state or workflow", std::to_string(stateId) + "/" + std::to_string(workflowId));
        return 0;
    }
    std::string src = narrow(sourceFile);
    auto local = mapLocalPath(src);
    // A path that cannot be mapped, a missing file and a folder all give the same error.
    if (!local || localKind(*local) != LocalKind::File) {
        fail(kFileNotFound, "File not found", src);
        return 0;
    }
    // The vault reads the file sharing reading and writing.
    if (!shareAllows(*local, kShareRead, kShareRead | kShareWrite)) {
        fail(kFileNotFound, "The file is in use by another program", src);
        return 0;
    }
    // A file that cannot be read whole is never stored as an empty one.
    std::optional<std::string> read = readLocalFile(*local);
    if (!read) {
        fail(kFileNotFound, "Cannot read the file", src);
        return 0;
    }
    std::string bytes = std::move(*read);
    VxId id = *documentId;
    // A positive id not yet used in this project is taken as it is; otherwise the new id is one
    // above the project's highest. With ids 3 and 7 present, a wanted 5 stays 5, while a wanted 3
    // or 0 becomes 8. The first document of a project gets 1 when no positive id is asked for.
    if (id <= 0 || w.vault.document(projectId, id)) {
        id = 0;
        for (const auto& d : w.vault.documents)
            if (d.project == projectId) id = std::max(id, d.id);
        // Adding one to the highest possible id would overflow, so creation stops here even if
        // lower ids are free.
        if (id == INT32_MAX) {
            fail(kIdTaken, "No free document id", "ProjectId=" + std::to_string(projectId));
            return 0;
        }
        ++id;
    }
    Document d;
    d.project = projectId;
    d.id = id;
    d.fileName = fn;
    // Only a null name falls back to the file name; an empty text is kept as an empty name.
    d.name = name ? narrow(name) : fn;
    d.description = narrow(description);
    d.version = narrow(version);
    d.created = d.updated = d.fileUpdated = kNow;
    d.state = stateId;
    d.workflow = workflowId;
    d.application = applicationId;
    // Its own stored file: a name another document's file already has
    // would make a saved vault overwrite that one.
    d.file = createdStoredFile("files/", projectId, id, 1, fn);
    // The number passed counts up from 1 until the vault has no stored file of that name.
    for (int n = 2; w.vault.storesFile(d.file); ++n) d.file = createdStoredFile("files/", projectId, id, n, fn);
    d.content = std::move(bytes);
    d.place = w.vault.placeForNewDocument();
    d.out = checkOut != 0;
    // A document checked out on creation has the source file itself as its local copy, in the
    // caller's spelling.
    if (d.out) d.localCopy = src;
    w.vault.documents.push_back(std::move(d));
    // Adding and sorting move the entries, so no pointer to a document may be kept across this
    // point. That is why the id is handed out from the local variable.
    w.vault.sortDocuments();
    w.vaultChanged = true;
    *documentId = id;
    out.wrote(std::to_string(id));
    return 1;
}

int vxApi_SelectProject(VxId projectId) {
    World& w = world();
    w.selProject = 0;
    if (!w.vault.project(projectId)) {
        fail(kProjectNotFound, "Folder not found", "ProjectId=" + std::to_string(projectId));
        return 0;
    }
    w.selProject = projectId;
    return 1;
}

std::optional<WideText> vxApi_GetProjectStringProperty(int property, int index) {
    // At most one folder is selected at a time, so index 0 is the only valid one.
    const Project* p = index == 0 ? world().vault.project(world().selProject) : nullptr;
    if (!p) return noText(kNothingSelected, "No folder selected", "index " + std::to_string(index));
    if (property == VX_PROJ_PROP_NAME) return widen(p->name);
    if (property == VX_PROJ_PROP_DESCRIPTION) return widen(p->description);
    return noText(kBadArgument, "Unknown property", std::to_string(property));
}

int vxApi_GetProjectNamePath(Output& out, VxId projectId, int form, WideChar separator, WideChar* buffer,
                             int capacity) {
    World& w = world();
    if (!w.vault.project(projectId)) {
        fail(kProjectNotFound, "Folder not found", "ProjectId=" + std::to_string(projectId));
        if (buffer && capacity > 0) fillWide(buffer, capacity, SIM_WIDE(""));
        return 0;
    }
    std::string sep = narrow(WideView(&separator, 1));
    return pathResult(out, buffer, capacity, w.vault.projectPath(projectId, form == VX_PATH_DESCRIPTIONS, sep));
}

int vxApi_SelectState(int stateId) {
    World& w = world();
    // Zero doubles as "nothing selected", so an unknown id also clears an earlier selection and a
    // state with id 0 could never be selected. Workflows follow the same rule.
    w.selState = namedId(w.vault.states, stateId) ? stateId : 0;
    if (!w.selState) fail(kStateNotFound, "State not found", "StateId=" + std::to_string(stateId));
    return w.selState ? 1 : 0;
}

std::optional<WideText> vxApi_GetStateStringProperty(int property, int index) {
    const std::string* n = index == 0 ? namedId(world().vault.states, world().selState) : nullptr;
    if (!n) return noText(kNothingSelected, "No state selected", "index " + std::to_string(index));
    if (property != VX_STATE_PROP_NAME) return noText(kBadArgument, "Unknown property", std::to_string(property));
    return widen(*n);
}

int vxApi_SelectWorkflow(int workflowId) {
    World& w = world();
    w.selWorkflow = namedId(w.vault.workflows, workflowId) ? workflowId : 0;
    if (!w.selWorkflow) fail(kWorkflowNotFound, "Workflow not found", "WorkflowId=" + std::to_string(workflowId));
    return w.selWorkflow ? 1 : 0;
}

std::optional<WideText> vxApi_GetWorkflowStringProperty(int property, int index) {
    const std::string* n = index == 0 ? namedId(world().vault.workflows, world().selWorkflow) : nullptr;
    if (!n) return noText(kNothingSelected, "No workflow selected", "index " + std::to_string(index));
    if (property != VX_WORKFLOW_PROP_NAME)
        return noText(kBadArgument, "Unknown property", std::to_string(property));
    return widen(*n);
}

int vxApi_SelectLinks(VxId projectId, VxId documentId) {
    World& w = world();
    // The links are copied into the selection, so the getter reads them as they were at this
    // moment.
    w.selLinks.clear();
    for (const auto& l : w.vault.links)
        if (l.project == projectId && l.document == documentId) w.selLinks.push_back(l);
    if (w.selLinks.empty()) fail(kNothingSelected, "The document has no links", ids(projectId, documentId));
    return static_cast<int>(w.selLinks.size());
}

int vxApi_GetLinkNumericProperty(int property, int index) {
    World& w = world();
    // An unknown property gives the same error as a bad index here, unlike the document getters,
    // which tell the two apart.
    if (!inRange(index, w.selLinks.size()) || property != VX_LINK_PROP_TABLE_ID) {
        fail(kNothingSelected, "No link selected", "index " + std::to_string(index));
        return 0;
    }
    return w.selLinks[static_cast<size_t>(index)].table;
}

// A condition that fits no row is a success with a count of 0, unlike the document and link
// selections, which set an error. The count is written only on success and may be null.
int vxApi_SelectLinkDataByWhere(Output& out, int tableId, const WideChar* condition, int* count) {
    World& w = world();
    // Cleared first and set again only at the end, so a bad table, condition or column leaves no
    // table selected.
    w.selTable = 0;
    w.selRows.clear();
    const Table* t = w.vault.table(tableId);
    if (!t) {
        fail(kTableNotFound, "Table not found", "TableId=" + std::to_string(tableId));
        return 0;
    }
    std::vector<std::pair<std::string, std::string>> terms;
    if (!parseCondition(narrow(condition), terms)) {
        fail(kBadCondition, "Invalid condition", narrow(condition));
        return 0;
    }
    // Each column name is turned into its position once, before the rows are read; cols[k] belongs
    // to terms[k].
    std::vector<size_t> cols;
    for (const auto& term : terms) {
        const std::string& col = term.first;
        auto it = std::find_if(t->columns.begin(), t->columns.end(),
                               [&](const std::string& n) { return iequals(n, col); });
        if (it == t->columns.end()) {
            fail(kBadCondition, "Unknown column", col);
            return 0;
        }
        cols.push_back(static_cast<size_t>(it - t->columns.begin()));
    }
    for (size_t r = 0; r < t->rows.size(); ++r) {
        bool match = true;
        // Values must be equal including case, while column names ignore it. A row has to fit
        // every term, and each row is expected to have a cell for every column used.
        for (size_t k = 0; k < terms.size() && match; ++k) match = t->rows[r][cols[k]] == terms[k].second;
        // The selection holds positions in the table, not the rows themselves. If REV is 1, 2, 2
        // in three rows, "where REV=2" selects 1 and 2, and selected row 0 is then table row 1.
        if (match) w.selRows.push_back(static_cast<int>(r));
    }
    w.selTable = tableId;
    if (count) *count = static_cast<int>(w.selRows.size());
    out.wrote(std::to_string(w.selRows.size()));
    return 1;
}

// Without a selected table the answer is 0 and no error is set.
int vxApi_GetLinkDataColumnCount(void) {
    const Table* t = world().vault.table(world().selTable);
    return t ? static_cast<int>(t->columns.size()) : 0;
}

std::optional<WideText> vxApi_GetLinkDataColumnValue(int row, int column) {
    World& w = world();
    const Table* t = w.vault.table(w.selTable);
    if (!t || !inRange(row, w.selRows.size()) || !inRange(column, t->columns.size()))
        return noText(kNothingSelected, "No such row or column",
                      "row " + std::to_string(row) + " column " + std::to_string(column));
    // The caller's row counts within the selection and is first translated to the table's row; the
    // column is used directly.
    return widen(t->rows[static_cast<size_t>(w.selRows[static_cast<size_t>(row)])][static_cast<size_t>(column)]);
}

// Needs a selected table but no selected rows, so column names can be read after a search that
// matched nothing.
std::optional<WideText> vxApi_GetLinkDataColumnStringProperty(int property, int column) {
    const Table* t = world().vault.table(world().selTable);
    if (!t || !inRange(column, t->columns.size()) || property != VX_COLUMN_PROP_NAME)
        return noText(kNothingSelected, "No such column", "column " + std::to_string(column));
    return widen(t->columns[static_cast<size_t>(column)]);
}

int vxApi_GetLastErrorId(void) {
    return world().lastError.id;
}

std::optional<WideText> vxApi_GetLastErrorMessage(void) {
    return widen(world().lastError.message);
}

std::optional<WideText> vxApi_GetLastErrorDetail(void) {
    return widen(world().lastError.detail);
}

// There is a text for every id: 0 is "No error", and an id without a known message gets a text
// with its number in it. Asking does not change the last error.
std::optional<WideText> vxApi_GetMessageByErrorId(int errorId) {
    if (errorId == 0) return WideText(SIM_WIDE("No error"));
    auto it = world().errorMessages.find(errorId);
    if (it == world().errorMessages.end()) return widen("Unknown error " + std::to_string(errorId));
    return widen(it->second);
}

}  // namespace sim::bodies

namespace sim::wrap {

namespace {

// A buffer operation under an injected text: the text (cut to the buffer) and
// success, or for a null text nothing written and failure.
int injectedPath(Call& c, Output& out, WideChar* buffer, int capacity) {
    if (c.fault()->kind == Fault::Kind::Result) {
        return c.injectedResult();
    } else if (c.fault()->kind == Fault::Kind::NullText) {
        return c.ret(0);
    } else {
        fillWide(buffer, capacity, widen(c.fault()->text));
        // Read back from the buffer so that the trace shows the text as cut, not as armed.
        out.wrote(narrow(buffer));
        return c.ret(1);
    }
}

}  // namespace

int injected(Op<OpId::vxApi_GetDocumentNamePath>, Call& c, Output& out, VxId, VxId, int, WideChar, WideChar* buffer,
             int capacity) {
    return injectedPath(c, out, buffer, capacity);
}
// Only the buffer and the result are made up: no file is written and the document is not marked as
// out, even when the injected answer is success.
int injected(Op<OpId::vxApi_CopyOutDocument>, Call& c, Output& out, VxId, VxId, const WideChar*, WideChar* buffer,
             int capacity) {
    return injectedPath(c, out, buffer, capacity);
}
int injected(Op<OpId::vxApi_GetProjectNamePath>, Call& c, Output& out, VxId, int, WideChar, WideChar* buffer,
             int capacity) {
    return injectedPath(c, out, buffer, capacity);
}

}  // namespace sim::wrap

// Matches the bodies above, whose whole-number operations return 0 when they fail.
#define SIMW_FAILURE 0
#include "wrappers.h"
#include "vaultcli.ops"
