// What no plug-in may make the host see, whatever it met on the way: a
// failing operation, a hollow answer, a fuzzed key-in or vault text. The
// fault matrix holds every road to these after every fault it places; the
// fuzz targets hold every input to them. Each rule reads the world's record
// through simworld.h, and those about one key-in look at the events from
// one "> KEYIN" to the next.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace invariants {

struct Scope {
    int from = 0;  // the first event to look at
    // A folder that holds the root and nothing a plug-in writes: any entry
    // of it but those named in own left the root. Empty: not looked at.
    std::filesystem::path scratch;
    std::vector<std::string> own;
};

// One line for each rule broken, saying what was seen; empty when all hold:
// - every key-in a plug-in sent fits the host's 255 characters and holds no
//   control character, and the host refused none as too long;
// - every message-center entry fits its 255 characters;
// - the document dialog's id arrays are all released, each once;
// - a key-in whose copy-out failed sends no reply that reports a copy-out;
// - a key-in whose creation of a document failed writes one error line,
//   "VaultId=...", unless the message center refused its entry;
// - a key-in that deleted a document goes on to create its replacement;
// - nothing was written into the scratch folder beside the root.
std::vector<std::string> violations(const Scope& scope);

}  // namespace invariants
