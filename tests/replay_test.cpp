// Recordings of the platform boundary: every golden session recorded with
// hostsim --record and replayed against the same plug-in gives the plug-in's
// part of its transcript and no divergence; a recording changed by hand is
// caught at the line that was changed.
#include <cstdlib>
#include <cstring>
#include <regex>
#include <nlohmann/json.hpp>

#include "hostsim_support.hpp"

namespace fs = std::filesystem;
using vbtest::contains;
using vbtest::lines;
using vbtest::pluginsPart;
using vbtest::readFile;
using vbtest::Result;
using vbtest::ScopedCurrentDir;
using vbtest::TempDir;
using vbtest::writeFile;
using Json = nlohmann::ordered_json;

namespace {

using vbtest::hostsim;

const fs::path kGolden = fs::u8path(VB_SOURCE_DIR) / "tests" / "golden";

// A golden session's arguments, without the ones that only change how the
// transcript is printed.
std::vector<std::string> sessionArgs(const std::string& name) {
    std::vector<std::string> words;
    std::string text = fs::exists(kGolden / (name + ".args")) ? readFile(kGolden / (name + ".args")) : "";
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<std::string> out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--trace") continue;
        if (words[i] == "--format") {
            ++i;
            continue;
        }
        out.push_back(words[i]);
    }
    return out;
}

std::vector<std::string> goldenNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(kGolden))
        if (e.path().extension() == ".session") names.push_back(e.path().stem().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

// Records the session into file; its transcript.
std::string record(const std::string& name, const TempDir& dir, const std::string& file) {
    ScopedCurrentDir here(kGolden);
    std::vector<std::string> args = sessionArgs(name);
    args.insert(args.end(), {"--root", dir.str("root-" + name), "--record", file, name + ".session"});
    Result r = hostsim(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out;
}

std::vector<std::string> recordingLines(const std::string& file) { return lines(readFile(file)); }

void writeLines(const std::string& file, const std::vector<std::string>& ls) {
    std::string text;
    for (const auto& l : ls) text += l + "\n";
    writeFile(file, text);
}

TEST(Replay, EveryGoldenSessionReplaysToItsTranscript) {
    TempDir dir;
    for (const auto& name : goldenNames()) {
        SCOPED_TRACE(name);
        std::string file = dir.str(name + ".rec.jsonl");
        std::string transcript = record(name, dir, file);
        Result r = hostsim({"replay", file});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(pluginsPart(r.out), pluginsPart(transcript));
    }
}

const char* const kGetdgn = "load vaultbridge getdgn plan.dgn C:\\Out\nload vaultbridge freedgn\n";
// propstamp publishing a document: texts through the lent C runtime.
const char* const kPublish = "load propstamp\n.open 12 345\n";

// The recording of a short session (vaultbridge's getdgn by default), and
// its lines.
struct Recorded {
    TempDir dir;
    std::string file = dir.str("r.rec.jsonl");
    std::string transcript;
    std::vector<std::string> lines;
    explicit Recorded(const char* session = kGetdgn) {
        writeFile(dir.str("s.session"), session);
        Result r = hostsim({"--root", dir.str("root"), "--record", file, dir.str("s.session")});
        EXPECT_EQ(r.code, 0) << r.err;
        transcript = r.out;
        lines = recordingLines(file);
    }
    // The number (from 1) of the first line of the call op.
    size_t lineOf(const std::string& op) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (Json::parse(lines[i]).value("op", "") == op) return i + 1;
        ADD_FAILURE() << "no call " << op;
        return 0;
    }
    // The recording with its lines changed, written to a file of its own.
    std::string changed(const std::function<void(std::vector<Json>&)>& change) const {
        std::vector<Json> js;
        for (const auto& l : lines) js.push_back(Json::parse(l));
        change(js);
        std::vector<std::string> ls;
        for (const auto& j : js) ls.push_back(j.dump());
        std::string file = dir.str("changed.rec.jsonl");
        writeLines(file, ls);
        return file;
    }
};

// The index of the first line of the call op in lines.
size_t indexOf(const std::vector<Json>& lines, const std::string& op) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].value("op", "") == op) return i;
    ADD_FAILURE() << "no call " << op;
    return 0;
}

