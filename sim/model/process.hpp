// This process's own id: the mark of the temporaries and the lock a process
// holds, and of the test folders a run makes.
#pragma once

namespace sim {

long long ownProcessId();

}  // namespace sim
