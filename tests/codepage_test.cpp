// The host's code pages: 65001, 1252 and 932 between bytes, wide text and
// UTF-8. Characters are written as escapes so that no compiler or locale can
// change them; wide literals let the compiler make the surrogate pairs of the
// 16-bit build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage.hpp"

namespace {

using sim::kCodePageJapanese;
using sim::kCodePageUtf8;
using sim::kCodePageWestern;

// The text shown in a failure: printable ASCII as it is, other bytes as \xHH.
std::string shown(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

// Characters the code page holds: every way through gives them back.
TEST(CodePage, CharactersOfEachPageGoRoundTrip) {
    struct Case {
        int codePage;
        const char* what;
        std::string bytes;
        sim::WideText wide;
        std::string utf8;
    } cases[] = {
        // One to four bytes of UTF-8, up to the last scalar value.
        {kCodePageUtf8, "ASCII", "A:\\b~", SIM_WIDE("A:\\b~"), "A:\\b~"},
        {kCodePageUtf8, "two bytes", "\xC3\xA9", SIM_WIDE("\u00E9"), u8"\u00E9"},
        {kCodePageUtf8, "three bytes", "\xE5\x9B\xB3", SIM_WIDE("\u56F3"), u8"\u56F3"},
        {kCodePageUtf8, "the last of three bytes", "\xEF\xBF\xBF", SIM_WIDE("\uFFFF"), u8"\uFFFF"},
        {kCodePageUtf8, "four bytes", "\xF0\x9F\x98\x80", SIM_WIDE("\U0001F600"), u8"\U0001F600"},
        {kCodePageUtf8, "the last scalar value", "\xF4\x8F\xBF\xBF", SIM_WIDE("\U0010FFFF"), u8"\U0010FFFF"},
        {kCodePageUtf8, "mixed", "a\xC3\xA9\xE5\x9B\xB3\xF0\x9F\x98\x80z", SIM_WIDE("a\u00E9\u56F3\U0001F600z"),
         u8"a\u00E9\u56F3\U0001F600z"},
        // 1252: the Windows characters of 0x80..0x9F and Latin-1 above.
        {kCodePageWestern, "euro", "\x80", SIM_WIDE("\u20AC"), u8"\u20AC"},
        {kCodePageWestern, "S caron", "\x8A", SIM_WIDE("\u0160"), u8"\u0160"},
        {kCodePageWestern, "Y diaeresis", "\x9F", SIM_WIDE("\u0178"), u8"\u0178"},
        {kCodePageWestern, "no-break space to y diaeresis", "\xA0\xE9\xFF", SIM_WIDE("\u00A0\u00E9\u00FF"),
         u8"\u00A0\u00E9\u00FF"},
        {kCodePageWestern, "a price", "5 \x80 \x96 caf\xE9", SIM_WIDE("5 \u20AC \u2013 caf\u00E9"),
         u8"5 \u20AC \u2013 caf\u00E9"},
        // 932: kanji, a trail byte that is a backslash, half-width katakana.
        {kCodePageJapanese, "kanji", "\x90\x7D\x96\xCA", SIM_WIDE("\u56F3\u9762"), u8"\u56F3\u9762"},
        {kCodePageJapanese, "a trail byte 0x5C", "\x95\x5C", SIM_WIDE("\u8868"), u8"\u8868"},
        {kCodePageJapanese, "a path through it", "C:\\\x90\x7D\x96\xCA\\\x95\x5C.dgn",
         SIM_WIDE("C:\\\u56F3\u9762\\\u8868.dgn"), u8"C:\\\u56F3\u9762\\\u8868.dgn"},
        {kCodePageJapanese, "backslash and tilde are ASCII", "\\~", SIM_WIDE("\\~"), "\\~"},
        {kCodePageJapanese, "half-width katakana", "\xA1\xB1\xDF", SIM_WIDE("\uFF61\uFF71\uFF9F"), u8"\uFF61\uFF71\uFF9F"},
        {kCodePageJapanese, "a trail byte that could lead", "\x81\x81\x90\x90", SIM_WIDE("\uFF1D\u745E"),
         u8"\uFF1D\u745E"},
        {kCodePageJapanese, "a trail byte that could be katakana", "\x90\xB1", SIM_WIDE("\u68F2"), u8"\u68F2"},
        {kCodePageJapanese, "ideographic space", "\x81\x40", SIM_WIDE("\u3000"), u8"\u3000"},
        {kCodePageJapanese, "the ends of the first lead range", "\x9F\xFC\xE0\x40", SIM_WIDE("\u6ECC\u6F3E"),
         u8"\u6ECC\u6F3E"},
        {kCodePageJapanese, "the last kanji of the standard rows", "\xEA\xA4", SIM_WIDE("\u7199"), u8"\u7199"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.what);
        bool lossless = false;
        EXPECT_EQ(sim::hostToWide(c.codePage, c.bytes, &lossless), c.wide);
        EXPECT_TRUE(lossless);
        lossless = false;
        EXPECT_EQ(shown(sim::wideToHost(c.codePage, c.wide, &lossless)), shown(c.bytes));
        EXPECT_TRUE(lossless);
        lossless = false;
        EXPECT_EQ(shown(sim::utf8ToHost(c.codePage, c.utf8, &lossless)), shown(c.bytes));
        EXPECT_TRUE(lossless);
        EXPECT_EQ(sim::hostToUtf8(c.codePage, c.bytes), c.utf8);
    }
}

// 932 has several codes for some characters (the NEC and IBM extensions);
// each decodes, and the character is written back with the preferred code.
TEST(CodePage, JapaneseDuplicatesEncodeToThePreferredCode) {
    struct Case {
        std::string bytes;
        sim::WideText wide;
        std::string preferred;
    } cases[] = {
        {"\x87\x90", SIM_WIDE("\u2252"), "\x81\xE0"},  // NEC row 13 approximately-equal: the JIS code
        {"\x81\xE0", SIM_WIDE("\u2252"), "\x81\xE0"},
        {"\x87\x9A", SIM_WIDE("\u2235"), "\x81\xE6"},  // because
        {"\xFA\x5B", SIM_WIDE("\u2235"), "\x81\xE6"},
        {"\xFA\x4A", SIM_WIDE("\u2160"), "\x87\x54"},  // IBM roman numeral one: the NEC code
        {"\xFA\x54", SIM_WIDE("\uFFE2"), "\x81\xCA"},  // full-width not sign, three codes
        {"\xEE\xF9", SIM_WIDE("\uFFE2"), "\x81\xCA"},
        {"\xFC\x4B", SIM_WIDE("\u9ED1"), "\xEE\xEC"},  // IBM kanji: the NEC-selected code, as the table's source writes it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.bytes));
        bool lossless = false;
        EXPECT_EQ(sim::hostToWide(kCodePageJapanese, c.bytes, &lossless), c.wide);
        EXPECT_TRUE(lossless);
        lossless = false;
        EXPECT_EQ(shown(sim::wideToHost(kCodePageJapanese, c.wide, &lossless)), shown(c.preferred));
        EXPECT_TRUE(lossless);
    }
}

// A character the code page cannot hold, or half a surrogate pair, is one '?'.
TEST(CodePage, CharactersOutsideThePageBecomeTheDefaultCharacter) {
    struct Case {
        int codePage;
        const char* what;
        sim::WideText wide;
        const char* utf8;  // the same text as UTF-8; nullptr where there is none
        std::string bytes;
    } cases[] = {
        {kCodePageWestern, "A macron", SIM_WIDE("a\u0100b"), u8"a\u0100b", "a?b"},
        {kCodePageWestern, "a C1 control where 0x81 has no character", SIM_WIDE("\u0081"), u8"\u0081", "?"},
        {kCodePageWestern, "hiragana beside the euro", SIM_WIDE("\u3042\u20AC"), u8"\u3042\u20AC", "?\x80"},
        {kCodePageWestern, "beyond U+FFFF, one character", SIM_WIDE("x\U0001F600y"), u8"x\U0001F600y", "x?y"},
        {kCodePageJapanese, "e acute", SIM_WIDE("caf\u00E9"), u8"caf\u00E9", "caf?"},
        {kCodePageJapanese, "euro", SIM_WIDE("\u20AC"), u8"\u20AC", "?"},
        {kCodePageJapanese, "wave dash, which no code decodes to", SIM_WIDE("\u301C"), u8"\u301C", "?"},
        {kCodePageJapanese, "U+0080, which 0x80 is not", SIM_WIDE("\u0080"), u8"\u0080", "?"},
        {kCodePageJapanese, "beyond U+FFFF between kanji", SIM_WIDE("\u56F3\U0001F600\u9762"), u8"\u56F3\U0001F600\u9762",
         "\x90\x7D?\x96\xCA"},
        {kCodePageJapanese, "a kanji beyond U+FFFF", SIM_WIDE("\U00020B9F"), u8"\U00020B9F", "?"},
        {kCodePageUtf8, "a lone high surrogate", SIM_WIDE("a") SIM_WIDE("\xD83D") SIM_WIDE("b"), nullptr, "a?b"},
        {kCodePageUtf8, "a lone low surrogate at the end", SIM_WIDE("a") SIM_WIDE("\xDE00"), nullptr, "a?"},
        {kCodePageUtf8, "halves in the wrong order", SIM_WIDE("\xDE00") SIM_WIDE("\xD83D"), nullptr, "??"},
        {kCodePageJapanese, "a lone surrogate", SIM_WIDE("\xD800"), nullptr, "?"},
        {kCodePageWestern, "a lone surrogate", SIM_WIDE("\xDFFF"), nullptr, "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.what);
        bool lossless = true;
        EXPECT_EQ(shown(sim::wideToHost(c.codePage, c.wide, &lossless)), shown(c.bytes));
        EXPECT_FALSE(lossless);
        if (c.utf8 != nullptr) {
            lossless = true;
            EXPECT_EQ(shown(sim::utf8ToHost(c.codePage, c.utf8, &lossless)), shown(c.bytes));
            EXPECT_FALSE(lossless);
        }
    }
}

// Bytes that are no character: U+FFFD in wide text, \xHH in the transcript,
// and the bytes after them read as they are.
TEST(CodePage, BytesThatAreNoCharacter) {
    struct Case {
        int codePage;
        const char* what;
        std::string bytes;
        sim::WideText wide;
        std::string transcript;
    } cases[] = {
        // Strict UTF-8: one U+FFFD per offending byte.
        {kCodePageUtf8, "a lone continuation byte", "a\x80z", SIM_WIDE("a\uFFFDz"), "a\\x80z"},
        {kCodePageUtf8, "overlong NUL", "\xC0\x80", SIM_WIDE("\uFFFD\uFFFD"), "\\xC0\\x80"},
        {kCodePageUtf8, "overlong slash in three bytes", "\xE0\x80\xAF", SIM_WIDE("\uFFFD\uFFFD\uFFFD"), "\\xE0\\x80\\xAF"},
        {kCodePageUtf8, "overlong in four bytes", "\xF0\x8F\xBF\xBF", SIM_WIDE("\uFFFD\uFFFD\uFFFD\uFFFD"),
         "\\xF0\\x8F\\xBF\\xBF"},
        {kCodePageUtf8, "a surrogate in UTF-8", "\xED\xA0\x80", SIM_WIDE("\uFFFD\uFFFD\uFFFD"), "\\xED\\xA0\\x80"},
        {kCodePageUtf8, "above U+10FFFF", "\xF4\x90\x80\x80", SIM_WIDE("\uFFFD\uFFFD\uFFFD\uFFFD"), "\\xF4\\x90\\x80\\x80"},
        {kCodePageUtf8, "a five-byte form", "\xF8\x88\x80\x80\x80", SIM_WIDE("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"),
         "\\xF8\\x88\\x80\\x80\\x80"},
        {kCodePageUtf8, "0xFE and 0xFF", "\xFE\xFF", SIM_WIDE("\uFFFD\uFFFD"), "\\xFE\\xFF"},
        {kCodePageUtf8, "truncated at the end", "\xE2\x82", SIM_WIDE("\uFFFD\uFFFD"), "\\xE2\\x82"},
        {kCodePageUtf8, "truncated before ASCII", "\xE2\x82" "A", SIM_WIDE("\uFFFD\uFFFDA"), "\\xE2\\x82A"},
        {kCodePageUtf8, "truncated before a whole character", "\xF0\x9F\x98\xC3\xA9", SIM_WIDE("\uFFFD\uFFFD\uFFFD\u00E9"),
         u8"\\xF0\\x9F\\x98\u00E9"},
        // 1252: the five bytes without a character.
        {kCodePageWestern, "0x81 0x8D 0x8F 0x90 0x9D", "a\x81\x8D\x8F\x90\x9D" "b",
         SIM_WIDE("a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDb"), "a\\x81\\x8D\\x8F\\x90\\x9Db"},
        // 932: bytes that lead nothing, a lead without a trail, undefined pairs.
        {kCodePageJapanese, "0x80 and 0xA0", "\x80\xA0", SIM_WIDE("\uFFFD\uFFFD"), "\\x80\\xA0"},
        {kCodePageJapanese, "0xFD to 0xFF", "\xFD\xFE\xFF", SIM_WIDE("\uFFFD\uFFFD\uFFFD"), "\\xFD\\xFE\\xFF"},
        {kCodePageJapanese, "a lead byte at the end", "\x90\x7D\x90", SIM_WIDE("\u56F3\uFFFD"), u8"\u56F3\\x90"},
        {kCodePageJapanese, "a lead byte before a space", "\x90 \x90\x7D", SIM_WIDE("\uFFFD \u56F3"), u8"\\x90 \u56F3"},
        {kCodePageJapanese, "a lead byte before DEL", "\x95\x7F", SIM_WIDE("\uFFFD\u007F"), "\\x95\x7F"},
        {kCodePageJapanese, "a lead byte before 0xFD", "\x95\xFD", SIM_WIDE("\uFFFD\uFFFD"), "\\x95\\xFD"},
        {kCodePageJapanese, "a lead byte before a bad byte, then a kanji", "\x95\x0A\x95\x5C", SIM_WIDE("\uFFFD\n\u8868"),
         u8"\\x95\n\u8868"},
        {kCodePageJapanese, "an undefined pair", "\x85\x40" "a", SIM_WIDE("\uFFFDa"), "\\x85\\x40a"},
        {kCodePageJapanese, "an undefined pair takes its backslash along", "\x81\xAD\\", SIM_WIDE("\uFFFD\\"),
         "\\x81\\xAD\\"},
        {kCodePageJapanese, "between kanji", "\x90\x7D\x80\x95\x5C", SIM_WIDE("\u56F3\uFFFD\u8868"), u8"\u56F3\\x80\u8868"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.what);
        bool lossless = true;
        EXPECT_EQ(sim::hostToWide(c.codePage, c.bytes, &lossless), c.wide);
        EXPECT_FALSE(lossless);
        EXPECT_EQ(sim::hostToUtf8(c.codePage, c.bytes), c.transcript);
    }
}

// UTF-8 that is itself broken turns into one '?' for each bad byte, in every
// code page.
TEST(CodePage, BrokenUtf8InputGivesOneDefaultCharacterPerBadByte) {
    for (int codePage : {kCodePageUtf8, kCodePageWestern, kCodePageJapanese}) {
        SCOPED_TRACE(codePage);
        bool lossless = true;
        EXPECT_EQ(sim::utf8ToHost(codePage, "a\xC0\x80" "b\xE2\x82", &lossless), "a??b??");
        EXPECT_FALSE(lossless);
        lossless = true;
        EXPECT_EQ(sim::utf8ToHost(codePage, "\xED\xA0\x80", &lossless), "???");
        EXPECT_FALSE(lossless);
    }
}

// Every two-byte code of the 932 table decodes to a character that is written
// back losslessly, to a code that decodes to the same character; and every
// character below U+10000 that 1252 or 932 writes decodes back to itself.
TEST(CodePage, TablesAgreeBothWays) {
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead == 0xA0) lead = 0xE0;  // 0xA0..0xDF lead nothing
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            bool lossless = false;
            sim::WideText wide = sim::hostToWide(kCodePageJapanese, code, &lossless);
            if (!lossless) continue;
            SCOPED_TRACE(shown(code));
            ASSERT_EQ(wide.size(), 1u);
            std::string written = sim::wideToHost(kCodePageJapanese, wide, &lossless);
            EXPECT_TRUE(lossless);
            EXPECT_EQ(written.size(), 2u);
            EXPECT_EQ(sim::hostToWide(kCodePageJapanese, written), wide);
        }
    }
    for (int codePage : {kCodePageWestern, kCodePageJapanese}) {
        for (WideChar c = 1; c < 0xFFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            bool lossless = false;
            std::string bytes = sim::wideToHost(codePage, sim::WideText(1, c), &lossless);
            if (!lossless) {
                EXPECT_EQ(bytes, "?");
                continue;
            }
            bool back = false;
            EXPECT_EQ(sim::hostToWide(codePage, bytes, &back), sim::WideText(1, c))
                << codePage << " U+" << std::hex << static_cast<unsigned>(c);
            EXPECT_TRUE(back);
        }
    }
}