TEST(Replay, AChangedInputOrARemovedCallIsReportedAtItsLine) {
    Recorded rec;
    ASSERT_FALSE(rec.lines.empty());
    size_t find = rec.lineOf("vxApi_GetProjectIdFromFileName2");
    ASSERT_GT(find, 0u);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::string>&)> change;
        size_t line;
        const char* says;
    } cases[] = {
        {"an input changed",
         [&](std::vector<std::string>& ls) {
             Json j = Json::parse(ls[find - 1]);
             j["in"]["path"] = "other.dgn";
             ls[find - 1] = j.dump();
         },
         find, "in.path: recorded \"other.dgn\", made \"plan.dgn\""},
        {"a call removed", [&](std::vector<std::string>& ls) { ls.erase(ls.begin() + static_cast<long>(find - 1)); },
         find, "another call than the recording holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> ls = rec.lines;
        c.change(ls);
        std::string changed = rec.dir.str("changed.rec.jsonl");
        writeLines(changed, ls);
        Result r = hostsim({"replay", changed});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, changed + ":" + std::to_string(c.line) + ": divergence")) << r.err;
        EXPECT_TRUE(contains(r.err, "recorded: ")) << r.err;
        EXPECT_TRUE(contains(r.err, "made:     ")) << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    }
}

// The reply refused by the host: the replay shows what the plug-in does
// then, the same as a session in which the host refuses it.
TEST(Replay, AChangedResultReplaysToWhatThePlugInDoesWithIt) {
    Recorded rec;
    size_t send = rec.lineOf("qelInput_sendKeyin");
    ASSERT_GT(send, 0u);
    std::vector<std::string> ls = rec.lines;
    Json j = Json::parse(ls[send - 1]);
    ASSERT_EQ(j["result"], 0);
    j["result"] = 1;
    ls[send - 1] = j.dump();
    std::string changed = rec.dir.str("changed.rec.jsonl");
    writeLines(changed, ls);
    Result r = hostsim({"replay", changed});
    EXPECT_EQ(r.code, 0) << r.err;

    writeFile(rec.dir.str("refused.session"), ".fail qelInput_sendKeyin 1\n" + readFile(rec.dir.str("s.session")));
    Result refused = hostsim({"--root", rec.dir.str("root2"), rec.dir.str("refused.session")});
    EXPECT_EQ(refused.code, 0) << refused.err;
    EXPECT_EQ(pluginsPart(r.out), pluginsPart(refused.out));
    EXPECT_NE(pluginsPart(r.out), pluginsPart(rec.transcript));
}

// Whatever a line holds, the replay stops at it with a divergence, and the
// plug-in it answers runs on safely to the end of its hook.
TEST(Replay, ALineThatIsNoAnswerIsADivergenceAtIt) {
    Recorded rec;
    size_t parse = rec.lineOf("qelFile_parseName"), copy = rec.lineOf("vxApi_CopyOutDocument"),
           hook = rec.lineOf("QelReloadHook");
    ASSERT_GT(parse * copy * hook, 0u);
    struct Case {
        const char* what;
        size_t line;
        std::function<void(Json&)> change;
        const char* says;
    } cases[] = {
        {"inputs that are no object", copy, [](Json& j) { j["in"] = 7; }, "inputs are no object"},
        {"a direction that is no text", copy, [](Json& j) { j["dir"] = 1; }, "a call where the recording holds none"},
        {"a buffer's text that is no text", copy, [](Json& j) { j["out"]["buffer"]["text"] = 5; }, "is no text"},
        {"outputs that are no object", copy, [](Json& j) { j["out"] = "x"; }, "outputs are no object"},
        {"a result that is no number", copy, [](Json& j) { j["result"] = "1"; }, "result is no number"},
        {"bytes that are no hexadecimal", copy,
         [](Json& j) { j["out"]["buffer"]["text"] = Json{{"bytes", "zz"}, {"text", "?"}}; }, "is no text"},
        {"a hook's words that are no array", hook, [](Json& j) { j["in"]["argv"] = 3; }, "not a load key-in"},
        {"a hook's inputs that are no object", hook, [](Json& j) { j["in"] = nullptr; }, "not a load key-in"},
        {"a plug-in named by a path", hook,
         [](Json& j) {
             j["plugin"] = "../vaultbridge";
             j["in"]["argv"][1] = "../vaultbridge";
         },
         "no plain name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> ls = rec.lines;
        Json j = Json::parse(ls[c.line - 1]);
        c.change(j);
        ls[c.line - 1] = j.dump();
        std::string changed = rec.dir.str("changed.rec.jsonl");
        writeLines(changed, ls);
        Result r = hostsim({"replay", changed});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, changed + ":" + std::to_string(c.line) + ": divergence")) << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    }
}

