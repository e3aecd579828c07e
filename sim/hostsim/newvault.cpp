// "hostsim --new-vault DIR": a small vault of one's own to start from, with
// a comment on every part, that the user edits.
#include <fstream>

#include "hostsim.hpp"
#include "simworld.h"

namespace fs = std::filesystem;

namespace hostsim {

namespace {

const char* const kStartingVault = R"(// A vault of your own for hostsim: edit it, then run
//   hostsim --vault THIS_FOLDER your.session
// Ids are 32-bit numbers; texts are UTF-8; comments like these are allowed.
{
  // Folders (projects): parent 0 is the top. A folder path is the names (or
  // descriptions) from the top down.
  "projects": [
    {"id": 10, "parent": 0, "name": "Projects", "description": "All projects"},
    {"id": 12, "parent": 10, "name": "B12", "description": "Building 12"}
  ],
  // A document's state and workflow name one of these (0: none).
  "states": [{"id": 1, "name": "Draft"}, {"id": 2, "name": "Released"}],
  "workflows": [{"id": 1, "name": "Design review"}],
  // The application a registered file gets, by its extension.
  "applications": [{"extension": ".dgn", "id": 3}],
  // Documents: file is the stored file, relative to this vault.json. Add
  // "lockedBy": "NAME" to a document to have every copy-out of it refused.
  "documents": [
    {"project": 12, "id": 345, "name": "Ground floor plan", "fileName": "plan.dgn",
     "description": "Ground floor", "version": "1", "state": 2, "workflow": 1, "file": "files/plan.dgn"},
    {"project": 12, "id": 346, "name": "Section A", "fileName": "section.dgn",
     "description": "Section", "version": "1", "state": 1, "workflow": 1, "file": "files/section.dgn"}
  ],
  // An attribute table: a row belongs to the document whose folder id and id
  // stand in its columns o_projectno and o_itemno.
  "tables": [
    {"id": 5, "columns": ["o_projectno", "o_itemno", "Sheet No", "Drawn by"],
     "rows": [["12", "345", "A-101", "J. Smith"]]}
  ],
  // A link leads a document to its table.
  "links": [{"project": 12, "document": 345, "table": 5}]
}
)";

bool write(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return !out.fail();
}

}  // namespace

int writeNewVault(const std::string& dir, Streams io) {
    const fs::path base = fs::u8path(dir);
    std::error_code ec;
    // Never over anything: a vault.json there is someone's vault.
    if (fs::exists(base / "vault.json", ec)) {
        io.err << "hostsim: " << (base / "vault.json").u8string() << " is there already; nothing written\n";
        return 1;
    }
    fs::create_directories(base / "files", ec);
    bool ok = !ec && write(base / "files" / "plan.dgn", "ground floor plan\n") &&
              write(base / "files" / "section.dgn", "section A\n") && write(base / "vault.json", kStartingVault);
    if (!ok) {
        io.err << "hostsim: cannot write the vault in " << base.u8string() << "\n";
        return 1;
    }
    io.out << "hostsim: a starting vault is in " << base.u8string()
           << "; edit vault.json, then run hostsim --vault " << base.u8string() << " SCRIPT\n";
    return 0;
}

}  // namespace hostsim
