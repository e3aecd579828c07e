// The vault.json reader on any bytes: it reads or refuses, never crashes, and
// a vault it reads writes back into a text it reads again the same.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "world.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto files = [](const std::string& name) -> std::optional<std::string> {
        if (name.size() > 64) return std::nullopt;
        return "bytes of " + name;
    };
    sim::Vault v;
    if (!sim::parseVault(text, files, v).empty()) return 0;
    std::string written = sim::vaultToJson(v);
    sim::Vault again;
    std::string err = sim::parseVault(written, files, again);
    if (!err.empty() || sim::vaultToJson(again) != written) {
        std::fprintf(stderr, "a written vault does not read back: %s\n", err.c_str());
        std::abort();
    }
    return 0;
}
