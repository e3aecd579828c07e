// The host's multibyte code pages the stand-in knows: 65001 (UTF-8, the
// default), 1252 (Western, one byte a character) and 932 (Japanese, one or
// two bytes a character). Pure functions of the code page and the text; the
// world keeps which code page the host runs in. They give the same answers
// on every build, so a session prints the same natively and under Wine.
// Any other code page is taken as 65001.
//
// Wide text is UTF-16 on every build: the platform interface's WideChar
// (widechar.h), wchar_t on Windows and char16_t natively.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "widechar.h"

// A wide literal of the interface's unit type on every build.
#if defined(_WIN32)
# define SIM_WIDE_LITERAL(s) L##s
#else
# define SIM_WIDE_LITERAL(s) u##s
#endif
#define SIM_WIDE(s) SIM_WIDE_LITERAL(s)

namespace sim {

static_assert(sizeof(WideChar) == 2, "wide text is UTF-16");
using WideText = std::basic_string<WideChar>;
using WideView = std::basic_string_view<WideChar>;

constexpr int kCodePageUtf8 = 65001;
constexpr int kCodePageWestern = 1252;
constexpr int kCodePageJapanese = 932;

bool knownCodePage(int codePage);

// Bytes in the code page to wide text. A byte sequence that is no character
// of the code page becomes U+FFFD (one for each byte that starts no
// character; in 932 one for a lead byte and trail byte that the table gives
// no character), and *lossless, when given, is set to false; otherwise it is
// set to true.
WideText hostToWide(int codePage, const std::string& bytes, bool* lossless = nullptr);

// Wide text to bytes in the code page. A character the code page cannot hold,
// and half a surrogate pair, becomes the code page's default character '?',
// and *lossless is set to false, the way Windows reports a used default
// character; otherwise it is set to true. A wide pointer converts without a
// copy of its text; it must not be null.
std::string wideToHost(int codePage, WideView text, bool* lossless = nullptr);

// The number of bytes of the character that starts at bytes[i]: 1 or 2 in
// 932, 1 to 4 in UTF-8, always 1 in 1252. A byte that starts no whole
// character counts 1; in 932 a lead byte followed by a trail byte counts 2
// even where the pair is no character, so that a cut never parts them. Never
// reaches past the end of bytes: 0 when i is at or past the end.
size_t hostCharLength(int codePage, const std::string& bytes, size_t i);

// The longest head of bytes, at most max bytes, that ends on a character
// boundary: a text cut there never ends in part of a character.
size_t hostCutPoint(int codePage, const std::string& bytes, size_t max);

// The longest head of wide text, at most max units, that does not end in
// the first half of a surrogate pair: a text cut there holds each character
// whole or not at all.
size_t wideCutPoint(WideView text, size_t max);

// UTF-8 (session scripts, vault.json, transcripts) into the code page; a
// character the code page cannot hold becomes '?' and *lossless is false.
std::string utf8ToHost(int codePage, const std::string& utf8, bool* lossless = nullptr);

// Bytes in the code page as UTF-8 for the transcript: a byte that is no
// character of the code page is shown as \xHH (two upper-case hex digits).
std::string hostToUtf8(int codePage, const std::string& bytes);

}  // namespace sim
