// Start-up sequence and main loop.
#include "supportal.h"

#include <commctrl.h>
#include <ole2.h>

#include "admin_check.h"
#include "checkup_dialog.h"
#include "collection_run.h"
#include "cookie_repair.h"
#include "database_removal.h"
#include "environment.h"
#include "grid.h"
#include "launchers.h"
#include "main_dialog.h"
#include "manage_drivers_dialog.h"
#include "reset_permissions.h"
#include "resource.h"
#include "run_folder.h"
#include "usb_power.h"
#include "welcome_dialog.h"

namespace {

// What the last Check This Computer listed, for the next archive to carry.
std::string g_lastCheckup;

// A repair chosen in the checkup: the tool as its main-dialog button runs it, refusals first.
void RunRepairFromCheckup(HWND dialog, int toolId)
{
    if (ToolMayRun(dialog, toolId))
        RunTool(toolId);
}

} // namespace

const std::string& LastCheckupText()
{
    return g_lastCheckup;
}

void RunTool(int id)
{
    switch (id) {
    case IDC_CHECK_COMPUTER:
        g_lastCheckup = ShowCheckupDialog(nullptr, MachineChecks(), RunRepairFromCheckup);
        break;
    case IDC_SEND_FILES:
        RunCollection();
        break;
    case IDC_CALIBRATE_TS220:
    case IDC_CALIBRATE_TS230:
    case IDC_CALIBRATE_TS240:
    case IDC_CALIBRATE_CX30:
        LaunchCalibrationTool(id);
        break;
    case IDC_REMOTE_SUPPORT:
        LaunchRemoteSupport();
        break;
    case IDC_DEVICE_MANAGER:
        LaunchDeviceManager();
        break;
    case IDC_RESET_PERMISSIONS:
        ResetPermissions();
        break;
    case IDC_REPAIR_COOKIES:
        RepairIeCookies();   // shows nothing; its result is not needed here
        break;
    case IDC_DELETE_DATABASE:
        RemoveDatabaseFiles(nullptr);
        break;
    case IDC_MANAGE_DRIVERS:
        ShowManageDriversDialog();
        break;
    case IDC_USB_POWER:
        UsbPowerManagementTool();
        break;
    default:
        // Not a tool: back to the main dialog.
        break;
    }
}

int RunSupportal(HINSTANCE instance)
{
    // This thread's windows are reached through COM (the grid's accessible object): a
    // single-threaded apartment before any window exists, so that a reader's calls come onto
    // this thread even once another thread has entered the multithreaded apartment.
    struct Apartment {
        HRESULT entered = OleInitialize(nullptr);
        ~Apartment()
        {
            if (SUCCEEDED(entered))
                OleUninitialize();
        }
    } apartment;
    g_hInstance = instance;
    INITCOMMONCONTROLSEX controls = { sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS };
    InitCommonControlsEx(&controls);
    g_isAdministrator = IsUserAdministrator();
    // The grid window class lives as long as the main loop: unregistered on every way out.
    struct GridClass {
        HINSTANCE instance;
        ~GridClass() { UnregisterGridClass(instance); }
    } gridClass = { instance };
    RegisterGridClass(instance);
    InitializeEnvironment();
    // Run folders of instances that ended without removing theirs (a crash) go now; a live
    // run's folder is held and stays.
    RemoveGoneRunFolders();
    // The work folder is the deposit client's: the program only reads its logs there and makes
    // nothing in it (what a run writes goes into a run folder of its own, run_folder.h).

    // WinINet, and with it the raised connection limits, comes with the upload's first use
    // (internet_library.h): the welcome dialog needs neither.
    CreateDialogBrush();

    if (!ShowWelcomeDialog(nullptr))
        return 0;
    for (INT_PTR id = ShowMainDialog(nullptr); id != 0; id = ShowMainDialog(nullptr))
        RunTool(static_cast<int>(id));
    // An archive an upload still held when its run ended has been let go by now.
    RemoveLeftRunFolders();
    return 0;
}
