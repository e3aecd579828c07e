// hostsim's cost per key-in: whole sessions of 1,000 and 10,000 key-ins, run
// the way the executable runs them, with the transcript written to the null
// device. The slope between the two sizes is the cost of one key-in; start-up
// (plug-in load, vault load, script check) cancels out.
//
// Each key-in pair is a getinput with a queued dialog answer, then a
// copyinput of the chosen document into a local folder. The same sessions
// with the recording build give the recorded cost, and sessions of
// propstamp's .open (a document opened, its properties defined) the cost of
// one .open: three slopes, each on a line of its own name.
//
// The diff's cost: two transcripts of 100,000 lines that differ at both ends.
//
// The vault loader's cost: a generated vault folder of 10,000 and 100,000
// documents, loaded the way hostsim loads --vault DIR. A loader that grows
// faster than n log n shows as a ratio far above 10 between the two rows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numeric>
#include <random>
#include <sstream>

#include "diff.hpp"
#include "runner.hpp"
#include "simworld.h"

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
const char* kNullDevice = "NUL";
#else
const char* kNullDevice = "/dev/null";
#endif

fs::path workDir() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "hostsim-bench";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// A session of `keyins` key-ins, written once per size.
fs::path script(int keyins) {
    fs::path p = workDir() / ("copyinput-" + std::to_string(keyins) + ".session");
    if (!fs::exists(p)) {
        std::ofstream out(p, std::ios::binary);
        for (int i = 0; i < keyins / 2; ++i)
            out << ".dialog document 12 346\nload vaultbridge getinput\n"
                   "load vaultbridge copyinput C:\\Work\n";
    }
    return p;
}

// A session that loads propstamp, then opens a vault document `opens` times.
fs::path openScript(int opens) {
    fs::path p = workDir() / ("open-" + std::to_string(opens) + ".session");
    if (!fs::exists(p)) {
        std::ofstream out(p, std::ios::binary);
        out << "load propstamp\n";
        for (int i = 0; i < opens; ++i) out << ".open 12 345\n";
    }
    return p;
}

// Runs hostsim with args once an iteration, the transcript to the null device.
void runSessions(benchmark::State& state, const std::vector<std::string>& args) {
    std::ofstream sink(kNullDevice, std::ios::binary);
    std::istringstream none;
    std::ostringstream err;
    for (auto _ : state) {
        int code = hostsim::run(args, {none, false, sink, err});
        if (code != 0) {
            state.SkipWithError(("hostsim failed: " + err.str()).c_str());
            break;
        }
    }
}

void Session(benchmark::State& state) {
    int keyins = static_cast<int>(state.range(0));
    runSessions(state, {"--root", (workDir() / "root").string(), script(keyins).string()});
    state.counters["keyins"] = keyins;
}

BENCHMARK(Session)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same sessions with the recording build of vaultbridge (bin/recording),
// writing its recording to a file. Beside the time, the number of events
// the recording holds: (this row's time - Session's) / events is the
// recording's cost per call.
void RecordedSession(benchmark::State& state) {
    int keyins = static_cast<int>(state.range(0));
    fs::path recording = workDir() / "session.rec.jsonl";
    setenv("VAULTBRIDGE_RECORD", recording.c_str(), 1);
    runSessions(state, {"--root", (workDir() / "root").string(), "--plugins", (hostsim::exeDir() / "recording").string(),
                        script(keyins).string()});
    unsetenv("VAULTBRIDGE_RECORD");
    std::ifstream in(recording, std::ios::binary);
    long events = std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n') - 1;
    state.counters["keyins"] = keyins;
    state.counters["events"] = static_cast<double>(events);
    state.counters["bytes"] = static_cast<double>(fs::file_size(recording));
}

BENCHMARK(RecordedSession)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void PropstampOpen(benchmark::State& state) {
    int opens = static_cast<int>(state.range(0));
    runSessions(state, {"--root", (workDir() / "root").string(), openScript(opens).string()});
    state.counters["keyins"] = opens;
}

