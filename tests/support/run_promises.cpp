// The promises read from the process environment, which Wine passes on from the host.
#include "run_promises.h"

#include <windows.h>

#include <string.h>

namespace {

bool Promised(const char* name)
{
    char value[8] = "";
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value && strcmp(value, "1") == 0;
}

} // namespace

bool RunPromisesWow64()
{
    return Promised("SUPPORTAL_EXPECT_WOW64");
}

bool RunPromisesExactFaults()
{
    return Promised("SUPPORTAL_EXPECT_EXACT_FAULTS");
}
