// vlkapi: entry points of the stand-in, each forwarded to the world core.
#define VX_BUILDING_CLIENT
#include "simworld_ops.h"

extern "C" {

VX_API int VX_CDECL vkmMain_getActiveMDocument(int *documentType, VxId *projectId, VxId *documentId, int modelRef, int *modelId, wchar_t *fileName, int capacity) { return simw_vkmMain_getActiveMDocument(documentType, projectId, documentId, modelRef, modelId, fileName, capacity); }

}  // extern "C"
