// Replays of fuzzed recordings against vaultbridge: whatever a recording
// holds (lines that are no JSON, calls in another order, outputs longer than
// their buffers, id arrays without ids, addresses that pair with nothing),
// the replay and the plug-in it answers never crash, and the replay ends at
// the recording's end or at a divergence.
#include <string.h>

#include "operations.h"
#include "simworld_recording.h"
#include "support.hpp"

extern "C" int QelMain(int argc, char *argv[]);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpPlugin("vaultbridge", QelMain);
    fuzz::beginInput();
    memset(&bridgeState, 0, sizeof bridgeState);
    char err[256];
    if (simw_replay_load(reinterpret_cast<const char*>(data), size, err, sizeof err) == 0) {
        simw_set_code_page(simw_replay_code_page());
        simw_reset();
        // Each step makes one hook call: a recording of n lines has at most n.
        int r = 1;
        for (size_t steps = 0; r > 0 && steps <= size; ++steps) r = simw_replay_step();
        if (r < 0 && simw_replay_report("fuzz")[0] == '\0') __builtin_trap();  // a divergence is reported
        for (int i = 0; i < simw_event_count(); ++i) (void)simw_event_line(i);
        simw_replay_end();
        simw_clear_events();
    }
    fuzz::endInput();
    simw_set_code_page(65001);
    return 0;
}
