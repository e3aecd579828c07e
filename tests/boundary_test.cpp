// The platform boundary's seam: an observer installed in the world sees every
// platform call and every call into a plug-in as the trace records it, with
// each parameter described by its role, and may answer a platform call in
// place of the stand-in.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>

#include "boundary.hpp"
#include "harness.hpp"
#include "simworld_ops.h"

using vbtest::Host;

namespace {

// A text as the trace quotes it.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out + "\"";
}

// ASCII texts across the boundary (the world's conversions stay inside it).
sim::WideText wide(const std::string& s) { return sim::WideText(s.begin(), s.end()); }
std::string ascii(const WideChar* s) {
    std::string out;
    for (; *s; ++s) out += static_cast<char>(*s);
    return out;
}

// What an observer saw of one call, in the order the calls were made.
struct Seen {
    std::string op;  // a platform operation, or PLUGIN.HOOK
    std::vector<std::string> args;
    std::string result;
    std::string out;
    bool returned = false;
};

// Records every call; answers those answerWith is given for.
class Recorder : public sim::Boundary {
public:
    std::vector<Seen> seen;
    std::vector<sim::Param> lastParams;
    sim::Outcome lastOutcome;  // its pointers only good while returned() ran
    std::string lastOut;
    std::function<bool(const sim::BoundaryCall&, sim::Answer&)> answerWith;
    int answers = 0;

    Recorder() { sim::setBoundary(this); }
    ~Recorder() override { sim::setBoundary(nullptr); }

    bool answer(const sim::BoundaryCall& call, sim::Answer& answer) override {
        seen.push_back({call.operation->traced, sim::traceArguments(call), "", "", false});
        open_.push_back(seen.size() - 1);
        lastParams.assign(call.params, call.params + call.count);
        ++answers;
        return answerWith && answerWith(call, answer);
    }
    void returned(const sim::BoundaryCall& call, const sim::Outcome& outcome) override {
        // A faulted call is not offered to answer(): it opens here.
        if (outcome.injected) {
            seen.push_back({call.operation->traced, sim::traceArguments(call), "", "", false});
            open_.push_back(seen.size() - 1);
        }
        Seen& s = seen.at(open_.back());
        open_.pop_back();
        s.returned = true;
        s.out = *outcome.out;
        if (call.result == sim::ResultRole::Value || call.result == sim::ResultRole::Pointer ||
            call.result == sim::ResultRole::None)
            s.result = std::to_string(static_cast<int>(outcome.value));
        else if (call.result == sim::ResultRole::NarrowText)
            s.result = "0";
        else
            s.result = outcome.wideText ? "text" : "null";
        if (outcome.injected) s.result += " (injected)";
        lastOutcome = outcome;
        lastOut = *outcome.out;
    }
    void hookCalled(const sim::HookCall& hook) override {
        std::vector<std::string> args;
        for (int i = 0; i < hook.argc; ++i) args.push_back(quoted(hook.argv[i]));
        if (hook.fileName) args = {quoted(hook.fileName), std::to_string(hook.arg)};
        seen.push_back({std::string(hook.plugin) + "." + hook.hook, args, "", "", false});
        open_.push_back(seen.size() - 1);
    }
    void hookReturned(const sim::HookCall&, int result) override {
        Seen& s = seen.at(open_.back());
        open_.pop_back();
        s.returned = true;
        s.result = std::to_string(result);
    }

private:
    std::vector<size_t> open_;
};

// The call lines the world recorded, as Seen.
std::vector<Seen> traced() {
    std::vector<Seen> out;
    for (int i = 0; i < simw_event_count(); ++i) {
        if (simw_event_kind(i) != SIMW_EVENT_CALL) continue;
        Seen s{simw_event_op(i), {}, simw_event_result(i), simw_event_out(i), true};
        for (int a = 0; a < simw_event_argc(i); ++a) s.args.push_back(simw_event_arg(i, a));
        out.push_back(s);
    }
    return out;
}


std::string lastLine() { return simw_event_line(simw_event_count() - 1); }

