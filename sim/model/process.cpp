/*
 * Asks the platform for the id, through GetCurrentProcessId on Windows and getpid elsewhere,
 * widened to long long.
 */
#include "process.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace sim {

long long ownProcessId() {
#if defined(_WIN32)
    return static_cast<long long>(GetCurrentProcessId());
#else
    return static_cast<long long>(getpid());
#endif
}

}  // namespace sim
