// One platform call as the trace records it: the operation, its arguments as
// passed, its result and what it wrote. Every stand-in operation opens one.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host_results.hpp"
#include "world.hpp"

namespace sim {

// Arguments for the trace. Numbers and names are formatted here; texts are
// kept as they are (UTF-8) and quoted only when the trace is printed.
std::string argInt(long long v);
std::string argHex(unsigned v);
CallValue argText(const char* s);  // a host text, in the host's code page
CallValue argText(const WideChar* s);
CallValue argChar(WideChar c);
std::string argPtr(const void* p, const char* name);  // "name" or "null"

class Call {
public:
    // The arguments (argInt, argText, ...) are moved into the trace: a
    // platform call costs no copy of its texts.
    template <typename... Args>
    explicit Call(const char* op, Args&&... args) : op_(op) {
        std::vector<CallValue> list;
        list.reserve(sizeof...(Args));
        (list.emplace_back(std::forward<Args>(args)), ...);
        open(std::move(list));
    }
    // The arguments already formatted, as the wrappers of the table's
    // operations give them.
    Call(const char* op, std::vector<std::string> args) : op_(op) { open(std::move(args)); }
    const std::optional<Fault>& fault() const { return fault_; }
    bool faulted() const { return fault_.has_value(); }

    int ret(int r);
    // The name of the number ret() recorded, as of() gives it (null: none).
    void nameResult(const char* (*of)(int));
    // The result an armed fault injects, recorded as the call's result: how
    // every operation answers a result fault and does nothing else.
    int injectedResult() { return ret(static_cast<int>(fault_->result)); }
    // A text result: kept in the operation's slot until its next call.
    const WideChar* retText(const std::optional<WideText>& text);
    void out(const std::string& written);

    // A fault armed for a text-returning operation: its text (nullopt: null).
    std::optional<WideText> faultText() const;

private:
    void open(std::vector<CallValue> args);
    void open(std::vector<std::string> formatted) { open(std::vector<CallValue>(formatted.begin(), formatted.end())); }
    Event& ev();
    const char* op_;  // a name of the table of operations, or a plug-in's hook
    size_t index_;
    std::optional<Fault> fault_;
    std::optional<int> returned_;  // the number ret() recorded
};

enum class TextKind : unsigned char {
    None,    // not a text
    Narrow,  // bytes in the host's code page (capacities count bytes)
    Wide,    // UTF-16 (capacities count 16-bit units)
};

// Where every armed fault passes as it fires (call.cpp): a place for a
// breakpoint, which does nothing.
void faultFired(const char* op, const Fault& fault);

// One platform operation of the table (platform/operations).
struct Operation {
    const char* header;  // as the platform header declares it
    const char* traced;  // as the trace, .fail and .text name it
    bool faultable;      // a fault can be armed for it
    // A number result of an unsigned C type (size_t, DWORD): its bits, which
    // a recording keeps as the unsigned number they are.
    bool unsignedResult;
    unsigned resultBytes;
    // The text it hands back (its text result, or the first buffer it
    // fills), which .text can arm: None for an operation that gives no text.
    TextKind text;
};
const Operation* operationsBegin();
const Operation* operationsEnd();
// Whether .fail and .text can arm a fault for the operation of that name: a
// misspelt name would otherwise arm a fault that never fires.
bool faultable(const std::string& traced);

// The units of a caller's wide text before its terminator, at most max of them.
size_t wideLength(const WideChar* s, size_t max = static_cast<size_t>(-1));

// Fill a caller's buffer of capacity characters with text, cut to fit and
// terminated. The rest of the capacity is overwritten too, so a capacity
// larger than the real buffer shows up under the address sanitizer at once.
// Returns false when the text had to be cut; nothing is written for a null
// buffer or a capacity below 1.
bool fillWide(WideChar* buffer, int capacity, WideView text);
// fillNarrow cuts UTF-8 text between characters; fillHost cuts text in the
// host's code page between characters.
bool fillNarrow(char* buffer, int capacity, const std::string& text);
bool fillHost(char* buffer, int capacity, const std::string& text);

// What the host does with a text it is to write into a caller's buffer, under
// the host variants: whether it writes it (cut to the buffer when it does not
// fit) and the result it gives. lossless: every character had its form on the
// other side; fits: the text and its terminator fit the buffer.
struct TextAnswer {
    bool write;
    int result;
};
TextAnswer hostTextAnswer(bool lossless, bool fits);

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
    if (f.kind == Fault::Kind::NullText || !haveBuffer) return c.ret(kHostFailed);
    return c.ret(write(f.text) ? QEL_SUCCESS : kHostTooLong);
}

// A vault lookup's text into a caller's buffer too small for it, under the
// host variants: false when the lookup is to fail (the caller reports it);
// true when it succeeds, the buffer holding the text cut or left as it was.
inline bool shortLookupSucceeds(WideChar* buffer, int capacity, WideView text) {
    switch (consultVariants().lookup) {
        case ShortLookup::Fails: return false;
        case ShortLookup::Cut: fillWide(buffer, capacity, text); return true;
        case ShortLookup::Untouched: return true;
    }
    return false;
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
