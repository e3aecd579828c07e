// The platform boundary as one seam: every platform call a plug-in makes
// passes one wrapper (generated from the table in platform/operations), and
// every call the host makes into a plug-in (QelMain and its hooks) passes the
// loader. A Boundary installed here sees each of them:
//
//   call made    answer(call, answer)   before the operation's body runs; it
//                                       may answer the call itself instead;
//                returned(call, outcome) after it, with the result and what
//                                       the call wrote;
//   hook called  hookCalled(hook)       before the plug-in's function runs;
//                hookReturned(hook, r)  after it, with its result.
//
// Order of one platform call: the trace line opens (its arguments formatted
// from the parameters below) and an armed fault is taken; a faulted call is
// answered by its fault and is not offered to answer(); any other call is
// offered to answer(), and runs its body when answer() declines; returned()
// follows in every case. The trace shows an answered call as any other.
//
// Nothing here is kept between calls: a BoundaryCall, its parameters and an
// Outcome are valid only while the observer's function runs. The observer
// stays installed through a reset of the world; one is installed at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "call.hpp"
#include "simworld_api.h"

namespace sim {

// What a parameter is, as the table's role column gives it (operations.h).
enum class Role : unsigned char {
    In,              // a number passed in: value
    InFlags,         // a set of bits passed in: value
    InChar,          // one wide character passed in: value
    InText,          // a zero-terminated text passed in: address (may be null), kind
    InTextN,         // a text of capacity units passed in (-1: up to its terminator): address, kind
    InPtr,           // an address or handle passed through: address, label
    OutText,         // a buffer of capacity units the callee fills: address, kind, capacity
    OutTextUnsized,  // a buffer the callee fills without being told its size: address, kind
    OutValue,        // the address of one value the callee sets: address, size, label
    OutHandle,       // the address where the callee puts a handle it gives out: address, size, label
    OutOpaque,       // the address of a record opaque to the caller, which the callee fills: address, label
    InoutValue,      // the address of one value read and set: address, size, value (as read; 0 for null)
    InoutRecord,     // the address of a record the callee reads and completes: address, size, record
};

// TextKind: call.hpp.

// What an operation's result is (the table's RESULT_ROLE column).
enum class ResultRole : unsigned char {
    Value,       // a number: a status, a count, an id, attributes
    NarrowText,  // a text in the host's code page that the callee owns
    WideText,    // a wide text the callee owns, valid until the next call of the operation
    Pointer,     // an address or a handle meaningful only to the callee, or the caller's own buffer back
    None,        // no result (void)
};

// A record an operation reads and completes (PLATFORM_RECORD).
enum class FieldRole : unsigned char {
    InFlags,  // a set of bits the caller sets
    Ids,      // an id array (VxId *) the vault client hands out, released with vxApi_Free
};
struct RecordField {
    const char* name;
    FieldRole role;
    size_t offset;  // in the record
    size_t size;
};
struct RecordType {
    const char* name;  // the record's type, as the platform header declares it
    size_t size;
    const RecordField* fields;
    size_t count;
};

// One parameter of a call, as passed. The fields a role does not name are
// left at their defaults.
struct Param {
    const char* name = nullptr;  // as the table names it
    Role role = Role::In;
    TextKind kind = TextKind::None;
    void* address = nullptr;     // texts, buffers, pointers and handles as passed (null: null)
    long long value = 0;         // In, InFlags, InChar: the number; InoutValue: the value read
    long long capacity = -1;     // OutText: the buffer's units (its capacity parameter);
                                 // InTextN: the units given (-1: up to the terminator)
    size_t size = 0;             // OutValue, OutHandle, InoutValue: the value's bytes; InoutRecord: the record's
    const char* label = nullptr; // InPtr, OutValue, OutHandle, OutOpaque: how the trace shows a non-null one
    const RecordType* record = nullptr;  // InoutRecord
};

// One platform call the plug-in made.
struct BoundaryCall {
    const Operation* operation;  // its row: the header's name, the trace's name, faultable
    ResultRole result;
    Param* params;               // in the order of the arguments
    size_t count;
};

// The answer an observer gives instead of the operation's body. It writes
// the call's outputs itself, through the parameters' addresses (within their
// capacity), and fills the member the call's result role reads.
struct Answer {
    long long value = 0;                    // Value; None: the status the trace shows
    void* pointer = nullptr;                // Pointer
    std::optional<std::string> narrowText;  // NarrowText, the host's bytes (nullopt: null)
    std::optional<WideText> wideText;       // WideText (nullopt: null)
    std::string out;                        // what the trace shows the call wrote (UTF-8; "" nothing)
};

// What a call gave, after it.
struct Outcome {
    bool answered = false;  // by the observer's answer()
    bool injected = false;  // by an armed fault
    long long value = 0;    // Value: the result; Pointer and None: the number the trace shows
    const void* pointer = nullptr;        // Pointer
    const char* narrowText = nullptr;     // NarrowText (null: null)
    const WideChar* wideText = nullptr;   // WideText (null: null)
    const std::string* out = nullptr;     // what the trace shows the call wrote ("" nothing)
};

// A call the host makes into a plug-in.
struct HookCall {
    const char* plugin = nullptr;  // the plug-in's name as loaded
    const char* hook = nullptr;    // "QelMain", "reloadHook", "documentOpenHook" or "unloadHook"
    int argc = 0;        // QelMain and reloadHook: the key-in's words, in the host's code page
    char* const* argv = nullptr;
    const char* fileName = nullptr;  // documentOpenHook: the document's file, in the host's code page
    int arg = 0;                     // documentOpenHook: its second argument
};

class Boundary {
public:
    virtual ~Boundary() = default;
    // true when the observer answers the call: the body does not run.
    virtual bool answer(const BoundaryCall& call, Answer& answer) {
        (void)call, (void)answer;
        return false;
    }
    virtual void returned(const BoundaryCall& call, const Outcome& outcome) { (void)call, (void)outcome; }
    virtual void hookCalled(const HookCall& hook) { (void)hook; }
    virtual void hookReturned(const HookCall& hook, int result) { (void)hook, (void)result; }
};

// Install an observer (null: none). It is the caller's to keep alive while
// installed.
SIMW_API void setBoundary(Boundary* observer);
SIMW_API Boundary* boundary();

// The trace's form of a call's arguments, as the wrapper formats them: one
// entry a shown argument (a record shows each of its flag fields).
SIMW_API std::vector<std::string> traceArguments(const BoundaryCall& call);

}  // namespace sim
