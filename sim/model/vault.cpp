// The vault model's lookups.
#include <algorithm>

#include "world.hpp"

namespace sim {

const Project* Vault::project(VxId id) const {
    for (const auto& p : projects)
        if (p.id == id) return &p;
    return nullptr;
}

Document* Vault::document(VxId project, VxId id) {
    for (auto& d : documents)
        if (d.project == project && d.id == id) return &d;
    return nullptr;
}

const Table* Vault::table(int id) const {
    for (const auto& t : tables)
        if (t.id == id) return &t;
    return nullptr;
}

// The names (or descriptions) of the folders from the top down to id. A
// parent loop in hand-written data ends the walk instead of hanging it.
std::string Vault::projectPath(VxId id, bool descriptions, const std::string& sep) const {
    std::vector<const Project*> chain;
    for (const Project* p = project(id); p && chain.size() <= projects.size(); p = project(p->parent)) {
        chain.push_back(p);
        if (p->parent == 0) break;
    }
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) out += sep;
        out += descriptions ? (*it)->description : (*it)->name;
    }
    return out;
}

void Vault::sortDocuments() {
    std::stable_sort(documents.begin(), documents.end(), [](const Document& a, const Document& b) {
        return a.project != b.project ? a.project < b.project : a.id < b.id;
    });
}

}  // namespace sim