// The replay answers as a host that keeps the interface's promises could,
// never more: each rule of docs/recording.md's "A faithful host", broken
// once. The plug-in's buffers stay whole (the address sanitizer watches
// them in the asan preset) and the replay stops at the line that breaks it.
TEST(Replay, AnAnswerNoHostCouldGiveIsADivergenceAtItsLine) {
    Recorded getdgn, publish(kPublish);
    const std::string big(20000, 'A');
    struct Case {
        const char* rule;
        const Recorded& rec;
        const char* op;  // the line that breaks it: the first of this call
        std::function<void(std::vector<Json>&, size_t)> change;
        const char* says;
    } cases[] = {
        {"a sized output longer than the capacity passed", getdgn, "vxApi_CopyOutDocument",
         [](std::vector<Json>& ls, size_t at) { ls[at]["out"]["buffer"]["text"] = std::string(300, 'x'); },
         "the recorded output buffer (300 units) does not fit the capacity passed (256)"},
        {"a sized output said unterminated and shorter than its buffer", getdgn, "vxApi_CopyOutDocument",
         [](std::vector<Json>& ls, size_t at) { ls[at]["out"]["buffer"]["terminated"] = false; },
         "the recorded output buffer (15 units, unterminated) does not fit the capacity passed (256)"},
        {"a parsed extension that is no piece of the path", getdgn, "qelFile_parseName",
         [](std::vector<Json>& ls, size_t at) { ls[at]["out"]["extension"]["text"] = "." + std::string(203, 'e'); },
         "the recorded output extension (204 units) is no piece of the path (8 units)"},
        {"parsed parts out of the path's order", getdgn, "qelFile_parseName",
         [](std::vector<Json>& ls, size_t at) {
             ls[at]["out"]["directory"]["text"] = "dgn";
             ls[at]["out"]["name"]["text"] = "plan";
         },
         "the recorded output name (4 units) is no piece of the path"},
        {"a built name longer than its parts joined", getdgn, "qelFile_buildName",
         [](std::vector<Json>& ls, size_t at) { ls[at]["out"]["output"]["text"] = std::string(256, 'o'); },
         "the recorded output output (256 units) is not the call's parts joined (10 units at most)"},
        {"wcslen answered shorter than the text", publish, "qelCrt_wcslen",
         [&](std::vector<Json>& ls, size_t at) {
             // The finding: a DOCNAME of 20,000 units whose wcslen answers 5.
             ls[at - 1]["result"] = big;
             ls[at]["in"]["s"] = big;
             ls[at]["result"] = 5;
             ls[at + 1]["in"]["src"] = big;
         },
         "the recorded result of qelCrt_wcslen is not what the call gives: 5 recorded, 20000 given"},
        {"wcstombs answered otherwise than it converts", publish, "qelCrt_wcstombs",
         [](std::vector<Json>& ls, size_t at) { ls[at]["result"] = 2; },
         "the recorded result of qelCrt_wcstombs is not what the call gives"},
        {"wcscpy giving back another address than its destination", publish, "qelCrt_wcscpy",
         [](std::vector<Json>& ls, size_t at) { ls[at]["result"] = "0x00000010"; },
         "the recorded result of qelCrt_wcscpy is not what the call gives"},
        {"a result outside its type", getdgn, "vxApi_SelectDocumentsByNameProp",
         [](std::vector<Json>& ls, size_t at) { ls[at]["result"] = 1ll << 40; },
         "the recorded result is no number of the operation's type"},
        {"a count set outside its value", publish, "vxApi_SelectLinkDataByWhere",
         [](std::vector<Json>& ls, size_t at) {
             for (auto& [name, v] : ls[at]["out"].items())
                 if (v.is_number()) v = -(1ll << 40);
         },
         "the recorded output count is no number of 4 bytes"},
        {"a handle that is no address", publish, "qelResource_openFile",
         [](std::vector<Json>& ls, size_t at) { ls[at]["out"]["handle"] = 7; }, "the recorded output handle is no address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        size_t at = 0;
        std::string changed = c.rec.changed([&](std::vector<Json>& ls) {
            at = indexOf(ls, c.op);
            c.change(ls, at);
        });
        Result r = hostsim({"replay", changed});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, changed + ":" + std::to_string(at + 1) + ": divergence: " + c.says)) << r.err;
    }
}

