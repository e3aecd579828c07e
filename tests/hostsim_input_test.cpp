// hostsim against input that is out to harm it or the terminal it runs in,
// and the errors that tell a user what is wrong: a NUL byte, an endless
// line, output that cannot be written, vault texts full of escape sequences,
// several bad lines at once and misspelt operation names.
#include <cstring>

#include "hostsim_support.hpp"
#include "text.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using vbtest::contains;
using vbtest::Host;
using vbtest::lines;
using vbtest::Result;
using vbtest::TempDir;
using vbtest::writeFile;

namespace {

using vbtest::hostsim;  // (in here, where it hides no namespace of that name)

const std::string kOverLong(hostsim::kMaxLineBytes + 1, 'x');

// before, a NUL byte, then after.
std::string nul(const std::string& before, const std::string& after) { return before + '\0' + after; }

// A script's bad line, refused before anything runs, whether the script is a
// file or comes down a pipe. Each of these went through before: the NUL cut
// the key-in where it crossed into the world as a C string, and the long
// line was read whole, then refused with an empty reason.
TEST(HostileInput, ABadLineIsRefusedWithItsNumberAndNothingRuns) {
    struct Case {
        const char* what;
        std::string script;
        std::string message;  // after "NAME:"
    } cases[] = {
        {"a NUL byte in a key-in", nul("load vaultbridge getinput\nload vaultbridge getdgn pl", "an.dgn C:\\W\n"),
         "2: a NUL byte at column 27 (a session line is text; the line would end there)"},
        {"a NUL byte in a directive", nul(".dialog document 12 346", " 7\n"), "1: a NUL byte at column 24"},
        {"a NUL byte in a comment", nul("# a", "\nload vaultbridge getinput\n"), "1: a NUL byte at column 4"},
        {"a line longer than 1 MiB", "load vaultbridge getinput\n" + kOverLong + "\n",
         "2: the line is longer than 1 MiB (1048576 bytes), more than any session line needs; "
         "the rest of the input was not read"},
        {"a line longer than 1 MiB at the end", "load vaultbridge getinput\n#" + kOverLong,
         "2: the line is longer than 1 MiB"},
        {"a line that is not UTF-8", "load vaultbridge getinput\n.cfg A \xC3\x28\n",
         "2: not UTF-8 text (a session is written in UTF-8)"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "session", c.script);
        Result fromFile = hostsim({"--root", dir.str("root"), dir.str("session")});
        Result fromPipe = hostsim({"--root", dir.str("root")}, c.script);
        for (const auto& [r, name] : {std::pair{fromFile, dir.str("session")}, {fromPipe, "standard input"}}) {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.out, "");  // not even the first line ran
            EXPECT_TRUE(contains(r.err, "hostsim: " + name + ":" + c.message)) << r.err;
            EXPECT_LT(r.err.size(), 1000u);  // the long line is not repeated back
        }
    }
    // A line of exactly 1 MiB is a line like any other.
    writeFile(dir / "session", "#" + std::string(hostsim::kMaxLineBytes - 1, 'x') + "\nload vaultbridge getinput\n");
    Result r = hostsim({"--root", dir.str("root"), dir.str("session")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.out).at(0), "> load vaultbridge getinput");
}

