// Replays of fuzzed recordings against both plug-ins: whatever a recording
// holds (lines that are no JSON, calls in another order, outputs longer than
// their buffers, lent C-runtime answers that lie, id arrays without ids,
// addresses that pair with nothing), the replay and the plug-ins it answers
// never crash, the host sees nothing a plug-in may not cause (the shared
// invariants), and the replay ends at the recording's end or at a divergence
// it reports.
#include <string.h>

#include "operations.h"
#include "simworld_recording.h"
#include "support.hpp"

extern "C" int QelMain(int argc, char *argv[]);
#ifdef FUZZ_REPLAY_PROPSTAMP
extern "C" int propstamp_QelMain(int argc, char *argv[]);
#endif

namespace {

void setUpPlugins() {
    static bool done = false;
    if (done) return;
    done = true;
    fuzz::setUpPlugin("vaultbridge", QelMain);
#ifdef FUZZ_REPLAY_PROPSTAMP
    simw_add_builtin_plugin("propstamp", propstamp_QelMain, VB_SOURCE_DIR "/propstamp");
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpPlugins();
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
    }
    fuzz::endInput();
    simw_clear_events();
    simw_set_code_page(65001);
    return 0;
}
