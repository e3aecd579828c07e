// Links and FIFOs a test makes in its own folders, on every build. Under
// Wine std::filesystem cannot make a link (MinGW's library does not
// implement it, and Wine's CreateSymbolicLinkW reports success and makes
// nothing), and Wine removes what a link leads to rather than the link. But
// Wine follows the Linux side's links, and starts a Linux program as it
// starts any other: the Linux side's ln, rm and mkfifo make and remove them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace vbtest {

#if defined(_WIN32)
inline std::string linuxPath(const std::filesystem::path& p) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* u = unixName ? unixName(p.c_str()) : nullptr;
    std::string s = u ? u : "";
    if (u) HeapFree(GetProcessHeap(), 0, u);
    return s;
}

inline bool runOnTheLinuxSide(const char* program, const std::vector<std::string>& args) {
    using DosName = WCHAR*(CDECL*)(LPCSTR);
    auto dosName = reinterpret_cast<DosName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    WCHAR* exe = dosName ? dosName(program) : nullptr;
    if (!exe) return false;
    std::wstring command = L"\"" + std::wstring(exe) + L"\"";
    HeapFree(GetProcessHeap(), 0, exe);
    for (const auto& a : args) command += L" \"" + std::filesystem::u8path(a).wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}

// Whether the link at `at` is there; a Linux process's end cannot be waited
// for through its handle, so this waits for the link itself.
inline bool linkThere(const std::filesystem::path& at, bool there) {
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(at) == there) return true;
        Sleep(25);
    }
    return false;
}
#endif

// The links a test makes (to existing targets), removed again, the links
// themselves and never what they lead to, when it ends: declare it after the
// folders they are in.
class Links {
public:
    Links() = default;
    Links(const Links&) = delete;
    Links& operator=(const Links&) = delete;
    ~Links() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
#if defined(_WIN32)
            if (runOnTheLinuxSide("/bin/rm", {"-f", linuxPath(*it)})) linkThere(*it, false);
#else
            std::error_code ec;
            std::filesystem::remove(*it, ec);
#endif
        }
    }

    // A link at `at` to target: absolute, or relative to the link's folder.
    // The test fails when the platform cannot make it.
    void make(const std::filesystem::path& target, const std::filesystem::path& at, bool relative = false) {
        std::filesystem::create_directories(at.parent_path());
        std::filesystem::path to = relative ? std::filesystem::relative(target, at.parent_path()) : target;
        std::error_code ec;
        if (std::filesystem::is_directory(target))
            std::filesystem::create_directory_symlink(to, at, ec);
        else
            std::filesystem::create_symlink(to, at, ec);
#if defined(_WIN32)
        if (ec && runOnTheLinuxSide("/bin/ln", {"-s", relative ? to.generic_string() : linuxPath(target),
                                                linuxPath(at.parent_path()) + "/" + at.filename().u8string()}) &&
            linkThere(at, true))
            ec.clear();
#endif
        ASSERT_FALSE(ec) << "cannot make the link " << at.u8string() << " -> " << to.u8string() << ": "
                         << ec.message();
        made_.push_back(at);
    }

private:
    std::vector<std::filesystem::path> made_;
};

// Makes a FIFO at p; the test fails when the platform cannot.
inline void makeFifo(const std::filesystem::path& p) {
#if defined(_WIN32)
    ASSERT_TRUE(runOnTheLinuxSide("/usr/bin/mkfifo", {linuxPath(p.parent_path()) + "/" + p.filename().u8string()}) &&
                linkThere(p, true))
        << "cannot make the FIFO " << p.u8string();
#else
    ASSERT_EQ(mkfifo(p.c_str(), 0600), 0) << "cannot make the FIFO " << p.u8string();
#endif
}

}  // namespace vbtest
