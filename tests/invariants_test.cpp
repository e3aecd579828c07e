// The invariants the fault matrix and the fuzz targets hold the plug-ins to
// (invariants.hpp) see each breach: every rule is broken once here by
// calling the operations directly, as a faulty plug-in would, and must be
// named; a host that broke none, or a reply whose failed copy-out belongs
// to an earlier key-in, must pass.
#include <functional>

#include "codepage.hpp"
#include "harness.hpp"
#include "invariants.hpp"
#include "simworld_ops.h"

using vbtest::Host;

namespace {

struct Case {
    const char* name;
    std::function<void(Host&)> act;
    const char* named;  // a part of the one violation reported; "" for none
};

// The dialog's record whose arrays a case leaves unreleased, released after
// the check.
VxDocumentSelectParam gUnreleased{};

invariants::Scope scopeOf(const Host& h) {
    invariants::Scope scope;
    scope.from = h.marked();
    scope.scratch = h.root().parent_path();
    scope.own = {h.root().filename().u8string()};
    return scope;
}

VxId createPlan() {
    VxId id = 0;
    const WideChar* file = SIM_WIDE("C:\\work\\plan.dgn");
    const WideChar* name = SIM_WIDE("plan.dgn");
    return simw_vxApi_CreateDocument(&id, 12, 0, 0, 0, 0, 0, 0, file, name, name, name, SIM_WIDE("0"), 0, 1, 0, 0, 0);
}

int copyOutPlan() {
    WideChar local[256] = {0};
    return simw_vxApi_CopyOutDocument(12, 345, SIM_WIDE("C:\\out"), local, 256);
}

const Case kCases[] = {
    {"nothing broken", [](Host& h) { h.run("vba run Browse"); }, ""},
    // Texts past the host's limits, counted in its code page.
    {"a key-in with a line break", [](Host&) { simw_qelInput_sendKeyin("vba run Set a\nb", 1, 0, nullptr); },
     "a key-in with a control character"},
    {"a key-in the host refuses",
     [](Host&) { simw_qelInput_sendKeyin(("vba run Set " + std::string(250, 'a')).c_str(), 1, 0, nullptr); },
     "the host refused a key-in"},
    {"a message past 255 bytes",
     [](Host& h) {
         h.setCodePage(1252);
         std::string line = "ERROR -> " + std::string(250, '\xE9');  // 259 bytes in 1252, more in UTF-8
         simw_qelOutput_messageCenter(10, line.c_str(), line.c_str(), 0);
     },
     "a message of 259 bytes"},
    {"a 255-byte message that is longer in UTF-8",
     [](Host& h) {
         h.setCodePage(1252);
         std::string line(255, '\xE9');
         simw_qelOutput_messageCenter(10, line.c_str(), line.c_str(), 0);
     },
     ""},
    // The dialog's arrays.
    {"an id array never released",
     [](Host& h) {
         h.run(".dialog document 12 345");
         simw_vxApi_DocumentSelectDlg(&gUnreleased);
     },
     "dialog id arrays never released"},
    {"a release of memory not the client's",
     [](Host&) {
         VxId mine[2] = {0, 0};
         simw_vxApi_Free(mine);
     },
     "releases of memory the vault client did not hand out"},
    // What one key-in must do after a failure.
    {"a copy-out reply after a failed copy-out",
     [](Host& h) {
         h.run(".fail vxApi_CopyOutDocument 0");
         copyOutPlan();
         simw_qelInput_sendKeyin("vba run CopyoutTandrelInputFile a|b|c", 1, 0, nullptr);
     },
     "a copy-out reply after a failed copy-out"},
    {"a copy-out reply in the key-in after the failed one",
     [](Host& h) {
         h.run(".fail vxApi_CopyOutDocument 0");
         copyOutPlan();
         h.run("vba run Next");
         copyOutPlan();
         simw_qelInput_sendKeyin("vba run CopyoutTandrelInputFile a|b|c", 1, 0, nullptr);
     },
     ""},
    {"a failed creation not reported",
     [](Host& h) {
         h.run(".fail vxApi_CreateDocument 0");
         createPlan();
     },
     "a failed creation shown in 0 messages"},
    {"a failed creation reported as something else",
     [](Host& h) {
         h.run(".fail vxApi_CreateDocument 0");
         createPlan();
         simw_qelOutput_messageCenter(10, "ERROR -> somewhere", "ERROR -> somewhere", 0);
     },
     "the first \"ERROR -> somewhere\""},
    {"a failed creation reported, and the message center refusing it",
     [](Host& h) {
         h.run(".fail vxApi_CreateDocument 0");
         h.run(".fail qelOutput_messageCenter 1");
         createPlan();
         simw_qelOutput_messageCenter(10, "VaultId=12 ...", "VaultId=12 ...", 0);
     },
     ""},
    {"a deletion with no creation after it",
     [](Host&) { simw_vxApi_DeleteDocument(VX_DELETE_DOCUMENT, 12, 345); },
     "a document deleted and no creation tried after it"},
    {"a deletion and its replacement",
     [](Host& h) {
         vbtest::writeFile(h.local("C:\\work\\plan.dgn"), "plan");
         simw_vxApi_DeleteDocument(VX_DELETE_DOCUMENT, 12, 345);
         EXPECT_NE(createPlan(), 0);
     },
     ""},
    // The local files.
    {"a file beside the root",
     [](Host& h) { vbtest::writeFile(h.root().parent_path() / "plan.dgn", "x"); },
     "written beside the root"},
};

TEST(Invariants, EachBreachIsNamedAndNothingElse) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Host h;
        c.act(h);
        const std::vector<std::string> broken = invariants::violations(scopeOf(h));
        simw_vxApi_Free(gUnreleased.projectIds);
        simw_vxApi_Free(gUnreleased.documentIds);
        gUnreleased = {};
        if (*c.named == '\0') {
            EXPECT_TRUE(broken.empty()) << broken.front();
            continue;
        }
        ASSERT_EQ(broken.size(), 1u) << (broken.empty() ? "nothing named" : broken.back());
        EXPECT_NE(broken[0].find(c.named), std::string::npos) << broken[0];
    }
}

}  // namespace
