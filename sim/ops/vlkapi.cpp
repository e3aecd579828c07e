// The host's vault integration module (vlkapi): the active document.
#include <algorithm>

#include "call.hpp"
#include "simworld_ops.h"

using namespace sim;

extern "C" {

int simw_vkmMain_getActiveMDocument(int* documentType, VxId* projectId, VxId* documentId, int modelRef,
                                    int* modelId, wchar_t* fileName, int capacity) {
    return guarded(0, [&] {
        Call c("vkmMain_getActiveMDocument",
               argPtr(documentType, "&type"), argPtr(projectId, "&project"), argPtr(documentId, "&document"),
                argInt(modelRef), argPtr(modelId, "&model"), argPtr(fileName, "buf"), argInt(capacity));
        if (c.faulted()) return c.injectedResult();
        const auto& a = world().active;
        if (documentType) *documentType = a.open ? 1 : 0;
        if (modelId) *modelId = 0;
        if (projectId) *projectId = a.project;
        if (documentId) *documentId = a.document;
        if (fileName && capacity > 0) fillWide(fileName, capacity, widen(a.fileName));
        c.out(std::to_string(a.project) + "," + std::to_string(a.document));
        return c.ret(a.open && a.project != 0 ? 1 : 0);
    });
}

}  // extern "C"
