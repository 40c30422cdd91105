// The main of every test program. GoogleTest's own main returns 0 when cases skipped; this one
// ends the program with SUPPORTAL_SKIP_EXIT_CODE when at least one case skipped and none failed,
// so CTest shows a case as skipped only when nothing went wrong. The verdict is given last, after
// the program's normal end and every static object's destructor: a case that skips and then
// faults in its TearDown, or in a static object's destructor, ends with the fault's code and
// fails.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

namespace {

volatile bool g_skipVerdict = false;

// Runs after every static object's destructor (see below): ends the program with the skip code
// when main found a skip and no failure. A fault in one of those destructors never gets here.
void GiveSkipVerdict()
{
    if (!g_skipVerdict)
        return;
    fflush(nullptr);
    _exit(SUPPORTAL_SKIP_EXIT_CODE);
}

// The exit handlers and static destructors run in the reverse order of their registration, so a
// handler registered before any static object is constructed (the first priority a program may
// use) runs after all of them.
__attribute__((constructor(101))) void RegisterSkipVerdict()
{
    atexit(GiveSkipVerdict);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    g_skipVerdict = result == 0 && unit.failed_test_count() == 0 && unit.skipped_test_count() > 0;
    return result;
}
