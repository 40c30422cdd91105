// show_drivers [--slow-status MS] [--packages EXITCODE] [ROW...]: the Manage Scanner Device
// Drivers dialog as the program shows it, with the given rows checked as soon as it is up,
// until it is closed. For the screenshots.
//   --slow-status MS   every device enumeration waits MS milliseconds first, so that the
//                      device statuses take a while to come
//   --packages CODE    the client's install folder (for the dialog's lifetime) is a temporary
//                      folder holding the stand-in as the driver package installer, exiting
//                      with CODE, and the Teller Scan package (INF and driver file) only
#include <windows.h>
#include <commctrl.h>
#include <setupapi.h>
#include <shlwapi.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "admin_check.h"
#include "device_detection.h"
#include "environment.h"
#include "manage_drivers_dialog.h"
#include "product.h"
#include "product_registry.h"
#include "standin_program.h"
#include "test_files.h"
#include "wellknown_paths.h"

namespace {

const char kCaption[] = "Duvozo Zurorar Idirova - Manage Scanner Device Drivers";
const int kListId = 1037;

std::vector<int> g_rows;

// Checks the rows once the dialog shows; SendMessage runs it on the dialog's thread.
DWORD WINAPI CheckRows(void*)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        HWND dialog = FindWindowA("#32770", kCaption);
        if (dialog && IsWindowVisible(dialog)) {
            for (int row : g_rows) {
                LVITEMA item = {};
                item.stateMask = LVIS_STATEIMAGEMASK;
                item.state = INDEXTOSTATEIMAGEMASK(2);
                SendMessageA(GetDlgItem(dialog, kListId), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
            }
            return 0;
        }
        Sleep(10);
    }
    return 1;
}

// ---- --slow-status ----------------------------------------------------------------------------

DWORD g_statusDelayMs = 0;
SetupCalls g_slowCalls;

HDEVINFO WINAPI SlowGetClassDevsEx(const GUID* classGuid, PCSTR enumerator, HWND parent, DWORD flags,
                                   HDEVINFO deviceInfoSet, PCSTR machine, PVOID reserved)
{
    Sleep(g_statusDelayMs);
    return SetupDiGetClassDevsExA(classGuid, enumerator, parent, flags, deviceInfoSet, machine, reserved);
}

void SlowDownDeviceEnumeration(DWORD milliseconds)
{
    g_statusDelayMs = milliseconds;
    g_slowCalls = CurrentSetupCalls();
    g_slowCalls.getClassDevsEx = SlowGetClassDevsEx;
    SetSetupCalls(&g_slowCalls);
}

// ---- --packages -------------------------------------------------------------------------------

std::string WellKnown(DWORD id)
{
    char path[MAX_PATH];
    GetWellKnownPath(id, path, sizeof path);
    return path;
}

// The client's install folder pointed at a temporary one holding the Teller Scan package and
// the stand-in installer; the former "InstallDir" comes back at the end of scope.
class ClientPackagesScope {
public:
    explicit ClientPackagesScope(const char* exitCode)
    {
        char previous[MAX_PATH] = "";
        DWORD size = sizeof previous;
        m_hadInstallDir = SHGetValueA(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, "InstallDir", &m_previousType,
                                      previous, &size) == ERROR_SUCCESS;
        m_previous.assign(previous, strnlen(previous, sizeof previous));
        SetProductString("InstallDir", m_install.path());
        ResetEnvironment();
        const std::string installer = WellKnown(PATH_DPINST_EXE);
        PutStandIn(installer);
        WriteTextFile(installer + ".exitcode", exitCode);
        const std::string inf = WellKnown(PATH_TELLERSCAN_INF);
        CreateFolders(inf.substr(0, inf.find_last_of('\\')));
        WriteTextFile(inf, "[Version]\r\nSignature=\"$Windows NT$\"\r\n");
        WriteTextFile(WellKnown(PATH_TELLERSCAN_SYS), "teller scan driver");
    }
    ~ClientPackagesScope()
    {
        if (m_hadInstallDir)
            SetProductString("InstallDir", m_previous, m_previousType);
        else
            SHDeleteValueA(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, "InstallDir");
    }
    ClientPackagesScope(const ClientPackagesScope&) = delete;
    ClientPackagesScope& operator=(const ClientPackagesScope&) = delete;

private:
    TempFolder m_install{"Client Install Dir"};
    bool m_hadInstallDir = false;
    DWORD m_previousType = REG_SZ;
    std::string m_previous;
};

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    std::unique_ptr<ClientPackagesScope> packages;
    for (int i = 1; i < __argc; ++i) {
        const char* argument = __argv[i];
        if (strcmp(argument, "--slow-status") == 0 && i + 1 < __argc)
            SlowDownDeviceEnumeration(strtoul(__argv[++i], nullptr, 10));
        else if (strcmp(argument, "--packages") == 0 && i + 1 < __argc)
            packages.reset(new ClientPackagesScope(__argv[++i]));
        else
            g_rows.push_back(atoi(argument));
    }
    g_hInstance = instance;
    g_isAdministrator = IsUserAdministrator();
    HANDLE thread = CreateThread(nullptr, 0, CheckRows, nullptr, 0, nullptr);
    try {
        ShowManageDriversDialog();
    } catch (...) {
        return 1;
    }
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return 0;
}
