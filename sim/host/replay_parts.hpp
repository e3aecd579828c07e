// The parts of a replay (replayer.cpp, docs/recording.md) that judge one
// call: whether the call the plug-in made is the recorded one
// (replay_compare.cpp), and the answer its recorded line gives, held to what
// a host keeping the interface's promises could give (replay_answer.cpp).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recording_values.hpp"

namespace sim::replay {

using recording::Json;

// What a replay keeps from call to call: the recording's code page, the
// recorded addresses paired with the replay's (both ways), and the memory
// the replay hands out in the client's place (id arrays, handles).
struct Replaying {
    int codePage = 0;
    std::map<std::string, const void*> pairs;      // recorded address -> made
    std::map<const void*, std::string> backPairs;  // made -> recorded
    std::vector<std::unique_ptr<VxId[]>> arrays;
    std::vector<std::unique_ptr<char>> handles;

    // Addresses compare by their pairing (a first use pairs them); a
    // buffer's address (pair false) only by whether there is one.
    bool samePointer(const std::string& recorded, const void* made, bool pair);
    // The address paired with a recorded one, or a new one of the replay's
    // that means nothing but itself (a handle), paired with it now.
    const void* pointerFor(const std::string& recorded);
    void pair(const std::string& recorded, const void* made);
};

// The call as the plug-in made it, as a recorded line shows it.
Json madeCall(const BoundaryCall& x);
// A recorded narrow text as the made side encodes it: its bytes, rendered
// in the code page, whatever rendering the recording shows beside them.
Json normalisedNarrow(const Json& v, int codePage);
// Why the call made differs from its recorded line ("" when it does not),
// and in difference the first input that differs.
std::string compareCall(Replaying& r, const BoundaryCall& x, const Json& recorded, const Json& made,
                        std::string& difference);

// The C runtime's functions the host lends, which the replay carries out
// itself.
bool lentRuntime(const BoundaryCall& x);
// Answers the call from its recorded line: fills the buffers, hands out the
// id arrays, gives the result. The reason when no host keeping the
// interface's promises could give that answer.
std::string answerFrom(Replaying& r, const BoundaryCall& x, const Json& recorded, Answer& a);
// The answer after a divergence: 0 (or null), every buffer emptied.
void answerEmpty(const BoundaryCall& x, Answer& a);

}  // namespace sim::replay
