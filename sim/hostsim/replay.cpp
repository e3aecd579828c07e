// "hostsim replay FILE": a recording of the platform boundary played back
// against the ordinary plug-in, and "hostsim --record FILE": the recording
// of a session hostsim plays (docs/recording.md).
#include <filesystem>
#include <functional>

#include "files.hpp"
#include "hostsim.hpp"
#include "simworld.h"
#include "simworld_recording.h"
#include "text.hpp"

namespace fs = std::filesystem;

namespace hostsim {

namespace {

struct ReplayOptions {
    std::string file, plugins;
    bool trace = false;
};

// Returns "" when the words are usable, else the reason, which runReplay prints with the usage.
// Options and the recording may come in any order.
std::string readReplayArgs(const std::vector<std::string>& args, ReplayOptions& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--plugins") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return a + " needs a value";
            // The next word is taken whatever it looks like: "--plugins --trace" makes "--trace"
            // the folder and leaves tracing off.
            o.plugins = args[++i];
        } else if (a == "--trace") {
            o.trace = true;
        } else if (!a.empty() && a[0] == '-') {
            return "replay: unknown option " + a;
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            return "replay takes one recording: " + o.file + " and " + a;
        }
    }
    if (o.file.empty()) return "replay needs the recording, FILE.rec.jsonl";
    return "";
}

}  // namespace

// Prints nothing itself: transcript and errors go back in Played, so runReplay can print them and
// a suite can hold them against NAME.expected.
Played replay(const std::string& file, const std::string& plugins, bool trace) {
    Played p;
    std::string text, why;
    if (!readTextFile(fs::u8path(file), text, why, SIMW_RECORDING_LIMIT)) {
        p.code = 1;
        p.err = "hostsim: " + escapeControls(file) + ": " + why + "\n";
        return p;
    }
    char err[1024] = "";
    if (simw_replay_load(text.data(), text.size(), err, sizeof err) != 0) {
        p.code = 1;
        p.err = "hostsim: " + escapeControls(file) + ": " + escapeControls(err) + "\n";
        return p;
    }
    simw_set_plugin_dir((plugins.empty() ? exeDir() : fs::u8path(plugins)).u8string().c_str());
    // The code page comes from the loaded recording, so this has to follow simw_replay_load.
    simw_set_code_page(simw_replay_code_page());
    simw_reset();
    simw_clear_events();
    // Moves the pending events into the transcript. Clearing them afterwards keeps the next step
    // from adding the same lines again.
    auto print = [&] {
        for (int i = 0; i < simw_event_count(); ++i)
            if (trace || simw_event_kind(i) != SIMW_EVENT_CALL) p.transcript.push_back(simw_event_line(i));
        simw_clear_events();
    };
    // A positive result means there is more to play. The step that returns 0 or less leaves the
    // loop before its events are printed, hence the extra print() below.
    int r;
    while ((r = simw_replay_step()) > 0) print();
    print();
    if (r < 0) {
        p.code = 1;
        // The recorded line is anybody's text: each line of the report is
        // shown escaped.
        for (const auto& l : textLines(simw_replay_report(file.c_str()))) p.err += "hostsim: " + escapeControls(l) + "\n";
    }
    // The plug-ins unload unobserved: a recording that ends without their
    // unload hooks leaves them loaded, as a host that crashed does.
    simw_replay_end();
    // The simulated world is shared by the whole process, and a suite plays its next case in it,
    // so the code page goes back to UTF-8.
    simw_set_code_page(65001);
    simw_reset();
    simw_clear_events();
    return p;
}

int runReplay(const std::vector<std::string>& args, Streams io) {
    ReplayOptions o;
    std::string bad = readReplayArgs(args, o);
    if (!bad.empty()) {
        io.err << "hostsim: " << escapeControls(bad) << "\n" << kUsage << std::flush;
        return 2;
    }
    Played p = replay(o.file, o.plugins, o.trace);
    for (const auto& l : p.transcript) io.out << l << "\n";
    io.out << std::flush;
    io.err << p.err << std::flush;
    return p.code;
}

int recordSession(const Options& o, Streams io, const std::function<int()>& run) {
    simw_record_start(HOSTSIM_VERSION);
    int code = run();
    // Runner gives this code when an output, the boundary file included, names one of the run's
    // inputs; writing the recording now could replace that input.
    if (code == kBadUsage) {
        simw_record_stop();
        return code;
    }
    const char* recorded = simw_record_text();
    // Copied by length while the recording is still active, before simw_record_stop.
    std::string text(recorded, static_cast<size_t>(simw_record_length()));
    simw_record_stop();
    std::string why;
    if (!replaceFile(fs::u8path(o.boundary), text, why)) {
        io.err << "hostsim: " << escapeControls(o.boundary) << ": cannot write the recording: " << why << "\n"
               << std::flush;
        return 1;
    }
    // A session that failed otherwise still has its recording written, and its own exit code is
    // kept.
    return code;
}

}  // namespace hostsim
