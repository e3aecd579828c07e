// The vault.json reader: numbers outside a field's 32 bits and duplicate
// keys are refused with their JSON path, the fault reported is the first
// one in section order whatever order the text has, and a vault that loads
// keeps every document whole, serves them in (folder, id) order and saves
// them in the order of the text.
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <random>

#include "harness.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using vbtest::Host;

namespace {

// Three documents in two folders, every integer field present.
const std::string kVault = R"({
  "projects": [{"id": 1, "parent": 0, "name": "P"}, {"id": 2, "parent": 1, "name": "Q"}],
  "states": [{"id": 1, "name": "Draft"}, {"id": -1, "name": "Withdrawn"}],
  "workflows": [{"id": 1, "name": "Review"}],
  "applications": [{"extension": ".dgn", "id": 3}],
  "documents": [
    {"project": 2, "id": 5, "name": "A", "fileName": "a.dgn", "state": 1, "workflow": 1, "application": 3,
     "file": "files/a.dgn"},
    {"project": 2, "id": 6, "name": "B", "fileName": "b.dgn", "file": "files/a.dgn"},
    {"project": 1, "id": 7, "name": "C", "fileName": "c.dgn", "file": "files/c.dgn"}
  ],
  "tables": [{"id": 9, "columns": ["o_projectno", "o_itemno"], "rows": [["2", "5"]]}],
  "links": [{"project": 2, "document": 5, "table": 9}]
}
)";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A folder with the stored files kVault names.
class VaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        vbtest::writeFile(h.root() / "vault/files/a.dgn", "stored a");
        vbtest::writeFile(h.root() / "vault/files/c.dgn", "stored c");
    }

    // Loads vault.json text; "" when it loads, else the reason after "vault.json: ".
    std::string load(const std::string& text) {
        char err[1024] = "";
        if (simw_load_vault_text(text.c_str(), dir().string().c_str(), err, sizeof err) == 0) return "";
        std::string e = err;
        return e.rfind("vault.json: ", 0) == 0 ? e.substr(12) : e;
    }

    fs::path dir() const { return h.root() / "vault"; }

    Host h;
};

// --- Numbers beyond a field's 32 bits ---------------------------------------

// Every integer field the reader has, by where it is in kVault.
const struct IntegerField {
    const char* pointer;  // JSON pointer into kVault
    const char* path;     // as the error names it
} kIntegerFields[] = {
    {"/projects/1/id", "projects[1].id"},
    {"/projects/1/parent", "projects[1].parent"},
    {"/states/0/id", "states[0].id"},
    {"/workflows/0/id", "workflows[0].id"},
    {"/applications/0/id", "applications[0].id"},
    {"/documents/0/project", "documents[0].project"},
    {"/documents/0/id", "documents[0].id"},
    {"/documents/0/state", "documents[0].state"},
    {"/documents/0/workflow", "documents[0].workflow"},
    {"/documents/0/application", "documents[0].application"},
    {"/tables/0/id", "tables[0].id"},
    {"/links/0/project", "links[0].project"},
    {"/links/0/document", "links[0].document"},
    {"/links/0/table", "links[0].table"},
};

// kVault with the field at pointer holding a number written as literal.
std::string withNumber(const char* pointer, const std::string& literal) {
    json v = json::parse(kVault);
    v[json::json_pointer(pointer)] = "@number@";
    return replaced(v.dump(), "\"@number@\"", literal);
}

TEST_F(VaultTest, ANumberOutsideItsFieldsThirtyTwoBitsIsRefusedWhereverItIs) {
    const struct {
        const char* literal;
        const char* reason;
    } numbers[] = {
        // A non-negative integer is read as unsigned 64-bit: 2^64-1 wrapped to -1.
        {"18446744073709551615", "outside the 32-bit range"},
        {"9223372036854775808", "outside the 32-bit range"},
        {"4294967295", "outside the 32-bit range"},
        {"2147483648", "outside the 32-bit range"},
        {"-2147483649", "outside the 32-bit range"},
        {"-9223372036854775808", "outside the 32-bit range"},
        // Beyond 64 bits the parser has only a double.
        {"99999999999999999999", "outside the 32-bit range"},
        {"-99999999999999999999", "outside the 32-bit range"},
        {"1e10", "outside the 32-bit range"},
        {"-1e300", "outside the 32-bit range"},
        {"2147483648.0", "outside the 32-bit range"},
        {"5.5", "not an integer"},
        {"1.0", "not an integer"},
    };
    for (const auto& f : kIntegerFields)
        for (const auto& n : numbers) {
            SCOPED_TRACE(std::string(f.path) + " = " + n.literal);
            EXPECT_EQ(load(withNumber(f.pointer, n.literal)), std::string(f.path) + ": " + n.reason);
        }
}

