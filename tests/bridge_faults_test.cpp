// The fault matrix of vaultbridge: every platform call on the main road of
// each sub-command is made to fail in turn, and the replies, error lines and
// start-up output are held against what the macro tool and its user may
// rightly expect.
#include "fault_engine.hpp"

using namespace faults;

namespace {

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
// A vault path the host converted into another narrow text that fills all
// but the last byte of its buffer: a host that then cuts that text silently
// on the way back gives a shorter one, which the plug-in shows, and which is
// too long for the reply: the path's field goes out empty. Any other host
// refuses the way back, and the path is shown one character at a time.
Outcome shownEdge(const std::string& emptyField) {
    return vbtest::hostVariantIs("long-cut-silent") ? reply(emptyField) : asBefore();
}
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

// The fetch's own arguments, each converted and converted back to prove it
// whole (the folder: calls 2 and 1; the file: 3 and 2; its extension, measured
// in narrow text: 3 and 4; the bare file name: 5 and 4), and the split of
// its file name, shared by the fetch's roads.
std::vector<Expectation> fetchArguments() {
    const std::vector<std::string> noSearch = {"vxApi_SelectDocumentsByNameProp", "vxApi_CopyOutDocument"};
    const Outcome folder = line("ERROR -> copyOutFindFile -> folder *", noSearch);
    const Outcome file = line("ERROR -> copyOutFindFile -> file *", noSearch);
    const Outcome tooLong = line("ERROR -> copyOutFindFile -> file name or extension too long, nothing fetched\n", noSearch);
    const Outcome another = line("ERROR -> copyOutFindFile -> file name parsed as another name, nothing fetched\n", noSearch);
    return {
        {"qelCnv_convertMultibyteToUnicode", kAny, 2, folder},
        {"qelCnv_convertUnicodeToMultibyte", kAny, 1, folder},
        {"qelCnv_convertMultibyteToUnicode", kAny, 3, file},
        {"qelCnv_convertUnicodeToMultibyte", kAny, 2, file},
        // An extension the host did not convert exactly cannot be measured.
        {"qelCnv_convertUnicodeToMultibyte", kAny, 3, tooLong},
        {"qelCnv_convertMultibyteToUnicode", kAny, 4, tooLong},
        {"qelCnv_convertMultibyteToUnicode", kAny, 5, file},
        {"qelCnv_convertUnicodeToMultibyte", kAny, 4, file},
        {"qelFile_parseName", kFail | kNull | kLong | kEdgeOver, 0, tooLong},
        // A part that fits is no piece of this argument: the name rebuilt is another.
        {"qelFile_parseName", kEdgeFits, 0, another},
        // Nothing parsed or built is no name, never what the stack held; it
        // does not give back the argument's file name, so nothing is
        // searched (a search for the empty name once reported it not found).
        {"qelFile_parseName", kHollow, 0, another},
        {"qelFile_buildName", kFail | kNull | kLong | kEdgeOver, 0, tooLong},
        {"qelFile_buildName", kEdgeFits, 0, another},
        {"qelFile_buildName", kHollow, 0, another},
        {"vxApi_GetProjectIdFromFileName2", kFail, 0, asBefore()},
    };
}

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
        // The path, converted and back.
        {"qelCnv_convertMultibyteToUnicode", kAny, 2, line("ERROR -> addFileToVault -> path *", kNothingDeleted)},
        {"qelCnv_convertUnicodeToMultibyte", kAny, 1, line("ERROR -> addFileToVault -> path *", kNothingDeleted)},
        // The version text "0", which stands whatever the host makes of it.
        {"qelCnv_convertMultibyteToUnicode", kAny, 3, asBefore()},
        {"qelCnv_convertUnicodeToMultibyte", kAny, 2, asBefore()},
        {"vxApi_SplitPath", kFail | kHollow, 0,
         line("ERROR -> addFileToVault -> no file name in the path*", kNothingDeleted)},
        // The base name and the extension in narrow text and back, then the
        // joined name back in wide text: a name that cannot come back whole
        // is not registered under another.
        {"qelCnv_convertUnicodeToMultibyte", kAny, 3, line("ERROR -> addFileToVault -> file name *", kNothingDeleted)},
        {"qelCnv_convertMultibyteToUnicode", kAny, 4, line("ERROR -> addFileToVault -> file name *", kNothingDeleted)},
        {"qelCnv_convertUnicodeToMultibyte", kAny, 4, line("ERROR -> addFileToVault -> file name *", kNothingDeleted)},
        {"qelCnv_convertMultibyteToUnicode", kAny, 5, line("ERROR -> addFileToVault -> file name *", kNothingDeleted)},
        {"qelCnv_convertMultibyteToUnicode", kAny, 6, line("ERROR -> addFileToVault -> file name *", kNothingDeleted)},
        {"qelCnv_convertUnicodeToMultibyte", kAny, 5, line("ERROR -> addFileToVault -> file name *", kNothingDeleted)},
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
                  // A path the reply cannot carry goes out empty: the id still names the folder.
                  {"vxApi_GetProjectNamePath", kLong | kEdge, 0, reply("vba run SetTandrelOutputFolder ,77")},
                  // The path is shown as the host converts it, one character
                  // at a time when the host will not convert it whole.
                  {"qelCnv_convertUnicodeToMultibyte", kEdgeFits, 1, shownEdge("vba run SetTandrelOutputFolder ,77")},
                  {"qelCnv_convertUnicodeToMultibyte", kAny, 0, asBefore()},
                  {"qelCnv_convertMultibyteToUnicode", kAny, 3, asBefore()},
                  {"qelInput_sendKeyin", kFail, 0, nothing()},
              }})},
        {"copyinput",
         {chooseInput, "load vaultbridge getinput"},
         "load vaultbridge copyinput C:\\Work",
         reply(kInputReply),
         "ERROR -> copyOutInputFile -> ",
         join({starting(),
               {
                   {"qelCnv_convertMultibyteToUnicode", kAny, 2,
                    line("ERROR -> copyOutInputFile -> folder *", {"vxApi_CopyOutDocument"})},
                   {"qelCnv_convertUnicodeToMultibyte", kAny, 1,
                    line("ERROR -> copyOutInputFile -> folder *", {"vxApi_CopyOutDocument"})},
                   {"vxApi_CopyOutDocument", kFail | kNull, 0,
                    line("ERROR -> copyOutInputFile -> *", {"vxApi_FreeDocumentLeaveCopy"})},
                   {"vxApi_CopyOutDocument", kHollow, 0, line(kNoLocalFile)},
                   {"vxApi_CopyOutDocument", kLong | kEdge, 0,
                    line("ERROR -> copyOutInputFile -> reply longer than 255 characters, not sent\n")},
                   // The local file, converted and back: one that is not exact is not sent.
                   {"qelCnv_convertUnicodeToMultibyte", kAny, 2, line("ERROR -> copyOutInputFile -> reply *")},
                   {"qelCnv_convertMultibyteToUnicode", kAny, 3, line("ERROR -> copyOutInputFile -> reply *")},
                   // The two vault paths are shown as the host converts them,
                   // one character at a time when it will not convert them whole.
                   {"qelCnv_convertUnicodeToMultibyte", kEdgeFits, 3,
                    shownEdge("vba run CopyoutTandrelInputFile |C:\\Work\\input.ips|All projects\\Building 12")},
                   {"qelCnv_convertUnicodeToMultibyte", kEdgeFits, 4,
                    shownEdge("vba run CopyoutTandrelInputFile Projects\\B12\\Tandrel input|C:\\Work\\input.ips|")},
                   {"qelCnv_convertUnicodeToMultibyte", kAny, 0, asBefore()},
                   {"qelCnv_convertMultibyteToUnicode", kAny, 0, asBefore()},
                   // A path the vault cannot give leaves its own field empty.
                   // A path that fills the buffer may have been cut there: left out too.
                   {"vxApi_GetDocumentNamePath", kAny, 0,
                    reply("vba run CopyoutTandrelInputFile |C:\\Work\\input.ips|All projects\\Building 12")},
                   {"vxApi_GetProjectNamePath", kAny, 0,
                    reply("vba run CopyoutTandrelInputFile Projects\\B12\\Tandrel input|C:\\Work\\input.ips|")},
                   // The copy is made and reported; the release is the vault's matter.
                   {"vxApi_FreeDocumentLeaveCopy", kFail, 0, asBefore()},
                   {"qelInput_sendKeyin", kFail, 0, nothing()},
               }})},
        // A chosen document the vault does not have: the copy-out's error line.
        {"copyinput refused",
         {".dialog document 12 999 unlisted", "load vaultbridge getinput"},
         "load vaultbridge copyinput C:\\Work",
         line("ERROR -> copyOutInputFile -> Document not found - ProjectId=12 DocumentId=999 - ProjectId=12 "
              "DocumentId=999\n"),
         "ERROR -> copyOutInputFile -> ",
         join(
             {starting(),
              {
                  {"qelCnv_convertMultibyteToUnicode", kAny, 2,
                   line("ERROR -> copyOutInputFile -> folder *", {"vxApi_CopyOutDocument"})},
                  {"qelCnv_convertUnicodeToMultibyte", kAny, 1,
                   line("ERROR -> copyOutInputFile -> folder *", {"vxApi_CopyOutDocument"})},
                  {"vxApi_CopyOutDocument", kFail | kNull, 0, line("ERROR -> copyOutInputFile -> *")},
                  {"vxApi_CopyOutDocument", kHollow, 0, line(kNoLocalFile)},
                  {"vxApi_CopyOutDocument", kLong | kEdge, 0,
                   line("ERROR -> copyOutInputFile -> reply longer than 255 characters, not sent\n")},
                  {"vxApi_GetLastErrorDetail", kNull | kLong | kEdge, 0, line("ERROR -> copyOutInputFile -> *")},
                  {"vxApi_GetLastErrorMessage", kNull, 0,
                   line("ERROR -> copyOutInputFile ->  - ProjectId=12 DocumentId=999 - ProjectId=12 DocumentId=999\n")},
                  {"vxApi_GetLastErrorMessage", kLong, 0, line("ERROR -> copyOutInputFile -> xxxx*")},
                  {"vxApi_GetLastErrorMessage", kEdge, 0, line("ERROR -> copyOutInputFile -> *")},
                  // The line's vault texts: shown one character at a time when
                  // the host will not convert them whole; the line still names the operation.
                  {"qelCnv_convertUnicodeToMultibyte", kAny, 0, line("ERROR -> copyOutInputFile -> *")},
                  {"qelCnv_convertMultibyteToUnicode", kAny, 0, line("ERROR -> copyOutInputFile -> *")},
                  {"qelOutput_messageCenter", kFail, 0, nothing()},
              }})},
        {"getdgn",
         {},
         "load vaultbridge getdgn C:\\Work\\plan.dgn C:\\Out",
         reply("vba run CopyOutQuorinFileComplete C:\\Out\\plan.dgn"),
         "ERROR -> copyOutQuorinFile -> ",
         join({loading(),
               starting(),
               fetchArguments(),
               {
                   {"vxApi_SelectDocumentsByNameProp", kFail, 0,
                    line("ERROR -> copyOutFindFile... *",
                         {"vxApi_GetDocumentNumericProperty", "vxApi_CopyOutDocument"})},
                   // No id from the vault names no document: the copy-out fails and says so.
                   {"vxApi_GetDocumentNumericProperty", kFail, 0, line("ERROR -> copyOutQuorinFile -> *")},
                   {"vxApi_CopyOutDocument", kFail | kNull, 0, line("ERROR -> copyOutQuorinFile -> *")},
                   // Copied, and no local path to report: no reply, and the vault reported no error.
                   {"vxApi_CopyOutDocument", kHollow, 0, nothing()},
                   // A local path that fills the buffer may have been cut there.
                   {"vxApi_CopyOutDocument", kLong | kEdge, 0,
                    line("ERROR -> copyOutQuorinFile -> local path of 254 characters or more may be cut, not reported\n")},
                   // The local path in narrow text and back: one that is not exact is not reported.
                   {"qelCnv_convertUnicodeToMultibyte", kAny, 5, line("ERROR -> copyOutQuorinFile -> local path *")},
                   {"qelCnv_convertMultibyteToUnicode", kAny, 6, line("ERROR -> copyOutQuorinFile -> local path *")},
                   {"qelInput_sendKeyin", kFail, 0, nothing()},
               }})},
        {"getdgn not found",
         {kLoaded},
         "load vaultbridge getdgn C:\\Work\\none.dgn C:\\Out",
         line("ERROR -> copyOutFindFile... No document matches the search - ProjectId=0 FileName=none.dgn - "
              "WorkingFilename=none.dgn"),
         nullptr,
         join({starting(),
               fetchArguments(),
               {
                   {"vxApi_SelectDocumentsByNameProp", kFail, 0, line("ERROR -> copyOutFindFile... *")},
                   {"vxApi_GetLastErrorDetail", kNull | kLong | kEdge, 0, line("ERROR -> copyOutFindFile... *")},
                   {"vxApi_GetLastErrorId", kFail, 0, line("ERROR -> copyOutFindFile... No error - *")},
                   {"vxApi_GetMessageByErrorId", kNull | kLong | kEdge, 0, line("ERROR -> copyOutFindFile... *")},
                   {"qelCnv_convertUnicodeToMultibyte", kAny, 0, line("ERROR -> copyOutFindFile... *")},
                   {"qelCnv_convertMultibyteToUnicode", kAny, 0, line("ERROR -> copyOutFindFile... *")},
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
               fetchArguments(),
               {
                   {"vxApi_SelectDocumentsByNameProp", kFail, 0, line("ERROR -> copyOutFindFile... *")},
                   {"vxApi_GetDocumentNumericProperty", kFail, 0, line("ERROR -> copyOutQuorinFile -> *")},
                   {"vxApi_CopyOutDocument", kFail | kNull, 0, line("ERROR -> copyOutQuorinFile -> *")},
                   {"vxApi_CopyOutDocument", kHollow, 0, nothing()},
                   // A local path that fills the buffer may have been cut there.
                   {"vxApi_CopyOutDocument", kLong | kEdge, 0,
                    line("ERROR -> copyOutQuorinFile -> local path of 254 characters or more may be cut, not reported\n")},
                   {"vxApi_GetLastErrorDetail", kNull | kLong | kEdge, 0, line("ERROR -> copyOutQuorinFile -> *")},
                   {"vxApi_GetLastErrorMessage", kNull | kLong | kEdge, 0, line("ERROR -> copyOutQuorinFile -> *")},
                   {"qelCnv_convertUnicodeToMultibyte", kAny, 0, line("ERROR -> copyOutQuorinFile -> *")},
                   {"qelCnv_convertMultibyteToUnicode", kAny, 0, line("ERROR -> copyOutQuorinFile -> *")},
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
                   {"vxApi_GetLastErrorDetail", kNull | kLong | kEdge, 0,
                    line("VaultId=4040 lDocumentId=0 - Folder not found - *")},
                   {"vxApi_GetLastErrorMessage", kNull | kLong | kEdge, 0, line("VaultId=4040 lDocumentId=0 - *")},
                   // The line's vault texts: cut or left out, the line still says what failed.
                   {"qelCnv_convertUnicodeToMultibyte", kAny, 0, line("VaultId=4040 lDocumentId=0 - *")},
                   {"qelCnv_convertMultibyteToUnicode", kAny, 0, line("VaultId=4040 lDocumentId=0 - *")},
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

}  // namespace
