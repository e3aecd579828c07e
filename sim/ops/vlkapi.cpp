// The host's vault integration module (vlkapi): the active document.
#include <algorithm>

#include "call.hpp"
#include "wrapper.hpp"

using namespace sim;

namespace sim::bodies {

int vkmMain_getActiveMDocument(Output& out, int* documentType, VxId* projectId, VxId* documentId, int /*modelRef*/,
                               int* modelId, WideChar* fileName, int capacity) {
    const auto& a = world().active;
    WideText name = widen(a.fileName);
    // A file name longer than the buffer is answered as the host variant
    // says; when that is to fail, the ids are still given (they need no
    // buffer), the name is empty and the result is 0.
    bool fits = fileName && name.size() < static_cast<size_t>(capacity);
    bool answered = fits || !fileName || capacity < 1 || shortLookupSucceeds(fileName, capacity, name);
    if (documentType) *documentType = a.open ? 1 : 0;
    if (modelId) *modelId = 0;
    if (projectId) *projectId = a.project;
    if (documentId) *documentId = a.document;
    if (fits) fillWide(fileName, capacity, name);
    out.wrote(std::to_string(a.project) + "," + std::to_string(a.document));
    if (!answered) {
        fillWide(fileName, capacity, SIM_WIDE(""));
        return 0;
    }
    return a.open && a.project != 0 ? 1 : 0;
}

}  // namespace sim::bodies

namespace sim::wrap {

// An armed text is the active document's file name (cut to the buffer); its
// ids are the world's. A null text is a failed lookup: the name empty, 0.
int injected(Op<OpId::vkmMain_getActiveMDocument>, Call& c, Output& out, int* documentType, VxId* projectId,
             VxId* documentId, int modelRef, int* modelId, WideChar* fileName, int capacity) {
    const Fault& f = *c.fault();
    if (f.kind == Fault::Kind::Result) return c.injectedResult();
    int r = bodies::vkmMain_getActiveMDocument(out, documentType, projectId, documentId, modelRef, modelId,
                                               fileName, capacity);
    if (f.kind == Fault::Kind::NullText) {
        fillWide(fileName, capacity, SIM_WIDE(""));
        return c.ret(0);
    }
    fillWide(fileName, capacity, widen(f.text));
    return c.ret(r);
}

}  // namespace sim::wrap

#define SIMW_FAILURE 0
#include "wrappers.h"
#include "vlkapi.ops"