// The dialog's id arrays: a count and ids the client could hand out.
TEST(Replay, AnIdArrayNoClientCouldHandOutIsADivergence) {
    Recorded rec(".dialog document 12 345\nload vaultbridge getinput\n");
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        const char* says;
    } cases[] = {
        {"no ids", [](Json& ids) { ids["ids"] = Json::array(); }, "the ids are no array of 1 to 1024 ids"},
        {"a count that is not the ids'", [](Json& ids) { ids["count"] = 3; }, "count 3 is not the number of its ids"},
        {"an id outside 32 bits", [](Json& ids) { ids["ids"][0] = 1ll << 33; }, "an id is no 32-bit number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t at = 0;
        std::string changed = rec.changed([&](std::vector<Json>& ls) {
            at = indexOf(ls, "vxApi_DocumentSelectDlg");
            for (auto& [name, record] : ls[at]["out"].items())
                if (record.is_object()) c.change(record["projectIds"]);
        });
        Result r = hostsim({"replay", changed});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, changed + ":" + std::to_string(at + 1) + ": divergence")) << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    }
}

// A client may hand out only one of the document dialog's two id arrays: a
// choice without both is no choice (the Browse reply), and the one array
// handed out is still released, once. The recording of a choice, with one
// array taken away and the calls that follow as the plug-in is to make
// them, replays without a divergence; a release left out would diverge at
// the line of the one vxApi_Free.
TEST(Replay, TheOneIdArrayADialogHandsOutIsReleased) {
    Recorded rec(".dialog document 12 345\nload vaultbridge getinput\n");
    for (const char* missing : {"projectIds", "documentIds"}) {
        SCOPED_TRACE(std::string("no ") + missing);
        std::string kept;
        std::string changed = rec.changed([&](std::vector<Json>& ls) {
            const size_t at = indexOf(ls, "vxApi_DocumentSelectDlg");
            ASSERT_EQ(ls[at]["result"], 1);
            Json& param = ls[at]["out"]["param"];
            const std::string other = std::string(missing) == "projectIds" ? "documentIds" : "projectIds";
            const std::string gone = param[missing]["address"];
            kept = param[other]["address"];
            param[missing] = nullptr;
            // The release of the array that was never handed out is no call.
            for (size_t i = at + 1; i < ls.size(); ++i)
                if (ls[i].value("op", "") == "vxApi_Free" && ls[i]["in"]["memory"] == gone) {
                    ls.erase(ls.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            ls[indexOf(ls, "qelInput_sendKeyin")]["in"]["text"] = "vba run BrowseTandrelInputFile";
        });
        ASSERT_FALSE(kept.empty());
        EXPECT_TRUE(contains(readFile(changed), "\"memory\":\"" + kept + "\""));
        Result r = hostsim({"replay", changed});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(contains(r.out, "vba run BrowseTandrelInputFile")) << r.out;
    }
}

// A recording is bounded before it is read: its size, each line's length,
// each line's nesting. 100,000 nested brackets once overflowed the stack
// of the report that printed the line.
TEST(Replay, ARecordingIsBoundedBeforeItIsRead) {
    TempDir dir;
    const std::string header = "{\"format\":\"qel-recording\",\"version\":1,\"codePage\":65001}\n";
    struct Case {
        const char* what;
        std::string text;
        const char* says;
    } cases[] = {
        {"a line nested 100,000 deep", header + std::string(100000, '[') + "\n", "line 2: nested more than 16 deep"},
        {"an object nested 100,000 deep", header + "{\"seq\":1,\"in\":" + std::string(100000, '[') + "\n" + header,
         "line 2: nested more than 16 deep"},
        {"a line longer than a recording's line",
         header + "{\"seq\":1,\"x\":\"" + std::string(size_t(2) << 20, 'x') + "\"}\n",
         "line 2: 2097168 bytes, longer than a recording's line (2097152)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.str("bad.rec.jsonl"), c.text);
        Result r = hostsim({"replay", dir.str("bad.rec.jsonl")});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, c.says)) << r.err.substr(0, 2000);
    }
    // Larger than the format lets a recording grow: refused by its size,
    // before a byte is read (the file is sparse).
    std::string huge = dir.str("huge.rec.jsonl");
    writeFile(huge, header);
    fs::resize_file(fs::u8path(huge), (size_t(64) << 20) + 1);
    Result r = hostsim({"replay", huge});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, "67108865 bytes, more than the 67108864")) << r.err;
}

