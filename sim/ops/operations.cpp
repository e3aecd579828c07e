// The platform operations of the table (platform/operations), as the platform headers
// declare them and as the trace and the fault directives name them.
#include "call.hpp"
#include "wrapper.hpp"

#include <type_traits>

namespace sim {

namespace {

template <typename T>
constexpr bool unsignedResult() {
    if constexpr (std::is_void_v<T>)
        return false;
    else
        return std::is_unsigned_v<T>;
}

template <typename T>
constexpr unsigned resultBytes() {
    if constexpr (std::is_void_v<T>)
        return 0;
    else
        return sizeof(T);
}

#define SIMW_IS_PLATFORM_FAULTABLE true
#define SIMW_IS_PLATFORM_FIXED false
#define SIMW_ROW(header, name, result, faults) \
    {header, #name, SIMW_IS_##faults, unsignedResult<result>(), resultBytes<result>(), \
     wrap::kTextOf[static_cast<size_t>(OpId::name)]},
#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) SIMW_ROW(#name, name, result, faults)
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) \
    SIMW_ROW("qelCrt_" #name, name, result, faults)
#define PLATFORM_CRT_VARIADIC(result, name, params, faults, resultRole, roles) \
    SIMW_ROW("qelCrt_" #name, name, result, faults)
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
