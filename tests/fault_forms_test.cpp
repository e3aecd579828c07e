// The fault matrix knows every operation of the stand-in's table.
#include "fault_engine.hpp"

using namespace faults;

namespace {

// The matrix knows every operation of the stand-in's table, and no other:
// an operation a fault can be armed for has its forms of failure here, and
// one that cannot has none.
TEST(FaultForms, EveryOperationOfTheTableHasItsFormsOfFailure) {
    std::set<std::string> table;
    for (int i = 0; i < simw_operation_count(); ++i) {
        const std::string op = simw_operation_traced(i);
        table.insert(op);
        const FailureForms* f = formsOf(op);
        if (!f) {
            ADD_FAILURE() << "no failure forms for " << op;
            continue;
        }
        const bool forms = !f->failing.empty() || f->hollow || f->text;
        EXPECT_EQ(forms, simw_operation_faultable(i) == 1) << op;
    }
    for (const auto& f : kForms) EXPECT_TRUE(table.count(f.op)) << f.op << " is no operation of the table";
}

}  // namespace
