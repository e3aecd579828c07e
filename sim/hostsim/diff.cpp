#include "diff.hpp"

#include <algorithm>

namespace hostsim {

namespace {

struct Op {
    char kind;  // ' ', '-', '+'
    size_t a, b;  // line indexes in a and b
};

// The edit script by the longest common subsequence; transcripts are small.
std::vector<Op> editScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    size_t n = a.size(), m = b.size();
    std::vector<std::vector<unsigned>> lcs(n + 1, std::vector<unsigned>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::vector<Op> ops;
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            ops.push_back({' ', i++, j++});
        } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
            ops.push_back({'-', i++, j});  // within a change, the old lines come first
        } else {
            ops.push_back({'+', i, j++});
        }
    }
    return ops;
}

}  // namespace

std::string unifiedDiff(const std::vector<std::string>& a, const std::vector<std::string>& b,
                        const std::string& nameA, const std::string& nameB) {
    if (a == b) return "";
    const size_t context = 3;
    std::vector<Op> ops = editScript(a, b);
    std::string out = "--- " + nameA + "\n+++ " + nameB + "\n";
    // A hunk is a run of lines within three lines of some change.
    std::vector<bool> shown(ops.size(), false);
    for (size_t k = 0; k < ops.size(); ++k)
        if (ops[k].kind != ' ')
            for (size_t x = k >= context ? k - context : 0; x < ops.size() && x <= k + context; ++x) shown[x] = true;
    size_t k = 0;
    while (k < ops.size()) {
        if (!shown[k]) {
            ++k;
            continue;
        }
        size_t start = k, aLen = 0, bLen = 0;
        std::string body;
        for (; k < ops.size() && shown[k]; ++k) {
            const Op& op = ops[k];
            if (op.kind != '+') ++aLen;
            if (op.kind != '-') ++bLen;
            body += op.kind;
            body += op.kind == '+' ? b[op.b] : a[op.a];
            body += '\n';
        }
        size_t aStart = ops[start].a, bStart = ops[start].b;
        out += "@@ -" + std::to_string(aLen ? aStart + 1 : aStart) + "," + std::to_string(aLen) + " +" +
               std::to_string(bLen ? bStart + 1 : bStart) + "," + std::to_string(bLen) + " @@\n" + body;
    }
    return out;
}

}  // namespace hostsim
