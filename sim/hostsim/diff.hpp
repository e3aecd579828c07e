// A unified diff of two line lists, for --check.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

// Empty when the two are equal; otherwise "--- a", "+++ b" and hunks with
// three lines of context.
std::string unifiedDiff(const std::vector<std::string>& a, const std::vector<std::string>& b,
                        const std::string& nameA, const std::string& nameB);

}  // namespace hostsim
