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

#define SIMW_OP(result, name, params, args, faults) \
    static_assert(std::is_same<decltype(&::name), result(QEL_CDECL*) params>::value, #name);
#define SIMW_CRT(result, name, params, args, faults) \
    static_assert(std::is_same<decltype(&::qelCrt_##name), result(QEL_CDECL*) params>::value, #name);
#define SIMW_CRT_VARIADIC(result, name, params, faults) \
    static_assert(std::is_same<decltype(&::qelCrt_##name), result(QEL_CDECL*) params>::value, #name);
#define SIMW_KERNEL32(result, name, params, args, faults) \
    static_assert(std::is_same<decltype(&::name), result(WINAPI*) params>::value, #name);
#include "operations.h"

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
