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
    kAny = 15,
};

struct FailureForms {
    const char* op;
    std::vector<int> failing;   // the results that mean failure
    std::optional<int> hollow;  // its success result, for an operation with an output to write
    bool text;                  // it returns a text or fills a text buffer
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
    {"qelCnv_convertMultibyteToUnicode", {sim::kHostFailed, sim::kHostTooLong}, QEL_SUCCESS, true},
    {"qelCnv_convertUnicodeToMultibyte", {sim::kHostFailed, sim::kHostTooLong}, QEL_SUCCESS, true},
    {"qelFile_parseName", {sim::kHostFailed, sim::kHostTooLong}, QEL_SUCCESS, true},
    {"qelFile_buildName", {sim::kHostFailed, sim::kHostTooLong}, QEL_SUCCESS, true},
    // Windows' file functions: no such file (or a folder), a file that cannot
    // be opened for reading, and one that is no disk file (a device).
    {"GetFileAttributesW", {-1, 0x10}, {}, false},
    {"CreateFileW", {-1}, {}, false},
    {"GetFileType", {0, 2}, {}, false},
    {"vxApi_DocumentSelectDlg", {0, -1}, 1, false},  // hollow: a choice without its id arrays
    {"vxApi_SelectProjectDlg", {0, -1}, {}, false},
    {"vxApi_CopyOutDocument", {0, -1}, 1, true},  // hollow: copied, and no local path given
    {"vxApi_GetDocumentNamePath", {0}, 1, true},
    {"vxApi_GetProjectNamePath", {0}, 1, true},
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
    std::string label() const {
        std::string at = " at call " + std::to_string(nth);
        switch (kind) {
            case kFail:
                return op + " fails with " + std::to_string(result) + at;
            case kHollow:
                return op + " answers " + std::to_string(result) + " and writes nothing" + at;
            case kNull:
                return op + " yields a null text" + at;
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
    }
    return out;
}

// Results go through the session's directive; so does a text fault on the
// next call. The directive has no count for texts: a later call's text fault
// is armed through the world's own interface.
inline void arm(Host& h, const Fault& f) {
    if (f.kind == kFail || f.kind == kHollow) {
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

// Runs fn(fault, host) for every fault on every call of the road's
// operations; nth counts up until the fault no longer fires. Fails for an
// operation without failure forms or a fault without an expectation.
template <typename Prepare, typename Check>
void eachFault(const std::string& keyin, Prepare&& prepareHost, Check&& check) {
    std::vector<std::string> ops;
    {
        Host h;
        prepareHost(h);
        h.run(keyin);
        ops = operationsOf(h);
    }
    for (const auto& op : ops) {
        const FailureForms* forms = formsOf(op);
        if (!forms) {
            ADD_FAILURE() << "no failure forms for " << op;
            continue;
        }
        for (Fault f : faultsOf(*forms)) {
            for (f.nth = 1;; ++f.nth) {
                SCOPED_TRACE(f.label());
                Host h;
                prepareHost(h);
                arm(h, f);
                h.run(keyin);
                if (!fired(h, op)) break;
                checkAlways(h);
                check(f, h);
                if (f.nth >= 200) {
                    ADD_FAILURE() << "still firing at call " << f.nth;
                    break;
                }
            }
        }
    }
}

}  // namespace faults
