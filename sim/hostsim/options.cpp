// hostsim's command line: its options, and the help that lists them with
// the host variants and the session directives.
#include <filesystem>
#include <string>
#include <vector>

#include "files.hpp"
#include "hostsim.hpp"
#include "simworld.h"

namespace fs = std::filesystem;

namespace hostsim {

// The declaration in hostsim.hpp gives this pointer external linkage; a const at namespace scope
// would otherwise be private to its file. Nothing ties the text to parseArgs(): an option added
// there shows up in the help only when it is written here or in kOptions too.
const char* const kUsage =
    "usage: hostsim [--vault DIR] [--plugins DIR] [--root DIR] [--codepage 65001|1252|932]\n"
    "               [--host-variant NAME[,NAME...] | --host-variant-from REPORT]\n"
    "               [--trace] [--save [--lock-wait SECONDS]] [--format text|jsonl] [--check EXPECTED]\n"
    "               [--output FILE] [SCRIPT]\n"
    "       hostsim test [--update] [--print] [--filter REGEX] [--junit FILE] [--host-variant NAME[,NAME...]]\n"
    "                    [--host-variant-from REPORT]\n"
    "                    DIR [NAME...]\n"
    "       hostsim --record-session FILE [OPTIONS]\n"
    "       hostsim replay FILE [--plugins DIR] [--trace]\n"
    "       hostsim --new-vault DIR\n"
    "       hostsim --version [--plugins DIR] [--expect NAME=VERSION[,NAME=VERSION...]]\n";

namespace {

// Every option with its meaning, for --help.
const char* const kOptions[][2] = {
    {"--vault DIR", "the vault: DIR/vault.json and its files, or that vault.json itself (default: the demo vault)"},
    {"--save", "write the vault back to DIR after each key-in that changed it (needs --vault)"},
    {"--lock-wait SECONDS", "how long --save waits while another run holds the vault folder's lock (default 20)"},
    {"--plugins DIR", "where the plug-in libraries and their .rsc files are (default: beside hostsim)"},
    {"--root DIR", "local files: X:\\a\\b is DIR/X/a/b (default: hostsim-root here)"},
    {"--codepage N", "the host's code page: 65001 (UTF-8, default), 1252 or 932"},
    {"--host-variant NAME[,NAME...]", "how the host answers where its interface leaves the answer open: "
                                      "one variant of each family at most (listed below)"},
    {"--host-variant-from REPORT", "the variants a hostprobe report names (the host it was made in); a report "
                                   "that names none for a family is refused: hostsim does not simulate that host"},
    {"--trace", "also print every platform call"},
    {"--format jsonl", "print the transcript as JSON lines"},
    {"--check EXPECTED", "compare the transcript with a file: print only a diff and exit 1 when they differ, "
                         "or one pass line (the transcript itself goes to --output FILE)"},
    {"--output FILE", "write the transcript into FILE (replaced, never written through a link) instead of "
                      "standard output"},
    {"--record-session FILE", "write the lines typed (each dialog's answer as its .dialog line) to a new FILE, "
                              "a session to play again"},
    {"--record FILE", "write every call the plug-ins make and every hook the host calls into FILE (replaced, "
                      "never written through a link), a recording to replay"},
    {"replay FILE [--plugins DIR] [--trace]",
     "play a recording back against the plug-ins: the transcript, and at the first call that differs from the "
     "recording the recorded call and the one made, with the line, and exit code 1"},
    {"--new-vault DIR", "write a small commented vault to start from into DIR (a new or empty folder)"},
    {"--help", "this text"},
    {"--version", "hostsim's version, and the version and description of each plug-in in the plug-ins folder"},
    {"--expect NAME=VERSION[,NAME=VERSION...]",
     "with --version: exit 1, with one line a fault, unless the folder holds exactly these plug-ins, each at "
     "that version or a later one, no recording build, each with its .rsc file"},
    {"SCRIPT", "the session; without it (or -) lines come from standard input"},
    {"test [--update] DIR [NAME...]",
     "play every NAME.session in DIR (or the NAMEs) on a fresh root, NAME.root/ and common.root/ copied in, "
     "against its NAME.expected (with NAME.args); a failing one leaves NAME.actual; --update writes the "
     "transcripts that differ as the new expected files; --filter REGEX plays the names it matches; --print "
     "prints the transcripts and compares nothing; --junit FILE writes a JUnit XML report; --host-variant "
     "plays each session whose NAME.args names none under those variants"},
};

}  // namespace

// Walks simworld's directives by index, so the help follows whatever that library lists. A name
// that matches none gives an empty string.
std::string directiveHelp(const std::string& only) {
    std::string out;
    for (int i = 0; i < simw_directive_count(); ++i) {
        // Both dialog and .dialog are compared as .dialog, and the match is exact. The test for
        // empty comes first because an empty name stands for every directive.
        if (!only.empty() && (only[0] == '.' ? only : "." + only) != simw_directive_name(i)) continue;
        std::string head = std::string("  ") + simw_directive_name(i) + " " + simw_directive_usage(i);
        out += head + "\n      " + simw_directive_meaning(i) + "\n";
    }
    return out;
}

// Options come from kOptions, while variants and directives are asked of simworld at each call, so
// those two lists need no upkeep here.
std::string help() {
    std::string out = kUsage;
    out += "\nOptions:\n";
    for (const auto& o : kOptions) out += std::string("  ") + o[0] + "\n      " + o[1] + "\n";
    out += "\nHost variants (* the default of its family):\n";
    for (int i = 0; i < simw_host_variant_count(); ++i)
        out += std::string(simw_host_variant_is_default(i) ? "  * " : "    ") + simw_host_variant_name(i) + "\n      " +
               simw_host_variant_meaning(i) + "\n";
    out += "\nA session line that does not start with '.' is a host key-in (load NAME WORDS...,\n"
           "vba run MACRO ARGS); '#' starts a comment. Directives:\n";
    return out + directiveHelp();
}

// Works in two steps: the loop stores the words, then the checks look at o as a whole, so the
// order of the options does not matter. The first problem found ends it and o keeps what was
// stored so far, so o is fit for use only after an empty return. An option given twice keeps its
// last value.
std::string parseArgs(const std::vector<std::string>& args, Options& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The field that takes the next word; null means that a is a flag, an unknown option or
        // the script.
        std::string* value = a == "--vault"     ? &o.vault
                             : a == "--plugins" ? &o.plugins
                             : a == "--root"    ? &o.root
                             : a == "--check"   ? &o.check
                             : a == "--format"  ? &o.format
                             : a == "--codepage" ? &o.codePage
                             : a == "--record-session" ? &o.record
                             : a == "--record" ? &o.boundary
                             : a == "--host-variant" ? &o.hostVariants
                             : a == "--host-variant-from" ? &o.hostVariantsFrom
                             : a == "--lock-wait" ? &o.lockWait
                             : a == "--output"   ? &o.output
                             : a == "--expect"   ? &o.expect
                                                : nullptr;
        if (value) {
            // The next word is taken whatever it starts with, so --output --save names a file
            // called --save. An empty value is refused, so for the fields that start out empty,
            // empty goes on meaning not given.
            if (i + 1 >= args.size() || args[i + 1].empty()) return a + " needs a value";
            *value = args[++i];
            // root has a default, so its text alone cannot tell whether the user named
            // hostsim-root.
            if (value == &o.root) o.rootGiven = true;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--save") {
            o.save = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            // A lone - is let through to become the script, which stands for standard input.
            return "unknown option " + a;
        } else if (o.script.empty()) {
            o.script = a;
        } else {
            return "one script at most: " + o.script + " and " + a;
        }
    }
    // The defaults in Options pass through these checks as well, so a changed default has to
    // satisfy them. They also run beside --help: --help --format xml is refused.
    if (o.format != "text" && o.format != "jsonl") return "--format is text or jsonl, not " + o.format;
    if (o.codePage != "65001" && o.codePage != "1252" && o.codePage != "932")
        return "--codepage is 65001, 1252 or 932, not " + o.codePage;
    // readVariantReport() writes the report's variants into o.hostVariants, so a list named on the
    // command line would be lost without a word.
    if (!o.hostVariants.empty() && !o.hostVariantsFrom.empty())
        return "--host-variant or --host-variant-from: name the variants one way";
    char variantError[512];
    // An empty list, from a run that names no variant, is passed here too. Variants from a report
    // are not seen at this point, as the report is read later.
    if (simw_check_host_variants(o.hostVariants.c_str(), variantError, sizeof variantError) != 0)
        return std::string("--host-variant: ") + variantError;
    // At most four characters, all of them digits, keeps the number between 0 and 9999: 0005
    // passes, while -5, 1.5 and 10000 do not.
    if (o.lockWait.size() > 4 || o.lockWait.find_first_not_of("0123456789") != std::string::npos)
        return "--lock-wait is a number of seconds, not " + o.lockWait;
    // A script of - is allowed, since it means the same as none: the lines come from standard
    // input.
    if (!o.record.empty() && !o.script.empty() && o.script != "-")
        return "--record-session records what is typed on standard input; " + o.script + " is a session already";
    if (!o.expect.empty()) {
        if (!o.version) return "--expect goes with --version: hostsim --version --expect " + o.expect;
        // Only the wording of the list is tested here; versionReport() compares it with the
        // plug-ins folder.
        if (std::string why = checkExpected(o.expect); !why.empty()) return why;
    }
    if (o.save && o.vault.empty()) return "--save needs --vault: the demo vault is built in and cannot be saved";
    // The vault is a folder; the path of its vault.json names the same vault.
    if (!o.vault.empty()) {
        fs::path v = fs::u8path(o.vault);
        std::error_code ec;
        // vaults/a/vault.json becomes vaults/a, and a bare vault.json becomes . because its parent
        // path is empty. A folder that is itself called vault.json stays as given. With ec, a path
        // that cannot be looked at counts as no folder instead of throwing, so the name of a
        // missing vault.json is cut off too.
        if (v.filename() == "vault.json" && !fs::is_directory(v, ec))
            o.vault = (v.has_parent_path() ? v.parent_path() : fs::path(".")).u8string();
    }
    return "";
}

