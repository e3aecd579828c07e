// Windows paths of the simulated host machine. Key-ins and the vault speak
// Windows paths on every platform; only here do they meet real files. Every
// drive path maps below the world's root folder (X:\a\b -> ROOT/X/a/b), on
// Windows as well, so a simulated session never touches the real drives.
#include <algorithm>
#include <cctype>
#include <fstream>

#include "world.hpp"

namespace sim {

namespace fs = std::filesystem;

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

}  // namespace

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

std::string normalizeWindowsPath(const std::string& p) {
    std::string out;
    for (char c : p) {
        char n = isSep(c) ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (n == '\\' && !out.empty() && out.back() == '\\' && out.size() > 1) continue;  // fold "\\"
        out += n;
    }
    return out;
}

std::optional<fs::path> mapLocalPath(const std::string& windowsPath) {
    const std::string& p = windowsPath;
    if (p.empty()) return std::nullopt;
    if (p.size() >= 2 && isSep(p[0]) && isSep(p[1])) return std::nullopt;  // UNC: no network here
    std::string drive = "C";  // the current drive of the simulated host
    size_t start = 0;
    if (p.size() >= 2 && p[1] == ':') {
        if (!std::isalpha(static_cast<unsigned char>(p[0]))) return std::nullopt;
        drive = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(p[0]))));
        start = 2;
    }
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (parts.empty()) return false;  // above the top of the drive
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (size_t i = start; i < p.size(); ++i) {
        char c = p[i];
        if (isSep(c)) {
            if (!flush()) return std::nullopt;
        } else if (c == ':' || c == '\0') {
            return std::nullopt;  // a stream name or a broken text, never a plain file
        } else {
            part += c;
        }
    }
    if (!flush()) return std::nullopt;
    fs::path out = world().root / drive;
    for (const auto& s : parts) out /= fs::u8path(s);  // Windows paths here are UTF-8
    return out;
}

std::optional<std::string> readLocalFile(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in.is_open()) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace sim
