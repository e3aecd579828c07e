// The vault client's operations of vaultwin, its two dialogs and the
// release of what the document dialog hands out, as the stand-in carries
// them out.
#include <algorithm>

#include "call.hpp"
#include "wrapper.hpp"

using namespace sim;

namespace sim::bodies {

// The document dialog answers from the queue, else asks an interactive host,
// else is cancelled. On 1 it hands out one-element id arrays that only
// vxApi_Free may release.
int vxApi_DocumentSelectDlg(Output& out, VxDocumentSelectParam* param) {
    if (!param) return 0;
    World& w = world();
    DocumentAnswer a;
    if (!w.documentAnswers.empty()) {
        a = w.documentAnswers.front();
        w.documentAnswers.pop_front();
    } else if (w.documentPrompt) {
        a = w.documentPrompt();
    }
    if (a.result == 1) {
        auto* projects = static_cast<VxId*>(std::malloc(sizeof(VxId)));
        auto* documents = static_cast<VxId*>(std::malloc(sizeof(VxId)));
        if (!projects || !documents) {
            std::free(projects);
            std::free(documents);
            return 0;
        }
        *projects = a.project;
        *documents = a.document;
        w.dialogArrays.insert(projects);
        w.dialogArrays.insert(documents);
        param->projectIds = projects;
        param->documentIds = documents;
        out.wrote(std::to_string(a.project) + "," + std::to_string(a.document));
    }
    return a.result;
}

VxId vxApi_SelectProjectDlg(int /*parentWindow*/, const WideChar* /*title*/, int /*flags*/) {
    World& w = world();
    VxId id = 0;
    if (!w.projectAnswers.empty()) {
        id = w.projectAnswers.front().value_or(0);
        w.projectAnswers.pop_front();
    } else if (w.projectPrompt) {
        id = w.projectPrompt();
    }
    return id;
}

// No result: the status is what the trace shows, -1 for memory the client
// did not hand out (or released already), which is never touched.
int vxApi_Free(void* memory) {
    World& w = world();
    if (!memory) return 0;
    if (!w.dialogArrays.erase(memory)) {
        ++w.badFrees;
        return -1;
    }
    std::free(memory);
    return 0;
}

}  // namespace sim::bodies

#define SIMW_FAILURE 0
#include "wrappers.h"
#include "vaultwin.ops"
