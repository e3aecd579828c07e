// The vault model's lookups, and the names of its stored files.
#include <algorithm>
#include <cstring>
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

bool Vault::storesFile(const std::string& file) const {
    return std::any_of(documents.begin(), documents.end(), [&](const Document& d) { return iequals(d.file, file); });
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

bool safeFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

bool windowsFileName(const std::string& name) {
    return std::none_of(name.begin(), name.end(), refusedInWindowsName) && !reservedDeviceName(name);
}

std::string createdStoredFile(const std::string& folder, VxId project, VxId id, int choice,
                              const std::string& name) {
    std::string ids = std::to_string(project) + "-" + std::to_string(id) + "-";
    return folder + ids + (choice > 1 ? std::to_string(choice) + "-" : "") + name;
}

bool createdStoredName(const std::string& name) {
    size_t a = name.find_first_not_of("0123456789");
    if (a == 0 || a == std::string::npos || name[a] != '-') return false;
    size_t b = name.find_first_not_of("0123456789", a + 1);
    return b != a + 1 && b != std::string::npos && name[b] == '-';
}

}  // namespace sim
