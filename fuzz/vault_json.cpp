// The vault.json reader on any bytes: it reads or refuses, never crashes.
#include "support.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUp();
    simw_reset();
    std::string text(reinterpret_cast<const char*>(data), size);
    char err[512];
    if (simw_load_vault_text(text.c_str(), VB_SOURCE_DIR "/examples/demo", err, sizeof err) == 0)
        (void)simw_vault_json();  // a vault that loaded also writes back
    return 0;
}
