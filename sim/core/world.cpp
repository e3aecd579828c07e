// The one world of a process, and the vault model's lookups.
#include <algorithm>

#include "world.hpp"

namespace sim {

World& world() {
    static World w;
    return w;
}

void World::reset() {
    unloadAll();
    World fresh;
    fresh.pluginDir = pluginDir;
    fresh.root = root;
    fresh.builtins = builtins;
    fresh.loaded = std::move(loaded);
    fresh.vault = fresh.loaded;
    *this = std::move(fresh);
}

void World::emit(EventKind k, std::string text, int messageType) {
    Event e;
    e.kind = k;
    e.text = std::move(text);
    e.messageType = messageType;
    events.push_back(std::move(e));
}

// A fault armed for op fires here: transient faults are used up, a countdown
// fires on its Nth call, "always" fires on every call.
std::optional<Fault> World::takeFault(const std::string& op) {
    auto it = faults.find(op);
    if (it == faults.end()) return std::nullopt;
    auto& list = it->second;
    for (size_t i = 0; i < list.size(); ++i) {
        Fault& f = list[i];
        if (f.always) return f;
        if (f.countdown > 1) {
            --f.countdown;
            continue;
        }
        Fault fired = f;
        list.erase(list.begin() + static_cast<long>(i));
        return fired;
    }
    return std::nullopt;
}

void World::setError(int id, std::string message, std::string detail) {
    lastError = {id, std::move(message), std::move(detail)};
    errorMessages.emplace(id, lastError.message);
}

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
