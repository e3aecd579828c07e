// hostsim: the CAD host simulator. The run of one session: its vault loaded
// and its script read and checked before anything runs, then each line of
// the script, standard input or the interactive prompt run, printed and
// saved in one step; and which of its commands the command line asks for
// (a session, a suite, --new-vault, --version, --help).
#include "runner.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "dialogs.hpp"
#include "display.hpp"
#include "files.hpp"
#include "hostsim.hpp"
#include "prompt.hpp"
#include "simworld.h"
#include "text.hpp"
#include "transcript.hpp"

namespace fs = std::filesystem;

namespace hostsim {

namespace {

class Runner {
public:
    // keepTranscript: the transcript is kept for transcript(); suite: the
    // session is one of a golden suite, where what is only a warning by hand
    // fails the session.
    Runner(Options o, Streams io, bool keepTranscript = false, bool suite = false)
        : o_(std::move(o)), io_(io), transcript_(io.out, o_.format == "jsonl", o_.trace), suite_(suite) {
        if (keepTranscript) transcript_.keep(false);
    }

    int run() {
        simw_set_plugin_dir((o_.plugins.empty() ? exeDir() : fs::u8path(o_.plugins)).u8string().c_str());
        simw_set_root(fs::absolute(fs::u8path(o_.root)).u8string().c_str());
        simw_set_code_page(std::stoi(o_.codePage));
        simw_set_host_variants(o_.hostVariants.c_str(), nullptr, 0);
        simw_reset();
        int code = start();
        simw_unlock_vault_dir();
        simw_set_prompts(nullptr, nullptr, nullptr);
        simw_set_code_page(65001);
        simw_set_host_variants(nullptr, nullptr, 0);
        simw_reset();
        return code;
    }

    const std::vector<std::string>& transcript() const { return transcript_.lines(); }

private:
    // Everything that can be refused is read and checked before the first
    // line runs, so a bad input runs nothing and writes nothing. Every bad
    // line is named, not only the first.
    int start() {
        char err[1024] = "";
        // A run that saves holds the vault folder's lock from its load on.
        if (o_.save && simw_lock_vault_dir(o_.vault.c_str(), std::stoi(o_.lockWait) * 1000, err, sizeof err) != 0)
            return fail(err);
        int loaded = o_.vault.empty() ? simw_load_demo_vault(err, sizeof err)
                                      : simw_load_vault_dir(o_.vault.c_str(), err, sizeof err);
        // A vault's names are anybody's: its errors quote them escaped.
        if (loaded != 0) return fail(escapeControls(err));

        bool interactive = o_.script.empty() && io_.inIsTerminal;
        std::vector<std::string> lines, bad;
        std::string name = "standard input";
        if (o_.scriptText) {
            name = o_.script;
            std::istringstream text(*o_.scriptText);
            readScript(text, name, lines, bad);
        } else if (!o_.script.empty() && o_.script != "-") {
            name = o_.script;
            std::error_code ec;
            std::ifstream file;
            if (!fs::is_directory(fs::u8path(o_.script), ec)) file.open(fs::u8path(o_.script), std::ios::binary);
            if (!file.is_open()) return fail(o_.script + ": cannot read the script");
            readScript(file, name, lines, bad);
            if (file.bad()) return fail(o_.script + ": cannot read the script");
        } else if (!interactive) {
            readScript(io_.in, name, lines, bad);
        }
        if (!bad.empty()) {
            for (const auto& b : bad) io_.err << "hostsim: " << escapeControls(b) << "\n";
            if (bad.size() > 1)
                io_.err << "hostsim: " << escapeControls(name) << ": " << bad.size() << " bad lines; none was run\n";
            io_.err << std::flush;
            return 1;
        }

        std::vector<std::string> expected;
        if (!o_.check.empty()) {
            std::string text, why;
            if (!readTextFile(fs::u8path(o_.check), text, why))
                return fail(o_.check + ": cannot read the expected transcript: " + why);
            expected = textLines(text);
        }
        if (int refused = refuseOutputsThatAreInputs()) return refused;
        // With --check or --output the transcript is kept, not printed.
        if (!o_.check.empty() || !o_.output.empty()) transcript_.keep(true);

        if (!o_.record.empty()) {
            std::string why = recording_.open(o_.record);
            if (!why.empty()) return fail(why);
        }
        int code = interactive ? runInteractive() : runLines(lines, name);
        if (code == 0) code = endSession(name);
        if (code != 0) return code;
        if (!o_.output.empty()) {
            std::string why = transcript_.writeTo(o_.output);
            if (!why.empty()) return fail(o_.output + ": cannot write the transcript: " + why);
        }
        if (!o_.check.empty()) return checkAgainst(expected);
        return failedLines_ ? 1 : 0;
    }

