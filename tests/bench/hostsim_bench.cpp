// hostsim's cost per key-in: whole sessions of 1,000 and 10,000 key-ins, run
// the way the executable runs them, with the transcript written to the null
// device. The slope between the two sizes is the cost of one key-in; start-up
// (plug-in load, vault load, script check) cancels out.
//
// Each key-in pair is a getinput with a queued dialog answer, then a
// copyinput of the chosen document into a local folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "runner.hpp"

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

void Session(benchmark::State& state) {
    int keyins = static_cast<int>(state.range(0));
    std::vector<std::string> args{"--root", (workDir() / "root").string(), script(keyins).string()};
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
    state.counters["keyins"] = keyins;
}

BENCHMARK(Session)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reports as usual, and keeps each size's mean time for the slope.
class SlopeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (!r.error_occurred && r.iterations > 0)
                seconds[static_cast<long>(r.counters.at("keyins"))] = r.real_accumulated_time / static_cast<double>(r.iterations);
    }
    std::map<long, double> seconds;  // key-ins -> seconds per session
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SlopeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.seconds.count(1000) && reporter.seconds.count(10000)) {
        double slope = (reporter.seconds[10000] - reporter.seconds[1000]) / 9000.0;
        std::printf("cost per key-in (slope between 1,000 and 10,000 key-ins): %.2f us\n", slope * 1e6);
    }
    benchmark::Shutdown();
    return 0;
}
