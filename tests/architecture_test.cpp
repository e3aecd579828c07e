// docs/architecture.md names files and symbols in code format; each must be
// where the document puts it, so that the document cannot drift from the
// tree:
// - a path (a name with a '/' or a source file's extension) is a file or
//   folder of the source tree, from the top or from sim/ (the layers'
//   folders); a bare file name is one somewhere in the tree; NAME and
//   LIBRARY in it stand for any name;
// - a symbol written with its file ("`SYMBOL` (`FILE`", "`SYMBOL`, `FILE`",
//   "`SYMBOL` in `FILE`") appears in that file; any other symbol appears
//   somewhere in the tree (or names a file there). "X::Y" and "X.Y" need X
//   and Y in one file, and "..." or "*" at the end stands for the rest of a
//   name. A part with NAME or LIBRARY must be a whole identifier there, and
//   a placeholder stands for the same name in a symbol as in its file:
//   "`simw_NAME` in `sim/ops/NAME.cpp`" needs simw_vaultcli in vaultcli.cpp.
// Texts with a blank (key-ins, signatures), options and directives
// (starting with '-' or '.') and build products (.so, .dll) are no paths or
// symbols, and are passed over.
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "harness.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path kTop = VB_SOURCE_DIR;
// The folders a bare file name or a symbol may be in.
const char* const kSourceFolders[] = {"platform", "vaultbridge", "propstamp", "sim", "tests", "fuzz", "cmake", "tools",
                                      "docs", "examples"};

struct Span {
    std::string text;
    int line;
    std::string file;  // the file the document writes it with, or ""
};

bool isPath(const std::string& t) {
    static const std::regex source(R"(.*\.(cpp|hpp|h|inc|ops|def|md|txt|sh|json|cmake|session|args|expected)$)");
    return t.find('/') != std::string::npos || std::regex_match(t, source);
}

// The code spans of the document outside its indented blocks, each with the
// file written right after it.
std::vector<Span> spansOf(const std::string& doc) {
    std::vector<Span> out;
    std::istringstream in(doc);
    std::string line, prose;
    std::vector<int> lineAt;  // the document line of each byte of prose
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.rfind("    ", 0) == 0) continue;  // an indented block
        prose += line + "\n";
        lineAt.resize(prose.size(), n);
    }
    static const std::regex span("`([^`]+)`");
    static const std::regex withFile(R"(^,?\s*(\(|in (the top )?)?`([^`]+)`)");
    for (auto it = std::sregex_iterator(prose.begin(), prose.end(), span); it != std::sregex_iterator(); ++it) {
        Span s{(*it)[1].str(), lineAt[static_cast<size_t>(it->position())], ""};
        for (char& c : s.text)
            if (c == '\n') c = ' ';
        std::smatch m;
        const std::string after = prose.substr(static_cast<size_t>(it->position() + it->length()), 80);
        if (std::regex_search(after, m, withFile) && isPath(m[3].str())) s.file = m[3].str();
        out.push_back(s);
    }
    return out;
}

bool passedOver(const std::string& t) {
    static const std::regex product(R"(.*\.(so|dll|exe)$)");
    return t.find(' ') != std::string::npos || t[0] == '-' || t[0] == '.' || std::regex_match(t, product);
}

// The placeholders of the document: each stands for one name, the same one
// wherever it stands in a symbol and the file written with it.
const char* const kPlaceholders[] = {"NAME", "LIBRARY"};
using Bound = std::map<std::string, std::string>;

std::string escaped(const std::string& s) {
    std::string re;
    for (char c : s) re += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? std::string(1, c) : std::string("\\") + c;
    return re;
}

// The regular expression of a text with placeholders: a bound one is its
// name, any other is `any` (captured, in the order of `order`).
std::string patternOf(const std::string& text, const Bound& bound, const std::string& any,
                      std::vector<std::string>* order = nullptr) {
    std::string re;
    for (size_t i = 0; i < text.size();) {
        const char* found = nullptr;
        for (const char* p : kPlaceholders)
            if (text.compare(i, std::strlen(p), p) == 0) found = p;
        if (!found) {
            re += escaped(text.substr(i, 1));
            ++i;
            continue;
        }
        auto it = bound.find(found);
        if (it != bound.end()) {
            re += escaped(it->second);
        } else {
            re += "(" + any + ")";
            if (order) order->push_back(found);
        }
        i += std::strlen(found);
    }
    return re;
}