// A recording cut short (a host that died in the middle of a line) replays
// up to its last whole line, then says where it ends.
TEST(Replay, ACutRecordingReplaysUpToItsLastWholeLine) {
    Recorded rec;
    size_t build = rec.lineOf("qelFile_buildName");
    ASSERT_GT(build, 0u);
    std::string text;
    for (size_t i = 0; i + 1 < build; ++i) text += rec.lines[i] + "\n";
    text += rec.lines[build - 1].substr(0, rec.lines[build - 1].size() / 2);
    std::string cut = rec.dir.str("cut.rec.jsonl");
    writeFile(cut, text);
    Result r = hostsim({"replay", cut});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.out, "> load vaultbridge getdgn plan.dgn C:\\Out")) << r.out;
    EXPECT_TRUE(contains(r.err, cut + ":" + std::to_string(build) +
                                    ": divergence: the plug-in made a call after the end of the recording (the "
                                    "recording is cut inside this line)"))
        << r.err;

    // A line cut short before the last is no line of a recording: a
    // divergence there.
    text.clear();
    for (size_t i = 0; i < rec.lines.size(); ++i)
        text += (i + 1 == build ? rec.lines[i].substr(0, rec.lines[i].size() / 2) : rec.lines[i]) + "\n";
    writeFile(cut, text);
    r = hostsim({"replay", cut});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(contains(r.err, cut + ":" + std::to_string(build) +
                                    ": divergence: the recording's line cannot be read as an event"))
        << r.err;

    // Cut after a whole hook: the replay ends there, and says so.
    size_t second = rec.lineOf("QelReloadHook");
    ASSERT_GT(second, build);
    text.clear();
    for (size_t i = 0; i + 1 < second; ++i) text += rec.lines[i] + "\n";
    text += rec.lines[second - 1].substr(0, 10);
    writeFile(cut, text);
    r = hostsim({"replay", cut});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "the recording is cut inside line " + std::to_string(second))) << r.out;
}

// What a recording holds is what passed between the plug-ins and the host,
// and nothing of other documents, the machine or the user: a document the
// host opens outside the vault leaves no path of the user's in it, and the
// recording still replays to the session's transcript.
TEST(Replay, ARecordingHoldsNothingOfOtherDocumentsOrTheUser) {
    Recorded rec("load propstamp\n.open-local C:\\Users\\Jane\\Private\\x.dgn\n.open 12 345\n");
    ASSERT_GT(rec.lines.size(), 2u);
    std::string all = readFile(rec.file);
    for (const char* kept : {"Jane", "Private", "x.dgn"}) EXPECT_FALSE(contains(all, kept)) << kept;
    for (const char* env : {"USER", "USERNAME", "HOME", "HOSTNAME", "COMPUTERNAME"}) {
        const char* v = std::getenv(env);
        if (v && std::strlen(v) > 3) {
            EXPECT_FALSE(contains(all, v)) << env;
        }
    }
    auto keys = [](const std::string& line) {
        std::vector<std::string> out;
        Json j = Json::parse(line);
        for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
        return out;
    };
    EXPECT_EQ(keys(rec.lines[0]), (std::vector<std::string>{"format", "version", "recorder", "plugins", "codePage", "time"}));
    for (size_t i = 1; i < rec.lines.size(); ++i)
        for (const auto& k : keys(rec.lines[i]))
            EXPECT_TRUE(k == "seq" || k == "plugin" || k == "dir" || k == "op" || k == "in" || k == "result" || k == "out")
                << rec.lines[i];
    Result r = hostsim({"replay", rec.file});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(pluginsPart(r.out), pluginsPart(rec.transcript));
}

// A recording hostsim cannot write costs the session nothing: the same
// transcript, and exit code 1 with the reason.
TEST(Replay, ARecordingThatCannotBeWrittenLeavesTheTranscriptAsItIs) {
    Recorded rec;
    std::string nowhere = rec.dir.str("no-such-folder/r.rec.jsonl");
    Result r = hostsim({"--root", rec.dir.str("root3"), "--record", nowhere, rec.dir.str("s.session")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, rec.transcript);
    EXPECT_TRUE(contains(r.err, "cannot write the recording")) << r.err;
    EXPECT_FALSE(fs::exists(fs::u8path(nowhere)));
}

TEST(Replay, RefusesWhatIsNoRecordingOfItsVersion) {
    TempDir dir;
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "an empty file"},
        {"not json\n", "line 1: not a JSON object"},
        {"{\"format\":\"other\"}\n", "not a recording's header"},
        {"{\"format\":\"qel-recording\",\"version\":2,\"codePage\":65001}\n", "format version 2"},
        {"{\"format\":\"qel-recording\",\"version\":1,\"codePage\":1250}\n", "code page 1250"},
        // 1252 modulo 2^32: no code page.
        {"{\"format\":\"qel-recording\",\"version\":1,\"codePage\":4294968548}\n", "code page 4294968548"},
        {"{\"format\":\"qel-recording\",\"version\":4294967297,\"codePage\":65001}\n", "format version 4294967297"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeFile(dir.str("bad.rec.jsonl"), c.text);
        Result r = hostsim({"replay", dir.str("bad.rec.jsonl")});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    }
}

}  // namespace
