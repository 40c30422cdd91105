// The main of every test program. GoogleTest's own main returns 0 when cases skipped; this one
// returns SUPPORTAL_SKIP_EXIT_CODE when at least one case skipped and none failed, and only from
// the program's normal end, so CTest shows a case as skipped only when nothing went wrong: a case
// that skips and then faults in its TearDown ends with the fault's code and fails. (Under Wine a
// fault in a static object's destructor comes after the exit code is set and does not change it.)
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (result == 0 && unit.failed_test_count() == 0 && unit.skipped_test_count() > 0)
        return SUPPORTAL_SKIP_EXIT_CODE;
    return result;
}
