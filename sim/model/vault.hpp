// The vault the stand-in serves: folders, documents, states, workflows,
// applications, attribute tables and links, read from and written to
// vault.json.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vxapi.h"
#include "windows_names.hpp"

namespace sim {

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
    std::string lockedBy;   // who holds the document locked; empty: nobody
    size_t place = 0;       // where vault.json lists it: documents are saved in this order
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
    // The sections as vault.json had them; a saved vault keeps this order, and
    // those it did not have follow in their usual order.
    std::vector<std::string> sections;
    std::vector<Project> projects;
    std::vector<NamedId> states, workflows;
    std::vector<Application> applications;
    std::vector<Document> documents;  // kept in (project, id) order
    // The place of the document deleted last: the document created to replace
    // it takes its line in a saved vault.
    std::optional<size_t> freedPlace;
    std::vector<Table> tables;
    std::vector<Link> links;

    const Project* project(VxId id) const;
    Document* document(VxId project, VxId id);
    const Table* table(int id) const;
    std::string projectPath(VxId id, bool descriptions, const std::string& sep) const;
    // Whether a document's stored file is `file`, case aside, as on Windows.
    bool storesFile(const std::string& file) const;
    void sortDocuments();
    // The place in vault.json of a document created now.
    size_t placeForNewDocument();
};

// ---------------------------------------------------------------------------
// Stored files.

// A file name the vault can store and copy out: no separator, no drive, not
// "." or "..", so a copy-out never leaves the folder it was given.
bool safeFileName(const std::string& name);
// A file name Windows takes for a local file: no character it refuses and no
// device name. Checked before a local file is written, so that the native
// build refuses what Windows refuses, with the same message.
bool windowsFileName(const std::string& name);

// The stored file of a created document, in `folder` (empty or ending in a
// separator): "PROJECT-ID-NAME" for choice 1 and "PROJECT-ID-N-NAME" for
// choice N from 2 on, the next choice taken while the last one is in use.
std::string createdStoredFile(const std::string& folder, VxId project, VxId id, int choice,
                              const std::string& name);
// Whether a stored file's own name (without its folder) starts the way
// createdStoredFile names it: "PROJECT-ID-".
bool createdStoredName(const std::string& name);

// ---------------------------------------------------------------------------
// vault.json.

// Reads vault.json text; fileLoader turns a document's "file" into its bytes
// (nullopt: the file does not exist). Returns an error naming the JSON path
// at fault, or an empty string.
using FileLoader = std::function<std::optional<std::string>(const std::string&)>;
std::string parseVault(const std::string& json, const FileLoader& fileLoader, Vault& out);
std::string vaultToJson(const Vault& v);

}  // namespace sim