    // An output that names a file the run reads (the session, the vault's
    // files, the expected transcript) would replace it: the run is refused
    // as bad usage before anything runs or is written.
    int refuseOutputsThatAreInputs() {
        RunInputs inputs;
        if (!o_.script.empty() && o_.script != "-") inputs.add(fs::u8path(o_.script), "the session");
        if (!o_.check.empty()) inputs.add(fs::u8path(o_.check), "the expected transcript");
        if (!o_.vault.empty()) inputs.addLoadedVault(fs::u8path(o_.vault));
        for (const auto& [option, file] : {std::pair<const char*, const std::string&>{"--output", o_.output},
                                           {"--record-session", o_.record},
                                           {"--record", o_.boundary}}) {
            std::string why = inputs.clash(option, file);
            if (!why.empty()) {
                fail(why);
                return kBadUsage;
            }
        }
        return 0;
    }

    // What is said names files and arguments given to hostsim, which may hold
    // any byte: shown escaped, as the transcript shows a text.
    int fail(const std::string& what) {
        io_.err << "hostsim: " << escapeControls(what) << "\n" << std::flush;
        return 1;
    }

    // A sound line that failed as it ran (a plug-in that did not load): it
    // is reported, the session goes on, and hostsim ends with exit code 1.
    void failedLine(const std::string& where, const char* err) {
        io_.err << "hostsim: " << escapeControls(where) << ": " << escapeControls(err) << "\n" << std::flush;
        failedLines_ = true;
    }

    // The session's end: a warning in the transcript for each .on handler
    // that never ran. In a suite such a handler is an error of the session,
    // named on standard error: a misspelt macro name would pass by doing
    // nothing.
    int endSession(const std::string& name) {
        int from = simw_event_count();
        int unused = simw_end_session();
        std::vector<std::string> warnings;
        for (int i = from; i < simw_event_count(); ++i)
            if (simw_event_kind(i) == SIMW_EVENT_WARNING) warnings.push_back(simw_event_text(i));
        if (!transcript_.print(true)) return 1;
        if (suite_ && unused) {
            for (const auto& w : warnings)
                io_.err << "hostsim: " << escapeControls(name) << ": " << escapeControls(w) << "\n";
            io_.err << "hostsim: " << escapeControls(name) << ": an .on handler that never ran fails the session "
                    << "(.on MACRO optional KEYIN may never run)\n" << std::flush;
            failedLines_ = true;
        }
        return 0;
    }

    int runLines(const std::vector<std::string>& lines, const std::string& name) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (!step(lines[i], name + ":" + std::to_string(i + 1))) return 1;
        return 0;
    }

    int runInteractive() {
        prompt_ = true;
        transcript_.live();
        simw_set_prompts(&Runner::askDocument, &Runner::askProject, this);
        source_ = lineSource(io_);
        io_.err << "hostsim: type key-ins and directives, one a line (.help lists the directives); "
#if defined(_WIN32)
                   "Ctrl-Z and Enter"
#else
                   "Ctrl-D"
#endif
                   " ends the session.\n";
        std::string line;
        for (int lineNo = 1;; ++lineNo) {
            std::string at = "line " + std::to_string(lineNo);
            LineRead r = nextLine("hostsim> ", line);
            if (r == LineRead::End) {
                io_.err << "\n" << std::flush;
                return 0;
            }
            if (r == LineRead::TooLong) {
                io_.err << "hostsim: " << at << ": " << tooLong() << "; the rest of the input was not read\n"
                        << std::flush;
                return 1;
            }
            source_->remember(line);
            if (!step(line, at)) return 1;
        }
    }

