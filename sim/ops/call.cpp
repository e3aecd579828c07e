/*
 * Records a platform call in the world's event list and settles how a host text reaches a caller's
 * buffer. Opening a call takes any armed fault and appends an event; the later steps find that
 * event again by its index and add the result, the output and whether a fault was injected. The
 * fill functions share one pattern: a test-only fault first, otherwise a cut that leaves room for
 * the terminator, then '~' over the rest. Which result a lossy or overlong text gives is decided
 * apart from the filling, from the host variants.
 */
#include "call.hpp"

#include <cstdio>
#include <cstring>
#include <algorithm>

namespace sim {

std::string argInt(long long v) { return std::to_string(v); }

std::string argHex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

CallValue argText(const char* s) { return s ? CallValue(CallValue::Form::Text, world().shown(s)) : "null"; }
CallValue argText(const WideChar* s) { return s ? CallValue(CallValue::Form::Text, narrow(s)) : "null"; }
CallValue argChar(WideChar c) { return {CallValue::Form::Char, narrow(WideView(&c, 1))}; }
std::string argPtr(const void* p, const char* name) { return p ? name : "null"; }

// Every armed fault passes here as it fires, before the call answers by it:
// a breakpoint on sim::faultFired stops at the injected failure, with the
// operation and the fault at hand. It does nothing, and stays a call.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void faultFired(const char* op, const Fault& fault) {
#if defined(__GNUC__)
    asm volatile("" : : "r"(op), "r"(&fault) : "memory");
#else
    (void)op;
    (void)fault;
#endif
}

// The fault is taken before the event is appended, and its error, if it sets one, is in the world
// before the operation answers. The event is remembered by index, not by reference, so it can
// still be found after further events are appended.
void Call::open(std::vector<CallValue> args) {
    World& w = world();
    fault_ = w.takeFault(op_);
    if (fault_) faultFired(op_, *fault_);
    if (fault_ && fault_->setsError) w.setError(fault_->errorId, fault_->errorMessage, fault_->errorDetail);
    index_ = w.events.size();
    Event& e = w.events.emplace_back();
    e.kind = EventKind::Call;
    e.op = op_;
    e.args = std::move(args);
}

Event& Call::ev() { return world().events.at(index_); }

int Call::ret(int r) {
    Event& e = ev();
    e.result = std::to_string(r);
    e.injected = fault_.has_value();
    returned_ = r;
    return r;
}

// Has an effect only after ret(), which leaves the number in returned_.
void Call::nameResult(const char* (*of)(int)) {
    if (returned_) ev().resultName = of(*returned_);
}

const WideChar* Call::retText(const std::optional<WideText>& text) {
    Event& e = ev();
    e.injected = fault_.has_value();
    if (!text) {
        e.result = "null";
        return nullptr;
    }
    // A null answer has returned by now, so it leaves the operation's earlier text in its slot.
    auto& slots = world().textSlots;
    auto it = slots.find(std::string_view(op_));
    if (it == slots.end()) it = slots.emplace(op_, WideText()).first;
    WideText& slot = it->second;
    slot = *text;
    e.result = argText(slot.c_str());
    return slot.c_str();
}

void Call::out(const std::string& written) { ev().out = written; }

std::optional<WideText> Call::faultText() const {
    if (!fault_ || fault_->kind == Fault::Kind::NullText) return std::nullopt;
    if (fault_->kind == Fault::Kind::Result) {
        // A result fault on a text operation becomes text: 0 gives null, 7 gives "7".
        if (fault_->result == 0) return std::nullopt;
        return widen(std::to_string(fault_->result));
    }
    return widen(fault_->text);
}

// Refusal of a lacking character is decided before length. With SubstitutedError, a lossy text
// that is also too long gives kHostTooLong under CutError but kHostDefaultChar under CutSilent.
TextAnswer hostTextAnswer(bool lossless, bool fits) {
    if (lossless && fits) return {true, QEL_SUCCESS};  // no question left open
    const HostVariants& v = consultVariants();
    if (!lossless && v.lacking == LackingChar::Refused) return {false, kHostDefaultChar};
    int lacking = !lossless && v.lacking == LackingChar::SubstitutedError ? kHostDefaultChar : QEL_SUCCESS;
    if (fits) return {true, lacking};
    switch (v.longText) {
        case LongText::CutError: return {true, kHostTooLong};
        case LongText::CutSilent: return {true, lacking};
        case LongText::Refused: return {false, kHostTooLong};
    }
    return {false, kHostFailed};
}

size_t wideLength(const WideChar* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n] != 0) ++n;
    return n;
}

// A text cut to the buffer, under a test-only fault: written past the
// capacity by one unit, or filling it without a terminator. Returns whether
// the fault was applied (the text was written so).
template <typename Unit, typename Text>
static bool testFault(Unit* buffer, size_t cap, const Text& text) {
    TestFault f = world().variants.fault;
    if (f == TestFault::None || text.size() < cap) return false;
    // With cap 4 and "abcdef", WritesPast stores five units and the other fault four, neither with
    // a terminator.
    size_t n = f == TestFault::WritesPast ? cap + 1 : cap;
    for (size_t i = 0; i < n && i < text.size(); ++i) buffer[i] = static_cast<Unit>(text[i]);
    return true;
}

bool fillWide(WideChar* buffer, int capacity, WideView text) {
    if (!buffer || capacity < 1) return false;
    size_t cap = static_cast<size_t>(capacity);
    if (testFault(buffer, cap, text)) return false;
    // One unit is held back for the terminator: "abc" in a capacity of 8 becomes three letters, a
    // zero and four '~'.
    size_t n = wideCutPoint(text, cap - 1);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    buffer[n] = 0;
    std::fill(buffer + n + 1, buffer + cap, static_cast<WideChar>('~'));
    return n == text.size();
}

// Narrow text cut at a character boundary of the code page.
static bool fillBytes(char* buffer, int capacity, const std::string& text, int codePage) {
    if (!buffer || capacity < 1) return false;
    size_t cap = static_cast<size_t>(capacity);
    if (testFault(buffer, cap, text)) return false;
    // A text shorter than cap is taken whole; at exactly cap bytes it must already be cut, as the
    // terminator needs one.
    size_t n = text.size() < cap ? text.size() : hostCutPoint(codePage, text, cap - 1);
    for (size_t i = 0; i < n; ++i) buffer[i] = text[i];
    buffer[n] = 0;
    if (n + 1 < cap) std::memset(buffer + n + 1, '~', cap - n - 1);
    return n == text.size();
}

bool fillNarrow(char* buffer, int capacity, const std::string& text) {
    return fillBytes(buffer, capacity, text, kCodePageUtf8);
}

bool fillHost(char* buffer, int capacity, const std::string& text) {
    return fillBytes(buffer, capacity, text, world().codePage);
}

}  // namespace sim
