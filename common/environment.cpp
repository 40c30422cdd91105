// Fills the process-wide environment from the client's registry key and the shell folders.
#include "environment.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include "product.h"
#include "system_facts.h"
#include "fatal_error.h"

HINSTANCE g_hInstance = nullptr;
bool g_isAdministrator = false;
HBRUSH g_dialogBrush = nullptr;

namespace {

// As a static it starts zeroed, so its install and data folders are empty until the first
// GetEnvironment fills them.
Environment g_environment;

// "InstallDir" must be a REG_SZ of at least four characters to be used.
const size_t kMinimumInstallDirLength = 4;

// Leaves `env` as it is when the key cannot be opened. The install folder is only replaced by a
// REG_SZ of at least four characters, so "C:\" (three) is ignored and the Program Files default
// applies.
void ReadClientSettings(Environment& env)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;

    // One byte more than the value may fill: REG_SZ data need not end with a NUL.
    char installDir[MAX_PATH + 1] = "";
    DWORD type = REG_NONE;
    // Asks for at most MAX_PATH bytes. The extra byte of `installDir` stays the NUL it was set to,
    // so strlen ends inside the buffer even for unterminated data.
    DWORD size = MAX_PATH;
    if (RegQueryValueExA(key, "InstallDir", nullptr, &type,
                         reinterpret_cast<BYTE*>(installDir), &size) == ERROR_SUCCESS
        && type == REG_SZ && strlen(installDir) >= kMinimumInstallDirLength) {
        lstrcpynA(env.installFolder, installDir, MAX_PATH);
    }

    DWORD mode = 0;
    // Must be reset because the string query overwrote `size` with the byte count it read. A value
    // larger than four bytes fails the query and leaves the mode at 0.
    size = sizeof mode;
    if (RegQueryValueExA(key, "MultiUserMode", nullptr, &type,
                         reinterpret_cast<BYTE*>(&mode), &size) == ERROR_SUCCESS)
        env.multiUserMode = (type == REG_DWORD) ? mode : 0;
    RegCloseKey(key);
}

// SHGetFolderPath into `path`, or the fatal stop box with `failureText` and the last error.
void ResolveShellFolder(int csidl, DWORD flags, char* path, const char* failureText)
{
    if (SUCCEEDED(CurrentSystemFacts().getShellFolder(csidl, flags, path)))
        return;
    char message[MAX_PATH];
    // `failureText` is used as the format, so it must hold exactly one %d for the last error.
    snprintf(message, sizeof message, failureText, static_cast<int>(GetLastError()));
    FatalStartupError(message);
}

// Any value not named here, x86 included, gives "i386". A 32-bit process on 64-bit Windows reports
// amd64.
const char* ArchitectureName(WORD processorArchitecture)
{
    switch (processorArchitecture) {
    case PROCESSOR_ARCHITECTURE_IA64:
        return "ia64";
    case PROCESSOR_ARCHITECTURE_AMD64:
    case PROCESSOR_ARCHITECTURE_IA32_ON_WIN64:
        return "amd64";
    default:
        return "i386";
    }
}

} // namespace

// The registry is read before the defaults, so the Program Files folder is only used when the
// registry gave no install folder. A failed shell folder never returns.
void InitializeEnvironment()
{
    Environment& env = g_environment;
    const SystemFacts& facts = CurrentSystemFacts();

    DWORD major = 0, minor = 0;
    facts.getWindowsVersion(&major, &minor);
    // Windows 2000 is version 5.0; XP, at 5.1, gives false.
    env.isWindows2000 = (major == 5 && minor == 0);
    env.multiUserMode = 0;
    env.installFolder[0] = '\0';
    ReadClientSettings(env);

    if (env.installFolder[0] == '\0') {
        ResolveShellFolder(CSIDL_PROGRAM_FILES, SHGFP_TYPE_DEFAULT, env.installFolder,
                           "SHGetFolderPath (CSIDL_PROGRAM_FILES) failed: %d");
        PathAppendA(env.installFolder, PRODUCT_BRAND_FOLDER);
        PathAppendA(env.installFolder, PRODUCT_NAME);
    }

    ResolveShellFolder(CSIDL_COMMON_APPDATA, SHGFP_TYPE_CURRENT, env.commonDataFolder,
                       "SHGetFolderPath (CSIDL_COMMON_APPDATA) failed: %d");
    PathAppendA(env.commonDataFolder, PRODUCT_BRAND_FOLDER);
    PathAppendA(env.commonDataFolder, PRODUCT_NAME);

    // A MultiUserMode of 1 means local application data and 2 roaming application data. Any other
    // value, 0 included, keeps the common folder.
    int dataCsidl = CSIDL_COMMON_APPDATA;
    if (env.multiUserMode == 1)
        dataCsidl = CSIDL_LOCAL_APPDATA;
    else if (env.multiUserMode == 2)
        dataCsidl = CSIDL_APPDATA;

    // Always the roaming folder, whatever the mode.
    ResolveShellFolder(CSIDL_APPDATA, SHGFP_TYPE_CURRENT, env.appDataFolder,
                       "SHGetFolderPath (CSIDL_APPDATA) failed: %d");

    // Whatever folder was chosen, its failure is reported as the common one.
    ResolveShellFolder(dataCsidl, SHGFP_TYPE_CURRENT, env.dataFolder,
                       "SHGetFolderPath (CSIDL_COMMON_APPDATA) failed: %d");
    PathAppendA(env.dataFolder, PRODUCT_BRAND_FOLDER);
    // CreateDirectory makes only one level, so each level is created in turn. Its failure, such as
    // the folder already existing, is ignored.
    CreateDirectoryA(env.dataFolder, nullptr);
    PathAppendA(env.dataFolder, PRODUCT_NAME);
    CreateDirectoryA(env.dataFolder, nullptr);

    // Filled only while empty. After ResetEnvironment zeroes it, it is read again.
    if (env.architecture[0] == '\0') {
        facts.getSystemInfo(&env.systemInfo);
        lstrcpynA(env.architecture, ArchitectureName(env.systemInfo.wProcessorArchitecture),
                  sizeof env.architecture);
    }
}

const Environment& GetEnvironment()
{
    // If either folder is empty, everything is filled again. A fill that fails ends the process,
    // so the caller never gets empty folders.
    if (g_environment.installFolder[0] == '\0' || g_environment.dataFolder[0] == '\0')
        InitializeEnvironment();
    return g_environment;
}

void ResetEnvironment()
{
    // Environment holds only plain data, so zeroing it returns it to its starting state.
    ZeroMemory(&g_environment, sizeof g_environment);
}

void CreateDialogBrush()
{
    // Created at most once; nothing here deletes it.
    if (!g_dialogBrush)
        g_dialogBrush = CreateSolidBrush(RGB(0xCC, 0xCC, 0xCC));
}