TEST_F(VaultTest, ANumberBeyondEveryTypeIsNamedByItsPath) {
    for (const auto& f : kIntegerFields)
        for (const char* literal : {"1e999999", "-1e400"}) {
            SCOPED_TRACE(std::string(f.path) + " = " + literal);
            EXPECT_EQ(load(withNumber(f.pointer, literal)),
                      std::string("not valid JSON: number overflow parsing '") + literal + "' at " + f.path);
        }
}

// The ends of the range load, in every field, and read back the same.
TEST_F(VaultTest, TheEndsOfTheThirtyTwoBitRangeLoadInEveryField) {
    const int kMax = 2147483647, kMin = -2147483647 - 1;
    json v = json::parse(kVault);
    v["projects"][0]["id"] = kMax;
    v["projects"][1]["parent"] = kMax;
    v["states"][0]["id"] = kMin;
    v["states"][1]["id"] = kMax;
    v["workflows"][0]["id"] = kMin;
    v["applications"][0]["id"] = kMin;
    v["documents"][0] = {{"project", kMax},   {"id", kMax},         {"name", "A"},         {"fileName", "a.dgn"},
                         {"state", kMin},     {"workflow", kMin},   {"application", kMax}, {"file", "files/a.dgn"}};
    v["documents"][2]["project"] = kMax;
    v["tables"][0]["id"] = kMin;
    v["links"][0] = {{"project", kMax}, {"document", kMax}, {"table", kMin}};
    ASSERT_EQ(load(v.dump()), "");

    json back = json::parse(simw_vault_json());
    EXPECT_EQ(back["projects"][0]["id"], kMax);
    EXPECT_EQ(back["projects"][1]["parent"], kMax);
    EXPECT_EQ(back["states"], v["states"]);
    EXPECT_EQ(back["workflows"], v["workflows"]);
    EXPECT_EQ(back["applications"], v["applications"]);
    EXPECT_EQ(back["tables"][0]["id"], kMin);
    EXPECT_EQ(back["links"], v["links"]);
    const json& last = back["documents"][0];
    EXPECT_EQ(last["name"], "A");
    EXPECT_EQ(last["project"], kMax);
    EXPECT_EQ(last["id"], kMax);
    EXPECT_EQ(last["state"], kMin);
    EXPECT_EQ(last["workflow"], kMin);
    EXPECT_EQ(last["application"], kMax);
}

// --- Duplicate keys -----------------------------------------------------------

