// The stand-in's table of operations against the platform headers: every row
// is declared by a header with the same signature (checked when this file
// compiles), and every operation a header declares is a row.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <type_traits>

#include "harness.hpp"
#include "qelhost.h"
#include "vxapi.h"
#include "winfile.h"

namespace {

#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) \
    static_assert(std::is_same<decltype(&::name), result(QEL_CDECL*) params>::value, #name);
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) \
    static_assert(std::is_same<decltype(&::qelCrt_##name), result(QEL_CDECL*) params>::value, #name);
#define PLATFORM_CRT_VARIADIC(result, name, params, faults, resultRole, roles) \
    static_assert(std::is_same<decltype(&::qelCrt_##name), result(QEL_CDECL*) params>::value, #name);
#define PLATFORM_KERNEL32(result, name, params, args, faults, resultRole, roles) \
    static_assert(std::is_same<decltype(&::name), result(WINAPI*) params>::value, #name);
#include "operations.h"

// Each row's roles, one a parameter in the order of its arguments: a wrapper
// made from the roles then passes every argument once and in its place.
#define ROLE_NAME(p) " " #p
#define ROLE_IN(p) ROLE_NAME(p)
#define ROLE_IN_FLAGS(p) ROLE_NAME(p)
#define ROLE_IN_CHAR(p) ROLE_NAME(p)
#define ROLE_IN_TEXT(p, kind) ROLE_NAME(p)
#define ROLE_IN_TEXT_N(p, kind, n) ROLE_NAME(p)
#define ROLE_IN_PTR(p, label) ROLE_NAME(p)
#define ROLE_OUT_TEXT(p, kind, n) ROLE_NAME(p)
#define ROLE_OUT_TEXT_UNSIZED(p, kind) ROLE_NAME(p)
#define ROLE_OUT_VALUE(p, label) ROLE_NAME(p)
#define ROLE_OUT_HANDLE(p, label) ROLE_NAME(p)
#define ROLE_OUT_OPAQUE(p, label) ROLE_NAME(p)
#define ROLE_INOUT_VALUE(p) ROLE_NAME(p)
#define ROLE_INOUT_RECORD(p, type) ROLE_NAME(p)
struct RoleRow {
    const char* name;
    const char* args;
    const char* roles;
};
#define PLATFORM_OP(result, name, params, args, faults, resultRole, roles) {#name, #args, "" PLATFORM_ROLES roles},
#define PLATFORM_CRT(result, name, params, args, faults, resultRole, roles) {#name, #args, "" PLATFORM_ROLES roles},
const RoleRow kRoleRows[] = {
#include "operations.h"
};

std::string words(std::string s) {
    for (char& c : s)
        if (c == '(' || c == ')' || c == ',') c = ' ';
    std::istringstream in(s);
    std::string word, out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

TEST(Operations, EveryRowGivesOneRoleForEachArgumentInItsPlace) {
    for (const RoleRow& row : kRoleRows) EXPECT_EQ(words(row.args), words(row.roles)) << row.name;
}

// The names of the functions a platform header declares with its linkage
// macro, in the order they stand.
std::vector<std::string> declared(const std::string& header) {
    std::ifstream in(std::string(VB_SOURCE_DIR) + "/platform/" + header, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << header << " not read";
    std::vector<std::string> names;
    // A declaration starts its line with the macro; a #define of the macro does not.
    static const std::regex decl(R"(\n(QEL_API|QEL_CRT_API|VX_API|WINFILE_API)\s[^;(#]*?\b(\w+)\s*\()");
    const std::string s = text.str();
    for (auto it = std::sregex_iterator(s.begin(), s.end(), decl); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[2]);
    return names;
}

TEST(Operations, TheTableHoldsEveryOperationThePlatformHeadersDeclare) {
    std::set<std::string> table;
    for (int i = 0; i < simw_operation_count(); ++i) EXPECT_TRUE(table.insert(simw_operation_name(i)).second);
    std::set<std::string> headers;
    for (const char* h : {"qelhost.h", "vxapi.h", "winfile.h"})
        for (const auto& n : declared(h)) headers.insert(n);
    EXPECT_EQ(headers, table);
}

}  // namespace
