// Host variants: where the platform interface leaves the host's or the vault
// client's answer open, the stand-in gives each plausible answer in turn.
// Here: the variants are named and chosen as documented, each answers as it
// says, the lent wide-string functions count UTF-16 units on every build, and
// under every variant the plug-ins send, define and register only texts they
// send under the default one.
#include <cstdarg>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "codepage.hpp"
#include "harness.hpp"
#include "hostsim_support.hpp"
#include "simworld_ops.h"

using vbtest::Host;

namespace {

std::vector<std::string> allVariants() {
    std::vector<std::string> names;
    for (int i = 0; i < simw_host_variant_count(); ++i) names.push_back(simw_host_variant_name(i));
    return names;
}

TEST(HostVariants, TheTestsRunUnderEach) {
    std::ifstream in(std::string(VB_SOURCE_DIR) + "/tests/CMakeLists.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::smatch m;
    std::string s = text.str();
    ASSERT_TRUE(std::regex_search(s, m, std::regex(R"(set\(VB_HOST_VARIANTS\s+([^)]*)\))")));
    std::istringstream words(m[1].str());
    std::vector<std::string> listed;
    for (std::string w; words >> w;) listed.push_back(w);
    EXPECT_EQ(listed, allVariants());
}

TEST(HostVariants, AListNamesAtMostOneOfEachFamily) {
    Host h;
    const std::string defaults = "lacking-substituted,long-cut-error,lookup-fails";
    struct Case {
        std::string list;
        std::string inForce;  // "" when the list is refused
        std::string why;
    } cases[] = {
        {"", defaults, ""},
        {"lacking-refused", "lacking-refused,long-cut-error,lookup-fails", ""},
        {"lookup-cut,long-refused", "lacking-substituted,long-refused,lookup-cut", ""},
        {"lookup-untouched,lacking-substituted-error,long-cut-silent",
         "lacking-substituted-error,long-cut-silent,lookup-untouched", ""},
        {"lookup-cutt", "", "unknown host variant 'lookup-cutt'"},
        {"lacking-refused,", "", "unknown host variant ''"},
        {"lacking-refused,lacking-substituted", "",
         "lacking-refused and lacking-substituted answer the same question"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        vbtest::useHostVariants("");
        char err[512] = "";
        int refused = simw_set_host_variants(c.list.c_str(), err, sizeof err);
        EXPECT_EQ(simw_check_host_variants(c.list.c_str(), nullptr, 0), refused);
        if (c.inForce.empty()) {
            EXPECT_EQ(refused, 1);
            EXPECT_NE(std::string(err).find(c.why), std::string::npos) << err;
            EXPECT_EQ(simw_host_variants(), defaults);  // nothing changed
        } else {
            EXPECT_EQ(refused, 0) << err;
            EXPECT_EQ(simw_host_variants(), c.inForce);
        }
    }
    // The variants stay through a reset, as the code page does.
    vbtest::useHostVariants("lookup-cut");
    simw_reset();
    EXPECT_EQ(simw_host_variants(), std::string("lacking-substituted,long-cut-error,lookup-cut"));
}

// hostsim: --help lists each variant with what it does; --host-variant is
// checked before anything runs; a suite plays its sessions under the variant
// given, except one whose NAME.args names its own.
TEST(HostVariants, HostsimListsChecksAndPassesThemOn) {
    vbtest::Result help = vbtest::hostsim({"--help"});
    EXPECT_TRUE(vbtest::contains(help.out, "\n  --host-variant NAME[,NAME...]\n      ")) << help.out;
    for (int i = 0; i < simw_host_variant_count(); ++i) {
        std::string entry = std::string(simw_host_variant_is_default(i) ? "\n  * " : "\n    ") +
                            simw_host_variant_name(i) + "\n      " + simw_host_variant_meaning(i) + "\n";
        EXPECT_TRUE(vbtest::contains(help.out, entry)) << entry;
    }
    vbtest::Result bad = vbtest::hostsim({"--host-variant", "lookup-cut,lookup-fails"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(vbtest::contains(bad.err, "--host-variant: lookup-cut and lookup-fails answer the same question"))
        << bad.err;

    // A folder of 130 emoji: its path does not fit vaultbridge's 256 units.
    vbtest::TempDir dir;
    vbtest::writeFile(dir / "suite" / "emoji" / "f.dgn", "x");
    std::string folder;
    for (int i = 0; i < 130; ++i) folder += u8"\U0001F4C1";
    vbtest::writeFile(dir / "suite" / "emoji" / "vault.json",
                      R"({"projects": [{"id": 14, "parent": 0, "name": ")" + folder + R"(", "description": "d"}]})");
    const std::string session = ".dialog project 14\nload vaultbridge getoutput\n";
    vbtest::writeFile(dir / "suite" / "own.session", session);
    vbtest::writeFile(dir / "suite" / "own.args", "--vault emoji --host-variant lookup-fails --trace");
    vbtest::writeFile(dir / "suite" / "given.session", session);
    vbtest::writeFile(dir / "suite" / "given.args", "--vault emoji --trace");
    vbtest::Result suite = vbtest::hostsim({"test", "--update", "--host-variant", "lookup-untouched", dir.str("suite")});
    EXPECT_EQ(suite.code, 0) << suite.out << suite.err;
    std::string own = vbtest::readFile(dir / "suite" / "own.expected");
    std::string given = vbtest::readFile(dir / "suite" / "given.expected");
    EXPECT_TRUE(vbtest::contains(own, "vxApi_GetProjectNamePath(14, 0, '\\', buf, 256) -> 0")) << own;
    EXPECT_TRUE(vbtest::contains(given, "vxApi_GetProjectNamePath(14, 0, '\\', buf, 256) -> 1")) << given;
}

// ---------------------------------------------------------------------------
// Each variant's answer, at the operations themselves.

const WideChar kUntouched = static_cast<WideChar>('Z');

std::string shownBuffer(const char* b) { return b[0] == 'Z' && b[1] == 'Z' ? "(untouched)" : std::string(b); }

TEST(HostVariants, ConversionsAnswerALackingCharacterAndALongTextAsTheVariantSays) {
    struct Case {
        std::string variants;
        const WideChar* source;
        int capacity;
        bool failed;
        std::string written;
    } cases[] = {
        // 平 has no form in 1252.
        {"lacking-substituted", SIM_WIDE("A\u5E73B"), 16, false, "A?B"},
        {"lacking-substituted-error", SIM_WIDE("A\u5E73B"), 16, true, "A?B"},
        {"lacking-refused", SIM_WIDE("A\u5E73B"), 16, true, "(untouched)"},
        // Eight characters into a buffer of four bytes.
        {"long-cut-error", SIM_WIDE("ABCDEFGH"), 4, true, "ABC"},
        {"long-cut-silent", SIM_WIDE("ABCDEFGH"), 4, false, "ABC"},
        {"long-refused", SIM_WIDE("ABCDEFGH"), 4, true, "(untouched)"},
        // Both at once: the lacking character's answer comes first.
        {"lacking-substituted,long-cut-silent", SIM_WIDE("\u5E73BCDEF"), 4, false, "?BC"},
        {"lacking-substituted-error,long-cut-silent", SIM_WIDE("\u5E73BCDEF"), 4, true, "?BC"},
        {"lacking-refused,long-cut-silent", SIM_WIDE("\u5E73BCDEF"), 4, true, "(untouched)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variants);
        Host h;
        h.setCodePage(1252);
        vbtest::useHostVariants(c.variants);
        char out[20];
        std::fill(std::begin(out), std::end(out), 'Z');
        int r = simw_qelCnv_convertUnicodeToMultibyte(c.source, -1, out, c.capacity);
        EXPECT_EQ(r != 0, c.failed) << r;
        EXPECT_EQ(shownBuffer(out), c.written);
        EXPECT_EQ(out[c.capacity], 'Z');  // never past the capacity
    }
    // Bytes that are no character of the code page, the other way: a lead
    // byte of 932 without its trail byte.
    struct Back {
        std::string variants;
        bool failed;
        bool written;
    } backs[] = {
        {"lacking-substituted", false, true},
        {"lacking-substituted-error", true, true},
        {"lacking-refused", true, false},
    };
    for (const auto& c : backs) {
        SCOPED_TRACE(c.variants);
        Host h;
        h.setCodePage(932);
        vbtest::useHostVariants(c.variants);
        WideChar out[8];
        std::fill(std::begin(out), std::end(out), kUntouched);
        int r = simw_qelCnv_convertMultibyteToUnicode("A\x81", -1, out, 8);
        EXPECT_EQ(r != 0, c.failed) << r;
        EXPECT_EQ(sim::WideText(out, 2), c.written ? sim::WideText(SIM_WIDE("A\uFFFD")) : sim::WideText(2, kUntouched));
    }
}

TEST(HostVariants, AFileNamesPartsAndAVariablesValueAnswerALongTextAsTheVariantSays) {
    const std::string ext = "plan.abcdefghij";  // an extension of 11 characters
    struct Case {
        std::string variant;
        bool failed;
        std::string extension, value;
    } cases[] = {
        {"long-cut-error", true, ".abcdef", "abc"},
        {"long-cut-silent", false, ".abcdef", "abc"},
        {"long-refused", true, "(untouched)", "(untouched)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        Host h;
        h.run(".cfg MS_LONG abcdefgh");
        vbtest::useHostVariants(c.variant);
        char extension[16], name[256];
        std::fill(std::begin(extension), std::end(extension), 'Z');
        int r = simw_qelFile_parseName(ext.c_str(), nullptr, nullptr, name, extension);
        EXPECT_EQ(r != 0, c.failed);
        EXPECT_EQ(shownBuffer(extension), c.extension);
        EXPECT_EQ(std::string(name), "plan");  // the parts that fit are written whole
        char value[16];
        std::fill(std::begin(value), std::end(value), 'Z');
        r = simw_qelSystem_getCfgVar(value, "MS_LONG", 4);
        EXPECT_EQ(r != 0, c.failed);
        EXPECT_EQ(shownBuffer(value), c.value);
    }
}

const char* kEmojiFolderVault = u8R"({
  "projects": [{"id": 14, "parent": 0, "name": "📁📁📁📁📁📁📁📁📁📁", "description": "d"}],
  "documents": [{"project": 14, "id": 5, "name": "😀😀", "fileName": "deep.dgn", "file": "f.dgn"}]
})";

TEST(HostVariants, AVaultLookupIntoABufferTooSmallAnswersAsTheVariantSays) {
    const std::string ten = u8"📁📁📁📁📁📁📁📁📁📁";  // 20 UTF-16 units
    struct Case {
        std::string variant;
        int result;
        std::string written;  // UTF-8; "(untouched)" for a buffer left as it was
    } cases[] = {
        // A buffer of 8 units: three emoji and the terminator, never half of one.
        {"lookup-fails", 0, ""},
        {"lookup-cut", 1, u8"📁📁📁"},
        {"lookup-untouched", 1, "(untouched)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        Host h;
        vbtest::writeFile(h.root() / "vault" / "f.dgn", "x");
        h.loadVault(kEmojiFolderVault, h.root() / "vault");
        vbtest::useHostVariants(c.variant);
        WideChar buffer[9];
        std::fill(std::begin(buffer), std::end(buffer), kUntouched);
        auto shown = [&] {
            return buffer[0] == kUntouched ? std::string("(untouched)") : sim::wideToHost(65001, buffer);
        };
        EXPECT_EQ(simw_vxApi_GetProjectNamePath(14, 0, '\\', buffer, 8), c.result);
        EXPECT_EQ(shown(), c.written);
        EXPECT_EQ(buffer[8], kUntouched);
        if (c.result == 0) {
            EXPECT_EQ(sim::wideToHost(65001, simw_vxApi_GetLastErrorMessage()), "Buffer too small");
        }
        // The same whole path fits a buffer of 21 units under every variant.
        WideChar whole[21];
        EXPECT_EQ(simw_vxApi_GetProjectNamePath(14, 0, '\\', whole, 21), 1);
        EXPECT_EQ(sim::wideToHost(65001, whole), ten);
    }
}

// ---------------------------------------------------------------------------
// The wide-string functions the host lends count UTF-16 units on every build.

int lentSwprintf(WideChar* dst, size_t count, const WideChar* format, ...) {
    va_list args;
    va_start(args, format);
    int n = simw_qelCrt_vswprintf(dst, count, format, args);
    va_end(args);
    return n;
}

TEST(LentWideFunctions, CountUtf16Units) {
    Host h;
    const WideChar* smile = SIM_WIDE("\U0001F600a");  // a pair and a letter
    EXPECT_EQ(simw_qelCrt_wcslen(smile), 3u);

    // mbstowcs writes a character whole or not at all.
    WideChar out[4];
    std::fill(std::begin(out), std::end(out), kUntouched);
    EXPECT_EQ(simw_qelCrt_mbstowcs(nullptr, u8"\U0001F600a", 0), 3u);
    EXPECT_EQ(simw_qelCrt_mbstowcs(out, u8"\U0001F600a", 1), 0u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(simw_qelCrt_mbstowcs(out, u8"\U0001F600a", 2), 2u);
    EXPECT_EQ(sim::WideText(out, 2), sim::WideText(smile, 2));
    EXPECT_EQ(out[2], kUntouched);  // count reached: no terminator, as the C library's

    // wcstombs in the code page: four bytes for the emoji in UTF-8.
    char bytes[8];
    EXPECT_EQ(simw_qelCrt_wcstombs(bytes, smile, sizeof bytes), 5u);
    EXPECT_EQ(std::string(bytes), u8"\U0001F600a");

    WideChar copy[4];
    simw_qelCrt_wcscpy(copy, smile);
    EXPECT_EQ(sim::WideText(copy), sim::WideText(smile));
    std::fill(std::begin(copy), std::end(copy), kUntouched);
    simw_qelCrt_wcsncpy(copy, SIM_WIDE("a"), 4);  // the rest zeros
    EXPECT_EQ(sim::WideText(copy, 4), sim::WideText(SIM_WIDE("a\0\0\0"), 4));
}

TEST(LentWideFunctions, SwprintfFormatsUtf16AndNeverOverruns) {
    Host h;
    h.setCodePage(1252);
    struct Case {
        const char* what;
        size_t count;
        int result;
        sim::WideText written;
        int (*call)(WideChar*, size_t);
    } cases[] = {
        {"a wide text and a number", 16, 5, SIM_WIDE("\U0001F600|42"),
         [](WideChar* b, size_t n) { return lentSwprintf(b, n, SIM_WIDE("%ls|%d"), SIM_WIDE("\U0001F600"), 42); }},
        {"a narrow text in the host's code page", 16, 4, SIM_WIDE("[\u00E9] "),
         [](WideChar* b, size_t n) { return lentSwprintf(b, n, SIM_WIDE("[%s]%-1c"), "\xE9", ' '); }},
        {"width and precision count units", 16, 6, SIM_WIDE("   ab|"),
         [](WideChar* b, size_t n) { return lentSwprintf(b, n, SIM_WIDE("%5.2ls|"), SIM_WIDE("abc")); }},
        {"a precision never parts a pair", 16, 1, SIM_WIDE("|"),
         [](WideChar* b, size_t n) { return lentSwprintf(b, n, SIM_WIDE("%.1ls|"), SIM_WIDE("\U0001F600")); }},
        {"numbers as the C library writes them", 32, 17, SIM_WIDE("-7 ff 00012 1.50%"),
         [](WideChar* b, size_t n) {
             return lentSwprintf(b, n, SIM_WIDE("%d %x %05u %.2f%%"), -7, 255u, 12u, 1.5);
         }},
        // Too long: a negative result, the text cut whole characters at a time.
        {"too long for the buffer", 4, -1, SIM_WIDE("\U0001F600"),
         [](WideChar* b, size_t n) { return lentSwprintf(b, n, SIM_WIDE("%ls"), SIM_WIDE("\U0001F600\U0001F600")); }},
        {"an unknown conversion", 16, -1, SIM_WIDE(""),
         [](WideChar* b, size_t n) { return lentSwprintf(b, n, SIM_WIDE("%y"), 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WideChar buffer[40];
        std::fill(std::begin(buffer), std::end(buffer), kUntouched);
        EXPECT_EQ(c.call(buffer, c.count), c.result);
        EXPECT_EQ(sim::WideText(buffer), c.written);
        EXPECT_EQ(buffer[c.count], kUntouched);
    }
}

// ---------------------------------------------------------------------------
// The property: under every variant, what the plug-ins send, define and
// register is what they send under the default variant, or nothing; a
// variable may be defined empty, where the plug-in cannot trust the host's
// answer. A host's answer may make a plug-in refuse; it never makes it send
// a text that does not convert back to what the vault gave (a cut path, a
// stand-in character where the default variant gives none, an untouched
// buffer's contents).

struct Outcome {
    std::set<std::string> keyins, defines, registered;
};

Outcome play(const std::string& variants, int codePage, const std::string& vault,
             const std::vector<std::string>& lines) {
    Host h;
    h.setCodePage(codePage);
    vbtest::writeFile(h.root() / "f.dgn", "stored");
    h.loadVault(vault, h.root());
    vbtest::writeFile(h.local("C:\\Work\\plan.dgn"), "plan");
    vbtest::writeFile(h.local(u8"C:\\Work\\平面.dgn"), "plan");
    vbtest::writeFile(h.local(u8"C:\\Work\\\U0001F600.dgn"), "plan");
    vbtest::useHostVariants(variants);
    h.mark();
    h.runAll(lines);
    Outcome o;
    for (const auto& k : h.keyins()) o.keyins.insert(k);
    for (const auto& d : h.defines()) o.defines.insert(d);
    for (const auto& c : h.calls("vxApi_CreateDocument")) o.registered.insert(c.args[9] + " " + c.args[10]);
    return o;
}

std::string vaultOf(const std::string& folder, const std::string& name, const std::string& fileName) {
    return u8R"({"projects": [{"id": 10, "parent": 0, "name": "P", "description": "P"},
                              {"id": 12, "parent": 10, "name": ")" + folder + R"(", "description": ")" + folder + R"("}],
                 "applications": [{"extension": ".dgn", "id": 3}],
                 "documents": [{"project": 12, "id": 345, "name": ")" + name + R"(", "fileName": ")" + fileName +
           R"(", "description": ")" + name + R"(", "file": "f.dgn"}]})";
}

std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(HostVariants, NoPlugInSendsDefinesOrRegistersATextTheDefaultVariantDoesNot) {
    const std::string E = u8"\U0001F600", K = u8"平";
    struct Session {
        const char* what;
        std::string vault;
        std::vector<std::string> lines;
    } sessions[] = {
        {"a folder the code page may lack", vaultOf(u8"平面", u8"図面", "plan.dgn"),
         {".dialog project 12", "load vaultbridge getoutput", ".dialog document 12 345", "load vaultbridge getinput",
          "load vaultbridge copyinput C:\\Work", "load vaultbridge getdgn plan.dgn C:\\Work", "load vaultbridge freedgn",
          "load propstamp", ".open 12 345"}},
        {"emoji at the 256-unit limit", vaultOf(times(E, 124), times(E, 127), times(E, 127) + ".d"),
         {".dialog project 12", "load vaultbridge getoutput", ".dialog document 12 345", "load vaultbridge getinput",
          "load vaultbridge copyinput C:\\Work", "load propstamp", ".open 12 345"}},
        {"emoji past the 256-unit limit", vaultOf(times(E, 130), times(E, 128), "plan.dgn"),
         {".dialog project 12", "load vaultbridge getoutput", ".dialog document 12 345", "load vaultbridge getinput",
          "load vaultbridge copyinput C:\\Work", "load vaultbridge getdgn plan.dgn C:\\Work"}},
        {"emoji at the 1024-unit limit", vaultOf(times(E, 508), times(E, 512), "plan.dgn"),
         {"load propstamp", ".open 12 345"}},
        {"emoji past the 1024-unit limit", vaultOf(times(E, 512), "d", times(E, 130) + ".dgn"),
         {"load propstamp", ".open 12 345"}},
        {"kanji near the 255-byte reply", vaultOf(times(K, 84), times(K, 85), "plan.dgn"),
         {".dialog project 12", "load vaultbridge getoutput", ".dialog document 12 345", "load vaultbridge getinput",
          "load vaultbridge copyinput C:\\Work", "load propstamp", ".open 12 345"}},
        {"local names registered", vaultOf("B12", "plan", "plan.dgn"),
         {"load vaultbridge adddgn 12 C:\\Work\\plan.dgn", u8"load vaultbridge adddgn 12 C:\\Work\\平面.dgn",
          u8"load vaultbridge adddgn 12 C:\\Work\\\U0001F600.dgn", u8"load vaultbridge getdgn 平面.dgn C:\\Work"}},
    };
    for (const auto& s : sessions) {
        for (int codePage : {65001, 1252, 932}) {
            std::vector<std::string> lines;
            // A line the code page cannot hold is refused before anything runs.
            for (const auto& l : s.lines) {
                bool lossless = true;
                sim::utf8ToHost(codePage, l, &lossless);
                if (lossless) lines.push_back(l);
            }
            Outcome reference = play("", codePage, s.vault, lines);
            // A variant run of the tests holds its own variant; the plain run every one.
            for (const auto& variant : vbtest::hostVariantsOfThisRun()) {
                SCOPED_TRACE(std::string(s.what) + " in " + std::to_string(codePage) + " under " + variant);
                Outcome o = play(variant, codePage, s.vault, lines);
                for (const auto& k : o.keyins) EXPECT_EQ(reference.keyins.count(k), 1u) << "sent: " << k;
                for (const auto& d : o.defines)
                    EXPECT_TRUE(d.back() == '=' || reference.defines.count(d) == 1u) << "defined: " << d;
                for (const auto& r : o.registered) EXPECT_EQ(reference.registered.count(r), 1u) << "registered: " << r;
            }
        }
    }
}

}  // namespace
