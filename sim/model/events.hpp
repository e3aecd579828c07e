// What the simulated host shows, in the order it happens, and the trace of
// every platform call; and the faults a test or a session arms.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// ---------------------------------------------------------------------------
// Events: what the host shows, in the order it happens, and the trace.

// What the line of an event shows after its prefix: its text (Text); its
// text without a trailing newline (Brief); its text without a trailing
// newline, and the message type in a JSON line (Message); a variable's
// NAME=VALUE, name and value apart in a JSON line (NameValue); a platform
// call (Call).
enum class EventBody { Text, Brief, Message, NameValue, Call };

// Every kind of event, in the order of their values: the enumerator, its
// SIMW_EVENT_ constant in simworld.h (which has the same value), its name in
// a JSON line, the prefix of its transcript line, and what the line shows.
#define SIM_EVENT_KINDS(X)                                                                                   \
    X(Input, INPUT, "input", "> ", Text)              /* a key-in the host runs (script, .on handler) */    \
    X(Keyin, KEYIN, "keyin", "keyin: ", Text)         /* a key-in a plug-in sent */                         \
    X(Message, MESSAGE, "message", "message: ", Message) /* a message-center entry */                       \
    X(Error, ERROR, "error", "error: ", Brief)        /* an error-output line */                            \
    X(Print, PRINT, "print", "print: ", Brief)        /* a status print */                                  \
    X(Define, DEFINE, "define", "define: ", NameValue) /* a configuration variable defined */               \
    X(Cfg, CFG, "cfg", "cfg: ", NameValue)            /* a line of .print cfg */                            \
    X(Vault, VAULT, "vault", "vault: ", Text)         /* a line of .print vault or .print document */       \
    X(Call, CALL, "call", "call: ", Call)             /* a platform call, or a call into a plug-in */       \
    X(Directive, DIRECTIVE, "directive", ". ", Text)  /* a directive of the session that changes the world */ \
    X(Warning, WARNING, "warning", "warning: ", Text) /* something of the session that likely is a mistake */

enum class EventKind {
#define SIM_EVENT_ENUMERATOR(kind, constant, json, prefix, body) kind,
    SIM_EVENT_KINDS(SIM_EVENT_ENUMERATOR)
#undef SIM_EVENT_ENUMERATOR
};

struct EventKindInfo {
    EventKind kind;
    const char* json;    // its name in a JSON line: {"event":"keyin",...}
    const char* prefix;  // what its transcript line begins with
    EventBody body;
};
inline constexpr EventKindInfo kEventKinds[] = {
#define SIM_EVENT_ROW(kind, constant, json, prefix, body) {EventKind::kind, json, prefix, EventBody::body},
    SIM_EVENT_KINDS(SIM_EVENT_ROW)
#undef SIM_EVENT_ROW
};
inline constexpr const EventKindInfo& eventKind(EventKind k) { return kEventKinds[static_cast<int>(k)]; }

// One argument or result of a platform call as the call gave it (UTF-8),
// and the form the trace shows it in.
struct CallValue {
    enum class Form {
        Plain,  // as it stands: a number, a name, "null", "&345"
        Text,   // a text, shown in double quotes
        Char,   // a character, shown in single quotes
    };
    Form form = Form::Plain;
    std::string value;

    // A value formatted already (argInt, argPtr, "null") is a plain one.
    CallValue() = default;
    CallValue(std::string plain) : value(std::move(plain)) {}
    CallValue(const char* plain) : value(plain) {}
    CallValue(Form f, std::string v) : form(f), value(std::move(v)) {}
    // As the trace shows it (tracedValue), for a list of arguments gathered
    // as texts.
    operator std::string() const;
};

struct Event {
    EventKind kind = EventKind::Print;
    std::string text;               // the transcript text after the prefix
    int messageType = 0;            // Message events: the message type
    // Call events only:
    std::string op;
    std::vector<CallValue> args;
    std::optional<CallValue> result;  // none while the call runs
    bool injected = false;            // the result is an armed fault's
    const char* resultName = nullptr;  // the platform's name of the result, where the table gives one
    std::optional<std::string> out;   // what the call wrote into an out buffer, if anything
};

std::string eventLine(const Event& e);  // one transcript line, without newline
std::string eventJson(const Event& e);  // one JSON line, without newline
// A call's value, or its result ("?" while the call runs), as the trace line
// and a JSON line show it: a text in double quotes, a double quote in it
// after a backslash; an injected result followed by " (injected)".
// tracedResult(e, true) puts the result's name, where it has one, after the
// number, as the trace line shows it: "-1 (INVALID_HANDLE_VALUE)".
std::string tracedValue(const CallValue& v);
std::string tracedResult(const Event& e, bool named = false);
inline CallValue::operator std::string() const { return tracedValue(*this); }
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
