// docs/architecture.md names files and symbols in code format; each must be
// where the document puts it, so that the document cannot drift from the
// tree:
// - a path (a name with a '/' or a source file's extension) is a file or
//   folder of the source tree, from the top or from sim/ (the layers'
//   folders); a bare file name is one somewhere in the tree; NAME in it
//   stands for any name;
// - a symbol written with its file ("`SYMBOL` (`FILE`", "`SYMBOL`, `FILE`",
//   "`SYMBOL` in `FILE`") appears in that file; any other symbol appears
//   somewhere in the tree (or names a file there). "X::Y" and "X.Y" need X
//   and Y in one file, and NAME, "..." or "*" at the end stands for the rest
//   of a name.
// Texts with a blank (key-ins, signatures), options and directives
// (starting with '-' or '.') and build products (.so, .dll) are no paths or
// symbols, and are passed over.
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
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

// NAME as a placeholder: the regular expression of the names it stands for.
std::regex namePattern(const std::string& name) {
    std::string re;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 4, "NAME") == 0) {
            re += ".+";
            i += 3;
        } else if (std::isalnum(static_cast<unsigned char>(name[i])) || name[i] == '_') {
            re += name[i];
        } else {
            re += std::string("\\") + name[i];
        }
    }
    return std::regex(re);
}

// The files (or folders) a path of the document stands for: from the top,
// or from sim/; a bare name anywhere in the source folders.
std::vector<fs::path> filesOf(const std::string& path) {
    std::vector<fs::path> out;
    const fs::path p(path);
    const bool placeholder = path.find("NAME") != std::string::npos;
    auto match = [&](const fs::path& dir, const std::string& name) {
        std::error_code ec;
        if (!placeholder) {
            if (fs::exists(dir / name, ec)) out.push_back(dir / name);
            return;
        }
        const std::regex re = namePattern(name);
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (std::regex_match(e.path().filename().string(), re)) out.push_back(e.path());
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
// a call's "()" and with "..." or "*" at the end dropped.
std::vector<std::string> needlesOf(std::string symbol) {
    if (symbol.find("NAME") != std::string::npos) symbol.erase(symbol.find("NAME"));
    for (const char* end : {"()", "...", "*"})
        if (symbol.size() > std::strlen(end) && symbol.compare(symbol.size() - std::strlen(end), std::string::npos, end) == 0)
            symbol.erase(symbol.size() - std::strlen(end));
    std::vector<std::string> out;
    static const std::regex part(R"([^:.]+)");
    for (auto it = std::sregex_iterator(symbol.begin(), symbol.end(), part); it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

bool holds(const fs::path& file, const std::vector<std::string>& needles) {
    if (needles.size() == 1 && file.stem() == needles[0]) return true;  // a golden session's name
    static std::map<fs::path, std::string> read;
    auto it = read.find(file);
    if (it == read.end()) it = read.emplace(file, readAll(file)).first;
    const std::string& text = it->second;
    for (const auto& n : needles)
        if (text.find(n) == std::string::npos) return false;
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

TEST(Architecture, EveryPathAndSymbolTheDocumentNamesIsWhereItSays) {
    const std::string doc = readAll(kTop / "docs" / "architecture.md");
    const std::vector<Span> spans = spansOf(doc);
    ASSERT_GT(spans.size(), 20u) << "no code spans read from docs/architecture.md";
    const std::vector<fs::path> tree = sourceFiles();
    for (const Span& s : spans) {
        const std::string at = "docs/architecture.md:" + std::to_string(s.line) + ": `" + s.text + "`";
        if (passedOver(s.text)) continue;
        if (isPath(s.text)) {
            if (filesOf(s.text).empty()) ADD_FAILURE() << at << ": no such file in the source tree";
            continue;
        }
        const std::vector<std::string> needles = needlesOf(s.text);
        if (!s.file.empty()) {
            const std::vector<fs::path> files = filesOf(s.file);
            bool found = false;
            for (const auto& f : files) found = found || holds(f, needles);
            if (!found)
                ADD_FAILURE() << at << ": not in " << s.file << (files.empty() ? " (no such file in the source tree)" : "");
            continue;
        }
        bool found = false;
        for (const auto& f : tree) found = found || holds(f, needles);
        if (!found) ADD_FAILURE() << at << ": not in any file of the source tree";
    }
}

}  // namespace
