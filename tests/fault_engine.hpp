// The fault matrix's engine: how each platform operation can fail, how a
// fault is armed on the nth call of a road, and the walk that makes every
// call of a road fail in turn, one call per run. The suites that use it
// (bridge_faults_test.cpp, publication_faults_test.cpp) hold what the
// plug-in then does against what its user may rightly expect; the sanitizer
// build catches overruns and null reads on the way.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "harness.hpp"
#include "host_results.hpp"
#include "invariants.hpp"
#include "qelhost.h"

namespace faults {

using vbtest::Host;

// ---------------------------------------------------------------------------
// How a call can fail.

enum Kind : unsigned {
    kFail = 1,    // a failing result, and nothing written
    kHollow = 2,  // the success result, and nothing written: an output the caller must not trust blindly
    kNull = 4,    // a null text; a buffer operation writes nothing and fails
    kLong = 8,    // a text of 5000 characters; a buffer operation fills its buffer to the capacity
    // Texts at the edge of the buffer the text goes into: of size - 1 units,
    // which fit with their terminator, and of size and size + 1, which do not.
    kEdgeFits = 16,
    kEdgeOver = 32,
    kEdge = kEdgeFits | kEdgeOver,
    kAny = 63,
};

// Where a text operation's text goes, for the edge form: the buffer it fills
// (its capacity, its last argument), or the caller's own text buffer.
enum TextBuffer : unsigned char { kCallersBuffer, kCapacityLast };

struct FailureForms {
    const char* op;
    std::vector<int> failing;   // the results that mean failure
    std::optional<int> hollow;  // its success result, for an operation with an output to write
    bool text;                  // it returns a text or fills a text buffer
    bool narrow = false;        // its text is narrow: its units are bytes in the host's code page
    TextBuffer buffer = kCallersBuffer;
};

// Every operation the roads below call. The host's 0 is its success; the
// vault's results are each operation's own.
inline const FailureForms kForms[] = {
    {"qelResource_openFile", {sim::kHostNotFound, sim::kHostBadFile}, {}, false},
    {"qelSystem_setFunction", {sim::kHostFailed}, {}, false},
    {"qelSystem_getTaskStatistics", {sim::kHostNotFound}, {}, false},
    {"qelSystem_getCfgVar", {sim::kHostNotFound}, {}, false},  // asked with no value buffer
    {"qelSystem_defineCfgVar", {sim::kHostFailed}, {}, false},
    {"qelOutput_error", {sim::kHostFailed}, {}, false},
    {"qelDialog_dmsgsPrint", {sim::kHostFailed}, {}, false},
    {"qelOutput_messageCenter", {sim::kHostFailed}, {}, false},
    {"qelInput_sendKeyin", {sim::kHostFailed, sim::kHostTooLong}, {}, false},
    {"qelDialog_cmdNumberQueue", {sim::kHostFailed}, {}, false},
    {"qelState_startDefaultCommand", {sim::kHostFailed}, {}, false},
    {"qelCnv_convertMultibyteToUnicode", {sim::kHostFailed, sim::kHostTooLong}, QEL_SUCCESS, true, false, kCapacityLast},
    {"qelCnv_convertUnicodeToMultibyte", {sim::kHostFailed, sim::kHostTooLong}, QEL_SUCCESS, true, true, kCapacityLast},
    {"qelFile_parseName", {sim::kHostFailed, sim::kHostTooLong}, QEL_SUCCESS, true, true},
    {"qelFile_buildName", {sim::kHostFailed, sim::kHostTooLong}, QEL_SUCCESS, true, true},
    // Windows' file functions: no such file (or a folder), a file that cannot
    // be opened for reading, and one that is no disk file (a device).
    {"GetFileAttributesW", {-1, 0x10}, {}, false},
    {"CreateFileW", {-1}, {}, false},
    {"GetFileType", {0, 2}, {}, false},
    {"vxApi_DocumentSelectDlg", {0, -1}, 1, false},  // hollow: a choice without its id arrays
    {"vxApi_SelectProjectDlg", {0, -1}, {}, false},
    {"vxApi_CopyOutDocument", {0, -1}, 1, true, false, kCapacityLast},  // hollow: copied, and no local path given
    {"vxApi_GetDocumentNamePath", {0}, 1, true, false, kCapacityLast},
    {"vxApi_GetProjectNamePath", {0}, 1, true, false, kCapacityLast},
    {"vxApi_GetProjectIdFromFileName2", {0}, {}, false},
    {"vxApi_SelectDocumentsByNameProp", {0, -1}, {}, false},
    {"vxApi_GetDocumentNumericProperty", {0}, {}, false},
    {"vxApi_FreeDocument", {0}, {}, false},
    {"vxApi_FreeDocumentLeaveCopy", {0}, {}, false},
    {"vxApi_DeleteDocument", {0}, {}, false},
    {"vxApi_SplitPath", {0}, 1, false},  // no capacity is passed: there is no buffer size to fill a text to
    {"vxApi_GetFExtensionApplication", {0}, {}, false},
    {"vxApi_CreateDocument", {0}, {}, false},
    {"vxApi_GetLastErrorId", {0}, {}, false},
    {"vkmMain_getActiveMDocument", {0}, 1, false},  // hollow: an answer without the ids
    {"vxApi_SelectDocument", {0, 2}, {}, false},    // 2: the ids select more than one document
    {"vxApi_SelectState", {0, -1}, {}, false},
    {"vxApi_SelectWorkflow", {0, -1}, {}, false},
    {"vxApi_SelectProject", {0, 2}, {}, false},
    {"vxApi_SelectLinks", {0, -1}, {}, false},
    {"vxApi_GetLinkNumericProperty", {0}, {}, false},
    {"vxApi_SelectLinkDataByWhere", {0, -1}, 1, false},  // hollow: selected, and no row count given
    {"vxApi_GetLinkDataColumnCount", {0, -1}, {}, false},
    // Text results: their failure is the null text.
    {"vxApi_GetDocumentStringProperty", {}, {}, true},
    {"vxApi_GetStateStringProperty", {}, {}, true},
    {"vxApi_GetWorkflowStringProperty", {}, {}, true},
    {"vxApi_GetProjectStringProperty", {}, {}, true},
    {"vxApi_GetLinkDataColumnValue", {}, {}, true},
    {"vxApi_GetLinkDataColumnStringProperty", {}, {}, true},
    {"vxApi_GetLastErrorMessage", {}, {}, true},
    {"vxApi_GetLastErrorDetail", {}, {}, true},
    {"vxApi_GetMessageByErrorId", {}, {}, true},
    // No failure of their own: the release of the dialog's arrays returns
    // nothing, and the task id is the host's own text for the calling task.
    {"vxApi_Free", {}, {}, false},
    {"qelSystem_getCurrTaskID", {}, {}, false},
    // The closing of a handle the plug-in opened decides nothing.
    {"CloseHandle", {}, {}, false},
    // The host's wide-string functions: wcstombs and mbstowcs answer -1 only
    // for a character the code page lacks, which the code page tables give
    // them with real text; the others have no failure of their own.
    {"wcstombs", {}, {}, false},
    {"mbstowcs", {}, {}, false},
    {"wcslen", {}, {}, false},
    {"wcscpy", {}, {}, false},
    {"wcsncpy", {}, {}, false},
    {"swprintf", {}, {}, false},
};

inline const FailureForms* formsOf(const std::string& op) {
    for (const auto& f : kForms)
        if (op == f.op) return &f;
    return nullptr;
}


struct Fault {
    std::string op;
    Kind kind;
    int result;  // kFail and kHollow
    int nth;     // the call it hits, counted from the start of the road
    // kEdge: the text (UTF-8), what it is, and the host's code page for it.
    std::string text = {};
    std::string edge = {};
    int codePage = 65001;
    std::string label() const {
        std::string at = " at call " + std::to_string(nth);
        switch (kind) {
            case kFail:
                return op + " fails with " + std::to_string(result) + at;
            case kHollow:
                return op + " answers " + std::to_string(result) + " and writes nothing" + at;
            case kNull:
                return op + " yields a null text" + at;
            case kEdgeFits:
            case kEdgeOver:
                return op + " yields " + edge + at;
            default:
                return op + " yields a 5000-character text" + at;
        }
    }
};

// Every form of failure of op, each still to be placed on a call.
inline std::vector<Fault> faultsOf(const FailureForms& f) {
    std::vector<Fault> out;
    for (int r : f.failing) out.push_back({f.op, kFail, r, 0});
    if (f.hollow) out.push_back({f.op, kHollow, *f.hollow, 0});
    if (f.text) {
        out.push_back({f.op, kNull, 0, 0});
        out.push_back({f.op, kLong, 0, 0});
        out.push_back({f.op, kEdge, 0, 0});
    }
    return out;
}

// UTF-8 of the characters the edge texts are made of, with their units in
// wide text (UTF-16) and in narrow text of the code page they are used in.
struct EdgeChar {
    const char* utf8;
    size_t wide, narrow;
};
const EdgeChar kLetter = {"a", 1, 1};
const EdgeChar kHei = {"\xE5\xB9\xB3", 1, 3};         // U+5E73: three bytes in 65001
const EdgeChar kPair = {"\xF0\x9F\x98\x80", 2, 4};   // U+1F600: a surrogate pair, four bytes in 65001
const EdgeChar kHei932 = {"\xE5\xB9\xB3", 1, 2};      // two bytes in 932
const EdgeChar kLacking932 = {"\xC3\xA9", 1, 1};       // U+00E9, which 932 lacks: its default character

// The edge texts for a buffer of size units (bytes of narrow text, UTF-16
// units of wide text): for each of size - 1, size and size + 1 units, one
// of letters and three-byte characters, one with a pair that ends at the
// cut (the pair is whole in size - 1 and halved by a cut at size - 1 in
// the others), and one of 932 characters with one 932 lacks.
inline std::vector<Fault> edgeFaults(const Fault& base, size_t size, bool narrow) {
    std::vector<Fault> out;
    auto unitsOf = [&](const EdgeChar& c) { return narrow ? c.narrow : c.wide; };
    // text + ch repeated while they fit into n units, then letters to n.
    auto fill = [&](std::string text, size_t have, size_t n, const EdgeChar& ch) {
        while (have + unitsOf(ch) <= n) {
            text += ch.utf8;
            have += unitsOf(ch);
        }
        for (; have < n; ++have) text += kLetter.utf8;
        return text;
    };
    for (size_t n : {size - 1, size, size + 1}) {
        const std::string units = std::to_string(n) + (narrow ? "-byte" : "-unit");
        Fault f = base;
        f.kind = n < size ? kEdgeFits : kEdgeOver;
        std::string mixed;
        size_t have = 0;
        while (have + unitsOf(kLetter) + unitsOf(kHei) <= n) {
            mixed += std::string(kLetter.utf8) + kHei.utf8;
            have += unitsOf(kLetter) + unitsOf(kHei);
        }
        f.text = fill(mixed, have, n, kLetter);
        f.edge = "a " + units + " text of letters and three-byte characters";
        out.push_back(f);
        const size_t pairEnd = n == size - 1 ? n : size;
        if (pairEnd >= unitsOf(kPair)) {
            f.text = fill(fill("", 0, pairEnd - unitsOf(kPair), kLetter) + kPair.utf8, pairEnd, n, kLetter);
            f.edge = "a " + units + " text with a pair ending at unit " + std::to_string(pairEnd);
            out.push_back(f);
        }
        f.codePage = 932;
        f.text = fill(kLacking932.utf8, unitsOf(kLacking932), n, kHei932);
        if (narrow) f.text = fill(std::string(kLetter.utf8), 1, n, kHei932);  // a narrow text holds only its own
        f.edge = "a " + units + " text of 932 characters" + (narrow ? "" : " and one 932 lacks");
        out.push_back(f);
    }
    return out;
}

// Results go through the session's directive; so does a text fault on the
// next call. The directive has no count for texts: a later call's text fault
// is armed through the world's own interface.
inline void arm(Host& h, const Fault& f) {
    if (f.kind & kEdge) {
        simw_arm_fault(f.op.c_str(), SIMW_FAULT_TEXT, 0, f.text.c_str(), f.nth);
    } else if (f.kind == kFail || f.kind == kHollow) {
        h.run(".fail " + f.op + " " + std::to_string(f.result) + " nth " + std::to_string(f.nth));
    } else if (f.nth == 1) {
        h.run(".text " + f.op + (f.kind == kNull ? " null" : " long 5000"));
    } else {
        const std::string text(5000, 'x');
        simw_arm_fault(f.op.c_str(), f.kind == kNull ? SIMW_FAULT_NULL_TEXT : SIMW_FAULT_TEXT, 0, text.c_str(), f.nth);
    }
}

inline bool fired(const Host& h, const std::string& op) {
    for (const auto& c : h.calls(op))
        if (c.result.find("(injected)") != std::string::npos) return true;
    return false;
}

inline int resultOf(const vbtest::TraceCall& c) { return std::atoi(c.result.c_str()); }

// The operations of a road, each once, in the order of their first call.
inline std::vector<std::string> operationsOf(const Host& h) {
    std::vector<std::string> ops;
    std::set<std::string> seen;
    for (const auto& c : h.calls())
        if (c.op.find('.') == std::string::npos && seen.insert(c.op).second) ops.push_back(c.op);
    return ops;
}

inline bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Start-up output: error output and status prints.
inline std::vector<std::string> outputs(const Host& h) {
    std::vector<std::string> out;
    for (const auto& l : h.transcript())
        if (startsWith(l, "error: ") || startsWith(l, "print: ")) out.push_back(l);
    return out;
}

// What holds after every fault: the invariants every fuzz input keeps too
// (tests/invariants.hpp), with nothing written beside the host's root.
inline void checkAlways(const Host& h) {
    invariants::Scope scope;
    scope.from = h.marked();
    scope.scratch = h.root().parent_path();
    scope.own = {h.root().filename().u8string()};
    for (const auto& v : invariants::violations(scope)) ADD_FAILURE() << v;
}


// The expectation written for a fault: the first whose operation, kinds and
// call (0: every call) match it.
template <typename Expectation>
const Expectation* expectationFor(const std::vector<Expectation>& list, const Fault& f) {
    for (const auto& e : list)
        if (f.op == e.op && (e.kinds & f.kind) && (e.nth == 0 || e.nth == f.nth)) return &e;
    return nullptr;
}

// The units of the buffer the nth call of op fills with its text: its
// capacity, or the caller's own text buffer of textUnits.
inline size_t edgeSize(const std::vector<vbtest::TraceCall>& calls, const FailureForms& forms, int nth,
                       size_t textUnits) {
    if (forms.buffer != kCapacityLast || nth < 1 || nth > static_cast<int>(calls.size())) return textUnits;
    const auto& args = calls[static_cast<size_t>(nth) - 1].args;
    return args.empty() ? textUnits : static_cast<size_t>(std::atoi(args.back().c_str()));
}

// Runs fn(fault, host) for every fault on every call of the road's
// operations; nth counts up until the fault no longer fires. Each edge text
// is measured to the buffer of the call it hits, textUnits for a text the
// caller copies into its own. Fails for an operation without failure forms
// or a fault without an expectation.
template <typename Prepare, typename Check>
void eachFault(const std::string& keyin, Prepare&& prepareHost, Check&& check, size_t textUnits = 256) {
    std::vector<std::string> ops;
    std::vector<vbtest::TraceCall> road;
    {
        Host h;
        prepareHost(h);
        h.run(keyin);
        ops = operationsOf(h);
        road = h.calls();
    }
    auto callsOf = [&](const std::string& op) {
        std::vector<vbtest::TraceCall> out;
        for (const auto& c : road)
            if (c.op == op) out.push_back(c);
        return out;
    };
    // One run of the road with f armed; false when it did not fire.
    auto runOne = [&](const Fault& f, const std::string& op) {
        SCOPED_TRACE(f.label());
        Host h;
        prepareHost(h);
        if (f.codePage != 65001) h.setCodePage(f.codePage);
        arm(h, f);
        h.run(keyin);
        if (!fired(h, op)) return false;
        checkAlways(h);
        check(f, h);
        return true;
    };
    for (const auto& op : ops) {
        const FailureForms* forms = formsOf(op);
        if (!forms) {
            ADD_FAILURE() << "no failure forms for " << op;
            continue;
        }
        const auto calls = callsOf(op);
        for (Fault f : faultsOf(*forms)) {
            for (f.nth = 1;; ++f.nth) {
                bool any = false;
                if (f.kind == kEdge) {
                    for (const Fault& e : edgeFaults(f, edgeSize(calls, *forms, f.nth, textUnits), forms->narrow))
                        any = runOne(e, op) || any;
                } else {
                    any = runOne(f, op);
                }
                if (!any) break;
                if (f.nth >= 200) {
                    ADD_FAILURE() << "still firing at call " << f.nth;
                    break;
                }
            }
        }
    }
}

}  // namespace faults
