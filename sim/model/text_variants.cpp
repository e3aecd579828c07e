/*
 * Pairs the names of the answers a simulated host can give with functions that set them, and
 * translates between comma-separated lists of those names and a HostVariants value. Parsing a list
 * runs the functions of the names it holds; naming a value goes the other way, by testing which
 * functions would leave it as it is. A hostprobe report is first reduced to such a list and sets
 * nothing itself. Where input can be refused, the reason comes back as text, and the output is
 * written only on success.
 */
#include "text_variants.hpp"

#include <sstream>

namespace sim {

const std::vector<HostVariant>& hostVariants() {
    // Built once, on the first call, and never changed, so pointers into it stay good, as
    // parseHostVariants needs. The flag before each function only marks the default: the value
    // itself comes from the member initializers of HostVariants, and the two must agree.
    static const std::vector<HostVariant> all = {
        {"lacking-substituted", "lacking",
         "a character the code page lacks becomes the default character, and the conversion succeeds "
         "(Windows' way)",
         true, [](HostVariants& v) { v.lacking = LackingChar::Substituted; }},
        {"lacking-substituted-error", "lacking",
         "a character the code page lacks becomes the default character, and the conversion fails",
         false, [](HostVariants& v) { v.lacking = LackingChar::SubstitutedError; }},
        {"lacking-refused", "lacking",
         "a text with a character the code page lacks is not converted: nothing written, and it fails",
         false, [](HostVariants& v) { v.lacking = LackingChar::Refused; }},
        {"long-cut-error", "long",
         "a host text longer than the buffer is cut between characters, and the operation fails",
         true, [](HostVariants& v) { v.longText = LongText::CutError; }},
        {"long-cut-silent", "long",
         "a host text longer than the buffer is cut between characters, and the operation succeeds",
         false, [](HostVariants& v) { v.longText = LongText::CutSilent; }},
        {"long-refused", "long",
         "a host text longer than the buffer is not written at all, and the operation fails",
         false, [](HostVariants& v) { v.longText = LongText::Refused; }},
        {"lookup-fails", "lookup",
         "a vault lookup into a buffer too small fails with an empty text and the error \"Buffer too small\"",
         true, [](HostVariants& v) { v.lookup = ShortLookup::Fails; }},
        {"lookup-cut", "lookup",
         "a vault lookup into a buffer too small writes the text cut to the buffer, and succeeds",
         false, [](HostVariants& v) { v.lookup = ShortLookup::Cut; }},
        {"lookup-untouched", "lookup",
         "a vault lookup into a buffer too small writes nothing into it, and succeeds",
         false, [](HostVariants& v) { v.lookup = ShortLookup::Untouched; }},
    };
    return all;
}

// Kept apart from hostVariants() so that the names offered for an unknown one, and the values a
// report may give, leave these out. Both share one family, so a list can hold only one of them.
const std::vector<HostVariant>& testHostVariants() {
    static const std::vector<HostVariant> all = {
        {"test-writes-past", "test",
         "(tests only) a host text cut to the buffer is written one unit past its capacity", false,
         [](HostVariants& v) { v.fault = TestFault::WritesPast; }},
        {"test-unterminated", "test",
         "(tests only) a host text cut to the buffer fills its capacity and has no terminator", false,
         [](HostVariants& v) { v.fault = TestFault::Unterminated; }},
    };
    return all;
}

std::string parseHostVariants(const std::string& list, HostVariants& out) {
    HostVariants v;
    std::vector<const HostVariant*> chosen;
    // Without this, the loop below would take an empty list for one empty name and refuse it.
    if (list.empty()) {
        out = v;
        return "";
    }
    size_t start = 0;
    // The bound includes the size, so a trailing comma yields a last, empty name, which is
    // refused: in "lookup-cut," the comma is at 10, start becomes 11, equal to the size, and one
    // more pass runs. After the last name, start is size + 1 and the loop ends.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        const HostVariant* found = nullptr;
        // The loop variable hides the parameter of the same name; past these loops, list is the
        // text again.
        for (const auto* list : {&hostVariants(), &testHostVariants()})
            for (const auto& h : *list)
                if (name == h.name) found = &h;
        if (!found) {
            std::string known;
            for (const auto& h : hostVariants()) known += std::string(known.empty() ? "" : ", ") + h.name;
            return "unknown host variant '" + name + "' (the variants: " + known + ")";
        }
        // The same name given twice is refused here too. The std::string makes this a comparison
        // of texts, not of two pointers.
        for (const HostVariant* c : chosen)
            if (std::string(c->family) == found->family)
                return std::string(c->name) + " and " + found->name + " answer the same question: name one of them";
        chosen.push_back(found);
        found->apply(v);
    }
    out = v;
    return "";
}

