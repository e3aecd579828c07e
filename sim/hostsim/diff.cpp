#include "diff.hpp"

#include <algorithm>

namespace hostsim {

namespace {

struct Op {
    char kind;  // ' ', '-', '+'
    size_t a, b;  // line indexes in a and b
};

// The edit script: the common head and tail as they are, the longest common
// subsequence of what lies between. A transcript that differs in a few places
// keeps the table small however long it is.
std::vector<Op> editScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    size_t n = a.size() - tail, m = b.size() - tail;
    std::vector<std::vector<unsigned>> lcs(n - head + 1, std::vector<unsigned>(m - head + 1, 0));
    auto at = [&](size_t i, size_t j) -> unsigned& { return lcs[i - head][j - head]; };
    for (size_t i = n; i-- > head;)
        for (size_t j = m; j-- > head;)
            at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::vector<Op> ops;
    for (size_t k = 0; k < head; ++k) ops.push_back({' ', k, k});
    size_t i = head, j = head;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            ops.push_back({' ', i++, j++});
        } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
            ops.push_back({'-', i++, j});  // within a change, the old lines come first
        } else {
            ops.push_back({'+', i, j++});
        }
    }
    for (size_t k = 0; k < tail; ++k) ops.push_back({' ', n + k, m + k});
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
