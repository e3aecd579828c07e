// Windows' own text for an error code, for the loader's and hostsim's
// messages about a library that does not open. Windows only.
#pragma once

#if defined(_WIN32)
#include <windows.h>

#include <string>

namespace sim {

// Wide text as UTF-8.
inline std::string utf8(const wchar_t* text, size_t length) {
    if (length == 0) return "";
    int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], n, nullptr, nullptr);
    return out;
}

// The text as UTF-8 and without its line end, with the file's name for its
// "%1" (as in "%1 is not a valid Win32 application"), and the code after it;
// the bare number only when Windows has no text for it.
inline std::string systemText(DWORD code, const std::string& file) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = text ? utf8(text, n) : "";
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    for (size_t at = out.find("%1"); at != std::string::npos; at = out.find("%1", at + file.size()))
        out.replace(at, 2, file);
    std::string number = "error " + std::to_string(code);
    return out.empty() ? number : out + " (" + number + ")";
}

}  // namespace sim

#endif
