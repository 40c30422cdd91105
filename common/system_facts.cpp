// Real answers to the system-fact questions, and the switch tests use to replace them.
#include "system_facts.h"

#include <shlobj.h>

namespace {

void RealSystemInfo(SYSTEM_INFO* info)
{
    ZeroMemory(info, sizeof *info);
    // GetNativeSystemInfo is missing before Windows XP: look it up instead of importing it.
    typedef void (WINAPI *NativeInfoFn)(SYSTEM_INFO*);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    NativeInfoFn native = kernel ? reinterpret_cast<NativeInfoFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetNativeSystemInfo"))) : nullptr;
    if (native)
        native(info);
    else
        GetSystemInfo(info);
}

void RealWindowsVersion(DWORD* major, DWORD* minor)
{
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    GetVersionExA(&version);  // deprecated, but what the version checks are about
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    *major = version.dwMajorVersion;
    *minor = version.dwMinorVersion;
}

HRESULT RealShellFolder(int csidl, DWORD flags, char* path)
{
    return SHGetFolderPathA(nullptr, csidl, nullptr, flags, path);
}

const SystemFacts kRealSystem = { RealSystemInfo, RealWindowsVersion, RealShellFolder };
const SystemFacts* g_facts = &kRealSystem;

} // namespace

const SystemFacts& CurrentSystemFacts()
{
    return *g_facts;
}

void SetSystemFacts(const SystemFacts* facts)
{
    g_facts = facts ? facts : &kRealSystem;
}
