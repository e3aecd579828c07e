// The edit distance behind "did you mean" (sim/model/text.cpp): it measures
// only the cells near the diagonal, and must give what the whole table gives
// wherever that is within the bound, and bound + 1 beyond it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "world.hpp"

namespace {

// The whole table, without case.
size_t fullDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
            d[i][j] = std::min({d[i - 1][j - 1] + (same ? 0 : 1), d[i - 1][j] + 1, d[i][j - 1] + 1});
        }
    return d[a.size()][b.size()];
}

TEST(EditDistance, NearTheDiagonalItIsTheWholeTablesDistance) {
    struct Case {
        const char* a;
        const char* b;
        size_t bound, distance;
    } cases[] = {
        {"vxApi_CopyOut", "vxapi_copyout", 2, 0},  {"vxApi_CopyOt", "vxApi_CopyOut", 2, 1},
        {"", "abc", 3, 3},                          {"", "abc", 2, 3},  // beyond: bound + 1
        {"kitten", "sitting", 3, 3},                {"kitten", "sitting", 2, 3},
        {"abcdef", "badcfe", 2, 3},                 {"a", "", 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sim::editDistance(c.a, c.b, c.bound), c.distance) << c.a << " / " << c.b << " within " << c.bound;
    // Short words of a small alphabet, so that near and far pairs both come up.
    std::mt19937 random(7);
    auto word = [&] {
        std::string w(random() % 9, ' ');
        for (auto& ch : w) ch = "abAB_x"[random() % 6];
        return w;
    };
    for (int n = 0; n < 5000; ++n) {
        std::string a = word(), b = word();
        size_t bound = random() % 5, full = fullDistance(a, b);
        EXPECT_EQ(sim::editDistance(a, b, bound), std::min(full, bound + 1)) << a << " / " << b << " within " << bound;
    }
}

}  // namespace
