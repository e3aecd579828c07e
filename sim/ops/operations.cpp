// The platform operations of the table (platform/operations), as the platform headers
// declare them and as the trace and the fault directives name them.
#include "call.hpp"
#include "wrapper.hpp"

namespace sim {

namespace {

#define SIMW_IS_PLATFORM_FAULTABLE true
#define SIMW_IS_PLATFORM_FIXED false
#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) {#name, #name, SIMW_IS_##faults},
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) {"qelCrt_" #name, #name, SIMW_IS_##faults},
#define PLATFORM_CRT_VARIADIC(result, name, params, faults, resultRole, roles) {"qelCrt_" #name, #name, SIMW_IS_##faults},
const Operation kOperations[] = {
#include "operations.h"
};

// The wrappers find their row by its place (OpId): both lists come from the
// same rows in the same order.
static_assert(std::size(kOperations) == static_cast<size_t>(OpId::count_));

}  // namespace

const Operation* operationsBegin() { return std::begin(kOperations); }
const Operation* operationsEnd() { return std::end(kOperations); }

bool faultable(const std::string& traced) {
    for (const Operation* op = operationsBegin(); op != operationsEnd(); ++op)
        if (op->faultable && traced == op->traced) return true;
    return false;
}

}  // namespace sim
