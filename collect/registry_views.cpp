// Registry views and file-system redirection, looked up at run time.
#include "registry_views.h"

namespace {

typedef BOOL (WINAPI* IsWow64ProcessCall)(HANDLE process, PBOOL wow64);
typedef BOOL (WINAPI* DisableRedirectionCall)(PVOID* oldValue);
typedef BOOL (WINAPI* RevertRedirectionCall)(PVOID oldValue);

// A kernel32 export, or null. (Through void* because the function types differ.)
void* Kernel32Export(const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
}

} // namespace

bool IsWindows64Bit()
{
#if defined(_WIN64)
    return true;
#else
    auto isWow64Process = reinterpret_cast<IsWow64ProcessCall>(Kernel32Export("IsWow64Process"));
    BOOL wow64 = FALSE;
    return isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

int MachineRegistryViews(REGSAM views[2])
{
    if (!IsWindows64Bit()) {
        views[0] = 0;
        return 1;
    }
    views[0] = KEY_WOW64_32KEY;
    views[1] = KEY_WOW64_64KEY;
    return 2;
}

FileSystemRedirectionOff::FileSystemRedirectionOff()
{
    auto disable = reinterpret_cast<DisableRedirectionCall>(Kernel32Export("Wow64DisableWow64FsRedirection"));
    m_disabled = disable && disable(&m_oldValue);
}

FileSystemRedirectionOff::~FileSystemRedirectionOff()
{
    if (!m_disabled)
        return;
    auto revert = reinterpret_cast<RevertRedirectionCall>(Kernel32Export("Wow64RevertWow64FsRedirection"));
    if (revert)
        revert(m_oldValue);
}
