// What the simulated host shows, in the order it happens, and the trace of
// every platform call; and the faults a test or a session arms.
#pragma once

#include <string>
#include <vector>

namespace sim {

// ---------------------------------------------------------------------------
// Events: what the host shows, in the order it happens, and the trace.

enum class EventKind {
    Input,    // "> KEYIN": a key-in the host runs from the script or an .on handler
    Keyin,    // "keyin: TEXT": a key-in a plug-in sent
    Message,  // "message: TEXT": a message-center entry
    Error,    // "error: TEXT": an error-output line
    Print,    // "print: TEXT": a status print
    Define,   // "define: NAME=VALUE"
    Cfg,      // "cfg: NAME=VALUE": a line of .print cfg
    Vault,    // "vault: ...": a line of .print vault
    Call,     // "call: NAME(ARGS) -> RESULT": one platform call
    Directive,  // ". open 12 345": a directive of the session that changes the world
    Warning,    // "warning: TEXT": something of the session that likely is a mistake
};

struct Event {
    EventKind kind = EventKind::Print;
    std::string text;               // the transcript text after the prefix
    // Call events only:
    std::string op;
    std::vector<std::string> args;  // each argument as passed, formatted
    std::string result;
    std::string out;                // what the call wrote into an out buffer, if anything
    int messageType = 0;            // Message events: the message type
};

std::string eventLine(const Event& e);  // one transcript line, without newline
std::string escapeText(const std::string& s, bool dropTrailingNewline);

// ---------------------------------------------------------------------------
// Faults: the next (or every, or the Nth) call of an operation returns a
// chosen result, or a chosen text, and does nothing else.

struct Fault {
    enum class Kind { Result, NullText, Text } kind = Kind::Result;
    long long result = 0;
    std::string text;
    bool always = false;
    int countdown = 1;  // fires when it reaches 1; counts down on every call
    // The vault's last error this failure leaves, as a failing operation
    // would (.fail ... error ID MESSAGE [| DETAIL]).
    bool setsError = false;
    int errorId = 0;
    std::string errorMessage, errorDetail;
};

}  // namespace sim