// A text cut at any length ends on the last whole character that fits, and
// each character's length is the number of its bytes.
TEST(CodePage, CutsNeverSplitACharacter) {
    struct Case {
        int codePage;
        std::vector<std::string> units;  // the text, one character (or bad byte) each
    } cases[] = {
        {kCodePageUtf8,
         {"A", "\xC3\xA9", "\xE5\x9B\xB3", "\\", "\xF0\x9F\x98\x80", "\xC0", "\x80", "\xE2", "\x82", "z", "\xF0",
          "\x9F", "\x98"}},
        {kCodePageWestern, {"a", "\x80", "\x81", "\xE9", "\xFF"}},
        {kCodePageJapanese,
         {"C", ":", "\\", "\x90\x7D", "\x96\xCA", "\\", "\x95\x5C", "\xB1", "\x81\x81", "\x81\x81", "\x80",
          "\x85\x40", "\x90", " ", "\x90\xB1", "\xFD", "\x90"}},
    };
    for (const auto& c : cases) {
        std::string text;
        std::vector<size_t> starts;
        for (const auto& unit : c.units) {
            starts.push_back(text.size());
            text += unit;
        }
        for (size_t k = 0; k < c.units.size(); ++k) {
            SCOPED_TRACE(std::to_string(c.codePage) + " at " + std::to_string(starts[k]));
            EXPECT_EQ(sim::hostCharLength(c.codePage, text, starts[k]), c.units[k].size());
        }
        EXPECT_EQ(sim::hostCharLength(c.codePage, text, text.size()), 0u);
        for (size_t max = 0; max <= text.size() + 2; ++max) {
            SCOPED_TRACE(std::to_string(c.codePage) + " max " + std::to_string(max));
            size_t want = 0;
            for (size_t k = 0; k < c.units.size() && starts[k] + c.units[k].size() <= max; ++k) {
                want = starts[k] + c.units[k].size();
            }
            EXPECT_EQ(sim::hostCutPoint(c.codePage, text, max), want);
        }
    }
}

TEST(CodePage, KnowsExactlyItsThreeCodePages) {
    struct Case {
        int codePage;
        bool known;
    } cases[] = {
        {65001, true}, {1252, true}, {932, true}, {0, false}, {437, false}, {936, false},
        {1200, false}, {65000, false}, {20932, false}, {-932, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(sim::knownCodePage(c.codePage), c.known);
    }
    // Any other code page reads as UTF-8.
    EXPECT_EQ(sim::hostToWide(437, "\xC3\xA9\x80"), SIM_WIDE("\u00E9\uFFFD"));
}

}  // namespace