bool hasPlaceholder(const std::string& t) {
    for (const char* p : kPlaceholders)
        if (t.find(p) != std::string::npos) return true;
    return false;
}

struct Found {
    fs::path file;
    Bound bound;  // what the path's placeholders stand for in it
};

// The files (or folders) a path of the document stands for: from the top,
// or from sim/; a bare name anywhere in the source folders.
std::vector<Found> filesOf(const std::string& path) {
    std::vector<Found> out;
    const fs::path p(path);
    const bool placeholder = hasPlaceholder(path);
    auto match = [&](const fs::path& dir, const std::string& name) {
        std::error_code ec;
        if (!placeholder) {
            if (fs::exists(dir / name, ec)) out.push_back({dir / name, {}});
            return;
        }
        std::vector<std::string> order;
        const std::regex re(patternOf(name, {}, ".+", &order));
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            std::smatch m;
            const std::string file = e.path().filename().string();
            if (!std::regex_match(file, m, re)) continue;
            Found f{e.path(), {}};
            for (size_t i = 0; i < order.size(); ++i) f.bound[order[i]] = m[i + 1].str();
            out.push_back(f);
        }
    };
    if (path.find('/') == std::string::npos) {
        match(kTop, path);
        for (const char* folder : kSourceFolders) {
            match(kTop / folder, path);
            std::error_code ec;
            for (fs::recursive_directory_iterator it(kTop / folder, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_directory(ec)) match(it->path(), path);
        }
        return out;
    }
    for (const fs::path& base : {kTop, kTop / "sim"}) match(base / p.parent_path(), p.filename().string());
    return out;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a file must hold for the symbol: its parts at "::" and ".", without
// a call's "()" and with "..." or "*" at the end dropped. A part with a
// placeholder is a whole identifier there.
std::vector<std::string> needlesOf(std::string symbol) {
    for (const char* end : {"()", "...", "*"})
        if (symbol.size() > std::strlen(end) && symbol.compare(symbol.size() - std::strlen(end), std::string::npos, end) == 0)
            symbol.erase(symbol.size() - std::strlen(end));
    std::vector<std::string> out;
    static const std::regex part(R"([^:.]+)");
    for (auto it = std::sregex_iterator(symbol.begin(), symbol.end(), part); it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

bool holds(const fs::path& file, const std::vector<std::string>& needles, const Bound& bound = {}) {
    if (needles.size() == 1 && file.stem() == needles[0]) return true;  // a golden session's name
    static std::map<fs::path, std::string> read;
    auto it = read.find(file);
    if (it == read.end()) it = read.emplace(file, readAll(file)).first;
    const std::string& text = it->second;
    for (const auto& n : needles) {
        if (!hasPlaceholder(n)) {
            if (text.find(n) == std::string::npos) return false;
            continue;
        }
        const std::regex whole("(^|[^A-Za-z0-9_])" + patternOf(n, bound, "[A-Za-z0-9_]+") + "($|[^A-Za-z0-9_])");
        if (!std::regex_search(text, whole)) return false;
    }
    return true;
}

std::vector<fs::path> sourceFiles() {
    std::vector<fs::path> out;
    for (const char* folder : kSourceFolders) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(kTop / folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec) && it->path().extension() != ".md") out.push_back(it->path());
    }
    out.push_back(kTop / "CMakeLists.txt");
    return out;
}

// What the document names that is not where it says, one line each.
std::vector<std::string> faultsOf(const std::string& doc, const std::string& name) {
    std::vector<std::string> faults;
    const std::vector<fs::path> tree = sourceFiles();
    for (const Span& s : spansOf(doc)) {
        const std::string at = name + ":" + std::to_string(s.line) + ": `" + s.text + "`";
        if (passedOver(s.text)) continue;
        if (isPath(s.text)) {
            if (filesOf(s.text).empty()) faults.push_back(at + ": no such file in the source tree");
            continue;
        }
        const std::vector<std::string> needles = needlesOf(s.text);
        if (!s.file.empty()) {
            const std::vector<Found> files = filesOf(s.file);
            bool found = false;
            for (const auto& f : files) found = found || holds(f.file, needles, f.bound);
            if (!found)
                faults.push_back(at + ": not in " + s.file + (files.empty() ? " (no such file in the source tree)" : ""));
            continue;
        }
        bool found = false;
        for (const auto& f : tree) found = found || holds(f, needles);
        if (!found) faults.push_back(at + ": not in any file of the source tree");
    }
    return faults;
}

TEST(Architecture, EveryPathAndSymbolTheDocumentNamesIsWhereItSays) {
    const std::string doc = readAll(kTop / "docs" / "architecture.md");
    ASSERT_GT(spansOf(doc).size(), 20u) << "no code spans read from docs/architecture.md";
    for (const auto& fault : faultsOf(doc, "docs/architecture.md")) ADD_FAILURE() << fault;
}

// A placeholder stands for a whole identifier, the same in a symbol as in
// its file: the old word that an operation is "simw_NAME in sim/ops/NAME.cpp"
// is caught, and what the tree does hold passes.
TEST(Architecture, APlaceholderStandsForAWholeNameTheSameInSymbolAndFile) {
    struct Case {
        const char* doc;
        bool holds;
    } cases[] = {
        {"its implementation `simw_NAME` in `sim/ops/NAME.cpp`.", false},
        {"a part `simw_` in `sim/ops/NAME.cpp`.", true},  // no placeholder: a part of a name will do
        {"its body `sim::bodies::NAME` in `sim/ops/LIBRARY.cpp`.", true},
        {"its row in `platform/operations/LIBRARY.ops`, the wrapper `simw_NAME` (`sim/ops/wrappers.h`).", true},
        {"a golden session `tests/golden/NAME.session` with `NAME.args`.", true},
        {"`sim::bodies::NAMEx` in `sim/ops/LIBRARY.cpp`.", true},
        {"`Runner::NAME_nowhere` in `sim/hostsim/runner.cpp`.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        EXPECT_EQ(faultsOf(c.doc, "case").empty(), c.holds);
    }
}

// The text of a source file without its comments (// and /* */): what the
// code names.
std::string codeOf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
            out += ' ';
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The recipe for a new operation is complete: the only files of the stand-in,
// the platform, the recording layer and the tests' lists that name an
// operation of the table are those the recipe touches, with its library bound
// (a list of operations anywhere else is one a new operation would miss).
// The stand-in's own uses of one operation are named here with why.
TEST(Architecture, TheRecipeForAnOperationNamesEveryFileThatListsOperations) {
    const std::map<std::string, std::string> ownUses = {
        // The replayer answers the calls whose effects the transcript shows
        // from the recording; the hook registration is the layer's to wrap.
        {"sim/host/replayer.cpp", "what a replayed call shows in the transcript"},
        {"recording/layer.cpp", "the hooks a plug-in registers, wrapped by the layer"},
        // The active document's file name is the one text a recording leaves out.
        {"sim/host/recording_values.cpp", "the output a recording leaves out"},
    };
    std::vector<fs::path> files;
    for (const char* folder : {"sim", "platform", "recording"}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(kTop / folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    files.push_back(kTop / "tests/fault_engine.hpp");
    // Each file's identifiers, outside its comments.
    std::map<fs::path, std::set<std::string>> code;
    for (const auto& f : files) {
        const std::string text = codeOf(readAll(f));
        auto& names = code[f];
        for (size_t i = 0; i < text.size();) {
            size_t end = i;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
            if (end > i) names.insert(text.substr(i, end - i));
            i = end + 1;
        }
    }

    static const std::regex row(R"(^PLATFORM_OP\([^,]+, *([A-Za-z_][A-Za-z0-9_]*),)");
    int operations = 0;
    for (const auto& ops : fs::directory_iterator(kTop / "platform/operations")) {
        if (ops.path().extension() != ".ops" || ops.path().stem() == "kernel32") continue;  // Windows' own
        const std::string library = ops.path().stem().string();
        std::istringstream rows(readAll(ops.path()));
        for (std::string line; std::getline(rows, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, row)) continue;
            ++operations;
            const std::string name = m[1];
            const std::set<fs::path> recipe = {
                kTop / "platform/qelhost.h", kTop / "platform/vxapi.h", ops.path(),
                kTop / ("sim/ops/" + library + ".cpp"), kTop / "tests/fault_engine.hpp"};
            for (const auto& [file, names] : code) {
                if (recipe.count(file) || !names.count(name)) continue;
                const std::string shown = fs::relative(file, kTop).generic_string();
                if (!ownUses.count(shown)) ADD_FAILURE() << shown << " names " << name << ", and the recipe for an "
                                                         << "operation in docs/architecture.md does not touch it";
            }
        }
    }
    EXPECT_GT(operations, 30) << "the table's rows were not read";
}

}  // namespace
