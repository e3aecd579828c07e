// The demo vault, compiled into the world core so hostsim plays it anywhere.
#pragma once

#include <cstddef>

namespace sim {

struct EmbeddedFile {
    const char* name;  // relative to vault.json
    const unsigned char* data;
    size_t size;
};

extern const EmbeddedFile kDemoFiles[];
extern const size_t kDemoFileCount;

}  // namespace sim
