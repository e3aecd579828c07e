// The unified diff that --check prints.
#include <gtest/gtest.h>

#include "diff.hpp"

namespace {

using Lines = std::vector<std::string>;

Lines numbered(size_t n) {
    Lines out;
    for (size_t i = 0; i < n; ++i) out.push_back("line " + std::to_string(i));
    return out;
}

TEST(Diff, HunksHaveThreeLinesOfContextAndTheOldLinesFirst) {
    Lines many = numbered(10000), changed = many, twice = numbered(20);
    changed[5000] = "new";
    Lines twiceChanged = twice;
    twiceChanged[2] = "a";
    twiceChanged[17] = "b";
    struct Case {
        const char* what;
        Lines a, b;
        std::string hunks;
    } cases[] = {
        {"equal", {"x", "y"}, {"x", "y"}, ""},
        {"a line added at the end", {"x", "y"}, {"x", "y", "z"}, "@@ -1,2 +1,3 @@\n x\n y\n+z\n"},
        {"the first line removed", {"x", "y", "z"}, {"y", "z"}, "@@ -1,3 +1,2 @@\n-x\n y\n z\n"},
        {"from nothing", {}, {"x"}, "@@ -0,0 +1,1 @@\n+x\n"},
        {"one change in a long transcript", many, changed,
         "@@ -4998,7 +4998,7 @@\n line 4997\n line 4998\n line 4999\n-line 5000\n+new\n line 5001\n line 5002\n"
         " line 5003\n"},
        {"two changes far apart", twice, twiceChanged,
         "@@ -1,6 +1,6 @@\n line 0\n line 1\n-line 2\n+a\n line 3\n line 4\n line 5\n"
         "@@ -15,6 +15,6 @@\n line 14\n line 15\n line 16\n-line 17\n+b\n line 18\n line 19\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string d = hostsim::unifiedDiff(c.a, c.b, "want", "got");
        EXPECT_EQ(d, c.hunks.empty() ? "" : "--- want\n+++ got\n" + c.hunks);
    }
}

}  // namespace
