// The protocol reference of docs/hostsim.md is what vaultbridge does: each
// row of its table is a session played on the demo vault, and what the last
// key-in prints must be the row's last column.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "hostsim_support.hpp"

using namespace vbtest;

namespace {

struct Row {
    std::string text;                 // as the guide has it
    std::vector<std::string> cells;   // with \| read as |
};

// The rows of the table that follows the marker, header and rule left out.
std::vector<Row> protocolRows(const std::string& guide) {
    std::vector<Row> rows;
    size_t at = guide.find("<!-- protocol table -->");
    if (at == std::string::npos) return rows;
    std::istringstream in(guide.substr(at));
    std::string line;
    std::getline(in, line);
    for (int n = 0; std::getline(in, line) && !line.empty() && line[0] == '|'; ++n) {
        if (n < 2) continue;
        Row r{line, {}};
        std::string cell;
        for (size_t i = 1; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
                cell += '|';
                ++i;
            } else if (line[i] == '|') {
                r.cells.push_back(cell);
                cell.clear();
            } else {
                cell += line[i];
            }
        }
        rows.push_back(r);
    }
    return rows;
}

// The code spans of a cell, with each x{N} written out as N letters.
std::vector<std::string> spans(const std::string& cell) {
    std::vector<std::string> out;
    static const std::regex span("`([^`]*)`"), repeat("([A-Za-z])\\{([0-9]+)\\}");
    for (std::sregex_iterator it(cell.begin(), cell.end(), span), end; it != end; ++it) {
        std::string text = (*it)[1], expanded;
        std::smatch m;
        while (std::regex_search(text, m, repeat)) {
            expanded += m.prefix().str() + std::string(std::stoul(m[2]), m[1].str()[0]);
            text = m.suffix();
        }
        out.push_back(expanded + text);
    }
    return out;
}

std::string source(const std::string& path) {
    std::ifstream in(std::string(VB_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(Protocol, EveryRowOfTheGuidesTableIsWhatVaultbridgeDoes) {
    const std::vector<Row> rows = protocolRows(source("docs/hostsim.md"));
    ASSERT_GE(rows.size(), 30u) << "the protocol table was not read from the guide";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ASSERT_EQ(row.cells.size(), 4u);
        std::vector<std::string> args, session;
        for (const auto& s : spans(row.cells[2])) (s.rfind("--", 0) == 0 ? args : session).push_back(s);
        ASSERT_FALSE(session.empty());
        std::vector<std::string> sees = spans(row.cells[3]);
        // A row that says "nothing" expects nothing, and one that expects
        // something says it in code.
        EXPECT_EQ(sees.empty(), row.cells[3] == " nothing ");

        TempDir dir;
        std::string script;
        for (const auto& l : session) script += l + "\n";
        writeFile(dir / "row.session", script);
        std::vector<std::string> command;
        for (const auto& a : args) {
            std::istringstream words(a);
            for (std::string w; words >> w;) command.push_back(w);
        }
        for (const std::string& a : {std::string("--root"), dir.str("root"), dir.str("row.session")})
            command.push_back(a);
        Result r = vbtest::hostsim(command);
        EXPECT_EQ(r.code, 0) << r.err;
        // What the last key-in printed: the lines after its "> " line.
        std::vector<std::string> printed;
        for (const auto& l : lines(r.out)) {
            if (l.rfind("> ", 0) == 0) printed.clear();
            else if (l.rfind(". ", 0) != 0) printed.push_back(l);
        }
        EXPECT_EQ(printed, sees) << r.out;
    }
}

// A sub-command cannot ship undocumented or untested: each name of
// vaultbridge's table of sub-commands has its rows in the guide's protocol
// table and a golden session that runs it.
TEST(Protocol, EverySubCommandHasItsRowsAndAGoldenCase) {
    const std::string bridge = source("vaultbridge/bridge.cpp");
    const size_t table = bridge.find("subCommands[] = {");
    ASSERT_NE(table, std::string::npos) << "no table of sub-commands in vaultbridge/bridge.cpp";
    const std::string rowsText = bridge.substr(table, bridge.find("};", table) - table);
    std::vector<std::string> names;
    static const std::regex row(R"re(\{"([^"]+)",\s*run\w+\})re");
    for (std::sregex_iterator it(rowsText.begin(), rowsText.end(), row), end; it != end; ++it) names.push_back((*it)[1]);
    ASSERT_GE(names.size(), 7u) << rowsText;

    std::set<std::string> documented;
    for (const Row& r : protocolRows(source("docs/hostsim.md"))) {
        std::vector<std::string> first = spans(r.cells.at(0));
        if (!first.empty()) documented.insert(lower(first[0].substr(0, first[0].find(' '))));
    }
    std::string golden;
    for (const auto& e : std::filesystem::directory_iterator(std::string(VB_SOURCE_DIR) + "/tests/golden"))
        if (e.path().extension() == ".session") golden += lower(readFile(e.path()));
    for (const auto& name : names) {
        EXPECT_TRUE(documented.count(name)) << name << ": no row of the protocol table in docs/hostsim.md";
        EXPECT_TRUE(std::regex_search(golden, std::regex("(^|\n)load vaultbridge " + name + "( |\r?\n)")))
            << name << ": no golden session in tests/golden runs it";
    }
}

}  // namespace
