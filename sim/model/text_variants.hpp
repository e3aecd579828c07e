// Host variants: for each behaviour of the host and the vault client that
// their interface leaves open, the plausible answers a real one may give.
// The stand-in gives one of each family at a time; every session, table,
// fault road and fuzz target can run under each, so that no plug-in comes to
// rely on the one answer this stand-in happens to give.
#pragma once

#include <string>
#include <vector>

namespace sim {

// A conversion meets a character the other side cannot hold (a wide
// character the code page lacks, bytes that are no character).
enum class LackingChar {
    Substituted,       // the default character in its place, and success (Windows' own conversion)
    SubstitutedError,  // the default character in its place, and a failing result
    Refused,           // nothing written, and a failing result
};

// A host text (a conversion, a file name's part, a variable's value) is
// longer than the caller's capacity.
enum class LongText {
    CutError,   // cut between characters, terminated, and a failing result
    CutSilent,  // cut between characters, terminated, and success
    Refused,    // nothing written, and a failing result
};

// A vault lookup that writes a text into the caller's buffer (a folder or
// document path, a copy-out's local path, the active document's file name)
// is given a buffer too small for it.
enum class ShortLookup {
    Fails,      // a failing result, an empty text, and the vault's "Buffer too small" error
    Cut,        // the text cut to the buffer, and success
    Untouched,  // nothing written, and success
};

// For the tests of hostprobe only, never a real host's answer: a host text
// cut to the caller's buffer is written one unit past its capacity, or fills
// the capacity without its terminator. Not listed by --help, and not among
// the variants the tests run every session under.
enum class TestFault {
    None,
    WritesPast,    // test-writes-past: one unit past the capacity
    Unterminated,  // test-unterminated: the capacity filled, no terminator
};

struct HostVariants {
    LackingChar lacking = LackingChar::Substituted;
    LongText longText = LongText::CutError;
    ShortLookup lookup = ShortLookup::Fails;
    TestFault fault = TestFault::None;
};

struct HostVariant {
    const char* name;
    const char* family;   // one variant of each family at a time
    const char* meaning;  // for --help and the guide
    bool isDefault;
    void (*apply)(HostVariants&);
};

// Every variant, by family, the default of each family first.
const std::vector<HostVariant>& hostVariants();
// The test-only faults (TestFault), which parseHostVariants takes too.
const std::vector<HostVariant>& testHostVariants();

// The variants named in a comma-separated list, on top of the defaults.
// The reason the list is unusable (an unknown name, two of one family), or "".
std::string parseHostVariants(const std::string& list, HostVariants& out);

// The list that names v, one name a family, in the order of hostVariants().
std::string hostVariantNames(const HostVariants& v);

// The variants a hostprobe report names, as a list for parseHostVariants
// (a family the probe could not learn keeps its default). The reason the
// report is refused, or "": a report that names none for a family (a host
// no variant covers), or one that is not a whole report.
std::string hostVariantsFromReport(const std::string& report, std::string& list);

}  // namespace sim
