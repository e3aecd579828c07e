// The recording builds of the plug-ins (bin/recording/): played in hostsim
// on the golden sessions, each gives the plug-in's own transcript and writes
// a recording of whole JSON lines that holds every call across the boundary
// in the order hostsim's trace shows them; a recording that cannot be
// written changes nothing the host sees; and one that reaches its size
// limit ends with the stop line.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdlib>
#include <fstream>
#include <limits>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "hostsim_support.hpp"
#include "links.hpp"
#include "process.hpp"

using vbtest::contains;
using vbtest::lines;
using vbtest::Result;
using vbtest::TempDir;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using vbtest::hostsim;

const char* const kPlugins[] = {"vaultbridge", "propstamp"};

std::string envName(const std::string& plugin) {
    std::string upper;
    for (char c : plugin) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper + "_RECORD";
}

// Sets (or, with an empty value, removes) a variable of this process, where
// the plug-ins it loads read it.
void setEnv(const std::string& name, const std::string& value) {
#if defined(_WIN32)
    std::wstring n(name.begin(), name.end());
    std::wstring v = fs::u8path(value).wstring();
    SetEnvironmentVariableW(n.c_str(), value.empty() ? nullptr : v.c_str());
#else
    if (value.empty())
        unsetenv(name.c_str());
    else
        setenv(name.c_str(), value.c_str(), 1);
#endif
}

// The variables of both plug-ins for the length of a test.
class RecordTo {
public:
    RecordTo(const std::string& vaultbridge, const std::string& propstamp) {
        setEnv(envName("vaultbridge"), vaultbridge);
        setEnv(envName("propstamp"), propstamp);
    }
    ~RecordTo() {
        setEnv(envName("vaultbridge"), "");
        setEnv(envName("propstamp"), "");
    }
};

// A golden session and the hostsim arguments its NAME.args adds.
struct Golden {
    std::string name;
    std::vector<std::string> args;
};

std::vector<Golden> goldens() {
    std::vector<Golden> all;
    fs::path dir = fs::path(VB_SOURCE_DIR) / "tests" / "golden";
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".session") continue;
        Golden g{e.path().stem().string(), {}};
        fs::path args = dir / (g.name + ".args");
        if (fs::exists(args)) {
            std::istringstream words(vbtest::readFile(args));
            for (std::string w; words >> w;) g.args.push_back(w);
        }
        all.push_back(g);
    }
    std::sort(all.begin(), all.end(), [](const Golden& a, const Golden& b) { return a.name < b.name; });
    return all;
}

// Plays a golden session from its folder with the plug-ins of pluginDir.
Result play(const Golden& g, const fs::path& pluginDir, const fs::path& root, const std::vector<std::string>& more) {
    vbtest::ScopedCurrentDir here(fs::path(VB_SOURCE_DIR) / "tests" / "golden");
    std::vector<std::string> args = {"--root", root.string(), "--plugins", pluginDir.string()};
    args.insert(args.end(), g.args.begin(), g.args.end());
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(g.name + ".session");
    return hostsim(args);
}

// Plays a golden session as its test does: its transcript must be the
// expected one.
void check(const Golden& g, const fs::path& pluginDir, const fs::path& root) {
    Result r = play(g, pluginDir, root, {"--check", g.name + ".expected"});
    EXPECT_EQ(r.code, 0) << g.name << "\n" << r.out << r.err;
}

