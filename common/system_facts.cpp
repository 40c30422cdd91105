// Real answers to the system-fact questions, and the switch tests use to replace them.
#include "system_facts.h"

#include <shlobj.h>

#include <string>

#include "checked_file.h"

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

bool RealIsWow64()
{
#if defined(_WIN64)
    return false;
#else
    // IsWow64Process is missing on old systems: look it up instead of importing it.
    typedef BOOL (WINAPI *IsWow64ProcessFn)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    IsWow64ProcessFn isWow64Process = kernel ? reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process"))) : nullptr;
    BOOL wow64 = FALSE;
    return isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

bool RealNativeSystemFolder(char* path)
{
    // The alias through which a 32-bit program under WOW64 reaches the native system folder.
    const std::string folder = WindowsFolderFile("Sysnative");
    lstrcpynA(path, folder.c_str(), MAX_PATH);
    return !folder.empty();
}

const char* RealNativeSoftwareKey()
{
    return "SOFTWARE";
}

const SystemFacts kRealSystem = { RealSystemInfo, RealWindowsVersion, RealShellFolder, RealIsWow64,
                                  RealNativeSystemFolder, RealNativeSoftwareKey };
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
