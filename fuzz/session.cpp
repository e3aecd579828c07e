// The session-script reader on any lines: directives with any arguments,
// key-ins of any words (no plug-in is there to load).
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::beginInput();
    for (const std::string& line : fuzz::lines(data, size, 64, 512)) {
        if (!fuzz::acceptable(line)) continue;
        fuzz::runLine(line);
    }
    for (int i = 0; i < simw_event_count(); ++i) (void)simw_event_line(i);
    fuzz::endInput();
    return 0;
}
