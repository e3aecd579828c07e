// Windows paths of the simulated host machine. Key-ins and the vault speak
// Windows paths on every platform; only here do they meet real files. Every
// drive path maps below the world's root folder (X:\a\b -> ROOT/X/a/b), on
// Windows as well, so a simulated session never touches the real drives.
#include <cctype>

#include "world.hpp"

namespace sim {

namespace fs = std::filesystem;

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

}  // namespace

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

}  // namespace sim
