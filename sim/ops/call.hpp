// One platform call as the trace records it: the operation, its arguments as
// passed, its result and what it wrote. Every stand-in operation opens one.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "world.hpp"

namespace sim {

// Argument formatting for the trace.
std::string argInt(long long v);
std::string argHex(unsigned v);
std::string argText(const char* s);  // a host text, in the host's code page
std::string argText(const wchar_t* s);
std::string argChar(wchar_t c);
std::string argPtr(const void* p, const char* name);  // "name" or "null"

class Call {
public:
    // The arguments, each formatted (argInt, argText, ...), are moved into
    // the trace: a platform call costs no copy of its texts.
    template <typename... Args>
    explicit Call(const char* op, Args&&... args) : op_(op) {
        std::vector<std::string> list;
        list.reserve(sizeof...(Args));
        (list.push_back(std::forward<Args>(args)), ...);
        open(std::move(list));
    }
    const std::optional<Fault>& fault() const { return fault_; }
    bool faulted() const { return fault_.has_value(); }

    int ret(int r);
    // The result an armed fault injects, recorded as the call's result: how
    // every operation answers a result fault and does nothing else.
    int injectedResult() { return ret(static_cast<int>(fault_->result)); }
    // A text result: kept in the operation's slot until its next call.
    const wchar_t* retText(const std::optional<std::wstring>& text);
    void out(const std::string& written);

    // A fault armed for a text-returning operation: its text (nullopt: null).
    std::optional<std::wstring> faultText() const;

private:
    void open(std::vector<std::string> args);
    Event& ev();
    const char* op_;  // a name of the table of operations, or a plug-in's hook
    size_t index_;
    std::optional<Fault> fault_;
};

// One platform operation of the table (sim/ops).
struct Operation {
    const char* header;  // as the platform header declares it
    const char* traced;  // as the trace, .fail and .text name it
    bool faultable;      // a fault can be armed for it
};
const Operation* operationsBegin();
const Operation* operationsEnd();
// Whether .fail and .text can arm a fault for the operation of that name: a
// misspelt name would otherwise arm a fault that never fires.
bool faultable(const std::string& traced);

// Fill a caller's buffer of capacity characters with text, cut to fit and
// terminated. The rest of the capacity is overwritten too, so a capacity
// larger than the real buffer shows up under the address sanitizer at once.
// Returns false when the text had to be cut; nothing is written for a null
// buffer or a capacity below 1.
bool fillWide(wchar_t* buffer, int capacity, const std::wstring& text);
// fillNarrow cuts UTF-8 text between characters; fillHost cuts text in the
// host's code page between characters.
bool fillNarrow(char* buffer, int capacity, const std::string& text);
bool fillHost(char* buffer, int capacity, const std::string& text);

// A fault armed for a host operation that writes a text into the caller's
// buffer. A text fault writes that text as the operation's output, cut to
// the buffer, and reports whether it fitted; a null text writes nothing and
// fails; a result fault returns its result and writes nothing. write(text)
// puts the text where the operation's output goes and answers whether it
// fitted, or is never called when there is no buffer to write into.
template <typename Write>
inline int injectedText(Call& c, bool haveBuffer, Write&& write) {
    const Fault& f = *c.fault();
    if (f.kind == Fault::Kind::Result) return c.ret(static_cast<int>(f.result));
    if (f.kind == Fault::Kind::NullText || !haveBuffer) return c.ret(QEL_ERROR);
    return c.ret(write(f.text) ? QEL_SUCCESS : QEL_ERROR_TOO_LONG);
}

// Runs body and turns any exception into fallback: no exception may leave a
// platform library.
template <typename T, typename F>
T guarded(T fallback, F&& body) {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

}  // namespace sim
