// propstamp's publication over a vault made from the input: fuzzed document
// texts, folder names, state and workflow names, attribute columns and
// values, and fuzzed answers of the text operations.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "propstamp.h"
#include "support.hpp"

extern "C" int QelMain(int argc, char *argv[]);

namespace {

// A JSON string of fuzzed bytes taken as Latin-1, so the text is valid UTF-8;
// the bytes 0xF0 to 0xFF stand for characters outside the BMP (two UTF-16
// units each), so that the texts reach the wide buffers' limits too.
std::string text(FuzzedDataProvider& in, size_t max) {
    std::string raw = in.ConsumeRandomLengthString(max), out = "\"";
    for (unsigned char c : raw) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c >= 0xF0) {
            out += "\xF0\x9F\x98";  // U+1F600 and the fifteen after it, in UTF-8
            out += static_cast<char>(0x80 + (c - 0xF0));
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out + "\"";
}

std::string num(long long v) { return std::to_string(v); }
std::string quoted(long long v) { return "\"" + std::to_string(v) + "\""; }

// A vault of one folder chain, one document, one attribute table and
// perhaps its link, written as vault.json text.
std::string makeVault(FuzzedDataProvider& in, int& project, int& document) {
    int depth = in.ConsumeIntegralInRange(1, 3);
    std::string v = "{\"projects\":[";
    for (int i = 1; i <= depth; ++i)
        v += std::string(i > 1 ? "," : "") + "{\"id\":" + num(i) + ",\"parent\":" + num(i - 1) +
             ",\"name\":" + text(in, 40) + ",\"description\":" + text(in, 40) + "}";
    v += "],\"states\":[{\"id\":1,\"name\":" + text(in, 30) + "}]";
    v += ",\"workflows\":[{\"id\":1,\"name\":" + text(in, 30) + "}]";
    project = depth;
    document = in.ConsumeIntegralInRange(1, 1 << 30);
    v += ",\"documents\":[{\"project\":" + num(project) + ",\"id\":" + num(document) + ",\"name\":" + text(in, 300) +
         ",\"fileName\":" + text(in, 300) + ",\"description\":" + text(in, 64) + ",\"version\":" + text(in, 8) +
         ",\"created\":" + text(in, 20) + ",\"updated\":" + text(in, 20) + ",\"fileUpdated\":" + text(in, 20) +
         ",\"lastLocked\":" + text(in, 20) + ",\"state\":" + num(in.ConsumeIntegralInRange(0, 1)) +
         ",\"workflow\":" + num(in.ConsumeIntegralInRange(0, 1)) + ",\"file\":\"files/plan.dgn\"}]";
    int columns = in.ConsumeIntegralInRange(0, 6);
    v += ",\"tables\":[{\"id\":5,\"columns\":[\"o_projectno\",\"o_itemno\"";
    for (int c = 0; c < columns; ++c) v += "," + text(in, in.ConsumeBool() ? 1200 : 24);
    v += "],\"rows\":[";
    int rows = in.ConsumeIntegralInRange(0, 3);
    for (int r = 0; r < rows; ++r) {
        bool mine = in.ConsumeBool();
        v += std::string(r ? "," : "") + "[" + (mine ? quoted(project) : "\"0\"") + "," +
             (mine ? quoted(document) : "\"0\"");
        for (int c = 0; c < columns; ++c) v += "," + text(in, in.ConsumeBool() ? 1200 : 24);
        v += "]";
    }
    v += "]}],\"links\":[";
    if (in.ConsumeBool()) v += "{\"project\":" + num(project) + ",\"document\":" + num(document) + ",\"table\":5}";
    return v + "]}";
}

const char* const kTextOps[] = {
    "vxApi_GetDocumentStringProperty", "vxApi_GetStateStringProperty", "vxApi_GetWorkflowStringProperty",
    "vxApi_GetProjectNamePath", "vxApi_GetProjectStringProperty", "vxApi_GetLinkDataColumnValue",
    "vxApi_GetLinkDataColumnStringProperty",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpPlugin("propstamp", QelMain);
    fuzz::beginInput();
    FuzzedDataProvider in(data, size);
    // The host's code page and variants: each code page, so that every
    // conversion the publication makes meets characters it can and cannot
    // hold, and each answer the host may give to one it cannot.
    fuzz::chooseHost(in.ConsumeIntegral<uint8_t>());
    const int codePage = simw_code_page();
    int project = 0, document = 0;
    std::string vault = makeVault(in, project, document);
    char err[512];
    if (simw_load_vault_text(vault.c_str(), VB_SOURCE_DIR "/examples/demo", err, sizeof err) != 0) {
        std::fprintf(stderr, "generated vault refused: %s\n", err);
        std::abort();
    }
    std::vector<std::string> lines;
    if (in.ConsumeBool()) lines.push_back(".cfg USE_TOLVERAN_QN_PREFIX");
    for (int f = in.ConsumeIntegralInRange(0, 3); f > 0; --f) {
        std::string op = kTextOps[in.ConsumeIntegralInRange<size_t>(0, sizeof kTextOps / sizeof kTextOps[0] - 1)];
        switch (in.ConsumeIntegralInRange(0, 2)) {
            case 0: lines.push_back(".text " + op + " null"); break;
            case 1: lines.push_back(".text " + op + " long " + std::to_string(in.ConsumeIntegralInRange(0, 3000))); break;
            default: lines.push_back(".fail " + op + " 0"); break;
        }
    }
    // Loaded with no document open, then one publication through the
    // document-open hook: each input pays for a single publication.
    lines.insert(lines.begin(), "load propstamp");
    lines.push_back(".open " + std::to_string(project) + " " + std::to_string(document));
    for (const auto& l : lines) simw_run_line(l.c_str(), err, sizeof err);

    // Every name propstamp defines carries one of its prefixes and fits the
    // host's buffers; it never defines a cut name.
    for (int i = 0; i < simw_event_count(); ++i) {
        if (simw_event_kind(i) != SIMW_EVENT_DEFINE) continue;
        const char* t = simw_event_text(i);
        const char* eq = std::strchr(t, '=');
        size_t nameLen = eq ? static_cast<size_t>(eq - t) : std::strlen(t);
        bool prefixed = std::strncmp(t, PS_PREFIX, std::strlen(PS_PREFIX)) == 0 ||
                        std::strncmp(t, PS_TWIN_PREFIX, std::strlen(PS_TWIN_PREFIX)) == 0;
        // The transcript shows UTF-8: only in UTF-8 is its length the host's.
        const bool utf8 = codePage == 65001;
        if (!prefixed || (utf8 && (nameLen >= PS_TEXT_SIZE || (eq && std::strlen(eq + 1) >= PS_TEXT_SIZE)))) {
            std::fprintf(stderr, "bad definition: %.200s\n", t);
            std::abort();
        }
    }
    // The vault goes with the rest of the input: the next one loads its own.
    simw_load_vault_text("{}", VB_SOURCE_DIR "/examples/demo", err, sizeof err);
    fuzz::endInput();
    return 0;
}
