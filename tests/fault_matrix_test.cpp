// The fault matrix: every platform call on the main road of each sub-command
// and of a publication is made to fail in turn, one call per run, and what
// the plug-in then does is held against what the user of the macro tool may
// rightly expect. The sanitizer build catches overruns and null reads on the
// way; the checks below catch wrong answers.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>

#include "publisher_fixtures.hpp"
#include "qelhost.h"

using vbtest::Host;

namespace {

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
const FailureForms kForms[] = {
    {"qelResource_openFile", {QEL_ERROR_NOT_FOUND, QEL_ERROR_BAD_FILE}, {}, false},
    {"qelSystem_setFunction", {QEL_ERROR}, {}, false},
    {"qelSystem_getTaskStatistics", {QEL_ERROR_NOT_FOUND}, {}, false},
    {"qelSystem_getCfgVar", {QEL_ERROR_NOT_FOUND}, {}, false},  // asked with no value buffer
    {"qelSystem_defineCfgVar", {QEL_ERROR}, {}, false},
    {"qelOutput_error", {QEL_ERROR}, {}, false},
    {"qelDialog_dmsgsPrint", {QEL_ERROR}, {}, false},
    {"qelOutput_messageCenter", {QEL_ERROR}, {}, false},
    {"qelInput_sendKeyin", {QEL_ERROR, QEL_ERROR_TOO_LONG}, {}, false},
    {"qelDialog_cmdNumberQueue", {QEL_ERROR}, {}, false},
    {"qelState_startDefaultCommand", {QEL_ERROR}, {}, false},
    {"qelCnv_convertMultibyteToUnicode", {QEL_ERROR, QEL_ERROR_TOO_LONG}, QEL_SUCCESS, true},
    {"qelCnv_convertUnicodeToMultibyte", {QEL_ERROR, QEL_ERROR_TOO_LONG}, QEL_SUCCESS, true},
    {"qelFile_parseName", {QEL_ERROR, QEL_ERROR_TOO_LONG}, QEL_SUCCESS, true},
    {"qelFile_buildName", {QEL_ERROR, QEL_ERROR_TOO_LONG}, QEL_SUCCESS, true},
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

const FailureForms* formsOf(const std::string& op) {
    for (const auto& f : kForms)
        if (op == f.op) return &f;
    return nullptr;
}

// The matrix knows every operation of the stand-in's table, and no other:
// an operation a fault can be armed for has its forms of failure here, and
// one that cannot has none.
TEST(FaultForms, EveryOperationOfTheTableHasItsFormsOfFailure) {
    std::set<std::string> table;
    for (int i = 0; i < simw_operation_count(); ++i) {
        const std::string op = simw_operation_traced(i);
        table.insert(op);
        const FailureForms* f = formsOf(op);
        if (!f) {
            ADD_FAILURE() << "no failure forms for " << op;
            continue;
        }
        const bool forms = !f->failing.empty() || f->hollow || f->text;
        EXPECT_EQ(forms, simw_operation_faultable(i) == 1) << op;
    }
    for (const auto& f : kForms) EXPECT_TRUE(table.count(f.op)) << f.op << " is no operation of the table";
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
std::vector<Fault> faultsOf(const FailureForms& f) {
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
void arm(Host& h, const Fault& f) {
    if (f.kind == kFail || f.kind == kHollow) {
        h.run(".fail " + f.op + " " + std::to_string(f.result) + " nth " + std::to_string(f.nth));
    } else if (f.nth == 1) {
        h.run(".text " + f.op + (f.kind == kNull ? " null" : " long 5000"));
    } else {
        const std::string text(5000, 'x');
        simw_arm_fault(f.op.c_str(), f.kind == kNull ? SIMW_FAULT_NULL_TEXT : SIMW_FAULT_TEXT, 0, text.c_str(), f.nth);
    }
}

bool fired(const Host& h, const std::string& op) {
    for (const auto& c : h.calls(op))
        if (c.result.find("(injected)") != std::string::npos) return true;
    return false;
}

int resultOf(const vbtest::TraceCall& c) { return std::atoi(c.result.c_str()); }

// The operations of a road, each once, in the order of their first call.
std::vector<std::string> operationsOf(const Host& h) {
    std::vector<std::string> ops;
    std::set<std::string> seen;
    for (const auto& c : h.calls())
        if (c.op.find('.') == std::string::npos && seen.insert(c.op).second) ops.push_back(c.op);
    return ops;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Start-up output: error output and status prints.
std::vector<std::string> outputs(const Host& h) {
    std::vector<std::string> out;
    for (const auto& l : h.transcript())
        if (startsWith(l, "error: ") || startsWith(l, "print: ")) out.push_back(l);
    return out;
}

// What holds after every fault: no reply over the host's limit or with a
// control character, no message past its buffer, no success reply after a
// failed copy-out, a failed creation reported, the dialog's arrays released.
void checkAlways(const Host& h) {
    for (const auto& k : h.keyins()) {
        EXPECT_LE(k.size(), 255u) << k;
        EXPECT_FALSE(std::any_of(k.begin(), k.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        })) << k;
    }
    for (const auto& o : outputs(h)) EXPECT_FALSE(startsWith(o, "error: Key-in refused")) << o;
    for (const auto& m : h.messages()) EXPECT_LE(m.size(), 255u) << m;
    EXPECT_EQ(simw_dialog_arrays_outstanding(), 0);
    EXPECT_EQ(simw_bad_frees(), 0);
    for (const auto& c : h.calls("vxApi_CopyOutDocument")) {
        if (resultOf(c) == 1) continue;
        for (const auto& k : h.keyins()) {
            EXPECT_FALSE(startsWith(k, "vba run CopyoutTandrelInputFile")) << k;
            EXPECT_FALSE(startsWith(k, "vba run CopyOutQuorinFileComplete")) << k;
        }
    }
    // A message center that refuses its entry shows nothing: the line checks end here.
    if (fired(h, "qelOutput_messageCenter")) return;
    for (const auto& c : h.calls("vxApi_CreateDocument")) {
        if (resultOf(c) != 0) continue;
        ASSERT_EQ(h.messages().size(), 1u);
        EXPECT_TRUE(startsWith(h.messages()[0], "VaultId=")) << h.messages()[0];
    }
}

// ---------------------------------------------------------------------------
// vaultbridge

// What the macro tool and its user see after one key-in.
struct Outcome {
    bool same = false;                   // the replies and lines of the road without the fault
    std::vector<std::string> keyins;     // otherwise exactly these replies
    std::vector<std::string> lines;      // and exactly these messages; one ending in '*' is a start
    std::vector<std::string> outputs;    // start-up output, always exactly
    std::vector<std::string> notCalled;  // vault operations that must not run
};

Outcome asBefore(std::vector<std::string> outputs = {}) {
    Outcome o;
    o.same = true;
    o.outputs = std::move(outputs);
    return o;
}
Outcome reply(const std::string& keyin) {
    Outcome o;
    o.keyins = {keyin};
    return o;
}
Outcome line(const std::string& text, std::vector<std::string> notCalled = {}) {
    Outcome o;
    o.lines = {text};
    o.notCalled = std::move(notCalled);
    return o;
}
Outcome nothing() { return Outcome(); }
// The integration check fails: the key-in is dropped with the host's print.
Outcome notInitialized() {
    Outcome o;
    o.outputs = {"print: Quorin Not Initialized"};
    o.notCalled = {"vxApi_DocumentSelectDlg",         "vxApi_SelectProjectDlg", "vxApi_CopyOutDocument",
                   "vxApi_SelectDocumentsByNameProp", "vxApi_FreeDocument",     "vxApi_CreateDocument"};
    return o;
}

struct Expectation {
    const char* op;
    unsigned kinds;
    int nth;  // 0: every call
    Outcome outcome;
};

struct Road {
    const char* name;
    std::vector<std::string> setup;  // before the fault is armed
    std::string keyin;
    Outcome normal;           // without any fault
    const char* copyOutLine;  // the line a failed copy-out writes here, if the road copies out
    std::vector<Expectation> expect;
};

void PrintTo(const Road& r, std::ostream* os) { *os << r.name; }

// The loading key-in's own calls.
std::vector<Expectation> loading() {
    return {
        {"qelResource_openFile", kFail, 0, asBefore({"error: Unable to load Resource File."})},
        {"qelSystem_setFunction", kFail, 0, asBefore()},  // this key-in still runs
        {"qelDialog_cmdNumberQueue", kFail, 0, asBefore()},
        {"qelState_startDefaultCommand", kFail, 0, asBefore()},
    };
}

// Every key-in's start: the integration check, and the default working
// folder, which the operations below replace with their own or do not use.
std::vector<Expectation> starting() {
    return {
        {"qelSystem_getTaskStatistics", kFail, 0, notInitialized()},
        {"qelCnv_convertMultibyteToUnicode", kAny, 1, asBefore()},
    };
}

std::vector<Expectation> join(std::vector<std::vector<Expectation>> parts) {
    std::vector<Expectation> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::string kInputReply =
    "vba run CopyoutTandrelInputFile Projects\\B12\\Tandrel input|C:\\Work\\input.ips|All projects\\Building 12";
const std::string kNoLocalFile = "ERROR -> copyOutInputFile -> the copy-out named no local file, reply not sent\n";
const std::vector<std::string> kNothingDeleted = {"vxApi_DeleteDocument", "vxApi_CreateDocument"};

// The fetch's own arguments (calls 2 to 4 of the conversion) and the split
// of its file name, shared by the fetch's roads.
std::vector<Expectation> fetchArguments(const Outcome& emptyFolder, const Outcome& emptyFile) {
    const std::vector<std::string> noSearch = {"vxApi_SelectDocumentsByNameProp", "vxApi_CopyOutDocument"};
    return {
        {"qelCnv_convertMultibyteToUnicode", kFail | kNull | kLong, 2,
         line("ERROR -> copyOutFindFile -> folder *", noSearch)},
        {"qelCnv_convertMultibyteToUnicode", kHollow, 2, emptyFolder},
        {"qelCnv_convertMultibyteToUnicode", kFail | kNull | kLong, 3,
         line("ERROR -> copyOutFindFile -> file *", noSearch)},
        // An empty path is no local copy: the search spans every folder, as it does for this path.
        {"qelCnv_convertMultibyteToUnicode", kHollow, 3, asBefore()},
        {"qelCnv_convertMultibyteToUnicode", kFail | kNull | kLong, 4,
         line("ERROR -> copyOutFindFile -> file *", noSearch)},
        {"qelCnv_convertMultibyteToUnicode", kHollow, 4, emptyFile},
        {"qelFile_parseName", kFail | kNull | kLong, 0,
         line("ERROR -> copyOutFindFile -> file name or extension too long, nothing fetched\n", noSearch)},
        // Nothing parsed is no name: the search is for the empty name, never for what the stack held.
        {"qelFile_parseName", kHollow, 0, emptyFile},
        {"qelFile_buildName", kFail | kNull | kLong, 0,
         line("ERROR -> copyOutFindFile -> file name or extension too long, nothing fetched\n", noSearch)},
        {"vxApi_GetProjectIdFromFileName2", kFail, 0, asBefore()},
    };
}

// An empty folder: the vault refuses to copy into it.
const Outcome kEmptyFolderRefused = line("ERROR -> copyOutQuorinFile -> *");
const Outcome kEmptyNameNotFound =
    line("ERROR -> copyOutFindFile... No document matches the search - ProjectId=0 FileName= - WorkingFilename=");

// The registration's own checks before anything in the vault is touched.
std::vector<Expectation> registrationChecks() {
    return {
        {"GetFileAttributesW", kFail, 0, line("ERROR -> addFileToVault -> *", kNothingDeleted)},
        {"CreateFileW", kFail, 0,
         line("ERROR -> addFileToVault -> the file cannot be read, nothing deleted or registered: C:\\Work\\plan.dgn\n",
              kNothingDeleted)},
        {"GetFileType", kFail, 0,
         line("ERROR -> addFileToVault -> not a regular file, nothing deleted or registered: C:\\Work\\plan.dgn\n",
              kNothingDeleted)},
        {"qelCnv_convertMultibyteToUnicode", kFail | kNull | kLong, 2,
         line("ERROR -> addFileToVault -> path *", kNothingDeleted)},
        // An empty path names no file.
        {"qelCnv_convertMultibyteToUnicode", kHollow, 2,
         line("ERROR -> addFileToVault -> no such file, nothing deleted or registered: \n", kNothingDeleted)},
        {"qelCnv_convertMultibyteToUnicode", kAny, 3, asBefore()},  // the version text "0"
        {"qelCnv_convertMultibyteToUnicode", kFail | kNull | kLong, 4,
         line("ERROR -> addFileToVault -> file name *", kNothingDeleted)},
        // An empty name back from the join is not the name the split gave.
        {"qelCnv_convertMultibyteToUnicode", kHollow, 4,
         line("ERROR -> addFileToVault -> file name *", kNothingDeleted)},
        {"vxApi_SplitPath", kFail | kHollow, 0,
         line("ERROR -> addFileToVault -> no file name in the path*", kNothingDeleted)},
        // The base name (call 1) and the extension (call 2) in narrow text: a
        // name that cannot come back whole is not registered under another.
        {"qelCnv_convertUnicodeToMultibyte", kAny, 1, line("ERROR -> addFileToVault -> file name *", kNothingDeleted)},
        {"qelCnv_convertUnicodeToMultibyte", kAny, 2, line("ERROR -> addFileToVault -> file name *", kNothingDeleted)},
    };
}

std::vector<Road> roads() {
    const std::string chooseInput = ".dialog document 12 346";
    // The roads of the error lines start loaded: the loading key-in's own
    // calls are those of the main roads.
    const std::string kLoaded = "load vaultbridge";
    return {
        {"getinput",
         {chooseInput},
         "load vaultbridge getinput",
         reply("vba run SetTandrelInputFile projectId: 12 documentId: 346"),
         nullptr,
         join({loading(),
               starting(),
               {
                   {"vxApi_DocumentSelectDlg", kFail | kHollow, 0, reply("vba run BrowseTandrelInputFile")},
                   // The host refused the one reply: there is no one else to tell.
                   {"qelInput_sendKeyin", kFail, 0, nothing()},
               }})},
        {"getoutput",
         {".dialog project 77"},
         "load vaultbridge getoutput",
         reply("vba run SetTandrelOutputFolder Projects\\B12\\Output,77"),
         nullptr,
         join(
             {loading(),
              starting(),
              {
                  {"qelCnv_convertMultibyteToUnicode", kAny, 2, asBefore()},  // the dialog's title
                  {"vxApi_SelectProjectDlg", kFail, 0, reply("vba run BrowseTandrelOutputFolder")},
                  // No path from the vault: the id still names the folder.
                  {"vxApi_GetProjectNamePath", kFail | kHollow | kNull, 0, reply("vba run SetTandrelOutputFolder ,77")},
                  {"vxApi_GetProjectNamePath", kLong, 0,
                   line("ERROR -> getoutput -> reply longer than 255 characters, not sent\n")},
                  // The path in narrow text: a path that is not whole is not sent.
                  {"qelCnv_convertUnicodeToMultibyte", kFail | kNull | kLong, 0, line("ERROR -> getoutput -> reply *")},
                  {"qelCnv_convertUnicodeToMultibyte", kHollow, 0, reply("vba run SetTandrelOutputFolder ,77")},
                  {"qelInput_sendKeyin", kFail, 0, nothing()},
              }})},
        {"copyinput",
         {chooseInput, "load vaultbridge getinput"},
         "load vaultbridge copyinput C:\\Work",
         reply(kInputReply),
         "ERROR -> copyOutInputFile -> ",
         join({starting(),
               {
                   {"qelCnv_convertMultibyteToUnicode", kFail | kNull | kLong, 2,
                    line("ERROR -> copyOutInputFile -> folder *", {"vxApi_CopyOutDocument"})},
                   {"qelCnv_convertMultibyteToUnicode", kHollow, 2, line("ERROR -> copyOutInputFile -> *")},
                   {"vxApi_CopyOutDocument", kFail | kNull, 0,
                    line("ERROR -> copyOutInputFile -> *", {"vxApi_FreeDocumentLeaveCopy"})},
                   {"vxApi_CopyOutDocument", kHollow, 0, line(kNoLocalFile)},
                   {"vxApi_CopyOutDocument", kLong, 0,
                    line("ERROR -> copyOutInputFile -> reply longer than 255 characters, not sent\n")},
                   // A field that cannot be carried whole is not sent cut.
                   {"qelCnv_convertUnicodeToMultibyte", kFail | kNull | kLong, 0,
                    line("ERROR -> copyOutInputFile -> reply *")},
                   {"qelCnv_convertUnicodeToMultibyte", kHollow, 1, line(kNoLocalFile)},
                   {"qelCnv_convertUnicodeToMultibyte", kHollow, 2,
                    reply("vba run CopyoutTandrelInputFile |C:\\Work\\input.ips|All projects\\Building 12")},
                   {"qelCnv_convertUnicodeToMultibyte", kHollow, 3,
                    reply("vba run CopyoutTandrelInputFile Projects\\B12\\Tandrel input|C:\\Work\\input.ips|")},
                   // A path the vault cannot give leaves its own field empty.
                   {"vxApi_GetDocumentNamePath", kFail | kHollow | kNull, 0,
                    reply("vba run CopyoutTandrelInputFile |C:\\Work\\input.ips|All projects\\Building 12")},
                   {"vxApi_GetDocumentNamePath", kLong, 0,
                    line("ERROR -> copyOutInputFile -> reply longer than 255 characters, not sent\n")},
                   {"vxApi_GetProjectNamePath", kFail | kHollow | kNull, 0,
                    reply("vba run CopyoutTandrelInputFile Projects\\B12\\Tandrel input|C:\\Work\\input.ips|")},
                   {"vxApi_GetProjectNamePath", kLong, 0,
                    line("ERROR -> copyOutInputFile -> reply longer than 255 characters, not sent\n")},
                   // The copy is made and reported; the release is the vault's matter.
                   {"vxApi_FreeDocumentLeaveCopy", kFail, 0, asBefore()},
                   {"qelInput_sendKeyin", kFail, 0, nothing()},
               }})},
        // A chosen document the vault does not have: the copy-out's error line.
        {"copyinput refused",
         {".dialog document 12 999", "load vaultbridge getinput"},
         "load vaultbridge copyinput C:\\Work",
         line("ERROR -> copyOutInputFile -> Document not found - ProjectId=12 DocumentId=999 - ProjectId=12 "
              "DocumentId=999\n"),
         "ERROR -> copyOutInputFile -> ",
         join(
             {starting(),
              {
                  {"qelCnv_convertMultibyteToUnicode", kFail | kNull | kLong, 2,
                   line("ERROR -> copyOutInputFile -> folder *", {"vxApi_CopyOutDocument"})},
                  {"qelCnv_convertMultibyteToUnicode", kHollow, 2, line("ERROR -> copyOutInputFile -> *")},
                  {"vxApi_CopyOutDocument", kFail | kNull, 0, line("ERROR -> copyOutInputFile -> *")},
                  {"vxApi_CopyOutDocument", kHollow, 0, line(kNoLocalFile)},
                  {"vxApi_CopyOutDocument", kLong, 0,
                   line("ERROR -> copyOutInputFile -> reply longer than 255 characters, not sent\n")},
                  {"vxApi_GetLastErrorDetail", kNull | kLong, 0, line("ERROR -> copyOutInputFile -> *")},
                  {"vxApi_GetLastErrorMessage", kNull, 0,
                   line("ERROR -> copyOutInputFile ->  - ProjectId=12 DocumentId=999 - ProjectId=12 DocumentId=999\n")},
                  {"vxApi_GetLastErrorMessage", kLong, 0, line("ERROR -> copyOutInputFile -> xxxx*")},
                  // The line's vault texts: cut or left out, the line still names the operation.
                  {"qelCnv_convertUnicodeToMultibyte", kAny, 0, line("ERROR -> copyOutInputFile -> *")},
                  {"qelOutput_messageCenter", kFail, 0, nothing()},
              }})},
        {"getdgn",
         {},
         "load vaultbridge getdgn C:\\Work\\plan.dgn C:\\Out",
         reply("vba run CopyOutQuorinFileComplete C:\\Out\\plan.dgn"),
         "ERROR -> copyOutQuorinFile -> ",
         join({loading(),
               starting(),
               fetchArguments(kEmptyFolderRefused, kEmptyNameNotFound),
               {
                   {"qelFile_buildName", kHollow, 0,
                    line("ERROR -> copyOutFindFile... No document matches the search - ProjectId=0 FileName=plan - "
                         "WorkingFilename=plan")},
                   {"vxApi_SelectDocumentsByNameProp", kFail, 0,
                    line("ERROR -> copyOutFindFile... *",
                         {"vxApi_GetDocumentNumericProperty", "vxApi_CopyOutDocument"})},
                   // No id from the vault names no document: the copy-out fails and says so.
                   {"vxApi_GetDocumentNumericProperty", kFail, 0, line("ERROR -> copyOutQuorinFile -> *")},
                   {"vxApi_CopyOutDocument", kFail | kNull, 0, line("ERROR -> copyOutQuorinFile -> *")},
                   // Copied, and no local path to report: no reply, and the vault reported no error.
                   {"vxApi_CopyOutDocument", kHollow, 0, nothing()},
                   {"vxApi_CopyOutDocument", kLong, 0,
                    line("ERROR -> copyOutFindFile -> reply longer than 255 characters, not sent\n")},
                   // The local path in narrow text: one that is not whole is not reported.
                   {"qelCnv_convertUnicodeToMultibyte", kFail | kNull | kLong, 0,
                    line("ERROR -> copyOutQuorinFile -> local path *")},
                   {"qelCnv_convertUnicodeToMultibyte", kHollow, 0, nothing()},
                   {"qelInput_sendKeyin", kFail, 0, nothing()},
               }})},
        {"getdgn not found",
         {kLoaded},
         "load vaultbridge getdgn C:\\Work\\none.dgn C:\\Out",
         line("ERROR -> copyOutFindFile... No document matches the search - ProjectId=0 FileName=none.dgn - "
              "WorkingFilename=none.dgn"),
         nullptr,
         join({starting(),
               fetchArguments(asBefore(), kEmptyNameNotFound),
               {
                   {"qelFile_buildName", kHollow, 0, line("ERROR -> copyOutFindFile... *")},
                   {"vxApi_SelectDocumentsByNameProp", kFail, 0, line("ERROR -> copyOutFindFile... *")},
                   {"vxApi_GetLastErrorDetail", kNull | kLong, 0, line("ERROR -> copyOutFindFile... *")},
                   {"vxApi_GetLastErrorId", kFail, 0, line("ERROR -> copyOutFindFile... No error - *")},
                   {"vxApi_GetMessageByErrorId", kNull | kLong, 0, line("ERROR -> copyOutFindFile... *")},
                   {"qelCnv_convertUnicodeToMultibyte", kAny, 0, line("ERROR -> copyOutFindFile... *")},
                   {"qelOutput_messageCenter", kFail, 0, nothing()},
               }})},
        // A folder the local machine cannot have: the copy-out's error line.
        {"getdgn refused",
         {kLoaded},
         "load vaultbridge getdgn plan.dgn \\\\srv\\out",
         line("ERROR -> copyOutQuorinFile -> Cannot create the local folder - \\\\srv\\out - ProjectId=12 "
              "DocumentId=345 - "
              "Output Folder: \\\\srv\\out"),
         "ERROR -> copyOutQuorinFile -> ",
         join({starting(),
               fetchArguments(kEmptyFolderRefused, kEmptyNameNotFound),
               {
                   {"qelFile_buildName", kHollow, 0, line("ERROR -> copyOutFindFile... *")},
                   {"vxApi_SelectDocumentsByNameProp", kFail, 0, line("ERROR -> copyOutFindFile... *")},
                   {"vxApi_GetDocumentNumericProperty", kFail, 0, line("ERROR -> copyOutQuorinFile -> *")},
                   {"vxApi_CopyOutDocument", kFail | kNull, 0, line("ERROR -> copyOutQuorinFile -> *")},
                   {"vxApi_CopyOutDocument", kHollow, 0, nothing()},
                   {"vxApi_CopyOutDocument", kLong, 0,
                    line("ERROR -> copyOutFindFile -> reply longer than 255 characters, not sent\n")},
                   {"vxApi_GetLastErrorDetail", kNull | kLong, 0, line("ERROR -> copyOutQuorinFile -> *")},
                   {"vxApi_GetLastErrorMessage", kNull | kLong, 0, line("ERROR -> copyOutQuorinFile -> *")},
                   {"qelCnv_convertUnicodeToMultibyte", kAny, 0, line("ERROR -> copyOutQuorinFile -> *")},
                   {"qelOutput_messageCenter", kFail, 0, nothing()},
               }})},
        // The release is the vault's matter and reports nothing, failed or not.
        {"freedgn",
         {"load vaultbridge getdgn plan.dgn C:\\Out"},
         "load vaultbridge freedgn",
         nothing(),
         nullptr,
         join({starting(), {{"vxApi_FreeDocument", kFail, 0, nothing()}}})},
        // A replacement: plan.dgn of vault 12 is deleted and registered anew.
        {"adddgn",
         {},
         "load vaultbridge adddgn 12 C:\\Work\\plan.dgn",
         nothing(),
         nullptr,
         join({loading(),
               starting(),
               registrationChecks(),
               {
                   // Nothing to replace, or no replacement made: the creation's answer decides.
                   {"vxApi_SelectDocumentsByNameProp", kFail, 0, asBefore()},
                   {"vxApi_GetDocumentNumericProperty", kFail, 0, asBefore()},
                   {"vxApi_DeleteDocument", kFail, 0, asBefore()},
                   {"vxApi_GetFExtensionApplication", kFail, 0, asBefore()},
                   {"vxApi_CreateDocument", kFail, 0, line("VaultId=12 lDocumentId=345 - *")},
               }})},
        // A vault id with no folder: the creation's error line.
        {"adddgn refused",
         {kLoaded},
         "load vaultbridge adddgn 4040 C:\\Work\\plan.dgn",
         line("VaultId=4040 lDocumentId=0 - Folder not found - ProjectId=4040 - plan.dgn"),
         nullptr,
         join({starting(),
               registrationChecks(),
               {
                   {"vxApi_SelectDocumentsByNameProp", kFail, 0, asBefore()},
                   {"vxApi_GetFExtensionApplication", kFail, 0, asBefore()},
                   {"vxApi_CreateDocument", kFail, 0, line("VaultId=4040 lDocumentId=0 - *")},
                   {"vxApi_GetLastErrorDetail", kNull | kLong, 0,
                    line("VaultId=4040 lDocumentId=0 - Folder not found - *")},
                   {"vxApi_GetLastErrorMessage", kNull | kLong, 0, line("VaultId=4040 lDocumentId=0 - *")},
                   // The line's vault texts: cut or left out, the line still says what failed.
                   {"qelCnv_convertUnicodeToMultibyte", kAny, 0, line("VaultId=4040 lDocumentId=0 - *")},
                   {"qelOutput_messageCenter", kFail, 0, nothing()},
               }})},
    };
}

void prepare(Host& h, const Road& r) {
    vbtest::writeFile(h.local("C:\\Work\\plan.dgn"), "revised plan");
    h.runAll(r.setup);
    h.mark();
}

bool lineMatches(const std::string& got, const std::string& want) {
    if (!want.empty() && want.back() == '*') return startsWith(got, want.substr(0, want.size() - 1));
    return got == want;
}

void checkOutcome(const Host& h, const Outcome& want, const Outcome& normal) {
    const Outcome& shown = want.same ? normal : want;
    EXPECT_EQ(h.keyins(), shown.keyins);
    auto messages = h.messages();
    EXPECT_EQ(messages.size(), shown.lines.size()) << testing::PrintToString(messages);
    for (size_t i = 0; i < messages.size() && i < shown.lines.size(); ++i)
        EXPECT_TRUE(lineMatches(messages[i], shown.lines[i])) << messages[i] << "\n  wanted: " << shown.lines[i];
    EXPECT_EQ(outputs(h), want.outputs);
    for (const auto& op : want.notCalled) EXPECT_EQ(h.count(op), 0) << op;
}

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

class BridgeFaults : public testing::TestWithParam<Road> {};

TEST_P(BridgeFaults, EveryCallOfTheRoadFailsInTurn) {
    const Road& road = GetParam();
    {
        SCOPED_TRACE("without a fault");
        Host h;
        prepare(h, road);
        h.run(road.keyin);
        checkAlways(h);
        checkOutcome(h, road.normal, road.normal);
    }
    std::set<const Expectation*> used;
    eachFault(
        road.keyin, [&](Host& h) { prepare(h, road); },
        [&](const Fault& f, const Host& h) {
            const Expectation* e = expectationFor(road.expect, f);
            if (!e) {
                ADD_FAILURE() << "no expectation written";
                return;
            }
            used.insert(e);
            checkOutcome(h, e->outcome, road.normal);
            // A failed copy-out writes its operation's line, once.
            if (!road.copyOutLine || fired(h, "qelOutput_messageCenter")) return;
            for (const auto& c : h.calls("vxApi_CopyOutDocument")) {
                if (resultOf(c) == 1) continue;
                ASSERT_EQ(h.messages().size(), 1u);
                EXPECT_TRUE(startsWith(h.messages()[0], road.copyOutLine)) << h.messages()[0];
            }
        });
    for (const auto& e : road.expect)
        EXPECT_TRUE(used.count(&e)) << "expectation for " << e.op << " (call " << e.nth << ") met no fault";
}

INSTANTIATE_TEST_SUITE_P(Roads, BridgeFaults, testing::ValuesIn(roads()), [](const auto& info) {
    std::string n = info.param.name;
    std::replace(n.begin(), n.end(), ' ', '_');
    return n;
});

// ---------------------------------------------------------------------------
// propstamp: a publication for document 12/345 at load

// A variable of this publication: its new value, or none when the row is not
// defined this time (an earlier value stays in the host).
struct Change {
    std::string suffix;
    std::optional<std::string> value;
};

struct Publication {
    enum What {
        Same,           // every variable as without the fault
        Nothing,        // no variable at all
        Changed,        // as without the fault, but for the changes (twins alike)
        LosesRefused,   // the one definition the host refused is missing; the rest stand
        LosesThatTwin,  // the twin of the value whose switch test failed is missing
    } what;
    std::vector<Change> changes;
};

struct PubExpectation {
    const char* op;
    unsigned kinds;
    int nth;
    Publication outcome;
};

Publication changed(std::vector<Change> c) { return {Publication::Changed, std::move(c)}; }
Publication notDefined(std::vector<std::string> suffixes) {
    std::vector<Change> c;
    for (auto& s : suffixes) c.push_back({s, std::nullopt});
    return changed(c);
}

const std::string kCut(1023, 'x');  // a 5000-character text, cut to its buffer
const std::vector<std::string> kColumns = {"O_PROJECTNO", "O_ITEMNO", "SHEET_NO", "DRAWN_BY", "CHECKED"};

std::vector<PubExpectation> publicationExpectations(bool prefixSwitch) {
    std::vector<PubExpectation> e = {
        {"qelResource_openFile", kFail, 0, {Publication::Same, {}}},
        {"qelSystem_setFunction", kFail, 0, {Publication::Same, {}}},
        // No active document known, or the ids select no single document.
        {"vkmMain_getActiveMDocument", kFail | kHollow, 0, {Publication::Nothing, {}}},
        {"vxApi_SelectDocument", kFail, 0, {Publication::Nothing, {}}},
        {"qelSystem_defineCfgVar", kFail, 0, {Publication::LosesRefused, {}}},
        {"qelSystem_getCfgVar", kFail, 0, {prefixSwitch ? Publication::LosesThatTwin : Publication::Same, {}}},
        // The state (call 1) or workflow (call 2) id: 0 selects none.
        {"vxApi_GetDocumentNumericProperty", kFail, 1, notDefined({"DOCSTATENAME"})},
        {"vxApi_GetDocumentNumericProperty", kFail, 2, notDefined({"DOCWORKFLOWNAME"})},
        {"vxApi_SelectState", kFail, 0, notDefined({"DOCSTATENAME"})},
        {"vxApi_GetStateStringProperty", kNull, 0, changed({{"DOCSTATENAME", ""}})},
        {"vxApi_GetStateStringProperty", kLong, 0, changed({{"DOCSTATENAME", kCut}})},
        {"vxApi_SelectWorkflow", kFail, 0, notDefined({"DOCWORKFLOWNAME"})},
        {"vxApi_GetWorkflowStringProperty", kNull, 0, changed({{"DOCWORKFLOWNAME", ""}})},
        {"vxApi_GetWorkflowStringProperty", kLong, 0, changed({{"DOCWORKFLOWNAME", kCut}})},
        // Call 1 the descriptions' path, call 2 the names' path and with it the full file path.
        {"vxApi_GetProjectNamePath", kFail | kNull, 1, notDefined({"VAULTPATHDESC"})},
        {"vxApi_GetProjectNamePath", kHollow, 1, changed({{"VAULTPATHDESC", ""}})},
        {"vxApi_GetProjectNamePath", kLong, 1, changed({{"VAULTPATHDESC", kCut}})},
        {"vxApi_GetProjectNamePath", kFail | kNull, 2, notDefined({"VAULTPATHNAME", "FULLFILEPATHNAME"})},
        {"vxApi_GetProjectNamePath", kHollow, 2, changed({{"VAULTPATHNAME", ""}, {"FULLFILEPATHNAME", "/plan.dgn"}})},
        // A path cut short would name another file: the full path is defined empty.
        {"vxApi_GetProjectNamePath", kLong, 2, changed({{"VAULTPATHNAME", kCut}, {"FULLFILEPATHNAME", ""}})},
        {"vxApi_SelectProject", kFail, 0, notDefined({"VAULTNAME", "VAULTDESC"})},
        {"vxApi_GetProjectStringProperty", kNull, 1, changed({{"VAULTNAME", ""}})},
        {"vxApi_GetProjectStringProperty", kLong, 1, changed({{"VAULTNAME", kCut}})},
        {"vxApi_GetProjectStringProperty", kNull, 2, changed({{"VAULTDESC", ""}})},
        {"vxApi_GetProjectStringProperty", kLong, 2, changed({{"VAULTDESC", kCut}})},
        // No record: the document's own rows stand, no column is defined.
        {"vxApi_SelectLinks", kFail, 0, notDefined(kColumns)},
        {"vxApi_GetLinkNumericProperty", kFail, 0, notDefined(kColumns)},
        {"vxApi_SelectLinkDataByWhere", kFail | kHollow, 0, notDefined(kColumns)},
        {"vxApi_GetLinkDataColumnCount", kFail, 1, notDefined(kColumns)},
    };
    const std::vector<std::string> textRows = {"DOCNAME",           "FILENAME",         "DOCDESC",
                                               "DOCVERSION",        "DOCCREATETIME",    "DOCUPDATETIME",
                                               "DOCFILEUPDATETIME", "DOCLASTRTLOCKTIME"};
    for (int i = 0; i < static_cast<int>(textRows.size()); ++i) {
        std::vector<Change> none = {{textRows[i], ""}}, cut = {{textRows[i], kCut}};
        if (textRows[i] == "FILENAME") {
            none.push_back({"FULLFILEPATHNAME", "Projects/B12/"});
            cut.push_back({"FULLFILEPATHNAME", ""});
        }
        e.push_back({"vxApi_GetDocumentStringProperty", kNull, i + 1, changed(none)});
        e.push_back({"vxApi_GetDocumentStringProperty", kLong, i + 1, changed(cut)});
    }
    for (int i = 0; i < static_cast<int>(kColumns.size()); ++i) {
        // Asked after every column: a count of none ends the columns there.
        e.push_back({"vxApi_GetLinkDataColumnCount", kFail, i + 2,
                     notDefined(std::vector<std::string>(kColumns.begin() + i + 1, kColumns.end()))});
        // An empty value is a single space; a name that does not fit is no name: the column is skipped.
        e.push_back({"vxApi_GetLinkDataColumnValue", kNull, i + 1, changed({{kColumns[i], " "}})});
        e.push_back({"vxApi_GetLinkDataColumnValue", kLong, i + 1, changed({{kColumns[i], kCut}})});
        e.push_back({"vxApi_GetLinkDataColumnStringProperty", kNull | kLong, i + 1, notDefined({kColumns[i]})});
    }
    return e;
}

std::string nameOf(const std::string& define) { return define.substr(0, define.find('=')); }

std::vector<std::string> expectedDefines(const std::vector<std::string>& normal, const Publication& p, int nth) {
    std::vector<std::string> out;
    int twins = 0;
    for (size_t i = 0; i < normal.size(); ++i) {
        const std::string name = nameOf(normal[i]);
        const bool twin = startsWith(name, "TOLVERAN_QN_");
        if (twin) ++twins;
        if (p.what == Publication::Nothing) continue;
        if (p.what == Publication::LosesRefused && static_cast<int>(i) + 1 == nth) continue;
        if (p.what == Publication::LosesThatTwin && twin && twins == nth) continue;
        std::string suffix = name.substr(twin ? 12 : 6);
        std::optional<std::string> value = normal[i].substr(name.size() + 1);
        for (const auto& c : p.changes)
            if (c.suffix == suffix) value = c.value;
        if (value) out.push_back(name + "=" + *value);
    }
    return out;
}

struct PublicationRoad {
    const char* name;
    bool prefixSwitch;
};

void PrintTo(const PublicationRoad& r, std::ostream* os) { *os << r.name; }

class PublicationFaults : public testing::TestWithParam<PublicationRoad> {};

TEST_P(PublicationFaults, EveryCallOfThePublicationFailsInTurn) {
    const bool prefixSwitch = GetParam().prefixSwitch;
    auto prepareHost = [&](Host& h) {
        h.run(".open 12 345");
        if (prefixSwitch) h.run(pstest::kSwitch);
        h.mark();
    };
    std::vector<std::string> normal;
    {
        Host h;
        prepareHost(h);
        h.run("load propstamp");
        normal = h.defines();
        EXPECT_EQ(normal.size(), prefixSwitch ? 44u : 22u);
    }
    const auto expectations = publicationExpectations(prefixSwitch);
    std::set<const PubExpectation*> used;
    eachFault("load propstamp", prepareHost, [&](const Fault& f, const Host& h) {
        // The publisher reports nothing on any path.
        for (const auto& l : h.transcript()) EXPECT_TRUE(startsWith(l, "> ") || startsWith(l, "define: ")) << l;
        const PubExpectation* e = nullptr;
        for (const auto& x : expectations)
            if (f.op == x.op && (x.kinds & f.kind) && (x.nth == 0 || x.nth == f.nth)) {
                e = &x;
                break;
            }
        if (!e) {
            ADD_FAILURE() << "no expectation written";
            return;
        }
        used.insert(e);
        EXPECT_EQ(h.defines(), expectedDefines(normal, e->outcome, f.nth));
    });
    for (const auto& e : expectations)
        EXPECT_TRUE(used.count(&e)) << "expectation for " << e.op << " (call " << e.nth << ") met no fault";
}

INSTANTIATE_TEST_SUITE_P(Publications, PublicationFaults,
                         testing::Values(PublicationRoad{"without_the_prefix_switch", false},
                                         PublicationRoad{"with_the_prefix_switch", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
