// The vault model's lookups.
#include <algorithm>
#include <tuple>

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

size_t Vault::placeForNewDocument() {
    if (freedPlace) {
        size_t p = *freedPlace;
        freedPlace.reset();
        return p;
    }
    size_t last = 0;
    for (const auto& d : documents) last = std::max(last, d.place + 1);
    return last;
}

// In (project, id) order, documents of one key in the order they had. A
// document is large: the sort orders small keys, then moves each document
// once, along the cycles of the permutation.
void Vault::sortDocuments() {
    auto before = [](const Document& a, const Document& b) {
        return a.project != b.project ? a.project < b.project : a.id < b.id;
    };
    if (std::is_sorted(documents.begin(), documents.end(), before)) return;
    struct Key {
        VxId project, id;
        size_t from;  // where the one that goes here is now
    };
    std::vector<Key> keys;
    keys.reserve(documents.size());
    for (size_t i = 0; i < documents.size(); ++i) keys.push_back({documents[i].project, documents[i].id, i});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::tie(a.project, a.id, a.from) < std::tie(b.project, b.id, b.from);
    });
    for (size_t start = 0; start < keys.size(); ++start) {
        if (keys[start].from == start) continue;
        Document moving = std::move(documents[start]);
        size_t to = start;
        while (keys[to].from != start) {
            size_t from = keys[to].from;
            documents[to] = std::move(documents[from]);
            keys[to].from = to;  // in place
            to = from;
        }
        documents[to] = std::move(moving);
        keys[to].from = to;
    }
}

}  // namespace sim