std::string hostVariantNames(const HostVariants& v) {
    std::string out;
    for (const auto* list : {&hostVariants(), &testHostVariants()})
        for (const auto& h : *list) {
            // A variant is in force if applying it to a copy changes nothing. A default value
            // gives "lacking-substituted,long-cut-error,lookup-fails", and no test name, as both
            // would change fault from None. A field added to HostVariants must join the
            // comparison, or its variants would all count as chosen.
            HostVariants probe = v;
            h.apply(probe);
            bool chosen = probe.lacking == v.lacking && probe.longText == v.longText && probe.lookup == v.lookup &&
                          probe.fault == v.fault;
            if (chosen) out += std::string(out.empty() ? "" : ",") + h.name;
        }
    return out;
}

namespace {

// The families a report names, with what each is about: the three of
// hostVariants() and the three the stand-in has one answer for.
struct ReportFamily {
    const char* name;
    const char* about;
    bool hasVariants;  // its value is a variant's name; otherwise "standard"
};
// A report must have a line for each row, so a new row makes reports without that family refused.
// The names of rows marked true must match the family texts in hostVariants().
const ReportFamily kReportFamilies[] = {
    {"lacking", "a character the code page lacks", true},
    {"long", "a text longer than the capacity", true},
    {"lookup", "a vault lookup into a buffer too small", true},
    {"crt", "the lent C runtime's conversions", false},
    {"names", "the file names", false},
    {"variables", "the configuration variables", false},
};

}  // namespace

std::string hostVariantsFromReport(const std::string& report, std::string& list) {
    std::istringstream in(report);
    std::string line;
    if (!std::getline(in, line) || line != "hostprobe report 1") return "not a hostprobe report (of format 1)";
    std::vector<std::string> named, seen;
    std::string uncovered;  // each family the report names none for
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("family ", 0) != 0) continue;
        // The prefix "family " is 7 long and holds no ": ", so colon is at least 7 and the
        // subtraction below cannot wrap.
        size_t colon = line.find(": ");
        if (colon == std::string::npos) return "a family line without its value: " + line;
        std::string family = line.substr(7, colon - 7), value = line.substr(colon + 2);
        const ReportFamily* f = nullptr;
        for (const auto& r : kReportFamilies)
            if (family == r.name) f = &r;
        if (!f) return "a family this hostsim does not know: " + family;
        seen.push_back(family);
        // Matched by prefix, so that details may follow the word; they are quoted in the reason.
        // The loop goes on, to gather all such families into one message.
        if (value.rfind("none", 0) == 0) {
            uncovered += std::string(uncovered.empty() ? "the host answers " : "; and ") + f->about +
                         " in a way no host variant covers (" + family + ": " + value + ")";
            continue;
        }
        if (value.rfind("unknown", 0) == 0) continue;  // not learnt: the family's default
        if (!f->hasVariants) {
            if (value != "standard") return "family " + family + ": " + value + " is no answer hostsim knows";
            continue;
        }
        bool known = false;
        // The family must match as well: "lookup-cut" given for "long" is refused.
        for (const auto& h : hostVariants()) known = known || (value == h.name && family == h.family);
        if (!known) return "family " + family + ": " + value + " is no variant of that family";
        named.push_back(value);
    }
    for (const auto& r : kReportFamilies) {
        bool there = false;
        for (const auto& s : seen) there = there || s == r.name;
        if (!there) return std::string("the report names no answer for ") + r.about + " (family " + r.name + ")";
    }
    // Comes after the check for absent families, so an incomplete report is refused as incomplete
    // first.
    if (!uncovered.empty()) return uncovered + "; hostsim does not simulate that host";
    // With "lacking-refused", "unknown" for long, "lookup-cut" and three times "standard", the
    // list is "lacking-refused,lookup-cut".
    list.clear();
    for (const auto& n : named) list += (list.empty() ? "" : ",") + n;
    return "";
}

}  // namespace sim
