// Windows' own text for an error code, and what a DLL imports that the
// system cannot give it, for the loader's and hostsim's messages about a
// library that does not open. Windows only.
#pragma once

#if defined(_WIN32)
#include <windows.h>

#include <cstdio>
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

// What a mapped module imports that the system cannot give it: the first
// library it needs that cannot be found, or the first function a library it
// needs does not export, followed through the libraries it needs in turn;
// "" when everything is there. Windows' own error for such a load (126,
// "module not found"; 127, "procedure not found") names neither.
inline std::string importFault(HMODULE module, int depth = 0) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return "";
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        std::string name = reinterpret_cast<const char*>(base + d->Name);
        // Found as the load would find it; mapped only, so that nothing of
        // it runs, and let go again.
        HMODULE needed = GetModuleHandleA(name.c_str());
        bool mapped = false;
        if (!needed) {
            needed = LoadLibraryExA(name.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
            mapped = needed != nullptr;
        }
        if (!needed) return "needs " + name + ", which cannot be found";
        std::string fault;
        DWORD names = d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk;
        auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + names);
        for (; fault.empty() && thunk->u1.AddressOfData; ++thunk) {
            bool byOrdinal = IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal);
            std::string function =
                byOrdinal ? "ordinal " + std::to_string(IMAGE_ORDINAL(thunk->u1.Ordinal))
                          : reinterpret_cast<const char*>(
                                reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + thunk->u1.AddressOfData)->Name);
            FARPROC f = byOrdinal ? GetProcAddress(needed, MAKEINTRESOURCEA(IMAGE_ORDINAL(thunk->u1.Ordinal)))
                                  : GetProcAddress(needed, function.c_str());
            if (!f) fault = "imports " + function + " from " + name + ", which does not export it";
        }
        if (fault.empty() && mapped && depth < 16) {
            std::string deeper = importFault(needed, depth + 1);
            if (!deeper.empty()) fault = "needs " + name + ", which " + deeper;
        }
        if (mapped) FreeLibrary(needed);
        if (!fault.empty()) return fault;
    }
    return "";
}

// The same for a DLL file that does not load: "" when it cannot even be
// mapped (no DLL at all, or not there), or when its imports are all there.
inline std::string importFault(const std::wstring& path) {
    HMODULE h = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!h) return "";
    std::string fault = importFault(h);
    FreeLibrary(h);
    return fault;
}

// The processor a PE file is built for, from its file header, when it is
// not the 32-bit x86 the host runs on: "" for an x86 image or no image.
inline std::string foreignMachine(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "";
    IMAGE_DOS_HEADER dos{};
    DWORD signature = 0, got = 0;
    IMAGE_FILE_HEADER header{};
    bool read = ReadFile(f, &dos, sizeof dos, &got, nullptr) && got == sizeof dos && dos.e_magic == IMAGE_DOS_SIGNATURE &&
                SetFilePointer(f, dos.e_lfanew, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                ReadFile(f, &signature, sizeof signature, &got, nullptr) && got == sizeof signature &&
                signature == IMAGE_NT_SIGNATURE && ReadFile(f, &header, sizeof header, &got, nullptr) &&
                got == sizeof header;
    CloseHandle(f);
    if (!read || header.Machine == IMAGE_FILE_MACHINE_I386) return "";
    switch (header.Machine) {
        case IMAGE_FILE_MACHINE_AMD64: return "a 64-bit (x64) library";
        case 0xAA64: return "a 64-bit ARM library";
        default: {
            char hex[8];
            snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(header.Machine));
            return std::string("a library for another processor (machine 0x") + hex + ")";
        }
    }
}

// Windows' text for a DLL that did not load, with the reason where the file
// tells it: what it needs and cannot have, or the processor it is built for.
inline std::string loadFailure(DWORD code, const std::wstring& path, const std::string& file) {
    std::string out = systemText(code, file);
    std::string fault;
    if (code == ERROR_MOD_NOT_FOUND || code == ERROR_PROC_NOT_FOUND) {
        fault = importFault(path);
        if (!fault.empty()) out += ": it " + fault;
    } else if (code == ERROR_BAD_EXE_FORMAT) {
        fault = foreignMachine(path);
        if (!fault.empty()) out += ": " + fault + ", and the host and its plug-ins are 32-bit x86";
    }
    return out;
}

}  // namespace sim

#endif