// list is assigned only at the very end, so the caller's value survives every failure. Each reason
// starts with the option and the path.
std::string variantsFromReport(const std::string& path, std::string& list) {
    // A report is a few hundred bytes; a file far larger is no report, and is not read.
    const std::uintmax_t kMaxReport = 64 * 1024;
    std::error_code ec;
    std::uintmax_t size = fs::file_size(fs::u8path(path), ec);
    // On failure file_size() returns the largest uintmax_t, so without the test of ec a missing
    // file would be called too large. The failure is not reported here, because readTextFile()
    // tries the same path next and says why. A file of 65536 bytes is still read, one of 65537 is
    // not.
    if (!ec && size > kMaxReport)
        return "--host-variant-from " + path + ": " + std::to_string(size) + " bytes, more than any report holds";
    std::string text, why;
    if (!readTextFile(fs::u8path(path), text, why)) return "--host-variant-from " + path + ": " + why;
    // Room for the texts simworld writes back, with the sizes passed as int. The vectors start out
    // zeroed, so err reads as an empty string when nothing is written into it.
    std::vector<char> names(4096), err(1024);
    if (simw_host_variants_from_report(text.c_str(), names.data(), static_cast<int>(names.size()), err.data(),
                                       static_cast<int>(err.size())) != 0)
        return "--host-variant-from " + path + ": " + err.data();
    list = names.data();
    return "";
}

// parseArgs() does not call this, so it has to run before o.hostVariants is used. Without the
// option, o.hostVariants stays as --host-variant left it, and a report that fails leaves it
// unchanged too.
std::string readVariantReport(Options& o) {
    if (o.hostVariantsFrom.empty()) return "";
    return variantsFromReport(o.hostVariantsFrom, o.hostVariants);
}

}  // namespace hostsim
