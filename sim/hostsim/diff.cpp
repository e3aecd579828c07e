#include "diff.hpp"

#include <string_view>
#include <unordered_map>

#include <dtl/dtl.hpp>

namespace hostsim {

namespace {

struct Op {
    char kind;  // ' ', '-', '+'
    size_t a, b;  // line indexes in a and b
};

// The edit script in memory linear in the lines, whatever they hold:
// - the common head and tail are kept as they are;
// - each line of what lies between becomes a number, the same for equal
//   lines, so the diff compares numbers and holds no copy of a line;
// - a line that has no equal on the other side is certainly removed or
//   added, and is left out of the comparison: a transcript that differs
//   everywhere costs nothing to compare;
// - the rest goes to dtl's O(NP) algorithm (Wu, Manber, Myers), whose path
//   store is bounded, so its memory is linear in the lines and its time in
//   the lines times the differences.
// Within a change the old lines come first.
std::vector<Op> editScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    const size_t n = a.size() - tail, m = b.size() - tail;

    // Each distinct line a number; how often it is on each side.
    std::unordered_map<std::string_view, int> number;
    std::vector<int> ia, ib;
    std::vector<std::pair<size_t, size_t>> seen;  // per number: lines in a, lines in b
    auto numbered = [&](const std::string& line) {
        auto [it, added] = number.emplace(line, static_cast<int>(seen.size()));
        if (added) seen.emplace_back(0, 0);
        return it->second;
    };
    for (size_t i = head; i < n; ++i) {
        ia.push_back(numbered(a[i]));
        ++seen[static_cast<size_t>(ia.back())].first;
    }
    for (size_t j = head; j < m; ++j) {
        ib.push_back(numbered(b[j]));
        ++seen[static_cast<size_t>(ib.back())].second;
    }
    std::unordered_map<std::string_view, int>().swap(number);

    // Only the lines that have an equal on the other side are compared;
    // keptA[k] is the index in a of the kth of them.
    std::vector<int> sa, sb;
    std::vector<size_t> keptA, keptB;
    for (size_t k = 0; k < ia.size(); ++k)
        if (seen[static_cast<size_t>(ia[k])].second) {
            sa.push_back(ia[k]);
            keptA.push_back(head + k);
        }
    for (size_t k = 0; k < ib.size(); ++k)
        if (seen[static_cast<size_t>(ib[k])].first) {
            sb.push_back(ib[k]);
            keptB.push_back(head + k);
        }
    std::vector<int>().swap(ia);
    std::vector<int>().swap(ib);

    // The matched pairs (index in a, index in b), in order.
    std::vector<std::pair<size_t, size_t>> matched;
    if (!sa.empty() && !sb.empty()) {
        dtl::Diff<int, std::vector<int>> d(sa, sb);
        d.compose();
        // The script's steps in order, counted here: the line numbers dtl
        // records lose their offset once its path store has been refilled.
        size_t x = 0, y = 0;
        for (const auto& step : d.getSes().getSequence()) {
            if (step.second.type == dtl::SES_COMMON) matched.emplace_back(keptA[x], keptB[y]);
            if (step.second.type != dtl::SES_ADD) ++x;
            if (step.second.type != dtl::SES_DELETE) ++y;
        }
    }
    matched.emplace_back(n, m);  // the tail starts with a match of nothing

    std::vector<Op> ops;
    ops.reserve(head + matched.size() + (n - head) + (m - head) + tail);
    for (size_t k = 0; k < head; ++k) ops.push_back({' ', k, k});
    size_t i = head, j = head;
    for (const auto& [ma, mb] : matched) {
        for (; i < ma; ++i) ops.push_back({'-', i, j});
        for (; j < mb; ++j) ops.push_back({'+', i, j});
        if (ma < n) ops.push_back({' ', i++, j++});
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
