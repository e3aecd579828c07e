// The Windows rules for local names and path texts (windows_names.hpp,
// world.hpp).
#include "windows_names.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "codepage.hpp"
#include "world.hpp"

namespace sim {

namespace {

// The upper case Windows compares names in, for the letters of the Latin,
// Greek and Cyrillic alphabets (a name in other letters compares as written).
char32_t upperLetter(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;  // Latin-1
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
        if (evenUpper) return (c & 1) ? c - 1 : c;
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;  // Greek
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;                // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

}  // namespace

bool isSep(char c) { return c == '\\' || c == '/'; }

std::string foldedName(const std::string& name) {
    auto wide = widen(name);
    for (auto& c : wide) c = static_cast<std::decay_t<decltype(c)>>(upperLetter(static_cast<char32_t>(c)));
    return narrow(wide);
}

std::string windowsComponent(std::string c) {
    while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.pop_back();
    return c;
}

bool reservedDeviceName(const std::string& component) {
    std::string base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    base = upper(base);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

bool refusedInWindowsName(char c) {
    return static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr;
}

// --- Path texts ------------------------------------------------------------------

PathParts splitWindowsPath(const std::string& p, int codePage) {
    PathParts parts;
    size_t pos = 0;
    if (p.size() >= 2 && p[1] == ':') {
        parts.device = p.substr(0, 2);
        pos = 2;
    }
    // Separators and periods are looked for character by character: in a
    // double-byte code page the second byte of a character can be a '\'.
    size_t lastSep = std::string::npos, dot = std::string::npos;
    for (size_t i = pos; i < p.size(); i += std::max<size_t>(1, hostCharLength(codePage, p, i))) {
        if (isSep(p[i])) lastSep = i;
        if (p[i] == '.') dot = i;
    }
    if (lastSep != std::string::npos) {
        parts.directory = p.substr(pos, lastSep + 1 - pos);
        pos = lastSep + 1;
    }
    if (dot != std::string::npos && dot >= pos) {
        parts.name = p.substr(pos, dot - pos);
        parts.extension = p.substr(dot);
    } else {
        parts.name = p.substr(pos);
    }
    return parts;
}

// Separators as '\' (a run of them folded), each component as Windows reads
// it (trailing dots and blanks dropped), and upper case: two paths of one
// local file compare equal.
std::string normalizeWindowsPath(const std::string& p) {
    std::string out, part;
    auto flush = [&] {
        std::string c = part == "." || part == ".." ? part : windowsComponent(part);
        out += foldedName(c);
        part.clear();
    };
    for (char c : p) {
        if (!isSep(c)) {
            part += c;
            continue;
        }
        flush();
        if (out.size() > 1 && out.back() == '\\') continue;  // fold "\\", but keep a UNC start
        out += '\\';
    }
    flush();
    return out;
}

}  // namespace sim
