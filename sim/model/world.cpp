// The one world of a process: its reset, its events, the faults armed in it
// and the vault's last error.
#include "world.hpp"

namespace sim {

World& world() {
    static World w;
    return w;
}

namespace {
unsigned long consultations = 0;
}

const HostVariants& consultVariants() {
    ++consultations;
    return world().variants;
}

unsigned long variantConsultations() { return consultations; }

void World::reset() {
    World fresh;
    fresh.pluginDir = pluginDir;
    fresh.root = root;
    fresh.codePage = codePage;
    fresh.variants = variants;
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
std::optional<Fault> World::takeFault(std::string_view op) {
    if (faults.empty()) return std::nullopt;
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

}  // namespace sim
