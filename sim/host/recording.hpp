// Recordings of the platform boundary (docs/recording.md): the recorder that
// writes every crossing and every hook call of a session as JSON lines, and
// the replay that plays a recording back against the ordinary plug-in,
// answering its calls with the recorded results and outputs.
#pragma once

#include <string>
#include <vector>

#include "world.hpp"

namespace sim {

// A call of the host into a plug-in: QelMain or one of its hooks, by the
// hook's type as the platform header names it.
struct HookCall {
    const char* type;  // "QelMain", "QelReloadHook", "QelDocumentOpenHook", "QelUnloadHook"
    int argc = 0;
    char** argv = nullptr;          // QelMain, QelReloadHook
    const char* fileName = nullptr;  // QelDocumentOpenHook
    int mode = 0;
};

// The loader tells the recording or the replay of each call into a plug-in.
// The hook runs between the two.
void hookEntered(const Plugin& p, const HookCall& h);
void hookReturned(const Plugin& p, const HookCall& h, int result);

}  // namespace sim