BENCHMARK(PropstampOpen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A vault folder of `documents` documents, written once per size: 100
// folders below one top folder, every document with each of its fields and
// stored on one shared file, written in shuffled order so that the loader
// has to sort them; every tenth document has a table row and a link.
fs::path vaultDir(int documents) {
    fs::path dir = workDir() / ("vault-" + std::to_string(documents));
    if (fs::exists(dir / "vault.json")) return dir;
    fs::create_directories(dir / "files");
    std::ofstream(dir / "files" / "plan.dgn", std::ios::binary) << "plan bytes";
    std::vector<int> order(static_cast<size_t>(documents));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(12345));
    std::string rows, links;
    std::ostringstream out;
    out << "{\"projects\": [{\"id\": 1, \"parent\": 0, \"name\": \"Projects\"}";
    for (int p = 0; p < 100; ++p)
        out << ",\n {\"id\": " << 100 + p << ", \"parent\": 1, \"name\": \"P" << p
            << "\", \"description\": \"Project " << p << "\"}";
    out << "],\n\"states\": [{\"id\": 1, \"name\": \"Draft\"}, {\"id\": 2, \"name\": \"Released\"}],\n"
           "\"workflows\": [{\"id\": 1, \"name\": \"Design review\"}],\n"
           "\"applications\": [{\"extension\": \".dgn\", \"id\": 3}],\n\"documents\": [";
    for (size_t k = 0; k < order.size(); ++k) {
        int i = order[k];
        int project = 100 + i % 100, id = 1000 + i;
        out << (k ? ",\n" : "\n") << " {\"project\": " << project << ", \"id\": " << id << ", \"name\": \"Sheet " << i
            << "\", \"fileName\": \"sheet" << i << ".dgn\", \"description\": \"General arrangement, sheet " << i
            << "\", \"version\": \"3\", \"created\": \"2026-03-02 09:14:00\", \"updated\": \"2026-11-30 16:02:11\", "
               "\"fileUpdated\": \"2026-11-30 16:01:58\", \"lastLocked\": \"\", \"state\": "
            << 1 + i % 2 << ", \"workflow\": 1, \"application\": 3, \"file\": \"files/plan.dgn\"}";
        if (i % 10 == 0) {
            rows += std::string(rows.empty() ? "" : ", ") + "[\"" + std::to_string(project) + "\", \"" +
                    std::to_string(id) + "\", \"A-" + std::to_string(i) + "\"]";
            links += std::string(links.empty() ? "\n" : ",\n") + " {\"project\": " + std::to_string(project) +
                     ", \"document\": " + std::to_string(id) + ", \"table\": 5}";
        }
    }
    out << "],\n\"tables\": [{\"id\": 5, \"columns\": [\"o_projectno\", \"o_itemno\", \"Sheet No\"], \"rows\": ["
        << rows << "]}],\n\"links\": [" << links << "]}\n";
    std::ofstream(dir / "vault.json", std::ios::binary) << out.str();
    return dir;
}

// The process's peak resident memory so far, in MB.
double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Each load starts from the small demo vault, the way hostsim starts, so
// the vault of the load before is not in memory beside it. peak_MB is the
// process's peak after the row's first load: with the rows in their order
// (or one row alone), the peak of one load of that vault in a fresh
// process, where later loads would add the heap the earlier ones left.
void LoadVault(benchmark::State& state) {
    int documents = static_cast<int>(state.range(0));
    std::string dir = vaultDir(documents).string();
    char err[1024] = "";
    static std::map<int, double> firstPeak;  // the benchmark runs each row more than once
    for (auto _ : state) {
        state.PauseTiming();
        simw_load_demo_vault(err, sizeof err);
        state.ResumeTiming();
        if (simw_load_vault_dir(dir.c_str(), err, sizeof err) != 0) {
            state.SkipWithError((std::string("the vault does not load: ") + err).c_str());
            break;
        }
        if (!firstPeak.count(documents)) firstPeak[documents] = peakMegabytes();
    }
    simw_load_demo_vault(err, sizeof err);
    state.counters["documents"] = documents;
    state.counters["peak_MB"] = firstPeak[documents];
}

BENCHMARK(LoadVault)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The diff of --check and hostsim test: two transcripts of 100,000 lines
// that differ at both ends, so that no common head or tail shortens them.
// Lines of the shape a trace prints. peak_MB is the process's peak after the
// first diff, the two transcripts included; run the row alone
// (--benchmark_filter=DiffTranscripts) for a peak that the vault loads
// before it do not hide.
std::vector<std::string> transcriptLines(size_t n, const std::string& first, const std::string& last) {
    std::vector<std::string> out;
    out.reserve(n);
    out.push_back(first);
    for (size_t i = 1; i + 1 < n; ++i)
        out.push_back("call: vxApi_GetDocumentStringProperty(12, " + std::to_string(i) + ", 20, buf, 256) -> 1 [out \"Sheet " +
                      std::to_string(i % 997) + "\"]");
    out.push_back(last);
    return out;
}

void DiffTranscripts(benchmark::State& state) {
    size_t n = static_cast<size_t>(state.range(0));
    std::vector<std::string> a = transcriptLines(n, "> load vaultbridge getinput", "keyin: vba run Old");
    std::vector<std::string> b = transcriptLines(n, "> load vaultbridge getoutput", "keyin: vba run New");
    double peak = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string d = hostsim::unifiedDiff(a, b, "expected", "transcript");
        bytes = d.size();
        if (peak == 0) peak = peakMegabytes();
    }
    state.counters["lines"] = static_cast<double>(n);
    state.counters["diff_bytes"] = static_cast<double>(bytes);
    state.counters["peak_MB"] = peak;
}

BENCHMARK(DiffTranscripts)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reports as usual, and keeps each session row's mean time by benchmark and
// size, for the slopes.
class SlopeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (!r.error_occurred && r.iterations > 0 && r.counters.count("keyins"))
                seconds[r.run_name.function_name][static_cast<long>(r.counters.at("keyins"))] =
                    r.real_accumulated_time / static_cast<double>(r.iterations);
    }
    // benchmark -> key-ins -> seconds per session
    std::map<std::string, std::map<long, double>> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SlopeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // One line each, by name: the slope between 1,000 and 10,000 key-ins.
    const std::pair<const char*, const char*> slopes[] = {
        {"Session", "cost per key-in, plain"},
        {"RecordedSession", "cost per key-in, recorded"},
        {"PropstampOpen", "cost per .open, propstamp"},
    };
    for (const auto& [bench, line] : slopes) {
        auto& s = reporter.seconds[bench];
        if (s.count(1000) && s.count(10000))
            std::printf("%s (%s, slope between 1,000 and 10,000): %.2f us\n", line, bench,
                        (s[10000] - s[1000]) / 9000.0 * 1e6);
    }
    benchmark::Shutdown();
    return 0;
}