// A recording read line by line; each line must be a whole JSON object.
std::vector<json> readRecording(const fs::path& file) {
    std::vector<json> out;
    std::string bytes = vbtest::readFile(file);
    EXPECT_TRUE(bytes.empty() || bytes.back() == '\n') << file << " does not end with a whole line";
    for (const auto& l : lines(bytes)) {
        json j = json::parse(l, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << "not a JSON line: " << l;
        EXPECT_TRUE(j.is_object()) << l;
        out.push_back(j);
    }
    return out;
}

// The events a traced session shows for one plug-in, in order: the host's
// calls into it by their hook types, and its calls of the platform.
std::vector<std::string> tracedEvents(const std::string& transcript, const std::string& plugin) {
    static const std::map<std::string, std::string> hooks = {{"QelMain", "QelMain"},
        {"reloadHook", "QelReloadHook"}, {"documentOpenHook", "QelDocumentOpenHook"}, {"unloadHook", "QelUnloadHook"}};
    static const std::regex call(R"(^call: (?:([A-Za-z]+)\.)?([A-Za-z_0-9]+)\()");
    std::vector<std::string> out;
    std::string current;  // whose calls these are: the last plug-in the host called
    for (const auto& l : lines(transcript)) {
        std::smatch m;
        if (!std::regex_search(l, m, call)) continue;
        if (m[1].matched) {
            current = m[1];
            if (current == plugin) {
                auto h = hooks.find(m[2]);
                out.push_back("hook " + (h == hooks.end() ? std::string(m[2]) : h->second));
            }
        } else if (current == plugin) {
            // The trace names the lent C runtime's functions by their standard names.
            std::string op = m[2];
            if (std::regex_match(op, std::regex("wcstombs|mbstowcs|wcslen|wcscpy|wcsncpy|swprintf"))) op = "qelCrt_" + op;
            out.push_back("call " + op);
        }
    }
    return out;
}

// The same from a recording, with the checks every recording must pass: the
// header, the numbering, the hooks' returns, the members of each line.
std::vector<std::string> recordedEvents(const std::vector<json>& rec, const std::string& plugin) {
    std::vector<std::string> out;
    if (rec.empty()) return out;
    const json& head = rec[0];
    EXPECT_EQ(head.value("format", ""), "qel-recording");
    EXPECT_EQ(head.value("version", 0), 1);
    EXPECT_EQ(head.value("recorder", ""), plugin + " recording build");
    EXPECT_EQ(head["plugins"], json::parse(R"([{"name":")" + plugin + R"(","version":")" VB_VERSION R"("}])"));
    EXPECT_TRUE(head["codePage"].is_number_unsigned());
    EXPECT_TRUE(std::regex_match(head.value("time", ""), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    std::vector<std::string> open;
    for (size_t i = 1; i < rec.size(); ++i) {
        const json& e = rec[i];
        SCOPED_TRACE(e.dump());
        EXPECT_EQ(e.value("seq", 0u), i);
        EXPECT_EQ(e.value("plugin", ""), plugin);
        std::string dir = e.value("dir", ""), op = e.value("op", "");
        std::vector<std::string> keys;
        for (const auto& [k, v] : e.items()) keys.push_back(k);
        if (dir == "call") {
            EXPECT_TRUE(e["in"].is_object());
            EXPECT_TRUE(e["out"].is_object());
            out.push_back("call " + op);
        } else if (dir == "hook") {
            EXPECT_TRUE(e["in"].is_object());
            open.push_back(op);
            out.push_back("hook " + op);
        } else if (dir == "return") {
            EXPECT_TRUE(e["result"].is_number_integer());
            EXPECT_FALSE(open.empty());
            if (!open.empty()) {
                EXPECT_EQ(open.back(), op);
                open.pop_back();
            }
        } else {
            ADD_FAILURE() << "direction " << dir;
        }
    }
    EXPECT_TRUE(open.empty()) << "a hook without its return";
    return out;
}

fs::path recordingDir() { return vbtest::binaryDir() / "recording"; }

TEST(RecordingBuild, EachGoldenSessionPlaysUnchangedAndIsRecordedCallForCall) {
    for (const Golden& g : goldens()) {
        SCOPED_TRACE(g.name);
        TempDir dir;
        RecordTo to(dir.str("vaultbridge.rec.jsonl"), dir.str("propstamp.rec.jsonl"));
        // The plug-in's transcript is the plain plug-in's (the goldens' own).
        check(g, recordingDir(), dir / "root");
        // Played again with the trace (in text): the recording holds every call it shows.
        auto has = [&](const char* arg) { return std::find(g.args.begin(), g.args.end(), arg) != g.args.end(); };
        if (has("--format")) continue;
        Result run = play(g, recordingDir(), dir / "root2", has("--trace") ? std::vector<std::string>{}
                                                                           : std::vector<std::string>{"--trace"});
        for (const char* plugin : kPlugins) {
            SCOPED_TRACE(plugin);
            fs::path file = dir / (std::string(plugin) + ".rec.jsonl");
            std::vector<std::string> shown = tracedEvents(run.out, plugin);
            if (shown.empty()) {
                EXPECT_FALSE(fs::exists(file)) << "a recording of a plug-in the session never loaded";
                continue;
            }
            ASSERT_TRUE(fs::exists(file));
            std::vector<std::string> recorded = recordedEvents(readRecording(file), plugin);
            // The host unloads the plug-ins when the session ends, after the
            // transcript: the recording holds that unload hook too.
            if (recorded.size() == shown.size() + 1 && recorded.back() == "hook QelUnloadHook") recorded.pop_back();
            size_t same = 0;
            while (same < recorded.size() && same < shown.size() && recorded[same] == shown[same]) ++same;
            EXPECT_EQ(same, shown.size()) << "recorded " << recorded.size() << " events, the trace shows "
                                          << shown.size() << "; the first that differ: "
                                          << (same < recorded.size() ? recorded[same] : "(none)") << " | "
                                          << (same < shown.size() ? shown[same] : "(none)");
            EXPECT_EQ(recorded.size(), shown.size());
        }
    }
}

// The renderings beside a text's bytes or units are for people, each writer
// with its own code page tables: a reader compares the bytes and units.
void withoutRenderings(json& j) {
    if (j.is_object() && (j.contains("bytes") || j.contains("units"))) j.erase("text");
    if (j.is_structured())
        for (auto& member : j) withoutRenderings(member);
}

// A recording's events of one plug-in as two writers must agree on them:
// without the header and the numbering (hostsim numbers the events of all
// its plug-ins in one row), and with every address the same, since addresses
// differ from run to run.
std::vector<std::string> comparable(const std::vector<json>& rec, const std::string& plugin) {
    static const std::regex address("\"0x[0-9A-F]+\"");
    std::vector<std::string> out;
    for (size_t i = 1; i < rec.size(); ++i) {
        if (rec[i].value("plugin", "") != plugin) continue;
        json e = rec[i];
        e.erase("seq");
        withoutRenderings(e);
        // A lent conversion that failed leaves its buffer as it found it:
        // whatever the caller's stack held there.
        std::string op = e.value("op", "");
        if ((op == "qelCrt_wcstombs" || op == "qelCrt_mbstowcs") && e["result"].is_number_unsigned() &&
            e["result"].get<unsigned long long>() == std::numeric_limits<size_t>::max())
            e.erase("out");
        out.push_back(std::regex_replace(e.dump(), address, "\"ADDRESS\""));
    }
    return out;
}

TEST(RecordingBuild, EachGoldenSessionIsRecordedAsHostsimRecordsIt) {
    for (const Golden& g : goldens()) {
        SCOPED_TRACE(g.name);
        TempDir dir;
        {
            RecordTo to(dir.str("vaultbridge.rec.jsonl"), dir.str("propstamp.rec.jsonl"));
            play(g, recordingDir(), dir / "root", {});
        }
        Result own = play(g, vbtest::binaryDir(), dir / "root2", {"--record", dir.str("hostsim.rec.jsonl")});
        ASSERT_EQ(own.code == 0, play(g, vbtest::binaryDir(), dir / "root3", {}).code == 0) << own.err;
        std::vector<json> hostsimRecording = readRecording(dir / "hostsim.rec.jsonl");
        for (const char* plugin : kPlugins) {
            SCOPED_TRACE(plugin);
            fs::path file = dir / (std::string(plugin) + ".rec.jsonl");
            std::vector<std::string> fromHostsim = comparable(hostsimRecording, plugin);
            if (!fs::exists(file)) {
                EXPECT_TRUE(fromHostsim.empty());
                continue;
            }
            std::vector<std::string> fromBuild = comparable(readRecording(file), plugin);
            size_t same = 0;
            while (same < fromBuild.size() && same < fromHostsim.size() && fromBuild[same] == fromHostsim[same]) ++same;
            EXPECT_EQ(fromBuild.size(), fromHostsim.size());
            if (same < fromBuild.size() || same < fromHostsim.size())
                ADD_FAILURE() << "event " << same + 1 << " differs:\n  recording build: "
                              << (same < fromBuild.size() ? fromBuild[same] : "(none)")
                              << "\n  hostsim --record: " << (same < fromHostsim.size() ? fromHostsim[same] : "(none)");
        }
    }
}

// A recording holds nothing of other documents or the user: the file name
// of a document the host opens is left out, and the recording replays.
TEST(RecordingBuild, ARecordingHoldsNoPathOfTheUsersDocuments) {
    TempDir dir;
    vbtest::writeFile(dir.str("s.session"), "load propstamp\n.open-local C:\\Users\\Jane\\Private\\x.dgn\n.open 12 345\n");
    {
        RecordTo to("", dir.str("ps.rec.jsonl"));
        Result r = hostsim({"--root", dir.str("root"), "--plugins", recordingDir().string(), dir.str("s.session")});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    std::string all = vbtest::readFile(dir / "ps.rec.jsonl");
    EXPECT_TRUE(contains(all, "QelDocumentOpenHook"));
    for (const char* kept : {"Jane", "Private", "x.dgn"}) EXPECT_FALSE(contains(all, kept)) << kept;
    Result replayed = hostsim({"replay", dir.str("ps.rec.jsonl")});
    EXPECT_EQ(replayed.code, 0) << replayed.err;
}

// The header gives the code page the plug-in's host runs in (hostsim's
// --codepage), and the replay gives the session's transcript in it: the
// bytes are compared, whatever each writer renders beside them.
TEST(RecordingBuild, ARecordingKeepsItsHostsCodePageAndReplaysInIt) {
    for (const char* codePage : {"932", "65001"}) {
        SCOPED_TRACE(codePage);
        TempDir dir;
        vbtest::writeFile(dir.str("s.session"), "load vaultbridge getdgn 平面図.dgn C:\\出力\nload propstamp\n"
                                                ".text vxApi_GetDocumentStringProperty 平面図 ﾊﾝｶｸ\n.open 12 345\n");
        Result session;
        {
            RecordTo to(dir.str("vb.rec.jsonl"), dir.str("ps.rec.jsonl"));
            session = hostsim({"--codepage", codePage, "--root", dir.str("root"), "--plugins", recordingDir().string(),
                               dir.str("s.session")});
            ASSERT_EQ(session.code, 0) << session.err;
        }
        EXPECT_TRUE(contains(session.out, "平面図")) << session.out;
        std::vector<std::string> replayed;
        for (const char* file : {"vb.rec.jsonl", "ps.rec.jsonl"}) {
            std::vector<json> rec = readRecording(dir / file);
            ASSERT_GT(rec.size(), 2u) << file;
            EXPECT_EQ(rec[0]["codePage"], std::stoi(codePage)) << file;
            Result r = hostsim({"replay", dir.str(file)});
            EXPECT_EQ(r.code, 0) << file << ": " << r.err;
            for (const auto& l : vbtest::pluginsPart(r.out)) replayed.push_back(l);
        }
        EXPECT_EQ(replayed, vbtest::pluginsPart(session.out));
    }
}

// The values of a known exchange, as docs/recording.md keeps them.
TEST(RecordingBuild, ACallsInputsResultAndOutputsAreKeptByTheirRoles) {
    TempDir dir;
    RecordTo to(dir.str("vb.rec.jsonl"), "");
    Golden g{"getoutput", {}};
    check(g, recordingDir(), dir / "root");
    std::vector<json> rec = readRecording(dir / "vb.rec.jsonl");
    auto find = [&](const std::string& op) {
        for (const json& e : rec)
            if (e.value("op", "") == op) return e;
        return json();
    };
    json path = find("vxApi_GetProjectNamePath");
    ASSERT_FALSE(path.is_null());
    EXPECT_EQ(path["in"]["projectId"], 77);
    EXPECT_EQ(path["in"]["separator"], "\\");
    EXPECT_TRUE(std::regex_match(path["in"]["buffer"].get<std::string>(), std::regex("0x[0-9A-F]{8}([0-9A-F]{8})?")));
    EXPECT_EQ(path["result"], 1);
    EXPECT_EQ(path["out"], json::parse(R"({"buffer":{"capacity":256,"text":"Projects\\B12\\Output"}})"));
    json main = rec.at(1);
    EXPECT_EQ(main["in"], json::parse(R"({"argc":3,"argv":["load","vaultbridge","getoutput"]})"));
    json task = find("qelSystem_getCurrTaskID");
    EXPECT_EQ(task["in"], json::object());
    EXPECT_EQ(task["result"], "VAULTBRIDGE");
}

// Where the recording cannot be opened or written, the plug-in runs as if
// unrecorded.
TEST(RecordingBuild, ARecordingThatCannotBeWrittenChangesNothingTheHostSees) {
    TempDir dir;
    fs::create_directories(dir / "a-folder");
    struct Case {
        const char* what;
        std::string path;
    };
    std::vector<Case> cases = {
        {"a folder that does not exist", dir.str("missing/vb.rec.jsonl")},
        {"a folder, not a file", dir.str("a-folder")},
    };
#if !defined(_WIN32)
    cases.push_back({"Linux's full device, which opens and refuses every write", "/dev/full"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordTo to(c.path, c.path);
        for (const char* name : {"exchange", "propstamp_lifecycle"}) {
            Golden g{name, {}};
            check(g, recordingDir(), dir / "root" / name);
        }
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // A disk that fills up as the recording goes: a recording build whose
    // sixth line cannot be written (built for this test only). The lines
    // before it are whole, and nothing follows.
    RecordTo to(dir.str("full.rec.jsonl"), "");
    Golden g{"exchange", {}};
    check(g, vbtest::binaryDir().parent_path() / "fixtures" / "recording-full", dir / "root" / "full");
    EXPECT_EQ(readRecording(dir / "full.rec.jsonl").size(), 5u);
}

// The recording's file is opened as hostsim opens its own: never through a
// link, never a FIFO or a device, never a second name of another file. What
// is refused leaves the plug-in unrecorded and its session unchanged, and
// what was there untouched; a plain file there is replaced.
TEST(RecordingBuild, TheRecordingIsNeverWrittenThroughALinkOrIntoAFifo) {
    TempDir dir;
    const std::string kept = "what another file holds\n";
    vbtest::writeFile(dir.str("target.txt"), kept);
    vbtest::writeFile(dir.str("old.rec.jsonl"), "an earlier recording\n");
    vbtest::Links links;
    links.make(dir / "target.txt", dir / "link.rec.jsonl");
    std::error_code ec;
    fs::create_hard_link(dir / "target.txt", dir / "hard.rec.jsonl", ec);
    ASSERT_FALSE(ec) << ec.message();
    struct Case {
        const char* what;
        std::string file;
        bool recorded;
    };
    std::vector<Case> cases = {
        {"a link to another file", dir.str("link.rec.jsonl"), false},
        {"a second name of another file", dir.str("hard.rec.jsonl"), false},
        {"an earlier recording, a plain file", dir.str("old.rec.jsonl"), true},
#if defined(_WIN32)
        {"a device", "NUL", false},
#else
        {"a device", "/dev/null", false},
#endif
    };
#if !defined(_WIN32)
    // (Under Wine a FIFO cannot be made for a test, nor removed again: Windows
    // has none. The DLL refuses any handle that is not a file on a disk.)
    vbtest::makeFifo(dir / "fifo.rec.jsonl");
    cases.push_back({"a FIFO, which would block the host", dir.str("fifo.rec.jsonl"), false});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordTo to(c.file, "");
        check(Golden{"exchange", {}}, recordingDir(), dir / "root" / c.what);
        EXPECT_EQ(vbtest::readFile(dir / "target.txt"), kept);
        if (c.recorded) {
            EXPECT_GT(readRecording(fs::u8path(c.file)).size(), 2u);
        }
    }
}

// The recordings in the temporary folder of this process.
std::set<fs::path> ownTemporaryRecordings() {
    std::set<fs::path> found;
    std::regex own("vaultbridge-" + std::to_string(sim::ownProcessId()) + "-[0-9A-F]{16}\\.rec\\.jsonl");
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        if (std::regex_match(e.path().filename().u8string(), own)) found.insert(e.path());
    return found;
}

// Unset, the variable leaves the recording to NAME-PID-RANDOM.rec.jsonl in
// the temporary folder, made new: a name no other process knows ahead, so a
// link planted at the name it could guess leads nowhere.
TEST(RecordingBuild, WithoutTheVariableTheRecordingGoesToANewFileInTheTemporaryFolder) {
    TempDir dir;
    RecordTo to("", "");
    vbtest::writeFile(dir.str("target.txt"), "kept\n");
    fs::path guessed = fs::temp_directory_path() / ("vaultbridge-" + std::to_string(sim::ownProcessId()) + ".rec.jsonl");
    std::error_code ec;
    fs::remove(guessed, ec);
    vbtest::Links links;
    links.make(dir / "target.txt", guessed);
    std::set<fs::path> before = ownTemporaryRecordings();
    Golden g{"getinput", {}};
    check(g, recordingDir(), dir / "root");
    check(g, recordingDir(), dir / "root2");
    std::set<fs::path> made;
    for (const auto& f : ownTemporaryRecordings())
        if (!before.count(f)) made.insert(f);
    EXPECT_EQ(made.size(), 2u) << "each load makes a file of its own";
    for (const auto& f : made) {
        EXPECT_GT(readRecording(f).size(), 2u);
        fs::remove(f, ec);
    }
    EXPECT_EQ(vbtest::readFile(dir / "target.txt"), "kept\n");
}

// A recording build whose limit is a few KiB (built for this test only):
// the recording stops within it, with the stop line last.
TEST(RecordingBuild, ARecordingStopsAtItsSizeLimitWithTheStopLine) {
    TempDir dir;
    RecordTo to(dir.str("vb.rec.jsonl"), "");
    Golden g{"exchange", {}};
    fs::path small = vbtest::binaryDir().parent_path() / "fixtures" / "recording-limit";
    check(g, small, dir / "root");
    std::vector<json> rec = readRecording(dir / "vb.rec.jsonl");
    ASSERT_GT(rec.size(), 2u);
    EXPECT_LE(fs::file_size(dir / "vb.rec.jsonl"), VB_SMALL_LIMIT);
    EXPECT_GT(fs::file_size(dir / "vb.rec.jsonl"), VB_SMALL_LIMIT - 1024);
    const json& last = rec.back();
    EXPECT_EQ(last, json::parse(R"({"seq":)" + std::to_string(rec.size() - 1) +
                                R"(,"dir":"stop","reason":"size limit","limit":)" + std::to_string(VB_SMALL_LIMIT) + "}"));
    for (size_t i = 1; i + 1 < rec.size(); ++i) EXPECT_NE(rec[i].value("dir", ""), "stop");
}

}  // namespace