    // One line of the session, from the script or the prompt: checked, run,
    // its events printed, recorded, and the vault saved. (A script's lines
    // were all checked before the first ran.) A script's comment shows where
    // it stands, so the transcript reads with the script's own explanations.
    // False when the run stops there: the transcript or the vault could not
    // be written.
    bool step(const std::string& line, const std::string& where) {
        if (!prompt_ && !line.empty() && line[0] == '#' && !transcript_.jsonl()) {
            transcript_.comment(line);
            return transcript_.print(true);
        }
        if (prompt_ && !runsAtPrompt(line, where)) return true;
        char err[1024] = "";
        int bad = simw_run_line(line.c_str(), err, sizeof err);
        if (!transcript_.print(true)) return false;
        if (bad) failedLine(where, err);
        record(line);
        return save();
    }

    // A line typed at the prompt is checked as it comes: a mistyped one is
    // reported and the session goes on. .help is answered here. False when
    // the line is not to run.
    bool runsAtPrompt(const std::string& line, const std::string& where) {
        char err[1024] = "";
        std::string why = unusable(line);
        if (why.empty() && simw_check_line(line.c_str(), err, sizeof err) != 0) why = escapeControls(err);
        if (!why.empty()) {
            io_.err << "hostsim: " << where << ": " << why << "\n" << std::flush;
            return false;
        }
        std::string asked = trimmed(line);
        if (asked == ".help" || asked.rfind(".help ", 0) == 0) {
            io_.err << directiveHelp(trimmed(asked.substr(5))) << std::flush;
            return false;
        }
        return true;
    }

    // A line that ran goes to the recording, after the dialog answers it took.
    void record(const std::string& line) {
        if (!recording_.isOpen() || recordingFailed_ || recording_.ran(line)) return;
        fail("cannot write the recording " + o_.record + ": what it holds is incomplete");
        recordingFailed_ = failedLines_ = true;
    }

    // The next line of standard input at the prompt or in a dialog. After a
    // line too long to be one nothing more is read: what follows it is the
    // rest of that line.
    LineRead nextLine(const std::string& prompt, std::string& line) {
        if (inputGone_) return LineRead::End;
        LineRead r = source_->read(prompt, line);
        if (r == LineRead::TooLong) inputGone_ = true;
        return r;
    }

    // After each line that changed it, the vault goes back to its folder.
    bool save() {
        if (!o_.save || !simw_vault_changed()) return true;
        char err[1024] = "";
        if (simw_save_vault_dir(o_.vault.c_str(), err, sizeof err) == 0) return true;
        fail(std::string("cannot save the vault: ") + err);
        return false;
    }

    // --check: only the diff, or one line that says the two are the same.
    int checkAgainst(const std::vector<std::string>& expected) {
        std::string d = transcript_.diff(expected, o_.check);
        if (!d.empty()) {
            io_.out << showDiff(d, colourWanted(io_.outIsTerminal)) << std::flush;
            return 1;
        }
        if (failedLines_) return 1;
        io_.out << painted("pass", colour::kGreen, colourWanted(io_.outIsTerminal)) << ": the transcript matches "
                << escapeControls(o_.check) << "\n" << std::flush;
        return 0;
    }

    // One answer line of a dialog; nullopt at the end of the input.
    std::optional<std::string> ask(const char* question) {
        std::string line;
        LineRead r = nextLine(question, line);
        if (r == LineRead::Line) return trimmed(line);
        if (r == LineRead::TooLong) {
            io_.err << "\nhostsim: the answer is longer than " << (kMaxLineBytes >> 20)
                    << " MiB; the dialog is cancelled and the rest of the input was not read\n";
            failedLines_ = true;
        }
        io_.err << "\n" << std::flush;
        return std::nullopt;
    }

    // The dialogs at the prompt show what the line printed so far, then ask;
    // each answer goes to the recording.
    static int askDocument(void* context, int* projectId, int* documentId) {
        auto* self = static_cast<Runner*>(context);
        self->transcript_.print(false);
        int chosen = chooseDocument(self->io_.err, self->asker(), projectId, documentId);
        self->recording_.answer(chosen == 1 ? "document " + std::to_string(*projectId) + " " + std::to_string(*documentId)
                                            : "document cancel");
        return chosen;
    }

