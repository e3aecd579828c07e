// Recordings of the platform boundary: every golden session recorded with
// hostsim --record and replayed against the same plug-in gives the plug-in's
// part of its transcript and no divergence; a recording changed by hand is
// caught at the line that was changed.
#include <regex>
#include <nlohmann/json.hpp>

#include "hostsim_support.hpp"

namespace fs = std::filesystem;
using vbtest::contains;
using vbtest::lines;
using vbtest::readFile;
using vbtest::Result;
using vbtest::ScopedCurrentDir;
using vbtest::TempDir;
using vbtest::writeFile;
using Json = nlohmann::ordered_json;

namespace {

using vbtest::hostsim;

const fs::path kGolden = fs::u8path(VB_SOURCE_DIR) / "tests" / "golden";

// What of a session's transcript a replay can give: the key-ins that load
// a plug-in, and what the plug-ins send, write and define. The script's
// comments, directives and the host's own lines are no part of a recording.
std::vector<std::string> pluginsPart(const std::string& transcript) {
    std::vector<std::string> out;
    for (const auto& l : lines(transcript))
        for (const char* kind : {"> load ", "keyin: ", "message: ", "error: ", "print: ", "define: "})
            if (l.rfind(kind, 0) == 0) out.push_back(l);
    return out;
}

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

// The recording of a short session of vaultbridge, and its lines.
struct Recorded {
    TempDir dir;
    std::string file = dir.str("r.rec.jsonl");
    std::string transcript;
    std::vector<std::string> lines;
    Recorded() {
        writeFile(dir.str("s.session"), "load vaultbridge getdgn plan.dgn C:\\Out\nload vaultbridge freedgn\n");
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
};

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
        {"an unsized part longer than the path", parse,
         [](Json& j) { j["out"]["name"]["text"] = std::string(5000, 'n'); }, "than the call's inputs can give"},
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
