// The unified diff that --check and hostsim test print.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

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

// The diff d applied to a, each context and removed line checked against a;
// changes counts the lines removed and added.
Lines applied(const std::string& d, const Lines& a, size_t& changes) {
    std::istringstream in(d);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "--- a");
    std::getline(in, line);
    EXPECT_EQ(line, "+++ b");
    Lines patched;
    size_t at = 0;
    changes = 0;
    while (std::getline(in, line)) {
        if (line.rfind("@@ -", 0) == 0) {
            size_t start = std::stoul(line.substr(4));
            size_t count = std::stoul(line.substr(line.find(',') + 1));
            size_t first = count ? start - 1 : start;
            EXPECT_GE(first, at);
            while (at < first && at < a.size()) patched.push_back(a[at++]);
            continue;
        }
        if (line.empty()) {
            ADD_FAILURE() << "an empty line in the diff";
            return patched;
        }
        if (line[0] == '+') {
            patched.push_back(line.substr(1));
            ++changes;
            continue;
        }
        if (at >= a.size() || a[at] != line.substr(1)) {
            ADD_FAILURE() << "the diff's line does not match the old line " << at + 1 << ": " << line;
            return patched;
        }
        ++at;
        if (line[0] == ' ')
            patched.push_back(line.substr(1));
        else
            ++changes;
    }
    while (at < a.size()) patched.push_back(a[at++]);
    return patched;
}

// The diff applied to the old lines gives the new ones, and it changes no
// more lines than it must (the lines of neither side that are not in their
// longest common subsequence), for sequences drawn from a few lines, where
// many matches compete, and for sides that share nothing.
TEST(Diff, TheHunksTurnTheOldLinesIntoTheNewWithTheFewestChanges) {
    std::mt19937 random(20261221);
    for (int round = 0; round < 400; ++round) {
        const int alphabet = round % 4 == 3 ? 40 : 3;
        auto draw = [&](size_t most) {
            Lines out(random() % (most + 1));
            for (auto& l : out) l = std::string(1, static_cast<char>('a' + random() % alphabet));
            return out;
        };
        Lines a = draw(round < 200 ? 12 : 60), b = draw(round < 200 ? 12 : 60);
        if (round % 10 == 9)
            for (auto& l : b) l += "'";  // nothing in common
        SCOPED_TRACE("round " + std::to_string(round));
        std::string d = hostsim::unifiedDiff(a, b, "a", "b");
        if (a == b) {
            EXPECT_EQ(d, "");
            continue;
        }
        size_t changes = 0;
        EXPECT_EQ(applied(d, a, changes), b) << d;
        // The longest common subsequence, by the table.
        std::vector<std::vector<size_t>> lcs(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
        for (size_t i = a.size(); i-- > 0;)
            for (size_t j = b.size(); j-- > 0;)
                lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        EXPECT_EQ(changes, a.size() + b.size() - 2 * lcs[0][0]) << d;
    }
}

// Transcripts that differ in thousands of places, of either length first:
// the diff still turns one into the other. (Past a few thousand differences
// the search keeps a bounded store of its paths and goes on from the
// furthest it reached, so the diff may then be longer than the shortest.)
TEST(Diff, ManyDifferencesStillGiveADiffThatTurnsTheOldLinesIntoTheNew) {
    std::mt19937 random(7);
    auto draw = [&](size_t n) {
        Lines out(n);
        for (auto& l : out) l = std::string(1, static_cast<char>('a' + random() % 10));
        return out;
    };
    for (auto [na, nb] : {std::pair<size_t, size_t>{8000, 7000}, {7000, 8000}}) {
        SCOPED_TRACE(std::to_string(na) + " and " + std::to_string(nb) + " lines");
        Lines a = draw(na), b = draw(nb);
        size_t changes = 0;
        EXPECT_TRUE(applied(hostsim::unifiedDiff(a, b, "a", "b"), a, changes) == b);
        EXPECT_GE(changes, na > nb ? na - nb : nb - na);
    }
}

// The process's peak memory so far, in bytes.
size_t peakBytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<size_t>(usage.ru_maxrss) * 1024;
#endif
}

// Two long transcripts that differ at both ends: nothing is common at the
// head or the tail, and the diff's memory stays linear in the lines (a table
// of every pair of lines took 1.6 GB here).
TEST(Diff, TwoLongTranscriptsThatDifferAtBothEndsTakeMemoryLinearInTheirLines) {
    Lines a = numbered(20000), b = a;
    a.front() = "first, old";
    b.front() = "first, new";
    b.back() = "last, new";
    size_t before = peakBytes();
    std::string d = hostsim::unifiedDiff(a, b, "want", "got");
    size_t grown = peakBytes() - before;
    EXPECT_EQ(d, "--- want\n+++ got\n@@ -1,4 +1,4 @@\n-first, old\n+first, new\n line 1\n line 2\n line 3\n"
                 "@@ -19997,4 +19997,4 @@\n line 19996\n line 19997\n line 19998\n-line 19999\n+last, new\n");
    EXPECT_LT(grown, size_t(64) << 20) << "the diff took " << (grown >> 20) << " MB more";
}

}  // namespace