    static int askProject(void* context) {
        auto* self = static_cast<Runner*>(context);
        self->transcript_.print(false);
        int chosen = chooseProject(self->io_.err, self->asker());
        self->recording_.answer(chosen > 0 ? "project " + std::to_string(chosen) : "project cancel");
        return chosen;
    }

    Ask asker() {
        return [this](const char* question) { return ask(question); };
    }

    Options o_;
    Streams io_;
    Transcript transcript_;
    bool suite_ = false;
    bool prompt_ = false;  // the lines come from the prompt
    bool failedLines_ = false;
    bool inputGone_ = false;  // standard input held a line too long: no more is read
    std::unique_ptr<LineSource> source_;  // the prompt's lines and the dialogs' answers
    SessionRecording recording_;          // --record-session
    bool recordingFailed_ = false;
};

// The whole run but the check of what was written.
int dispatch(const std::vector<std::string>& args, Streams io) {
    if (!args.empty() && args[0] == "test") return runSuite({args.begin() + 1, args.end()}, io);
    if (!args.empty() && args[0] == "replay") return runReplay({args.begin() + 1, args.end()}, io);
    if (!args.empty() && args[0] == "--new-vault") {
        if (args.size() != 2 || args[1].empty()) {
            io.err << "hostsim: --new-vault needs a folder, and nothing else\n" << kUsage << std::flush;
            return 2;
        }
        return writeNewVault(args[1], io);
    }
    Options o;
    std::string bad = parseArgs(args, o);
    if (!bad.empty()) {
        io.err << "hostsim: " << escapeControls(bad) << "\n" << kUsage << std::flush;
        return 2;
    }
    bad = readVariantReport(o);
    if (!bad.empty()) {
        io.err << "hostsim: " << bad << "\n" << std::flush;
        return 1;
    }
    if (o.help) {
        io.out << help();
        return 0;
    }
    if (o.version) {
        fs::path dir = o.plugins.empty() ? exeDir() : fs::u8path(o.plugins);
        std::vector<std::string> faults;
        io.out << versionReport(dir, o.expect, faults);
        if (faults.empty()) return 0;
        io.out.flush();
        for (const auto& fault : faults)
            io.err << "hostsim: " << escapeControls(dir.u8string() + ": " + fault) << "\n";
        io.err << std::flush;
        return 1;
    }
    // The default root carries nothing from one run to the next.
    if (!o.rootGiven) {
        std::string why = freshDefaultRoot(fs::u8path(o.root));
        if (!why.empty()) {
            io.err << "hostsim: " << escapeControls(why) << "\n" << std::flush;
            return 1;
        }
    }
    if (!o.boundary.empty()) return recordSession(o, io, [&] { return Runner(o, io).run(); });
    return Runner(o, io).run();
}

}  // namespace

fs::path exeDir() {
#if defined(_WIN32)
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return fs::path(std::wstring(buf, n)).parent_path();
#else
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
#endif
}

Played play(const Options& o) {
    std::istringstream in;
    std::ostringstream out, err;
    Played p;
    try {
        Runner r(o, {in, false, out, err}, true, true);
        p.code = r.run();
        p.transcript = r.transcript();
    } catch (const std::exception& e) {
        err << "hostsim: " << escapeControls(e.what()) << "\n";
        simw_set_prompts(nullptr, nullptr, nullptr);
        simw_reset();
        p.code = 1;
    }
    p.err = err.str();
    return p;
}

int run(const std::vector<std::string>& args, Streams io) {
    int code;
    try {
        code = dispatch(args, io);
    } catch (const std::exception& e) {
        io.err << "hostsim: " << escapeControls(e.what()) << "\n" << std::flush;
        simw_set_prompts(nullptr, nullptr, nullptr);
        simw_reset();
        code = 1;
    }
    // Output that did not reach its file is a failed run, whatever it was.
    io.out.flush();
    if (!io.out) {
        io.err << "hostsim: cannot write to standard output: what it holds is incomplete\n" << std::flush;
        return 1;
    }
    return code;
}

}  // namespace hostsim
