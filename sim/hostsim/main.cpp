// hostsim: the CAD host simulator. Loads the plug-ins as the host does, runs
// key-ins from a session script (or standard input), answers the vault's
// dialogs, and prints what the plug-ins send, write and define.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "diff.hpp"
#include "simworld.h"

namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "usage: hostsim [--vault DIR] [--plugins DIR] [--root DIR] [--trace] [--save]\n"
    "               [--check EXPECTED] [SCRIPT]\n";

struct Options {
    std::string vault, plugins, root = "hostsim-root", check, script;
    bool trace = false, save = false;
};

fs::path exeDir() {
#if defined(_WIN32)
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return fs::path(std::wstring(buf, n)).parent_path();
#else
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
#endif
}

bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (a == "--vault") {
            if (!value(o.vault)) return false;
        } else if (a == "--plugins") {
            if (!value(o.plugins)) return false;
        } else if (a == "--root") {
            if (!value(o.root)) return false;
        } else if (a == "--check") {
            if (!value(o.check)) return false;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--save") {
            o.save = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return false;
        } else if (o.script.empty()) {
            o.script = a;
        } else {
            return false;
        }
    }
    return !(o.save && o.vault.empty());
}

// Prints the events since *next as transcript lines and keeps them.
void flushEvents(int& next, bool trace, std::vector<std::string>& transcript) {
    int n = simw_event_count();
    for (; next < n; ++next) {
        if (simw_event_kind(next) == SIMW_EVENT_CALL && !trace) continue;
        std::string line = simw_event_line(next);
        transcript.push_back(line);
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");  // the simulated host's code page
    Options o;
    if (!parseArgs(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        if (o.save && o.vault.empty()) std::fputs("hostsim: --save needs --vault\n", stderr);
        return 2;
    }
    simw_set_plugin_dir((o.plugins.empty() ? exeDir() : fs::path(o.plugins)).string().c_str());
    simw_set_root(fs::absolute(o.root).string().c_str());
    simw_reset();

    char err[1024];
    int loaded = o.vault.empty() ? simw_load_demo_vault(err, sizeof err)
                                 : simw_load_vault_dir(o.vault.c_str(), err, sizeof err);
    if (loaded != 0) {
        std::fprintf(stderr, "hostsim: %s\n", err);
        return 1;
    }

    std::ifstream file;
    std::istream* in = &std::cin;
    std::string scriptName = "standard input";
    if (!o.script.empty() && o.script != "-") {
        file.open(o.script, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "hostsim: %s: cannot read the script\n", o.script.c_str());
            return 1;
        }
        in = &file;
        scriptName = o.script;
    }

    std::vector<std::string> transcript;
    int next = 0;
    std::string line;
    for (int lineNo = 1; std::getline(*in, line); ++lineNo) {
        if (simw_run_line(line.c_str(), err, sizeof err) != 0) {
            flushEvents(next, o.trace, transcript);
            std::fprintf(stderr, "hostsim: %s:%d: %s\n", scriptName.c_str(), lineNo, err);
            return 1;
        }
        flushEvents(next, o.trace, transcript);
        if (o.save && simw_vault_changed() && simw_save_vault_dir(o.vault.c_str(), err, sizeof err) != 0) {
            std::fprintf(stderr, "hostsim: %s\n", err);
            return 1;
        }
    }

    if (!o.check.empty()) {
        std::ifstream expected(o.check, std::ios::binary);
        if (!expected) {
            std::fprintf(stderr, "hostsim: %s: cannot read the expected transcript\n", o.check.c_str());
            return 1;
        }
        std::vector<std::string> want;
        while (std::getline(expected, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            want.push_back(line);
        }
        std::string d = hostsim::unifiedDiff(want, transcript, o.check, "transcript");
        if (!d.empty()) {
            std::fputs(d.c_str(), stdout);
            return 1;
        }
    }
    return 0;
}
