// The vault.json reader: numbers outside a field's 32 bits are refused
// with their JSON path, and the ends of the range load.
#include <nlohmann/json.hpp>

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
    const json& last = back["documents"].back();  // folder kMax, id kMax sorts last
    EXPECT_EQ(last["name"], "A");
    EXPECT_EQ(last["project"], kMax);
    EXPECT_EQ(last["id"], kMax);
    EXPECT_EQ(last["state"], kMin);
    EXPECT_EQ(last["workflow"], kMin);
    EXPECT_EQ(last["application"], kMax);
}

}  // namespace
