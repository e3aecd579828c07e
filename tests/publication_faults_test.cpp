// The fault matrix of propstamp: every platform call of a publication is
// made to fail in turn, and the variables defined are held against the
// publication without the fault.
#include "fault_engine.hpp"
#include "publisher_fixtures.hpp"

using namespace faults;

namespace {

// propstamp: a publication for document 12/345 at load

// A variable of this publication: its new value, or none when the row is not
// defined this time (an earlier value stays in the host).
struct Change {
    std::string suffix;
    std::optional<std::string> value;
};

struct Publication {
    enum What {
        Same,           // every variable as without the fault
        Nothing,        // no variable at all
        Changed,        // as without the fault, but for the changes (twins alike)
        LosesRefused,   // the one definition the host refused is missing; the rest stand
        LosesThatTwin,  // the twin of the value whose switch test failed is missing
    } what;
    std::vector<Change> changes;
};

struct PubExpectation {
    const char* op;
    unsigned kinds;
    int nth;
    Publication outcome;
};

Publication changed(std::vector<Change> c) { return {Publication::Changed, std::move(c)}; }
Publication notDefined(std::vector<std::string> suffixes) {
    std::vector<Change> c;
    for (auto& s : suffixes) c.push_back({s, std::nullopt});
    return changed(c);
}

const std::string kCut(1023, 'x');  // a 5000-character text, cut to its buffer
const std::string kEdgeCut = "(the edge text, cut)";  // stands for the value below

// An edge text as a value of 1024 bytes keeps it: the longest head of whole
// characters whose narrow form in the host's code page fits with its
// terminator, a character the code page lacks shown as '?'. Every edge text
// of a 1024-unit buffer is longer than that in narrow text.
std::string edgeCut(const Fault& f) {
    std::string out;
    size_t bytes = 0;
    for (size_t i = 0; i < f.text.size();) {
        const unsigned char lead = static_cast<unsigned char>(f.text[i]);
        const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::string c = f.text.substr(i, len);
        size_t narrow = len;
        if (f.codePage == 932 && len > 1) {
            if (len == 2) c = "?";  // U+00E9, which 932 lacks
            narrow = len == 3 ? 2 : 1;
        }
        if (bytes + narrow > 1023) break;
        out += c;
        bytes += narrow;
        i += len;
    }
    return out;
}
const std::vector<std::string> kColumns = {"O_PROJECTNO", "O_ITEMNO", "SHEET_NO", "DRAWN_BY", "CHECKED"};

std::vector<PubExpectation> publicationExpectations(bool prefixSwitch) {
    std::vector<PubExpectation> e = {
        {"qelResource_openFile", kFail, 0, {Publication::Same, {}}},
        {"qelSystem_setFunction", kFail, 0, {Publication::Same, {}}},
        // No active document known, or the ids select no single document.
        {"vkmMain_getActiveMDocument", kFail | kHollow, 0, {Publication::Nothing, {}}},
        {"vxApi_SelectDocument", kFail, 0, {Publication::Nothing, {}}},
        {"qelSystem_defineCfgVar", kFail, 0, {Publication::LosesRefused, {}}},
        {"qelSystem_getCfgVar", kFail, 0, {prefixSwitch ? Publication::LosesThatTwin : Publication::Same, {}}},
        // The state (call 1) or workflow (call 2) id: 0 selects none.
        {"vxApi_GetDocumentNumericProperty", kFail, 1, notDefined({"DOCSTATENAME"})},
        {"vxApi_GetDocumentNumericProperty", kFail, 2, notDefined({"DOCWORKFLOWNAME"})},
        {"vxApi_SelectState", kFail, 0, notDefined({"DOCSTATENAME"})},
        {"vxApi_GetStateStringProperty", kNull, 0, changed({{"DOCSTATENAME", ""}})},
        {"vxApi_GetStateStringProperty", kLong, 0, changed({{"DOCSTATENAME", kCut}})},
        {"vxApi_GetStateStringProperty", kEdge, 0, changed({{"DOCSTATENAME", kEdgeCut}})},
        {"vxApi_SelectWorkflow", kFail, 0, notDefined({"DOCWORKFLOWNAME"})},
        {"vxApi_GetWorkflowStringProperty", kNull, 0, changed({{"DOCWORKFLOWNAME", ""}})},
        {"vxApi_GetWorkflowStringProperty", kLong, 0, changed({{"DOCWORKFLOWNAME", kCut}})},
        {"vxApi_GetWorkflowStringProperty", kEdge, 0, changed({{"DOCWORKFLOWNAME", kEdgeCut}})},
        // Call 1 the descriptions' path, call 2 the names' path and with it
        // the full file path. A call that returns 0 skips its rows. A path
        // that came but cannot be trusted, nothing written into the buffer
        // or one that fills it and comes back otherwise when asked again
        // with more room, is defined empty: skipped, its rows kept another
        // document's paths.
        {"vxApi_GetProjectNamePath", kFail | kNull, 1, notDefined({"VAULTPATHDESC"})},
        {"vxApi_GetProjectNamePath", kHollow | kLong | kEdge, 1, changed({{"VAULTPATHDESC", ""}})},
        {"vxApi_GetProjectNamePath", kFail | kNull, 2, notDefined({"VAULTPATHNAME", "FULLFILEPATHNAME"})},
        {"vxApi_GetProjectNamePath", kHollow | kLong | kEdge, 2, changed({{"VAULTPATHNAME", ""}, {"FULLFILEPATHNAME", ""}})},
        {"vxApi_SelectProject", kFail, 0, notDefined({"VAULTNAME", "VAULTDESC"})},
        {"vxApi_GetProjectStringProperty", kNull, 1, changed({{"VAULTNAME", ""}})},
        {"vxApi_GetProjectStringProperty", kLong, 1, changed({{"VAULTNAME", kCut}})},
        {"vxApi_GetProjectStringProperty", kEdge, 1, changed({{"VAULTNAME", kEdgeCut}})},
        {"vxApi_GetProjectStringProperty", kNull, 2, changed({{"VAULTDESC", ""}})},
        {"vxApi_GetProjectStringProperty", kLong, 2, changed({{"VAULTDESC", kCut}})},
        {"vxApi_GetProjectStringProperty", kEdge, 2, changed({{"VAULTDESC", kEdgeCut}})},
        // No record: the document's own rows stand, no column is defined.
        {"vxApi_SelectLinks", kFail, 0, notDefined(kColumns)},
        {"vxApi_GetLinkNumericProperty", kFail, 0, notDefined(kColumns)},
        {"vxApi_SelectLinkDataByWhere", kFail | kHollow, 0, notDefined(kColumns)},
        {"vxApi_GetLinkDataColumnCount", kFail, 1, notDefined(kColumns)},
    };
    const std::vector<std::string> textRows = {"DOCNAME",           "FILENAME",         "DOCDESC",
                                               "DOCVERSION",        "DOCCREATETIME",    "DOCUPDATETIME",
                                               "DOCFILEUPDATETIME", "DOCLASTRTLOCKTIME"};
    for (int i = 0; i < static_cast<int>(textRows.size()); ++i) {
        std::vector<Change> none = {{textRows[i], ""}}, cut = {{textRows[i], kCut}}, edge = {{textRows[i], kEdgeCut}};
        if (textRows[i] == "FILENAME") {
            // A file name the plug-in had to cut names another file: empty,
            // and so is the full path built on it.
            none.push_back({"FULLFILEPATHNAME", "Projects/B12/"});
            cut = edge = {{"FILENAME", ""}, {"FULLFILEPATHNAME", ""}};
        }
        e.push_back({"vxApi_GetDocumentStringProperty", kNull, i + 1, changed(none)});
        e.push_back({"vxApi_GetDocumentStringProperty", kLong, i + 1, changed(cut)});
        e.push_back({"vxApi_GetDocumentStringProperty", kEdge, i + 1, changed(edge)});
    }
    for (int i = 0; i < static_cast<int>(kColumns.size()); ++i) {
        // Asked after every column: a count of none ends the columns there.
        e.push_back({"vxApi_GetLinkDataColumnCount", kFail, i + 2,
                     notDefined(std::vector<std::string>(kColumns.begin() + i + 1, kColumns.end()))});
        // An empty value is a single space; a name that does not fit is no name: the column is skipped.
        e.push_back({"vxApi_GetLinkDataColumnValue", kNull, i + 1, changed({{kColumns[i], " "}})});
        e.push_back({"vxApi_GetLinkDataColumnValue", kLong, i + 1, changed({{kColumns[i], kCut}})});
        e.push_back({"vxApi_GetLinkDataColumnValue", kEdge, i + 1, changed({{kColumns[i], kEdgeCut}})});
        e.push_back({"vxApi_GetLinkDataColumnStringProperty", kNull | kLong | kEdge, i + 1, notDefined({kColumns[i]})});
    }
    return e;
}

const std::string kPrefix = "QNVAR_", kTwinPrefix = "TOLVERAN_QN_";

std::string nameOf(const std::string& define) { return define.substr(0, define.find('=')); }

std::vector<std::string> expectedDefines(const std::vector<std::string>& normal, const Publication& p, const Fault& f) {
    const int nth = f.nth;
    std::vector<std::string> out;
    int twins = 0;
    for (size_t i = 0; i < normal.size(); ++i) {
        const std::string name = nameOf(normal[i]);
        const bool twin = startsWith(name, kTwinPrefix);
        if (twin) ++twins;
        if (p.what == Publication::Nothing) continue;
        if (p.what == Publication::LosesRefused && static_cast<int>(i) + 1 == nth) continue;
        if (p.what == Publication::LosesThatTwin && twin && twins == nth) continue;
        std::string suffix = name.substr(twin ? kTwinPrefix.size() : kPrefix.size());
        std::optional<std::string> value = normal[i].substr(name.size() + 1);
        for (const auto& c : p.changes)
            if (c.suffix == suffix) value = c.value == kEdgeCut ? edgeCut(f) : c.value;
        if (value) out.push_back(name + "=" + *value);
    }
    return out;
}

struct PublicationRoad {
    const char* name;
    bool prefixSwitch;
};

void PrintTo(const PublicationRoad& r, std::ostream* os) { *os << r.name; }

class PublicationFaults : public testing::TestWithParam<PublicationRoad> {};

TEST_P(PublicationFaults, EveryCallOfThePublicationFailsInTurn) {
    const bool prefixSwitch = GetParam().prefixSwitch;
    auto prepareHost = [&](Host& h) {
        h.run(".open 12 345");
        if (prefixSwitch) h.run(pstest::kSwitch);
        h.mark();
    };
    std::vector<std::string> normal;
    {
        Host h;
        prepareHost(h);
        h.run("load propstamp");
        normal = h.defines();
        EXPECT_EQ(normal.size(), prefixSwitch ? 44u : 22u);
    }
    const auto expectations = publicationExpectations(prefixSwitch);
    std::set<const PubExpectation*> used;
    eachFault("load propstamp", prepareHost, [&](const Fault& f, const Host& h) {
        // The publisher reports nothing on any path.
        for (const auto& l : h.transcript()) EXPECT_TRUE(startsWith(l, "> ") || startsWith(l, "define: ")) << l;
        const PubExpectation* e = expectationFor(expectations, f);
        if (!e) {
            ADD_FAILURE() << "no expectation written";
            return;
        }
        used.insert(e);
        EXPECT_EQ(h.defines(), expectedDefines(normal, e->outcome, f));
    }, 1024);
    for (const auto& e : expectations)
        EXPECT_TRUE(used.count(&e)) << "expectation for " << e.op << " (call " << e.nth << ") met no fault";
}

INSTANTIATE_TEST_SUITE_P(Publications, PublicationFaults,
                         testing::Values(PublicationRoad{"without_the_prefix_switch", false},
                                         PublicationRoad{"with_the_prefix_switch", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