TEST_F(VaultTest, ADuplicateKeyIsRefusedWithItsPath) {
    const struct {
        const char* what;
        std::string from, to;
        std::string message;
    } cases[] = {
        // The last one won: document C was silently renamed.
        {"a document's name", R"("name": "C",)", R"("name": "C", "name": "D",)", "documents[2].name: duplicate key"},
        // The second section replaced the first.
        {"a second documents section", R"("tables":)", R"("documents": [], "tables":)", "documents: duplicate key"},
        {"a section of another kind", R"("links":)", R"("links": {}, "links":)", "links: duplicate key"},
        {"a folder's id", R"({"id": 2, "parent": 1)", R"({"id": 2, "id": 2, "parent": 1)",
         "projects[1].id: duplicate key"},
        {"a key written with an escape", R"("name": "A",)", R"("name": "A", "na\u006de": "A",)",
         "documents[0].name: duplicate key"},
        {"in an object nested in a field", R"("name": "B",)", R"("name": "B", "extra": {"a": 1, "b": [], "a": 2},)",
         "documents[1].extra.a: duplicate key"},
        {"in an object in a table row", R"(["2", "5"])", R"(["2", {"x": 1, "x": 1}])",
         "tables[0].rows[0][1].x: duplicate key"},
        {"in an element that is no object", R"("links": [)", R"("links": [[{"a": 1, "a": 1}], )",
         "links[0][0].a: duplicate key"},
        // Found while parsing, before the section is known to be unknown.
        {"in an unknown section", R"("links":)", R"("users": [{}, {"a": 1, "a": 1}], "links":)",
         "users[1].a: duplicate key"},
        // Keys differ by case: no duplicate, one unknown field.
        {"a key in another case", R"("name": "A",)", R"("name": "A", "Name": "A",)",
         "documents[0].Name: unknown field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(replaced(kVault, c.from, c.to)), c.message);
    }
    SCOPED_TRACE("a top-level array");
    EXPECT_EQ(load(R"([{"a": 1, "a": 2}])"), "(top)[0].a: duplicate key");
}

// --- The first fault ------------------------------------------------------------

// Sections are checked in their fixed order and elements in theirs, however
// the text is laid out, and a refused vault changes nothing.
TEST_F(VaultTest, TheFaultReportedIsTheFirstInSectionOrderAndTheVaultStays) {
    // kVault written with its sections in the order of their names: the
    // documents before the folders.
    const std::string documentsFirst = json::parse(kVault).dump();
    ASSERT_LT(documentsFirst.find("\"documents\""), documentsFirst.find("\"projects\""));
    ASSERT_EQ(load(documentsFirst), "");
    const std::string loaded = simw_vault_json();

    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"a folder's fault before a document's written earlier",
         replaced(replaced(documentsFirst, R"("name":"A",)", ""), R"({"id":2,"name":"Q","parent":1})",
                  R"({"id":1,"name":"Q","parent":1})"),
         "projects[1].id: duplicate folder id 1"},
        {"a reference before a later document's field",
         replaced(replaced(kVault, R"("state": 1,)", R"("state": 4,)"), R"("fileName": "b.dgn", )", ""),
         "documents[0].state: unknown state 4"},
        {"a field before a later document's reference",
         replaced(replaced(kVault, R"("fileName": "a.dgn", )", ""), R"("id": 6,)", R"("id": 6, "state": 4,)"),
         "documents[0].fileName: missing"},
        {"a duplicate table id before the later table's columns",
         replaced(kVault, R"("rows": [["2", "5"]]})", R"("rows": [["2", "5"]]}, {"id": 9, "columns": [1]})"),
         "tables[1].id: duplicate table id 9"},
        {"an unknown section before any element's fault",
         replaced(replaced(kVault, R"("name": "A", )", ""), R"("links":)", R"("users": [], "links":)"),
         "users: unknown section"},
        {"a section that is no array before a later section's fault",
         replaced(replaced(kVault, R"("name": "A", )", ""), R"("workflows": [{"id": 1, "name": "Review"}])",
                  R"("workflows": {})"),
         "workflows: not an array"},
        {"a folder's own fault before an earlier folder's unknown parent",
         replaced(replaced(kVault, R"("parent": 0)", R"("parent": 8)"), R"("name": "Q")", R"("name": 1)"),
         "projects[1].name: not a text"},
        {"a folder below a loop is its own ancestor too",
         replaced(kVault, R"({"id": 2, "parent": 1, "name": "Q"}])",
                  R"({"id": 2, "parent": 1, "name": "Q"}, {"id": 5, "parent": 3, "name": "T"},
                     {"id": 3, "parent": 4, "name": "R"}, {"id": 4, "parent": 3, "name": "S"}])"),
         "projects[2].parent: folder 5 is its own ancestor"},
        {"of two unknown fields the first in key order",
         replaced(kVault, R"("name": "B",)", R"("name": "B", "zeta": 1, "alpha": 2,)"),
         "documents[1].alpha: unknown field"},
        {"an element that is no object", replaced(kVault, R"("links": [)", R"("links": [5, )"),
         "links[0]: not an object"},
        {"a later document without a field the one before had", replaced(kVault, R"("name": "B", )", ""),
         "documents[1].name: missing"},
        {"a link to a document of another folder",
         replaced(kVault, R"({"project": 2, "document": 5, "table": 9})",
                  R"({"project": 2, "document": 5, "table": 9}, {"project": 1, "document": 5, "table": 9})"),
         "links[1].document: unknown document 5 in folder 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(c.text), c.message);
        EXPECT_EQ(simw_vault_json(), loaded);
    }
}

// --- A vault that loads ---------------------------------------------------------