// Every golden session without options of its own, line by line as hostsim
// plays it: the observer sees the calls the trace shows, in their order,
// with the same arguments, results and outputs, and every hook.
TEST(Boundary, SeesEveryCallOfTheGoldenSessionsAsTheTraceShowsIt) {
    const std::filesystem::path golden = std::filesystem::path(VB_SOURCE_DIR) / "tests" / "golden";
    int sessions = 0;
    for (const auto& entry : std::filesystem::directory_iterator(golden)) {
        const auto& p = entry.path();
        if (p.extension() != ".session") continue;
        if (std::filesystem::exists(std::filesystem::path(p).replace_extension(".args"))) continue;
        SCOPED_TRACE(p.filename().string());
        ++sessions;
        Host h;
        Recorder r;
        std::istringstream lines(vbtest::readFile(p));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            char err[512] = "";
            simw_run_line(line.c_str(), err, sizeof err);
        }
        std::vector<Seen> trace = traced();
        ASSERT_EQ(r.seen.size(), trace.size());
        bool hooks = false;
        for (size_t i = 0; i < trace.size(); ++i) {
            SCOPED_TRACE(trace[i].op);
            const Seen& s = r.seen[i];
            EXPECT_TRUE(s.returned);
            EXPECT_EQ(s.op, trace[i].op);
            EXPECT_EQ(s.args, trace[i].args);
            hooks = hooks || s.op.find('.') != std::string::npos;
            if (s.result == "text" || s.result == "text (injected)")
                EXPECT_NE(trace[i].result.rfind("null", 0), 0u) << trace[i].result;
            else
                EXPECT_EQ(s.result, trace[i].result);
            if (s.op.find('.') == std::string::npos) {
                EXPECT_EQ(trace[i].out.empty() ? "" : quoted(s.out), trace[i].out);
            }
        }
        EXPECT_TRUE(hooks) << "no call into a plug-in";
    }
    EXPECT_GT(sessions, 5);
}

TEST(Boundary, DescribesEachParameterByItsRole) {
    Host h;
    Recorder r;
    WideChar buffer[40];
    simw_vxApi_GetDocumentNamePath(12, 345, VX_PATH_NAMES, '\\', buffer, 40);
    ASSERT_EQ(r.lastParams.size(), 6u);
    const sim::Param& sep = r.lastParams[3];
    EXPECT_STREQ(sep.name, "separator");
    EXPECT_EQ(sep.role, sim::Role::InChar);
    EXPECT_EQ(sep.value, '\\');
    const sim::Param& out = r.lastParams[4];
    EXPECT_STREQ(out.name, "buffer");
    EXPECT_EQ(out.role, sim::Role::OutText);
    EXPECT_EQ(out.kind, sim::TextKind::Wide);
    EXPECT_EQ(out.address, buffer);
    EXPECT_EQ(out.capacity, 40);
    EXPECT_EQ(r.lastOutcome.value, 1);
    EXPECT_EQ(r.lastOut, ascii(buffer));

    int count = 7;
    simw_vxApi_SelectLinkDataByWhere(1, SIM_WIDE("where a=1"), &count);
    ASSERT_EQ(r.lastParams.size(), 3u);
    EXPECT_EQ(r.lastParams[1].role, sim::Role::InText);
    EXPECT_EQ(r.lastParams[2].role, sim::Role::InoutValue);
    EXPECT_EQ(r.lastParams[2].value, 7);
    EXPECT_EQ(r.lastParams[2].size, sizeof(int));

    VxDocumentSelectParam param{};
    param.flags = VX_DOCSEL_FLAGS;
    simw_vxApi_DocumentSelectDlg(&param);
    ASSERT_EQ(r.lastParams.size(), 1u);
    const sim::Param& rec = r.lastParams[0];
    EXPECT_EQ(rec.role, sim::Role::InoutRecord);
    ASSERT_NE(rec.record, nullptr);
    EXPECT_STREQ(rec.record->name, "VxDocumentSelectParam");
    EXPECT_EQ(rec.size, sizeof param);
    ASSERT_EQ(rec.record->count, 4u);
    EXPECT_STREQ(rec.record->fields[3].name, "documentIds");
    EXPECT_EQ(rec.record->fields[3].role, sim::FieldRole::Ids);
    EXPECT_EQ(rec.record->fields[3].offset, offsetof(VxDocumentSelectParam, documentIds));
    EXPECT_EQ(r.seen.back().args, (std::vector<std::string>{"0x10B5", "0x0"}));

    QelRscHandle handle = nullptr;
    simw_qelResource_openFile(&handle, "none.rsc", 0);
    EXPECT_EQ(r.lastParams[0].role, sim::Role::OutHandle);
    EXPECT_STREQ(r.lastParams[0].label, "&handle");
    EXPECT_EQ(r.lastParams[0].size, sizeof handle);
}

