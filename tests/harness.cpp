#include "harness.hpp"

#include "runner.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "process.hpp"

namespace fs = std::filesystem;

namespace vbtest {

namespace {

fs::path gBinaryDir;
int gHostCount = 0;

}  // namespace

const fs::path& binaryDir() { return gBinaryDir; }

bool hostVariantIs(const std::string& name) {
    const char* list = std::getenv("VB_HOST_VARIANT");
    std::string names = "," + std::string(list ? list : "") + ",";
    return names.find("," + name + ",") != std::string::npos;
}

std::vector<std::string> hostVariantsOfThisRun() {
    if (const char* run = std::getenv("VB_HOST_VARIANT")) return {run};
    std::vector<std::string> names;
    for (int i = 0; i < simw_host_variant_count(); ++i) names.push_back(simw_host_variant_name(i));
    return names;
}

void useHostVariants(const std::string& list) {
    char err[512];
    EXPECT_EQ(simw_set_host_variants(list.c_str(), err, sizeof err), 0) << err;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

Host::Host() {
    // The run's own name as well as the process id: Wine hands out the same
    // ids run after run, and a root an earlier run could not remove is not
    // this one's.
    static const std::string run = std::to_string(sim::ownProcessId()) + "-" +
                                   std::to_string(std::chrono::system_clock::now().time_since_epoch().count() %
                                                  1000000000);
    // The root stands alone in a folder of the host's own: whatever appears
    // beside it was written outside the root (invariants.hpp).
    scratch_ = fs::temp_directory_path() / ("vbtest-" + run + "-" + std::to_string(++gHostCount));
    root_ = scratch_ / "root";
    fs::remove_all(scratch_);
    fs::create_directories(root_);
    simw_set_plugin_dir(gBinaryDir.u8string().c_str());
    simw_set_root(root_.u8string().c_str());
    simw_set_code_page(65001);
    // The variant runs of the suites (tests/CMakeLists.txt) name the host's
    // answers to the questions its interface leaves open; the plug-ins must
    // do the same under each.
    const char* variants = std::getenv("VB_HOST_VARIANT");
    char bad[512];
    EXPECT_EQ(simw_set_host_variants(variants ? variants : "", bad, sizeof bad), 0) << bad;
    simw_reset();
    char err[512];
    EXPECT_EQ(simw_load_demo_vault(err, sizeof err), 0) << err;
}

Host::~Host() {
    simw_set_code_page(65001);
    simw_reset();
    std::error_code ec;
    fs::remove_all(scratch_, ec);
}

void Host::setCodePage(int codePage) { ASSERT_EQ(simw_set_code_page(codePage), 0) << codePage; }

void Host::run(const std::string& line) {
    char err[512] = "";
    ASSERT_EQ(simw_run_line(line.c_str(), err, sizeof err), 0) << line << ": " << err;
}

void Host::runAll(const std::vector<std::string>& lines) {
    for (const auto& l : lines) run(l);
}

std::string Host::refuse(const std::string& line) {
    char err[512] = "";
    EXPECT_NE(simw_run_line(line.c_str(), err, sizeof err), 0) << line;
    return err;
}

void Host::loadVault(const std::string& json, const fs::path& dir) {
    char err[512] = "";
    ASSERT_EQ(simw_load_vault_text(json.c_str(), dir.empty() ? "." : dir.u8string().c_str(), err, sizeof err), 0)
        << err;
}

void Host::mark() { mark_ = simw_event_count(); }

std::vector<std::string> Host::transcript() const {
    std::vector<std::string> out;
    for (int i = mark_; i < simw_event_count(); ++i)
        if (simw_event_kind(i) != SIMW_EVENT_CALL && simw_event_kind(i) != SIMW_EVENT_DIRECTIVE)
            out.push_back(simw_event_line(i));
    return out;
}

std::vector<std::string> Host::texts(int kind) const {
    std::vector<std::string> out;
    for (int i = mark_; i < simw_event_count(); ++i)
        if (simw_event_kind(i) == kind) out.push_back(simw_event_text(i));
    return out;
}

std::vector<TraceCall> Host::calls(const std::string& op) const {
    std::vector<TraceCall> out;
    for (int i = mark_; i < simw_event_count(); ++i) {
        if (simw_event_kind(i) != SIMW_EVENT_CALL) continue;
        if (!op.empty() && op != simw_event_op(i)) continue;
        TraceCall c;
        c.op = simw_event_op(i);
        for (int a = 0; a < simw_event_argc(i); ++a) c.args.push_back(simw_event_arg(i, a));
        c.result = simw_event_result(i);
        c.out = simw_event_out(i);
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<std::string> Host::callNames() const {
    std::vector<std::string> out;
    for (const auto& c : calls()) out.push_back(c.op);
    return out;
}

std::vector<std::string> Host::vaultListing() {
    int from = simw_event_count();
    run(".print vault");
    std::vector<std::string> out;
    for (int i = from; i < simw_event_count(); ++i)
        if (simw_event_kind(i) == SIMW_EVENT_VAULT) out.push_back(simw_event_text(i));
    return out;
}

std::vector<std::string> Host::vaultCalls() const {
    std::vector<std::string> out;
    for (const auto& c : callNames())
        if (c.rfind("vxApi_", 0) == 0) out.push_back(c);
    return out;
}

fs::path Host::local(const std::string& windowsPath) const {
    // The stand-in's own rule, so a test writes and reads where the plug-in does.
    char buf[4096];
    EXPECT_EQ(simw_local_path(windowsPath.c_str(), buf, sizeof buf), 0) << windowsPath;
    return fs::u8path(buf);
}

}  // namespace vbtest

// The variant runs (tests/CMakeLists.txt) repeat only the tests that can
// see a host variant. Up to its first consultation of the variants a test
// runs alike under each of them, so a test that never consulted them in the
// plain run behaves the same under all nine. The plain run records, test by
// test, whether it did; the variant run leaves out the tests recorded as not
// consulting them, and runs every other one: a test recorded "reads", one
// that failed, and one with no record as new as the binary.
namespace {

namespace fs = std::filesystem;

struct VariantRecords {
    fs::path dir;     // one file a test: "reads" or "none"
    fs::path binary;  // records older than it are stale

    fs::path of(const ::testing::TestInfo& t) const {
        std::string name = std::string(t.test_suite_name()) + "." + t.name();
        for (auto& c : name)
            if (c == '/') c = '+';  // a parameterised test's name
        return dir / name;
    }
};

class RecordVariantReads : public ::testing::EmptyTestEventListener {
public:
    explicit RecordVariantReads(VariantRecords r) : records_(std::move(r)) {}
    void OnTestStart(const ::testing::TestInfo&) override { before_ = simw_host_variant_reads(); }
    void OnTestEnd(const ::testing::TestInfo& t) override {
        bool reads = simw_host_variant_reads() != before_ || !t.result()->Passed();
        vbtest::writeFile(records_.of(t), reads ? "reads\n" : "none\n");
    }

private:
    VariantRecords records_;
    unsigned long before_ = 0;
};

// The filter that leaves out every test recorded as never consulting the
// host variants since the binary was built.
std::string withoutVariantFreeTests(std::string filter, const VariantRecords& records) {
    std::error_code ec;
    auto built = fs::last_write_time(records.binary, ec);
    if (ec) return filter;
    std::string out;
    auto* unit = ::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const auto* suite = unit->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); ++j) {
            const auto* t = suite->GetTestInfo(j);
            fs::path record = records.of(*t);
            auto written = fs::last_write_time(record, ec);
            if (ec || written < built || vbtest::readFile(record) != "none\n") continue;
            out += std::string(out.empty() ? "" : ":") + t->test_suite_name() + "." + t->name();
        }
    }
    if (out.empty()) return filter;
    return filter + (filter.find('-') == std::string::npos ? "-" : ":") + out;
}

}  // namespace

int main(int argc, char** argv) {
    vbtest::gBinaryDir = hostsim::exeDir();
    ::testing::InitGoogleTest(&argc, argv);
    fs::path binary = vbtest::gBinaryDir / fs::path(argv[0]).filename();
#if defined(_WIN32)
    if (binary.extension().empty()) binary += ".exe";
#endif
    VariantRecords records{vbtest::gBinaryDir.parent_path() / "variant-reads", binary};
    const char* variant = std::getenv("VB_HOST_VARIANT");
    bool onlyReaders = argc > 1 && std::string(argv[1]) == "--variant-readers";
    if (variant && onlyReaders)
        ::testing::GTEST_FLAG(filter) = withoutVariantFreeTests(::testing::GTEST_FLAG(filter), records);
    else if (!variant)
        ::testing::UnitTest::GetInstance()->listeners().Append(new RecordVariantReads(records));
    return RUN_ALL_TESTS();
}
