// The vault client's operations of vaultwin, its two dialogs and the
// release of what the document dialog hands out, as the stand-in carries
// them out.
#include <algorithm>

#include "call.hpp"
#include "simworld_ops.h"

using namespace sim;

extern "C" {

// The document dialog answers from the queue, else asks an interactive host,
// else is cancelled. On 1 it hands out one-element id arrays that only
// vxApi_Free may release.
int simw_vxApi_DocumentSelectDlg(VxDocumentSelectParam* param) {
    return guarded(0, [&] {
        Call c("vxApi_DocumentSelectDlg",
               param ? argHex(param->flags) : "null", param ? argHex(param->dialogId) : "null");
        if (c.faulted()) return c.injectedResult();
        if (!param) return c.ret(0);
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
                return c.ret(0);
            }
            *projects = a.project;
            *documents = a.document;
            w.dialogArrays.insert(projects);
            w.dialogArrays.insert(documents);
            param->projectIds = projects;
            param->documentIds = documents;
            c.out(std::to_string(a.project) + "," + std::to_string(a.document));
        }
        return c.ret(a.result);
    });
}

VxId simw_vxApi_SelectProjectDlg(int parentWindow, const WideChar* title, int flags) {
    return guarded(0, [&] {
        Call c("vxApi_SelectProjectDlg", argInt(parentWindow), argText(title), argInt(flags));
        if (c.faulted()) return c.injectedResult();
        World& w = world();
        VxId id = 0;
        if (!w.projectAnswers.empty()) {
            id = w.projectAnswers.front().value_or(0);
            w.projectAnswers.pop_front();
        } else if (w.projectPrompt) {
            id = w.projectPrompt();
        }
        return c.ret(id);
    });
}

void simw_vxApi_Free(void* memory) {
    guarded(0, [&] {
        Call c("vxApi_Free", argPtr(memory, "array"));
        World& w = world();
        if (!memory) return c.ret(0);
        if (!w.dialogArrays.erase(memory)) {
            ++w.badFrees;  // not the client's, or released already: never touch it
            return c.ret(-1);
        }
        std::free(memory);
        return c.ret(0);
    });
}

}  // extern "C"
