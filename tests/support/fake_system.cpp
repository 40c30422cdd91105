// Fake system facts behind the program's SystemFacts switch.
#include "fake_system.h"

#include "environment.h"
#include "system_facts.h"

namespace {

// Points at the caller's FakeSystem while a ScopedFakeSystem lives; that object must outlive the
// scope, since every fake function reads it.
const FakeSystem* g_fake = nullptr;

void FakeSystemInfo(SYSTEM_INFO* info)
{
    // Everything but the architecture and a single processor reads as zero.
    ZeroMemory(info, sizeof *info);
    info->wProcessorArchitecture = g_fake->architecture;
    info->dwNumberOfProcessors = 1;
}

void FakeWindowsVersion(DWORD* major, DWORD* minor)
{
    *major = g_fake->major;
    *minor = g_fake->minor;
}

HRESULT FakeShellFolder(int csidl, DWORD, char* path)
{
    auto found = g_fake->folders.find(csidl);
    if (found == g_fake->folders.end()) {
        // A CSIDL missing from the map fails with E_FAIL and the fake's chosen last error.
        SetLastError(g_fake->folderError);
        return E_FAIL;
    }
    // Copies at most MAX_PATH - 1 characters and a NUL.
    lstrcpynA(path, found->second.c_str(), MAX_PATH);
    return S_OK;
}

bool FakeIsWow64()
{
    return g_fake->wow64;
}

bool FakeNativeSystemFolder(char* path)
{
    // An empty folder means there is none, and one that would not fit a MAX_PATH buffer with its
    // NUL is refused rather than copied.
    if (g_fake->nativeSystemFolder.empty() || g_fake->nativeSystemFolder.size() >= MAX_PATH)
        return false;
    lstrcpyA(path, g_fake->nativeSystemFolder.c_str());
    return true;
}

const char* FakeNativeSoftwareKey()
{
    return g_fake->nativeSoftwareKey.c_str();
}

const SystemFacts kFakeFacts = { FakeSystemInfo, FakeWindowsVersion, FakeShellFolder, FakeIsWow64,
                                 FakeNativeSystemFolder, FakeNativeSoftwareKey };

} // namespace

FakeSystem FakeSystem::Standard()
{
    FakeSystem fake;
    fake.folders = {
        {CSIDL_PROGRAM_FILES, "C:\\PF"},
        {CSIDL_COMMON_APPDATA, "C:\\CAD"},
        {CSIDL_LOCAL_APPDATA, "C:\\LAD"},
        {CSIDL_APPDATA, "C:\\RAD"},
        {CSIDL_DESKTOP, "C:\\DESK"},
        {CSIDL_PERSONAL, "C:\\DOCS"},
        {CSIDL_COMMON_DOCUMENTS, "C:\\CDOCS"},
    };
    return fake;
}

ScopedFakeSystem::ScopedFakeSystem(const FakeSystem& fake)
{
    g_fake = &fake;
    SetSystemFacts(&kFakeFacts);
    // The environment is reset on both ends, so nothing it took from the facts before is reused
    // under the new ones.
    ResetEnvironment();
}

ScopedFakeSystem::~ScopedFakeSystem()
{
    SetSystemFacts(nullptr);
    g_fake = nullptr;
    ResetEnvironment();
}
