// TEMPORARY STUB (not to be committed)
#include "codepage.hpp"
#include "world.hpp"
namespace sim {
bool knownCodePage(int cp) { return cp == 65001 || cp == 1252 || cp == 932; }
std::wstring hostToWide(int, const std::string& b, bool* l) { if (l) *l = true; return widen(b); }
std::string wideToHost(int, const std::wstring& t, bool* l) { if (l) *l = true; return narrow(t); }
size_t hostCharLength(int, const std::string& b, size_t i) { size_t n = 1; while (i + n < b.size() && (static_cast<unsigned char>(b[i + n]) & 0xC0) == 0x80) ++n; return n; }
size_t hostCutPoint(int, const std::string& b, size_t max) { size_t n = max < b.size() ? max : b.size(); while (n > 0 && n < b.size() && (static_cast<unsigned char>(b[n]) & 0xC0) == 0x80) --n; return n; }
std::string utf8ToHost(int, const std::string& u, bool* l) { if (l) *l = true; return u; }
std::string hostToUtf8(int, const std::string& b) { return b; }
}
