// The recorder of the platform boundary: every call the plug-ins make and
// every hook the host calls, kept as the lines of a recording
// (docs/recording.md) for hostsim --record.
#include <ctime>
#include <memory>

#include "call.hpp"
#include "recording_values.hpp"
#include "simworld_recording.h"
#include "world.hpp"

namespace sim {

namespace {

using namespace recording;

std::string utcNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
#if defined(_WIN32)
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// The lines are kept in memory; the header is made when the recording is
// read, so that it names every plug-in the session loaded.
class Recorder : public Boundary {
public:
    explicit Recorder(std::string version) : version_(std::move(version)), time_(utcNow()) {}

    // The inputs are taken as the call is made, before the callee can write
    // over them.
    bool answer(const BoundaryCall& x, Answer&) override {
        try {
            pending_.push_back(inputs(x));
        } catch (...) {
            pending_.push_back(Json());  // (out of memory) the line keeps no inputs
        }
        return false;
    }

    void returned(const BoundaryCall& x, const Outcome& o) override {
        try {
            record(x, o);
        } catch (...) {
        }
    }

    void record(const BoundaryCall& x, const Outcome& o) {
        Json in = inputs(x);  // a faulted call was offered to no answer()
        if (!o.injected && !pending_.empty()) {
            in = std::move(pending_.back());
            pending_.pop_back();
        }
        Json e;
        e["seq"] = 0;
        e["plugin"] = callingPlugin();
        e["dir"] = "call";
        e["op"] = opName(x);
        e["in"] = std::move(in);
        if (x.result != ResultRole::None) e["result"] = resultJson(x, o);
        e["out"] = outputs(x, o);
        write(std::move(e));
    }

    void hookCalled(const HookCall& h) override {
        try {
            hook(h, nullptr);
        } catch (...) {
        }
    }
    void hookReturned(const HookCall& h, int result) override {
        try {
            hook(h, &result);
        } catch (...) {
        }
    }

    void hook(const HookCall& h, const int* result) {
        std::string name = h.plugin ? h.plugin : "";
        bool known = false;
        for (const auto& n : plugins_) known = known || n == name;
        if (!known) plugins_.push_back(name);
        Json e;
        e["seq"] = 0;
        e["plugin"] = name;
        e["dir"] = result ? "return" : "hook";
        e["op"] = hookType(h);
        if (result)
            e["result"] = *result;
        else
            e["in"] = hookInputs(h);
        write(std::move(e));
    }

    std::string text() const { return header() + lines_; }

private:
    std::string header() const {
        Json header;
        header["format"] = "qel-recording";
        header["version"] = 1;
        header["recorder"] = "hostsim";
        Json plugins = Json::array();
        for (const auto& n : plugins_) plugins.push_back(Json{{"name", n}, {"version", version_}});
        header["plugins"] = std::move(plugins);
        header["codePage"] = codePage_;
        header["time"] = time_;
        return dumped(header) + "\n";
    }

    void write(Json e) {
        if (stopped_) return;
        if (seq_ == 0) codePage_ = world().codePage;  // the session's, which hostsim sets before it begins
        e["seq"] = ++seq_;
        std::string line = dumped(e) + "\n";
        Json stop;
        stop["seq"] = seq_;
        stop["dir"] = "stop";
        stop["reason"] = "size limit";
        stop["limit"] = kSizeLimit;
        std::string last = dumped(stop) + "\n";
        // The file never grows past the limit: the event that would take it
        // there gives its place and its number to the stop line.
        if (header().size() + lines_.size() + line.size() + last.size() > kSizeLimit) {
            lines_ += last;
            stopped_ = true;
            return;
        }
        lines_ += line;
    }

    std::string version_, time_;
    std::vector<std::string> plugins_;
    std::vector<Json> pending_;  // the inputs of the calls open now
    std::string lines_;
    int codePage_ = world().codePage;
    long long seq_ = 0;
    bool stopped_ = false;
};

std::unique_ptr<Recorder> gRecorder;
std::string gText;

}  // namespace

}  // namespace sim

using namespace sim;

extern "C" {

SIMW_API void simw_record_start(const char* version) {
    auto r = std::make_unique<Recorder>(version ? version : "");
    setBoundary(r.get());
    gRecorder = std::move(r);
}

SIMW_API const char* simw_record_text(void) {
    gText = gRecorder ? gRecorder->text() : "";
    return gText.c_str();
}

SIMW_API int simw_record_length(void) { return static_cast<int>(gText.size()); }

SIMW_API void simw_record_stop(void) {
    if (gRecorder && boundary() == gRecorder.get()) setBoundary(nullptr);
    gRecorder.reset();
}

}  // extern "C"