// Standard input that never ends its line (a device, a runaway producer)
// after a beginning of whole lines: reading stops just past the limit instead
// of holding it all. The source gives up after 64 MiB, so a reader that reads
// whole lines fails here rather than running the machine out of memory.
class EndlessLine : public std::streambuf {
public:
    explicit EndlessLine(std::string beginning) : beginning_(std::move(beginning)) {
        setg(beginning_.data(), beginning_.data(), beginning_.data() + beginning_.size());
    }
    size_t served = 0;

protected:
    int_type underflow() override {
        if (served >= (size_t(64) << 20)) return traits_type::eof();
        std::memset(chunk_, 'x', sizeof chunk_);
        setg(chunk_, chunk_, chunk_ + sizeof chunk_);
        served += sizeof chunk_;
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    std::string beginning_;
    char chunk_[4096];
};

TEST(HostileInput, AnEndlessLineOnStandardInputIsRefusedWithoutReadingIt) {
    const std::string browse = "keyin: vba run BrowseTandrelInputFile";
    struct Case {
        const char* what;
        bool terminal;
        std::string beginning;
        std::string said;
        std::vector<std::string> transcript;
    } cases[] = {
        {"a pipe", false, "load vaultbridge getinput\n", "hostsim: standard input:2: the line is longer than 1 MiB", {}},
        {"the prompt", true, ".dialog document 12 346\nload vaultbridge getinput\n",
         "hostsim: line 3: the line is longer than 1 MiB",
         {". dialog document 12 346", "> load vaultbridge getinput",
          "keyin: vba run SetTandrelInputFile projectId: 12 documentId: 346"}},
        {"a dialog's answer", true, "load vaultbridge getinput\n",
         "hostsim: the answer is longer than 1 MiB; the dialog is cancelled and the rest of the input was not read",
         {"> load vaultbridge getinput", browse}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        EndlessLine source(c.beginning);
        std::istream in(&source);
        std::ostringstream out, err;
        int code = hostsim::run({"--root", dir.str()}, {in, c.terminal, out, err});
        EXPECT_EQ(code, 1);
        EXPECT_LE(source.served, hostsim::kMaxLineBytes + 8192);
        EXPECT_TRUE(contains(err.str(), c.said)) << err.str().substr(0, 1000);
        EXPECT_EQ(lines(out.str()), c.transcript);
    }
}

// At the prompt a NUL byte, like any mistyped line, is reported and the
// session goes on; it never reaches the host cut short.
TEST(HostileInput, ANulByteAtThePromptIsReportedAndTheSessionGoesOn) {
    TempDir dir;
    Result r = hostsim({"--root", dir.str()},
                       nul("load vaultbridge getdgn pl", "an.dgn C:\\W\n.dialog project 77\nload vaultbridge getoutput\n"),
                       true);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(contains(r.err, "hostsim: line 1: a NUL byte at column 27")) << r.err;
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{". dialog project 77", "> load vaultbridge getoutput",
                                                      "keyin: vba run SetTandrelOutputFolder Projects\\B12\\Output,77"}));
}

// An output that takes the first `room` bytes, then refuses every write.
class FullOutput : public std::streambuf {
public:
    explicit FullOutput(size_t room) : room_(room) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (room_ == 0) return traits_type::eof();
        --room_;
        return c;
    }
    int sync() override { return room_ == 0 ? -1 : 0; }

private:
    size_t room_;
};

// Whatever hostsim was printing, output that does not reach its file ends
// it with a message and exit code 1: a transcript cut short must not pass
// for a whole one.
TEST(HostileInput, OutputThatCannotBeWrittenEndsHostsimWithExitCodeOne) {
    TempDir dir;
    writeFile(dir / "session", ".print vault\nload vaultbridge getinput\n");
    writeFile(dir / "differs.expected", "something else\n");
    writeFile(dir / "suite/a.session", "load vaultbridge getinput\n");
    writeFile(dir / "suite/a.expected", "> load vaultbridge getinput\nkeyin: vba run BrowseTandrelInputFile\n");
    const std::vector<std::vector<std::string>> cases = {
        {"--root", dir.str("root"), dir.str("session")},
        {"--root", dir.str("root"), "--format", "jsonl", dir.str("session")},
        {"--root", dir.str("root"), "--check", dir.str("differs.expected"), dir.str("session")},
        {"--help"},
        {"--version"},
        {"test", dir.str("suite")},
    };
    for (size_t room : {size_t(0), size_t(40)}) {
        for (const auto& args : cases) {
            SCOPED_TRACE(args.back() + " with room for " + std::to_string(room) + " bytes");
            std::istringstream in;
            FullOutput full(room);
            std::ostream out(&full);
            std::ostringstream err;
            EXPECT_EQ(hostsim::run(args, {in, false, out, err}), 1);
            EXPECT_TRUE(contains(err.str(), "hostsim: cannot write to standard output: what it holds is incomplete\n"))
                << err.str();
        }
    }
}

// The run stops at the line whose transcript could not be written: the key-in
// after it, which would copy a file out, never runs.
TEST(HostileInput, TheRunStopsWhereTheTranscriptCouldNotBeWritten) {
    TempDir dir;
    writeFile(dir / "session", ".print vault\n.dialog document 12 345\nload vaultbridge getinput\n"
                               "load vaultbridge copyinput C:\\Work\n");
    std::istringstream in;
    FullOutput full(0);
    std::ostream out(&full);
    std::ostringstream err;
    EXPECT_EQ(hostsim::run({"--root", dir.str("root"), dir.str("session")}, {in, false, out, err}), 1);
    EXPECT_FALSE(fs::exists(dir / "root/C/Work/plan.dgn"));
    // The same session with room to write copies the file out.
    ASSERT_EQ(hostsim({"--root", dir.str("root"), dir.str("session")}).code, 0);
    EXPECT_TRUE(fs::exists(dir / "root/C/Work/plan.dgn"));
}

