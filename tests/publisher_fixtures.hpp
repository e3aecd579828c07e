// What propstamp's suites share: the demo document's expected definitions,
// the twin order of each row, and small vaults of a test's own.
#pragma once

#include <string>
#include <vector>

#include "harness.hpp"

namespace pstest {

const std::string kSwitch = ".cfg USE_TOLVERAN_QN_PREFIX";

struct Row {
    std::string suffix;
    std::string value;
    bool twinFirst;
};

// Document 12/345 of the demo vault, in the order the rows are published.
inline std::vector<Row> demoRows() {
    return {
        {"VAULTID", "12", true},
        {"DOCID", "345", true},
        {"DOCNAME", "Ground floor plan", true},
        {"FILENAME", "plan.dgn", true},
        {"DOCDESC", "Ground floor, general arrangement", true},
        {"DOCVERSION", "3", true},
        {"DOCCREATETIME", "2026-03-02 09:14:00", true},
        {"DOCUPDATETIME", "2026-11-30 16:02:11", true},
        {"DOCFILEUPDATETIME", "2026-11-30 16:01:58", true},
        {"DOCLASTRTLOCKTIME", "2026-11-30 15:40:03", false},
        {"DOCSTATENAME", "Released", false},
        {"DOCWORKFLOWNAME", "Design review", false},
        {"VAULTPATHDESC", "All projects/Building 12", true},
        {"VAULTPATHNAME", "Projects/B12", true},
        {"FULLFILEPATHNAME", "Projects/B12/plan.dgn", false},
        {"VAULTNAME", "B12", false},
        {"VAULTDESC", "Building 12", false},
    };
}

// Its attribute record: every column comes QNVAR_ first.
inline std::vector<Row> demoColumns() {
    return {
        {"O_PROJECTNO", "12", false}, {"O_ITEMNO", "345", false}, {"SHEET_NO", "A-101", false},
        {"DRAWN_BY", "J. Smith", false}, {"CHECKED", " ", false},
    };
}

// The "NAME=VALUE" definitions the rows make, with or without their twins.
inline std::vector<std::string> definitions(const std::vector<Row>& rows, bool twins) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        std::string qnvar = "QNVAR_" + r.suffix + "=" + r.value;
        std::string twin = "TOLVERAN_QN_" + r.suffix + "=" + r.value;
        if (twins && r.twinFirst) out.push_back(twin);
        out.push_back(qnvar);
        if (twins && !r.twinFirst) out.push_back(twin);
    }
    return out;
}

// A vault of one folder "Projects" (10) holding folder `folder` (id 57), and
// in it one document 57/312 with the given name and file name, in state 1
// and workflow 1; its stored file is written below dir. tablesAndLinks is
// JSON text for the "tables" and "links" members, or empty.
inline std::string smallVault(const std::filesystem::path& dir, const std::string& folder, const std::string& name,
                              const std::string& fileName, const std::string& tablesAndLinks = "") {
    vbtest::writeFile(dir / "files" / "doc.bin", "content");
    return R"({"projects": [{"id": 10, "parent": 0, "name": "Projects", "description": "All"},
                           {"id": 57, "parent": 10, "name": ")" + folder + R"(", "description": "Folder"}],
              "states": [{"id": 1, "name": "Draft"}], "workflows": [{"id": 1, "name": "Review"}],
              "documents": [{"project": 57, "id": 312, "name": ")" + name + R"(", "fileName": ")" + fileName +
           R"(", "state": 1, "workflow": 1, "file": "files/doc.bin"}])" +
           (tablesAndLinks.empty() ? "" : ", " + tablesAndLinks) + "}";
}

// The value a variable was last defined with in the defines given.
inline std::string lastValue(const std::vector<std::string>& defines, const std::string& name) {
    std::string value = "<undefined>";
    for (const auto& d : defines)
        if (d.compare(0, name.size() + 1, name + "=") == 0) value = d.substr(name.size() + 1);
    return value;
}

// smallVault with an attribute table 9 of these columns and rows (JSON
// text), linked to document 57/312.
inline std::string tableVault(vbtest::Host& h, const std::string& columns, const std::string& rows) {
    return smallVault(h.root(), "B12", "Plan", "plan.dgn",
                      R"("tables": [{"id": 9, "columns": [)" + columns + R"(], "rows": [)" + rows +
                          R"(]}], "links": [{"project": 57, "document": 312, "table": 9}])");
}

}  // namespace pstest
