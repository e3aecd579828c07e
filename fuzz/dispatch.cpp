// vaultbridge's dispatch under fuzzed key-in words and fuzzed vault answers.
// Each input line is either a directive that arms a vault answer or a fault
// (".dialog", ".fail", ".text", ".error", ...), or the words of a key-in that
// loads vaultbridge.
#include <string.h>

#include "operations.h"
#include "support.hpp"

extern "C" int QelMain(int argc, char *argv[]);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpPlugin("vaultbridge", QelMain);
    // The first byte picks the host's code page and its variants, so that the
    // key-ins and the vault's texts meet each code page and each answer.
    fuzz::chooseHost(size > 0 ? data[0] : 0);
    fuzz::beginInput();
    memset(&bridgeState, 0, sizeof bridgeState);
    for (const std::string& line : fuzz::lines(data, size, 32, 1200)) {
        if (line.empty() || !fuzz::acceptable(line)) continue;
        if (line[0] == '.') {
            if (line.rfind(".open", 0) == 0 || line.rfind(".print", 0) == 0 || line.rfind(".on", 0) == 0) continue;
            fuzz::runLine(line);
        } else {
            fuzz::runLine("load vaultbridge " + line);
        }
    }
    fuzz::endInput();
    return 0;
}