// An observer's answer is the call's result and output, and the stand-in's
// body does not run: the trace shows the answered call as any other.
TEST(Boundary, AnAnswerTakesThePlaceOfTheBody) {
    Host h;
    Recorder r;
    r.answerWith = [](const sim::BoundaryCall& call, sim::Answer& a) {
        std::string op = call.operation->traced;
        if (op == "qelSystem_getCfgVar") {
            char* value = static_cast<char*>(call.params[0].address);
            std::snprintf(value, static_cast<size_t>(call.params[0].capacity), "recorded");
            a.out = "recorded";
            a.value = 0;
            return true;
        }
        if (op == "qelSystem_defineCfgVar") return a.value = 0, true;
        if (op == "vxApi_GetLastErrorMessage") return a.wideText = wide("from the field"), true;
        if (op == "qelSystem_getCurrTaskID") return a.narrowText = std::string("FIELD"), true;
        if (op == "CreateFileW") {
            a.pointer = reinterpret_cast<void*>(intptr_t(-1));
            a.value = -1;
            return true;
        }
        if (op == "vxApi_Free") return a.value = -1, true;
        return false;
    };
    char value[16] = "";
    EXPECT_EQ(simw_qelSystem_getCfgVar(value, "NOT_DEFINED", sizeof value), 0);
    EXPECT_STREQ(value, "recorded");
    EXPECT_EQ(lastLine(), "call: qelSystem_getCfgVar(buf, \"NOT_DEFINED\", 16) -> 0 [out \"recorded\"]");
    EXPECT_TRUE(r.lastOutcome.answered);

    // What the host makes of a call follows an answered one as it follows
    // the body: the variable is defined and its line shows, as in a session.
    // The answered result decides it: a refused define shows nothing.
    EXPECT_EQ(simw_qelSystem_defineCfgVar("NAME", "value", 0), 0);
    EXPECT_EQ(h.defines(), (std::vector<std::string>{"NAME=value"}));
    r.answerWith = [previous = r.answerWith](const sim::BoundaryCall& call, sim::Answer& a) {
        if (std::string(call.operation->traced) == "qelSystem_defineCfgVar") return a.value = 7, true;
        return previous(call, a);
    };
    EXPECT_EQ(simw_qelSystem_defineCfgVar("OTHER", "value", 0), 7);
    EXPECT_EQ(h.defines(), (std::vector<std::string>{"NAME=value"}));

    const WideChar* message = simw_vxApi_GetLastErrorMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(ascii(message), "from the field");
    EXPECT_EQ(lastLine(), "call: vxApi_GetLastErrorMessage() -> \"from the field\"");

    const char* task = simw_qelSystem_getCurrTaskID();
    ASSERT_NE(task, nullptr);
    EXPECT_STREQ(task, "FIELD");
    EXPECT_EQ(lastLine(), "call: qelSystem_getCurrTaskID() -> 0 [out \"FIELD\"]");

    EXPECT_EQ(simw_CreateFileW(SIM_WIDE("C:\\x"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(lastLine(),
              "call: CreateFileW(\"C:\\x\", 0x80000000, 0x0, null, 3, 0x0, null) -> -1 (INVALID_HANDLE_VALUE)");

    int dummy = 0;
    simw_vxApi_Free(&dummy);  // answered: the stand-in never sees memory it did not hand out
    EXPECT_EQ(simw_bad_frees(), 0);
    EXPECT_EQ(lastLine(), "call: vxApi_Free(array) -> -1");
}

// An armed fault answers before the observer is asked; the observer sees
// the injected result after it.
TEST(Boundary, AnArmedFaultComesBeforeTheObserver) {
    Host h;
    Recorder r;
    r.answerWith = [](const sim::BoundaryCall&, sim::Answer& a) { return a.value = 1, true; };
    h.run(".fail vxApi_SelectProject 5");
    int before = r.answers;
    EXPECT_EQ(simw_vxApi_SelectProject(12), 5);
    EXPECT_EQ(r.answers, before);
    EXPECT_TRUE(r.lastOutcome.injected);
    EXPECT_FALSE(r.lastOutcome.answered);
    EXPECT_EQ(r.lastOutcome.value, 5);
    EXPECT_EQ(lastLine(), "call: vxApi_SelectProject(12) -> 5 (injected)");
}

}  // namespace