// The real program, its standard output a file that refuses every write:
// /dev/full here, a handle opened for reading only on Windows; or, with
// closedPipe, a pipe whose reader is gone (as after "| head -1"), with the
// default action of SIGPIPE. Returns the exit code; its standard error goes
// into err.
int runWithFullOutput(const std::vector<std::string>& args, const TempDir& dir, std::string& err,
                      bool closedPipe = false) {
    fs::path errFile = dir / "stderr.txt";
#if defined(_WIN32)
    std::wstring command = L"\"" + (vbtest::binaryDir() / "hostsim.exe").wstring() + L"\"";
    for (const auto& a : args) command += L" \"" + fs::u8path(a).wstring() + L"\"";
    vbtest::writeFile(dir / "readonly.txt", "");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readOnly = CreateFileW((dir / "readonly.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE errOut = CreateFileW(errFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE pipeRead = nullptr, pipeWrite = nullptr;
    if (closedPipe) {
        if (!CreatePipe(&pipeRead, &pipeWrite, &inherit, 0)) ADD_FAILURE() << "no pipe: " << GetLastError();
        CloseHandle(pipeRead);
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = readOnly;
    si.hStdOutput = closedPipe ? pipeWrite : readOnly;
    si.hStdError = errOut;
    PROCESS_INFORMATION pi{};
    DWORD code = 99;
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        ADD_FAILURE() << "cannot start hostsim.exe: " << GetLastError();
    }
    CloseHandle(readOnly);
    CloseHandle(errOut);
    if (pipeWrite) CloseHandle(pipeWrite);
    err = vbtest::readFile(errFile);
    return static_cast<int>(code);
#else
    std::vector<std::string> argv{(vbtest::binaryDir() / "hostsim").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    int pipeEnds[2] = {-1, -1};
    if (closedPipe) {
        if (pipe(pipeEnds) != 0) ADD_FAILURE() << "no pipe";
        close(pipeEnds[0]);  // no reader, from the first write on
    }
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever this process does with it
        int full = closedPipe ? pipeEnds[1] : open("/dev/full", O_WRONLY);
        int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (full < 0 || errFd < 0 || dup2(full, 1) < 0 || dup2(errFd, 2) < 0) _exit(98);
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        _exit(97);
    }
    if (closedPipe) close(pipeEnds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    err = vbtest::readFile(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

TEST(HostileInput, TheProgramWithItsOutputOnAFullDeviceOrAClosedPipeEndsWithExitCodeOne) {
    TempDir dir;
    const std::string demo = std::string(VB_SOURCE_DIR) + "/examples/demo/demo.session";
    const std::vector<std::vector<std::string>> cases = {
        {"--root", dir.str("root"), demo},
        {"--help"},
        {"--version"},
    };
    for (bool closedPipe : {false, true}) {
        for (const auto& args : cases) {
            SCOPED_TRACE(args.back() + (closedPipe ? " into a pipe nobody reads" : " onto a full device"));
            std::string err;
            EXPECT_EQ(runWithFullOutput(args, dir, err, closedPipe), 1);
            EXPECT_TRUE(contains(err, "hostsim: cannot write to standard output")) << err;
        }
    }
}

// A vault's names come from anybody: a dialog shows them escaped as the
// transcript does, so a name cannot clear the screen, retitle the terminal
// or fake an entry of the dialog on a line of its own.
TEST(HostileInput, DialogsShowVaultTextsWithTheirControlCharactersEscaped) {
    TempDir dir;
    writeFile(dir / "vault/files/a.dgn", "a");
    writeFile(dir / "vault/vault.json", R"({
      "projects": [{"id": 1, "parent": 0, "name": "P\u001b]0;owned\u0007"}, {"id": 2, "parent": 1, "name": "Q\u007f\u009b2J"}],
      "documents": [{"project": 2, "id": 5, "name": "\u001b[2J\u001b[H\n  12 999  Fake", "fileName": "a\t\u001b[1m.dgn",
                     "file": "files/a.dgn"}]})");
    struct Case {
        const char* keyin;
        std::string listed;
    } cases[] = {
        {"load vaultbridge getinput",
         "  2 5  P\\x1B]0;owned\\x07\\Q\\x7F\\u009B2J\\\\x1B[2J\\x1B[H\\n  12 999  Fake  [a\\t\\x1B[1m.dgn]\n"},
        {"load vaultbridge getoutput", "  1  P\\x1B]0;owned\\x07\n  2  P\\x1B]0;owned\\x07\\Q\\x7F\\u009B2J\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyin);
        Result r = hostsim({"--vault", dir.str("vault"), "--root", dir.str("root")},
                           std::string(c.keyin) + "\n\x1b[2Jnone\nc\n", true);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(contains(r.err, c.listed)) << r.err;
        EXPECT_TRUE(contains(r.err, ": \\x1B[2Jnone\n")) << r.err;  // the answer echoed back, too
        for (char control : {'\x1b', '\x07', '\x7f', '\t'}) EXPECT_FALSE(contains(r.err, std::string(1, control)));
        EXPECT_FALSE(contains(r.err, "\xc2\x9b")) << r.err;
        EXPECT_FALSE(contains(r.err, "\n  12 999")) << r.err;
    }
    // The transcript shows them as the dialogs do, in both formats.
    for (const char* format : {"text", "jsonl"}) {
        SCOPED_TRACE(format);
        Result r = hostsim({"--vault", dir.str("vault"), "--root", dir.str("root"), "--format", format}, ".print vault\n");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(contains(r.out, std::string(format) == "text" ? "vault:   Q\\x7F\\u009B2J (2)\n"
                                                                    : "\"text\":\"  Q\x7f\\u009b2J (2)\""))
            << r.out;
        EXPECT_FALSE(contains(r.out, "\xc2\x9b")) << r.out;
    }
}

// --- Errors that help ----------------------------------------------------------

TEST(HelpfulErrors, EveryBadLineOfAScriptIsNamedBeforeItIsRefused) {
    TempDir dir;
    writeFile(dir / "session", "load vaultbridge getinput\n.bogus\n.dialog project x\n# fine\n"
                               ".fail vxApi_CopyOutDocumen 0\nload vaultbridge getoutput\n" +
                                   nul("load vaultbridge get", "input\n"));
    Result r = hostsim({"--root", dir.str("root"), dir.str("session")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    const std::string name = "hostsim: " + dir.str("session");
    auto said = lines(r.err);
    ASSERT_EQ(said.size(), 5u) << r.err;
    EXPECT_EQ(said[0].rfind(name + ":2: unknown directive .bogus (the directives: .dialog", 0), 0u) << said[0];
    EXPECT_EQ(said[1], name + ":3: bad project id: x");
    EXPECT_EQ(said[2].rfind(name + ":5: unknown operation vxApi_CopyOutDocumen", 0), 0u) << said[2];
    EXPECT_EQ(said[3].rfind(name + ":7: a NUL byte at column 21", 0), 0u) << said[3];
    EXPECT_EQ(said[4], name + ": 4 bad lines; none was run");
}

// A misspelt operation name names the operations .fail and .text accept
// that it may have meant.
TEST(HelpfulErrors, AMisspeltOperationSuggestsTheNearestKnownNames) {
    struct Case {
        std::string line;
        std::string reason;
    } cases[] = {
        {".fail vxApi_CopyOutDocumen 0", "unknown operation vxApi_CopyOutDocumen (or one that cannot be made to fail); "
                                         "did you mean vxApi_CopyOutDocument?"},
        {".fail vxApi_CopyOutDokument 0 always", "did you mean vxApi_CopyOutDocument?"},
        {".text vxapi_getprojectnamepath null", "did you mean vxApi_GetProjectNamePath?"},  // case
        {".fail vxApi_SelectStat 0", "did you mean vxApi_SelectState?"},
        {".fail vxApi_CopyOu 0", "did you mean vxApi_CopyOutDocument?"},  // the beginning of one
        {".fail qelCnv_convert 0",
         "did you mean qelCnv_convertMultibyteToUnicode or qelCnv_convertUnicodeToMultibyte?"},
        {".fail vxApi_Free 0", "the operation vxApi_Free has no failure of its own: it cannot be made to fail"},
        {".fail wcslen 0", "the operation wcslen has no failure of its own"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Host h;
        EXPECT_TRUE(contains(h.refuse(c.line), c.reason));
    }
    // A name like none of them suggests nothing.
    Host h;
    std::string reason = h.refuse(".fail zzzz 0");
    EXPECT_EQ(reason, "unknown operation zzzz (or one that cannot be made to fail)");
}

}  // namespace
