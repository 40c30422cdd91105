// Registry views of the whole machine.
#include "registry_views.h"

#include "native_system.h"

bool IsWindows64Bit()
{
#if defined(_WIN64)
    return true;
#else
    // A 32-bit build is on 64-bit Windows only when it runs under WOW64.
    return RunsUnderWow64();
#endif
}

int MachineRegistryViews(REGSAM views[2])
{
    if (!IsWindows64Bit()) {
        // views[1] is left unset, so callers read only the returned count.
        views[0] = 0;
        return 1;
    }
    views[0] = KEY_WOW64_32KEY;
    views[1] = KEY_WOW64_64KEY;
    return 2;
}
