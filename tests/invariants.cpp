/*
 * Replays the events the simulated world recorded and turns each broken rule into one line of
 * text. violations() is the way in: it passes a single vector through the checks, and they only
 * append to it, so an empty vector means that nothing was found. Some checks read the whole record
 * from the scope's first event, while those about cause and effect work on ranges cut at the input
 * events, so a failure in one key-in is not held against the next. The folder check reads the disk
 * instead of the record.
 */
#include "invariants.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codepage.hpp"
#include "simworld.h"

namespace invariants {

namespace {

constexpr size_t kKeyinLimit = 255;    // the host's key-in, without its terminator
constexpr size_t kMessageLimit = 255;  // a message line, without its terminator

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// The cast matters where char is signed: the bytes of a UTF-8 "é" would be negative there and
// count as below 0x20.
bool hasControl(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The events of one key-in: from its "> KEYIN" up to the next one.
struct Keyin {
    // Event indexes, with end itself left out.
    int begin, end;
};

std::vector<Keyin> keyinsFrom(int from) {
    std::vector<Keyin> out;
    int start = from;
    for (int i = from; i < simw_event_count(); ++i) {
        // An input event at the very start opens the first range rather than closing an empty one.
        // With from = 3, inputs at 3 and 6 and 9 events, the ranges are 3 to 6 and 6 to 9.
        if (simw_event_kind(i) != SIMW_EVENT_INPUT || i == start) continue;
        out.push_back({start, i});
        start = i;
    }
    if (start < simw_event_count()) out.push_back({start, simw_event_count()});
    return out;
}

bool isCall(int i, const char* op) { return simw_event_kind(i) == SIMW_EVENT_CALL && std::strcmp(simw_event_op(i), op) == 0; }
// atoi gives 0 for text that does not start with a number, so such a result reads the same as "0".
int resultOf(int i) { return std::atoi(simw_event_result(i)); }
bool injected(int i) { return std::strstr(simw_event_result(i), "(injected)") != nullptr; }

std::string inKeyin(const Keyin& k) {
    // The first range can begin at some other event when the scope starts between inputs; there is
    // no key-in to quote then.
    return simw_event_kind(k.begin) == SIMW_EVENT_INPUT ? std::string(" (in \"") + simw_event_text(k.begin) + "\")" : "";
}

// The bytes a text the world recorded (UTF-8) took in the host's code page,
// where the limits are.
size_t hostBytes(const std::string& text) { return sim::utf8ToHost(simw_code_page(), text).size(); }

void checkTexts(int from, std::vector<std::string>& out) {
    for (int i = from; i < simw_event_count(); ++i) {
        std::string text = simw_event_text(i);
        switch (simw_event_kind(i)) {
            case SIMW_EVENT_KEYIN:
                if (hostBytes(text) > kKeyinLimit)
                    out.push_back("a key-in of " + std::to_string(hostBytes(text)) + " bytes: " + text);
                if (hasControl(text)) out.push_back(std::string("a key-in with a control character: ") + simw_event_line(i));
                break;
            case SIMW_EVENT_ERROR:
                if (startsWith(text, "Key-in refused")) out.push_back("the host refused a key-in: " + text);
                break;
            case SIMW_EVENT_MESSAGE:
                // 255 letters "é" take 510 bytes in UTF-8 but 255 in code page 1252, so they pass.
                if (hostBytes(text) > kMessageLimit)
                    out.push_back("a message of " + std::to_string(hostBytes(text)) + " bytes: " + text);
                break;
            default: break;
        }
    }
}

void checkDialogArrays(std::vector<std::string>& out) {
    // Both counts are the world's own totals; the scope's first event plays no part in them.
    if (simw_dialog_arrays_outstanding() != 0)
        out.push_back(std::to_string(simw_dialog_arrays_outstanding()) + " dialog id arrays never released");
    if (simw_bad_frees() != 0)
        out.push_back(std::to_string(simw_bad_frees()) + " releases of memory the vault client did not hand out");
}

// The replies that say a document was copied out, in a key-in whose copy-out failed.
void checkCopyOutReplies(const Keyin& k, std::vector<std::string>& out) {
    bool failed = false;
    for (int i = k.begin; i < k.end; ++i)
        if (isCall(i, "vxApi_CopyOutDocument") && resultOf(i) != 1) failed = true;
    // A second pass, so a reply counts wherever it stands in the key-in, even ahead of the
    // copy-out that failed.
    for (int i = k.begin; failed && i < k.end; ++i) {
        if (simw_event_kind(i) != SIMW_EVENT_KEYIN) continue;
        std::string text = simw_event_text(i);
        if (startsWith(text, "vba run CopyoutTandrelInputFile") || startsWith(text, "vba run CopyOutQuorinFileComplete"))
            out.push_back("a copy-out reply after a failed copy-out: " + text + inKeyin(k));
    }
}

void checkCreationReported(const Keyin& k, std::vector<std::string>& out) {
    bool failed = false, refused = false;
    std::vector<std::string> messages;
    for (int i = k.begin; i < k.end; ++i) {
        if (isCall(i, "vxApi_CreateDocument") && resultOf(i) == 0) failed = true;
        if (isCall(i, "qelOutput_messageCenter") && (injected(i) || resultOf(i) != 0)) refused = true;
        if (simw_event_kind(i) == SIMW_EVENT_MESSAGE) messages.push_back(simw_event_text(i));
    }
    // A message center that refuses its entry shows nothing.
    if (!failed || refused) return;
    // The size is tested first, so messages[0] is read only when there is exactly one.
    if (messages.size() != 1 || !startsWith(messages[0], "VaultId="))
        out.push_back("a failed creation shown in " + std::to_string(messages.size()) + " messages" +
                      (messages.empty() ? "" : ", the first \"" + messages[0] + "\"") + ", not in one VaultId= line" +
                      inKeyin(k));
}

// A deletion is the first half of a replacement: the creation may fail
// (then the document is gone, which the vault's order of work allows), but
// it must be tried.
void checkReplacement(const Keyin& k, std::vector<std::string>& out) {
    bool deleted = false;
    for (int i = k.begin; i < k.end; ++i) {
        if (isCall(i, "vxApi_DeleteDocument") && resultOf(i) == 1) deleted = true;
        // Any attempt clears the flag, whatever its result, but only for deletions before it:
        // create then delete is still reported.
        if (isCall(i, "vxApi_CreateDocument")) deleted = false;
    }
    if (deleted) out.push_back("a document deleted and no creation tried after it" + inKeyin(k));
}

void checkScratch(const Scope& scope, std::vector<std::string>& out) {
    if (scope.scratch.empty()) return;
    std::error_code ec;
    // Looks at direct entries only. With ec, a folder that cannot be opened gives no entries
    // instead of throwing.
    for (const auto& e : std::filesystem::directory_iterator(scope.scratch, ec)) {
        std::string name = e.path().filename().u8string();
        if (std::find(scope.own.begin(), scope.own.end(), name) == scope.own.end())
            out.push_back("written beside the root: " + e.path().u8string());
    }
}

}  // namespace

std::vector<std::string> violations(const Scope& scope) {
    std::vector<std::string> out;
    checkTexts(scope.from, out);
    checkDialogArrays(out);
    for (const Keyin& k : keyinsFrom(scope.from)) {
        checkCopyOutReplies(k, out);
        checkCreationReported(k, out);
        checkReplacement(k, out);
    }
    checkScratch(scope, out);
    return out;
}

}  // namespace invariants