// Documents written in a shuffled order are served in (folder, id) order and
// saved in the text's, each with its own fields; a folder may come after its
// children, and a deep chain of folders is a tree.
TEST_F(VaultTest, ShuffledDocumentsAreServedSortedAndSavedAsWritten) {
    const int kFolders = 30, kDocuments = 3000, kChain = 3000;
    json v = json::parse(kVault);
    for (int f = 0; f < kFolders; ++f)
        v["projects"].push_back({{"id", 100 + f}, {"parent", f ? 100 + f - 1 : 1}, {"name", "F" + std::to_string(f)}});
    for (int c = 1; c < kChain; ++c)  // each below the one after it
        v["projects"].push_back({{"id", 1000 + c}, {"parent", 1000 + c + 1}, {"name", "C" + std::to_string(c)}});
    v["projects"].push_back({{"id", 1000 + kChain}, {"parent", 1}, {"name", "top of the chain"}});
    std::vector<int> order(kDocuments);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int i : order) {
        int folder = 100 + i % kFolders, id = 1 + i / kFolders;
        v["documents"].push_back({{"project", folder},
                                  {"id", id},
                                  {"name", "D" + std::to_string(i)},
                                  {"fileName", std::to_string(i) + ".dgn"},
                                  {"state", i % 2},
                                  {"file", "files/a.dgn"}});
        if (i % 7 == 0) v["links"].push_back({{"project", folder}, {"document", id}, {"table", 9}});
    }
    ASSERT_EQ(load(v.dump()), "");

    json back = json::parse(simw_vault_json());
    const json& docs = back["documents"];
    ASSERT_EQ(docs.size(), kDocuments + 3u);
    for (size_t k = 0; k < docs.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(docs[k]["project"], v["documents"][k]["project"]);
        ASSERT_EQ(docs[k]["id"], v["documents"][k]["id"]);
        int folder = docs[k]["project"], id = docs[k]["id"];
        if (folder < 100) continue;
        int i = (id - 1) * kFolders + (folder - 100);
        ASSERT_EQ(docs[k]["name"], "D" + std::to_string(i));
        ASSERT_EQ(docs[k]["fileName"], std::to_string(i) + ".dgn");
        ASSERT_EQ(docs[k]["state"], i % 2);
    }
    // Served in order: the listing shows each folder's documents by id.
    std::map<std::string, std::vector<std::string>> listed;  // a folder's line: its documents
    std::string heading;
    for (const std::string& l : h.vaultListing()) {
        std::string text = l.substr(l.find_first_not_of(' '));
        if (text[0] == '#')
            listed[heading].push_back(text);
        else
            heading = text;
    }
    for (int f = 0; f < kFolders; ++f) {
        std::vector<std::string> expected;
        for (int id = 1; id <= kDocuments / kFolders; ++id)
            expected.push_back("#" + std::to_string(id) + " " + std::to_string((id - 1) * kFolders + f) + ".dgn");
        EXPECT_EQ(listed["F" + std::to_string(f) + " (" + std::to_string(100 + f) + ")"], expected) << f;
    }
    EXPECT_EQ(back["links"], v["links"]);
    EXPECT_EQ(back["projects"].size(), v["projects"].size());

    // The same vault with the last document written a duplicate of the first.
    json dup = v;
    dup["documents"].back()["project"] = dup["documents"][3]["project"];
    dup["documents"].back()["id"] = dup["documents"][3]["id"];
    int folder = dup["documents"][3]["project"], id = dup["documents"][3]["id"];
    EXPECT_EQ(load(dup.dump()), "documents[" + std::to_string(kDocuments + 2) + "].id: duplicate document " +
                                    std::to_string(id) + " in folder " + std::to_string(folder));
}

// An element's fields are its own: one that a document leaves out is not
// the one its predecessor had.
TEST_F(VaultTest, AFieldADocumentLeavesOutIsNotTheOneBefore) {
    json v = json::parse(kVault);
    v["documents"][0].update({{"description", "a description"}, {"version", "4"}, {"created", "c"},
                              {"updated", "u"}, {"fileUpdated", "f"}, {"lastLocked", "l"}, {"out", true},
                              {"localCopy", "C:\\Work\\a.dgn"}});
    ASSERT_EQ(load(v.dump()), "");
    json back = json::parse(simw_vault_json());
    json b = back["documents"][1];  // (2, 6): after (2, 5) in the text and in the vault
    ASSERT_EQ(b["name"], "B");
    EXPECT_EQ(b, (json{{"project", 2}, {"id", 6}, {"name", "B"}, {"fileName", "b.dgn"}, {"description", ""},
                       {"version", ""}, {"created", ""}, {"updated", ""}, {"fileUpdated", ""}, {"lastLocked", ""},
                       {"state", 0}, {"workflow", 0}, {"file", "files/a.dgn"}}));
    EXPECT_EQ(back["documents"][0]["localCopy"], "C:\\Work\\a.dgn");
}

// Documents that name one stored file each get its bytes; another file's
// document gets that one's.
TEST_F(VaultTest, DocumentsThatShareAStoredFileEachHaveItsBytes) {
    h.loadVault(kVault, dir());
    h.run("load vaultbridge getdgn a.dgn C:\\Work");
    h.run("load vaultbridge getdgn b.dgn C:\\Work");
    h.run("load vaultbridge getdgn c.dgn C:\\Work");
    EXPECT_EQ(vbtest::readFile(h.local("C:\\Work\\a.dgn")), "stored a");
    EXPECT_EQ(vbtest::readFile(h.local("C:\\Work\\b.dgn")), "stored a");
    EXPECT_EQ(vbtest::readFile(h.local("C:\\Work\\c.dgn")), "stored c");
}

}  // namespace
