/*
 * Builds the whole report as one string in memory and leaves storing it to the caller. A first
 * pass over the cases counts them, because the totals stand in the opening tags, and a second
 * writes the elements. Names, messages and details go through xml(), which copies the sequences
 * utf8Length() accepts and escapes the rest. Nothing is kept between calls.
 */
#include "junit.hpp"

#include <cstdio>

namespace hostsim {

namespace {

// The length of the UTF-8 sequence at s[i], or 0 when it is none.
size_t utf8Length(const std::string& s, size_t i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    unsigned long cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < n; ++k) {
        unsigned char c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (c & 0x3F);
    }
    // Indexed by n: the least code point that needs n bytes, so an overlong form is refused. C0 AF
    // decodes to 0x2F, below 0x80, and gives 0.
    static const unsigned long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // Surrogates, U+FFFE and U+FFFF are no XML characters, however well formed their bytes: ED A0
    // 80 decodes to 0xD800 and is refused.
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
    return n;
}

// A text as XML character data or an attribute value.
std::string xml(const std::string& s, bool attribute) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        size_t n = utf8Length(s, i);
        unsigned char b = static_cast<unsigned char>(c);
        // Line ends and tabs stay as they are in element text, but an XML parser would turn them
        // into spaces in an attribute.
        if (n == 0 || (b < 0x20 && c != '\n' && c != '\t') || b == 0x7F || (attribute && (c == '\n' || c == '\t'))) {
            if (c == '\n') out += "\\n";
            else if (c == '\t') out += "\\t";
            else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", b);
                out += hex;
            }
            // One byte only, so that the next is looked at afresh: E2 82 41 comes out as
            // \xE2\x82A.
            ++i;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        default: out.append(s, i, n);
        }
        i += n;
    }
    return out;
}

std::string secondsText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

}  // namespace

std::string junitReport(const std::string& suiteName, const std::vector<CaseReport>& cases, double seconds) {
    size_t failures = 0, errors = 0;
    // A passed case adds 0 whichever counter its error flag picks, so the two counts add up to the
    // cases that did not pass.
    for (const auto& c : cases) (c.error ? errors : failures) += c.passed ? 0 : 1;
    std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" + std::to_string(failures) +
                         "\" errors=\"" + std::to_string(errors) + "\"";
    std::string suite = xml(suiteName, true);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"hostsim test\"" + counts +
                      " time=\"" + secondsText(seconds) + "\">\n  <testsuite name=\"" + suite + "\"" + counts +
                      " skipped=\"0\" time=\"" + secondsText(seconds) + "\">\n";
    for (const auto& c : cases) {
        out += "    <testcase name=\"" + xml(c.name, true) + "\" classname=\"" + suite + "\" time=\"" +
               secondsText(c.seconds) + "\"";
        if (c.passed) {
            out += "/>\n";
            continue;
        }
        const char* element = c.error ? "error" : "failure";
        out += std::string(">\n      <") + element + " message=\"" + xml(c.message, true) + "\" type=\"" +
               (c.error ? "session" : "transcript") + "\">" + xml(c.detail, false) + "</" + element +
               ">\n    </testcase>\n";
    }
    return out + "  </testsuite>\n</testsuites>\n";
}

}  // namespace hostsim
