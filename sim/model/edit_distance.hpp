// How far apart two names are, for the "did you mean" of a misspelt one.
#pragma once

#include <cstddef>
#include <string>

namespace sim {

// The edit distance of two names, ignoring ASCII case (insertions, deletions
// and substitutions of one character each); bound + 1 for any distance
// beyond bound, which it stops measuring at.
size_t editDistance(const std::string& a, const std::string& b, size_t bound);

}  // namespace sim
