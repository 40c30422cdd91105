// The Manage Scanner Device Drivers dialog driven as a user would: its list and buttons, the
// status refresh observed through the cells (and held inside a device enumeration, to see the
// dialog answer meanwhile and close cleanly), the disconnect warning and the Windows Vista
// question answered both ways, a clipboard that cannot be had, install and remove with the
// stand-in installer, the busy state and the box that says what became of each model, and the
// confirmation dialog's contents, Proceed and Cancel.
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>
#include <string.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clipboard_holder.h"
#include "confirm_removal_dialog.h"
#include "device_detection.h"
#include "dialog_helpers.h"
#include "driver_fixtures.h"
#include "environment.h"
#include "fake_system.h"
#include "import_patch.h"
#include "manage_drivers_dialog.h"
#include "modal_driver.h"
#include "package_fixture.h"
#include "product_registry.h"
#include "resource.h"
#include "scanner_models.h"
#include "wellknown_paths.h"
#include "windows_contracts.h"

namespace {

// Text of the Warning box shown while a checked model's device is attached, compared verbatim.
const char kDisconnectWarning[] =
    "One or more scanner devices that you wish to modify are currently powered on and connected "
    "to your PC. Please disconnect and/or power them off before proceeding.";
// Text of the question asked before a reset on Windows Vista or later, compared verbatim.
const char kVistaQuestion[] =
    "Your PC is running Windows Vista or later.  The selection function will most likely no work "
    "as expected on this operating system.  Do you wish to continue?";

// The four buttons that act on the checked rows; the tests expect them enabled and disabled
// together.
const int kActionButtons[] = {IDC_MANAGE_DRIVERS_INSTALL, IDC_MANAGE_DRIVERS_REMOVE,
                              IDC_MANAGE_DRIVERS_RESET, IDC_MANAGE_DRIVERS_ANNIHILATE};
// Eight controls whose order fixes each position in an enabledDuringBroadcast entry, hence the
// all-false vector of eight expected while busy.
const int kAllControls[] = {IDC_MANAGE_DRIVERS_LIST, IDC_MANAGE_DRIVERS_INSTALL, IDC_MANAGE_DRIVERS_REMOVE,
                            IDC_MANAGE_DRIVERS_RESET, IDC_MANAGE_DRIVERS_ANNIHILATE,
                            IDC_MANAGE_DRIVERS_SELECT_ALL, IDC_MANAGE_DRIVERS_CLEAR_ALL, IDCANCEL};

// Rows of the models in the dialog.
enum Row { TELLER_SCAN_ROW = 0, SB500_ROW, VELSCAN_ROW, PANINI_ROW, RDM_ROW, EPSON_ROW };

HWND ListOf(HWND dialog)
{
    return GetDlgItem(dialog, IDC_MANAGE_DRIVERS_LIST);
}

// True only when every action button's state equals enabled; IsWindowEnabled returns a BOOL, so it
// is compared with FALSE first. With two buttons on and two off, both true and false give false.
bool ActionsEnabled(HWND dialog, bool enabled)
{
    for (int id : kActionButtons) {
        if ((IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE) != enabled)
            return false;
    }
    return true;
}

// What a status cell shows until the worker has answered for its row.
const char kChecking[] = "Checking...";

// True when every status cell holds an answer.
bool StatusesAnswered(HWND list)
{
    // Six model rows; column 0 is the model name, 1 the driver status and 2 the device status.
    for (int row = 0; row < 6; ++row) {
        for (int column = 1; column <= 2; ++column) {
            const std::string text = CellText(list, row, column);
            if (text.empty() || text == kChecking)
                return false;
        }
    }
    return true;
}

// Waits until the first refresh has filled the status columns.
void WaitForFirstRefresh(HWND dialog)
{
    // A fatal assertion inside a helper ends only the helper, so the calling script carries on
    // after a failure.
    ASSERT_TRUE(WaitUntil([&] { return StatusesAnswered(ListOf(dialog)); }))
        << "the status columns are filled soon after the dialog opens";
}

// Waits until a cell shows `text`.
bool WaitForCell(HWND dialog, int row, int column, const std::string& text)
{
    return WaitUntil([&] { return CellText(ListOf(dialog), row, column) == text; });
}

// What a spy on the dialog and its list view saw: refresh ticks, cell writes, and when the
// stand-in installer's broadcast arrived, the state of the controls, the status line and the
// cursor the dialog sets.
struct Spy {
    // The procedures that subclassing replaced; the spy procedures forward every message to them.
    WNDPROC dialogProc = nullptr;
    WNDPROC listProc = nullptr;
    // Times of the refresh timer's ticks, written and read on the dialog's thread.
    std::vector<DWORD> ticks;
    int cellWrites = 0;
    // Message id registered by Watch; 0 until then.
    UINT broadcast = 0;
    std::vector<std::vector<bool>> enabledDuringBroadcast;
    std::vector<std::string> statusDuringBroadcast;
    std::vector<bool> waitCursorDuringBroadcast;
    // Kept beside ticks because user threads read it while the dialog's thread writes it.
    std::atomic<int> tickCount{0};   // for other threads
};
// The spy procedures carry no context of their own and reach their Spy through this; TearDown
// clears it.
Spy* t_spy = nullptr;

// The intervals the dialog asked of its refresh timer, in order: what it asked for is what it
// decides, whenever a loaded machine happens to deliver the ticks.
std::vector<UINT> t_timerIntervals;
// The SetTimer that the import patch replaced, called by RecordingSetTimer so the timer still
// runs.
decltype(&SetTimer) t_realSetTimer = nullptr;

// Records the interval of the refresh timer only, then passes every call through unchanged.
UINT_PTR WINAPI RecordingSetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC function)
{
    if (id == MANAGE_DRIVERS_TIMER)
        t_timerIntervals.push_back(elapse);
    return t_realSetTimer(window, id, elapse, function);
}

LRESULT CALLBACK DialogSpyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == MANAGE_DRIVERS_TIMER) {
        t_spy->ticks.push_back(GetTickCount());
        ++t_spy->tickCount;
    }
    // On each installer broadcast, records which controls are enabled and the status line, then
    // asks the dialog which cursor it wants.
    if (message == t_spy->broadcast) {
        std::vector<bool> enabled;
        for (int id : kAllControls)
            enabled.push_back(IsWindowEnabled(GetDlgItem(window, id)) != FALSE);
        t_spy->enabledDuringBroadcast.push_back(enabled);
        t_spy->statusDuringBroadcast.push_back(WindowText(GetDlgItem(window, IDC_MANAGE_DRIVERS_STATUS)));
        // The arrow is set first, so GetCursor reports the wait cursor only when the dialog's own
        // WM_SETCURSOR handling sets it; a dialog that ignores the message records false.
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        // Asks as a mouse move over the Install button's client area would.
        SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(GetDlgItem(window, IDC_MANAGE_DRIVERS_INSTALL)),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        t_spy->waitCursorDuringBroadcast.push_back(GetCursor() == LoadCursor(nullptr, IDC_WAIT));
    }
    // Every message, recorded ones included, reaches the dialog's own procedure, so its behaviour
    // is unchanged.
    return CallWindowProcA(t_spy->dialogProc, window, message, wParam, lParam);
}

LRESULT CALLBACK ListSpyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the ANSI set-text message is counted, so cellWrites is the number of cell writes since
    // Watch.
    if (message == LVM_SETITEMTEXTA)
        ++t_spy->cellWrites;
    return CallWindowProcA(t_spy->listProc, window, message, wParam, lParam);
}

void Watch(HWND dialog, Spy& spy)
{
    // Set before subclassing, since both spy procedures dereference t_spy on their first message.
    t_spy = &spy;
    // RegisterWindowMessageA gives every caller in the session the same id for the same string, so
    // this matches the message the installer runs broadcast.
    spy.broadcast = RegisterWindowMessageA("SupportalStandInBroadcast");
    spy.dialogProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DialogSpyProc)));
    spy.listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(ListOf(dialog), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListSpyProc)));
}

// Waits for `count` more refresh ticks.
bool WaitForTicks(const Spy& spy, size_t count)
{
    // The target counts from the ticks already seen, making count relative; 15 s allows several
    // 2-second intervals on a loaded machine.
    const size_t target = spy.ticks.size() + count;
    return WaitUntil([&] { return spy.ticks.size() >= target; }, 15000);
}

// Device enumerations held at a gate: each SetupDiGetClassDevsEx call of detection is
// counted, signals `entered` and waits for the gate to open (at most `holdMs`) before the
// system's call runs. The gate starts closed.
class HeldEnumeration {
public:
    // The handles and hold are static because the hook is a plain function pointer with no object
    // to reach, so only one HeldEnumeration can be in use at a time.
    explicit HeldEnumeration(DWORD holdMs)
    {
        s_holdMs = holdMs;
        s_calls = 0;
        // Auto-reset, so each WaitUntilEntered consumes one entry signal.
        s_entered = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        // Manual-reset and closed: once opened, every call passes until Close.
        s_gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        // Starts at 0 and holds at most 100; each LetOneThrough admits a single call.
        s_passes = CreateSemaphoreA(nullptr, 0, 100, nullptr);
        // Copies the current setup calls and replaces only getClassDevsEx; m_calls must outlive
        // the hook, since its address is handed over.
        m_calls = CurrentSetupCalls();
        m_calls.getClassDevsEx = GetClassDevsEx;
        SetSetupCalls(&m_calls);
    }
    ~HeldEnumeration()
    {
        // The hook is removed before the handles it waits on are closed.
        SetSetupCalls(nullptr);
        CloseHandle(s_entered);
        CloseHandle(s_gate);
        CloseHandle(s_passes);
    }
    // A copy's destructor would remove the hook and close the shared handles, so copying is
    // deleted.
    HeldEnumeration(const HeldEnumeration&) = delete;
    HeldEnumeration& operator=(const HeldEnumeration&) = delete;

    bool WaitUntilEntered() const { return WaitForSingleObject(s_entered, 10000) == WAIT_OBJECT_0; }
    void Open() const { SetEvent(s_gate); }
    // Lets one caller through the closed gate.
    void LetOneThrough() const { ReleaseSemaphore(s_passes, 1, nullptr); }
    // Shuts the gate, clears a pending entry signal and sets the hold for later calls; passes
    // already released stay available.
    void Close(DWORD holdMs) const
    {
        s_holdMs = holdMs;
        ResetEvent(s_gate);
        ResetEvent(s_entered);
    }
    int calls() const { return s_calls; }

private:
    static HDEVINFO WINAPI GetClassDevsEx(const GUID* classGuid, PCSTR enumerator, HWND parent, DWORD flags,
                                          HDEVINFO set, PCSTR machine, PVOID reserved)
    {
        ++s_calls;
        SetEvent(s_entered);
        HANDLE ways[] = { s_gate, s_passes };
        // Returns when the gate is open, when a pass is taken (the semaphore count drops by one)
        // or after s_holdMs; the result is ignored, so the real call always runs. With 0 it goes
        // straight on; with INFINITE only Open or LetOneThrough frees it.
        WaitForMultipleObjects(2, ways, FALSE, s_holdMs);
        return SetupDiGetClassDevsExA(classGuid, enumerator, parent, flags, set, machine, reserved);
    }

    SetupCalls m_calls;
    static std::atomic<int> s_calls;
    static HANDLE s_entered;
    static HANDLE s_gate;
    static HANDLE s_passes;
    static DWORD s_holdMs;
};
std::atomic<int> HeldEnumeration::s_calls{0};
HANDLE HeldEnumeration::s_entered = nullptr;
HANDLE HeldEnumeration::s_gate = nullptr;
HANDLE HeldEnumeration::s_passes = nullptr;
DWORD HeldEnumeration::s_holdMs = 0;

// Threads of this process.
int ThreadCount()
{
    // A thread snapshot lists the threads of every process, the process id argument being ignored
    // for it, so the loop keeps only those owned by this process.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 thread = {};
    thread.dwSize = sizeof thread;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread))
        count += thread.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

DWORD HandleCount()
{
    DWORD count = 0;
    // The count stays 0 if the call fails.
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

class ManageDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points g_hInstance at the executable's module and grants administrator rights; tests
        // that need otherwise clear g_isAdministrator after SetUp.
        g_hInstance = GetModuleHandleA(nullptr);
        g_isAdministrator = true;
    }
    void TearDown() override
    {
        g_isAdministrator = false;
        // The Spy lived in the finished test's frame, so its pointer is dropped.
        t_spy = nullptr;
    }

    // Shows the Manage dialog and runs `script` inside it; the script closes it.
    static void Show(ModalDriver& driver, std::function<void(HWND)> script)
    {
        // The script is registered for the kManageCaption dialog before the modal dialog is shown;
        // ShowManageDriversDialog returns only once the dialog closes, so the script must close
        // it.
        driver.OnDialog(kManageCaption, std::move(script));
        ShowManageDriversDialog();
    }
};

TEST_F(ManageDialogTest, ListsTheModelsAndEnablesActionsForCheckedRows)
{
    ModalDriver driver;
    Show(driver, [](HWND dialog) {
        EXPECT_EQ(kManageCaption, WindowText(dialog));
        HWND list = ListOf(dialog);
        const std::vector<std::pair<std::string, int>> columns = {
            {"Scanner Type", 100}, {"Driver Status", 100}, {"Device Status", 100}};
        EXPECT_EQ(columns, Columns(list));
        const DWORD extended = static_cast<DWORD>(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
        EXPECT_EQ(static_cast<DWORD>(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES),
                  extended & (LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES));
        const LONG style = GetWindowLongA(list, GWL_STYLE);
        EXPECT_EQ(LVS_REPORT, style & LVS_TYPEMASK);
        EXPECT_TRUE((style & LVS_SHOWSELALWAYS) && (style & LVS_NOSORTHEADER));

        // Rows in this fixed order, matching the Row enum, each starting unchecked.
        const char* names[] = {"Teller Scan", "SB500", "Velscan", "Panini", "RDM", "Epson"};
        ASSERT_EQ(6, RowCount(list));
        for (int row = 0; row < 6; ++row) {
            EXPECT_EQ(names[row], CellText(list, row, 0));
            EXPECT_EQ(row, g_dialogModels[row].row) << "the row is written back into the model list";
            EXPECT_FALSE(IsChecked(list, row));
        }
        const std::pair<int, const char*> buttons[] = {
            {IDC_MANAGE_DRIVERS_INSTALL, "Install Selected Drivers"},
            {IDC_MANAGE_DRIVERS_RESET, "Reset Selected Drivers"},
            {IDC_MANAGE_DRIVERS_REMOVE, "Remove Selected Drivers"},
            {IDC_MANAGE_DRIVERS_ANNIHILATE, "Annihilate Selected Drivers"},
            {IDC_MANAGE_DRIVERS_SELECT_ALL, "Select All"},
            {IDC_MANAGE_DRIVERS_CLEAR_ALL, "Clear All"},
            {IDCANCEL, "Close"},
        };
        for (const auto& button : buttons)
            EXPECT_EQ(button.second, WindowText(GetDlgItem(dialog, button.first)));

        // The action buttons follow whether any row is checked; Select All is available
        // regardless.
        EXPECT_TRUE(ActionsEnabled(dialog, false)) << "nothing checked";
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_MANAGE_DRIVERS_SELECT_ALL)));
        ClickCheckBox(list, VELSCAN_ROW);
        EXPECT_TRUE(IsChecked(list, VELSCAN_ROW));
        EXPECT_TRUE(ActionsEnabled(dialog, true));
        // Checking the fourth row and then unchecking the third still leaves one row checked.
        ClickCheckBox(list, PANINI_ROW);
        ClickCheckBox(list, VELSCAN_ROW);
        EXPECT_TRUE(ActionsEnabled(dialog, true)) << "one row still checked";
        ClickCheckBox(list, PANINI_ROW);
        EXPECT_TRUE(ActionsEnabled(dialog, false)) << "the last check cleared";

        // Select All checks all six rows and Clear All unchecks them, with the action buttons
        // following.
        Press(dialog, IDC_MANAGE_DRIVERS_SELECT_ALL);
        for (int row = 0; row < 6; ++row)
            EXPECT_TRUE(IsChecked(list, row)) << row;
        EXPECT_TRUE(ActionsEnabled(dialog, true));
        Press(dialog, IDC_MANAGE_DRIVERS_CLEAR_ALL);
        for (int row = 0; row < 6; ++row)
            EXPECT_FALSE(IsChecked(list, row)) << row;
        EXPECT_TRUE(ActionsEnabled(dialog, false));
        Press(dialog, IDCANCEL);
    });
    // No box of any kind came up.
    EXPECT_TRUE(driver.boxes().empty());
}

TEST_F(ManageDialogTest, WithoutAdministratorRightsOnlyTheStatusesWork)
{
    ModalDriver driver;
    // Set after SetUp, which grants the rights.
    g_isAdministrator = false;
    Show(driver, [](HWND dialog) {
        HWND list = ListOf(dialog);
        ClickCheckBox(list, TELLER_SCAN_ROW);
        EXPECT_TRUE(IsChecked(list, TELLER_SCAN_ROW));
        EXPECT_TRUE(ActionsEnabled(dialog, false)) << "whatever is checked";
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_MANAGE_DRIVERS_SELECT_ALL)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_MANAGE_DRIVERS_CLEAR_ALL)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)));
        // A command sent anyway does nothing either.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_MANAGE_DRIVERS_RESET, BN_CLICKED), 0);
        // The command sent straight to the dialog bypasses the disabled button; its having no
        // effect shows in the empty box list at the end.
        WaitForFirstRefresh(dialog);
        EXPECT_EQ("Not Installed", CellText(list, TELLER_SCAN_ROW, 1));
        EXPECT_EQ("Not Connected", CellText(list, TELLER_SCAN_ROW, 2));
        Press(dialog, IDCANCEL);
    });
    EXPECT_TRUE(driver.boxes().empty());
    // The Manage dialog was the only window activated.
    EXPECT_EQ(std::vector<std::string>{kManageCaption}, driver.activations());
}

TEST_F(ManageDialogTest, TimerRefreshesTheDeviceColumnAndWritesOnlyChangedCells)
{
    ModalDriver driver;
    ClientPackages packages;
    InfStoreFixture files;
    // An attached device for the last row, held in a unique_ptr so that resetting it mid-test
    // unplugs it.
    auto epson = std::make_unique<FakeUsbDevice>("USB\\VID_04B8&PID_0202\\SUPPORTALDLG1",
                                                 std::vector<std::string>{"USB\\VID_04B8&PID_0202&REV_0100"},
                                                 "", "Scanner");
    ASSERT_TRUE(epson->created());
    Spy spy;
    t_timerIntervals.clear();
    // Patched before the dialog exists, so its very first SetTimer call is recorded.
    ImportPatch setTimer("USER32.dll", "SetTimer", reinterpret_cast<void*>(RecordingSetTimer));
    ASSERT_TRUE(setTimer.patched());
    // Set before Show, because RecordingSetTimer calls it unconditionally.
    t_realSetTimer = reinterpret_cast<decltype(&SetTimer)>(setTimer.real());
    Show(driver, [&](HWND dialog) {
        HWND list = ListOf(dialog);
        // After the first refresh no driver is installed and only the last row's device is
        // connected.
        WaitForFirstRefresh(dialog);
        for (int row = 0; row < 6; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ("Not Installed", CellText(list, row, 1));
            EXPECT_EQ(row == EPSON_ROW ? "Connected" : "Not Connected", CellText(list, row, 2));
        }

        // Watching starts after the first refresh, so cellWrites counts only writes made by later
        // ticks.
        Watch(dialog, spy);
        ASSERT_TRUE(WaitForTicks(spy, 1));

        // The Epson is unplugged and a Teller Scan package appears in the INF store: a later
        // tick shows the first, while the driver column waits for an action.
        epson.reset();
        files.Add("oem989.inf", "[Version]\r\n%D%=I,USB\\VID_08B1&PID_0008\r\n");
        files.Add("oem989.pnf", "USB\\VID_08B1&PID_0008");
        EXPECT_TRUE(WaitForCell(dialog, EPSON_ROW, 2, "Not Connected"));
        // One more tick after the change, which has nothing new to write.
        ASSERT_TRUE(WaitForTicks(spy, 1));
        EXPECT_EQ(1, spy.cellWrites) << "only the Epson's device cell changed: nothing else is written";
        // The package just added to the INF store does not appear: the timer refresh leaves the
        // driver column alone until an action asks again.
        EXPECT_EQ("Not Installed", CellText(list, TELLER_SCAN_ROW, 1));
        EXPECT_EQ((std::vector<UINT>{100, 2000}), t_timerIntervals) << "every 2 s after the first tick at 100 ms";

        ClickCheckBox(list, TELLER_SCAN_ROW);
        // Installing for the checked first row asks that row's driver status again and switches
        // the timer to 1000 ms.
        Press(dialog, IDC_MANAGE_DRIVERS_INSTALL);
        EXPECT_TRUE(WaitForCell(dialog, TELLER_SCAN_ROW, 1, "Installed")) << "the action's rows are asked again";
        EXPECT_EQ("Not Installed", CellText(list, SB500_ROW, 1)) << "unchecked rows are left alone";
        ASSERT_TRUE(WaitForTicks(spy, 2)) << "the refresh goes on after an action";
        EXPECT_EQ((std::vector<UINT>{100, 2000, 1000}), t_timerIntervals) << "every second after an action";
        Press(dialog, IDCANCEL);
    });
    // One installer run, for the single checked model.
    EXPECT_EQ(1u, packages.Runs(PATH_DPINST_EXE).size());
}

TEST_F(ManageDialogTest, DialogAnswersWhileTheWorkerIsHeldAndSkipsTheTicksMeanwhile)
{
    ModalDriver driver;
    // Every device enumeration waits until Open, so the first refresh is held inside its first
    // enumeration.
    HeldEnumeration held(INFINITE);
    Spy spy;
    // Written by the user thread and read only after join, which orders the writes before the
    // checks.
    struct Seen {
        bool entered = false;
        bool answered = false;
        std::vector<std::string> cells;
        bool tickWhileHeld = false;
        int callsWhileHeld = 0;
        bool filled = false;
    } seen;
    std::thread user;
    Show(driver, [&](HWND dialog) {
        Watch(dialog, spy);
        // Plays the user from another thread while the dialog's own loop runs.
        user = std::thread([&, dialog] {
            HWND list = ListOf(dialog);
            seen.entered = held.WaitUntilEntered();
            const int ticks = spy.tickCount;
            DWORD_PTR result = 0;
            // A WM_NULL answered within 5 s shows the dialog's thread is not blocked while the
            // worker waits.
            seen.answered = SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
            for (int row = 0; row < 6; ++row)
                seen.cells.push_back(CellText(list, row, 1) + " | " + CellText(list, row, 2));
            // A tick arrives while the worker is held; the call count read afterwards shows it
            // started no second enumeration.
            seen.tickWhileHeld = WaitUntil([&] { return spy.tickCount > ticks; }, 15000);
            seen.callsWhileHeld = held.calls();
            held.Open();
            seen.filled = WaitUntil([&] { return StatusesAnswered(list); });
            // Posted rather than sent, so this thread does not wait on the dialog; with wParam
            // IDCANCEL the notification code is 0, that of a click.
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
    });
    // Joined once the dialog has closed; joinable guards against the script never having started
    // the thread.
    if (user.joinable())
        user.join();
    ASSERT_TRUE(seen.entered) << "the first refresh enumerates devices";
    EXPECT_TRUE(seen.answered) << "the dialog answers while the worker is inside an enumeration";
    EXPECT_EQ(std::vector<std::string>(6, std::string(kChecking) + " | " + kChecking), seen.cells);
    EXPECT_TRUE(seen.tickWhileHeld) << "the 2 s tick comes while the worker is held";
    EXPECT_EQ(1, seen.callsWhileHeld) << "a tick that came while the worker was busy was skipped";
    EXPECT_TRUE(seen.filled) << "the answers come once the worker goes on";
}

// An action first waits, answering, for the status question in progress (which may hold the
// COM servers' DLLs or the INF store), then looks for attached scanners, still answering.
TEST_F(ManageDialogTest, AnActionWaitsForTheStatusQuestionThenChecksDevicesWhileAnswering)
{
    ModalDriver driver;
    ClientPackages packages;
    HeldEnumeration held(INFINITE);
    struct Seen {
        // Fields start at values the checks reject (runsWhileWaiting 1, installEnabled true), so a
        // thread that never records fails the test.
        bool busy = false;
        bool answeredWhileWaiting = false;
        std::string statusWhileWaiting;
        int callsWhileWaiting = 0;
        size_t runsWhileWaiting = 1;
        bool entered = false;
        bool answered = false;
        std::string status;
        bool installEnabled = true;
    } seen;
    std::thread user;
    Show(driver, [&](HWND dialog) {
        ClickCheckBox(ListOf(dialog), TELLER_SCAN_ROW);
        // The status worker is held in its first enumeration; the check before the install is
        // the second caller at the gate.
        ASSERT_TRUE(WaitUntil([&] { return held.calls() == 1; }));
        user = std::thread([&, dialog] {
            HWND install = GetDlgItem(dialog, IDC_MANAGE_DRIVERS_INSTALL);
            // Install turning disabled marks the action as started and busy.
            seen.busy = WaitUntil([&] { return !IsWindowEnabled(install); });
            DWORD_PTR result = 0;
            seen.answeredWhileWaiting = SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
            seen.statusWhileWaiting = WindowText(GetDlgItem(dialog, IDC_MANAGE_DRIVERS_STATUS));
            seen.callsWhileWaiting = held.calls();
            seen.runsWhileWaiting = packages.Runs(PATH_DPINST_EXE).size();
            // The worker is the only caller at the gate, so the single pass frees it; the action's
            // device check then becomes the second call and waits in turn.
            held.LetOneThrough();   // the worker's question ends; the device check comes next
            seen.entered = WaitUntil([&] { return held.calls() >= 2; });
            seen.answered = SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
            seen.status = WindowText(GetDlgItem(dialog, IDC_MANAGE_DRIVERS_STATUS));
            seen.installEnabled = IsWindowEnabled(install) != FALSE;
            // Frees the device check and every later enumeration.
            held.Open();
        });
        Press(dialog, IDC_MANAGE_DRIVERS_INSTALL);
        Press(dialog, IDCANCEL);
    });
    if (user.joinable())
        user.join();
    ASSERT_TRUE(seen.busy);
    EXPECT_TRUE(seen.answeredWhileWaiting) << "the dialog answers while the action waits for the worker";
    EXPECT_NE("Looking for attached scanners...", seen.statusWhileWaiting) << "the device check waits for the worker";
    EXPECT_EQ(1, seen.callsWhileWaiting);
    EXPECT_EQ(0u, seen.runsWhileWaiting);
    ASSERT_TRUE(seen.entered);
    EXPECT_TRUE(seen.answered) << "the dialog answers while the attached devices are looked for";
    EXPECT_EQ("Looking for attached scanners...", seen.status);
    EXPECT_FALSE(seen.installEnabled) << "busy meanwhile";
    // No device was attached, so the install ran once the device check finished.
    EXPECT_EQ(1u, packages.Runs(PATH_DPINST_EXE).size()) << "no device attached: the install ran";
}

TEST_F(ManageDialogTest, ClosingDuringARefreshStopsTheWorkerAndLeavesNothingBehind)
{
    // A hold of 0 and an open gate let every enumeration straight through during the first dialog.
    HeldEnumeration held(0);
    held.Open();
    // Once through, so that what the process makes once for a dialog is there before counting.
    {
        ModalDriver driver;
        Show(driver, [](HWND dialog) {
            WaitForFirstRefresh(dialog);
            Press(dialog, IDCANCEL);
        });
    }
    // Baselines taken once the first dialog is gone.
    const int threads = ThreadCount();
    const DWORD handles = HandleCount();

    // From here each enumeration waits up to 2 s at the closed gate, long enough for the cancel to
    // arrive while the worker is inside it.
    held.Close(2000);
    // Calls before this dialog, so the difference counts only its enumerations.
    const int before = held.calls();
    ModalDriver driver;
    std::thread user;
    std::vector<std::string> cells;
    Show(driver, [&](HWND dialog) {
        user = std::thread([&, dialog] {
            // Cancel is posted as soon as the worker enters its first enumeration; if it does not
            // enter within 10 s, nothing is posted.
            if (held.WaitUntilEntered())
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
    });
    EXPECT_EQ(1, held.calls() - before) << "the worker stopped after the question it was in";
    // Joined before counting threads, since the user thread would otherwise still be counted.
    if (user.joinable())
        user.join();
    EXPECT_EQ(threads, ThreadCount()) << "the worker has ended by the time the dialog is gone";
    EXPECT_EQ(handles, HandleCount());
}

TEST_F(ManageDialogTest, ResultBoxSaysWhatBecameOfEachModel)
{
    // The system's text for a Windows error, without its line end and full stop.
    auto errorText = [](DWORD code) {
        char text[512] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                       sizeof text, nullptr);
        std::string message = text;
        // Trailing CR, LF, spaces and full stops are trimmed, so a text ending in ".\r\n" loses
        // those three characters.
        while (!message.empty() && strchr("\r\n .", message.back()))
            message.pop_back();
        return message;
    };
    // The phrase expected where a file was deleted: code 2 followed by the system's text for it.
    const std::string notFound = "error 2 (" + errorText(ERROR_FILE_NOT_FOUND) + ")";
    const std::string packageFailed =
        "failed while installing the driver package: the driver package installer ended with exit code ";
    // Each case sets the exit code of every installer run, checks its rows and runs one action;
    // the expected text has one line per checked model in list order.
    struct Case {
        const char* name;
        int command;
        DWORD exitCode;
        std::vector<int> rows;
        std::vector<DWORD> missing;   // well-known files deleted first
        std::string caption;
        std::string text;
    } cases[] = {
        {"failing install", IDC_MANAGE_DRIVERS_INSTALL, 0x80010000, {TELLER_SCAN_ROW, EPSON_ROW}, {},
         kInstallResultCaption,
         "Teller Scan: " + packageFailed + "0x80010000 (1 package(s) could not be installed)\n"
         "Epson: " + packageFailed + "0x80010000 (1 package(s) could not be installed)"},
        {"failing removal", IDC_MANAGE_DRIVERS_REMOVE, 0x80020001, {VELSCAN_ROW}, {}, kRemoveResultCaption,
         "Velscan: failed while removing the driver package: the driver package installer ended with exit "
         "code 0x80020001 (2 package(s) could not be removed, 1 removed)"},
        {"mixed install asking for a restart", IDC_MANAGE_DRIVERS_INSTALL, 0x40000001,
         {TELLER_SCAN_ROW, SB500_ROW, PANINI_ROW}, {PATH_SB500_INF, PATH_WDREG_EXE}, kInstallResultCaption,
         "Teller Scan: installed\n"
         "SB500: failed while installing the driver package: " + notFound + "\n"
         "Panini: failed while registering the driver with WinDriver: " + notFound + "\n"
         "\nWindows must be restarted before the scanner is used."},
    };
    // A fresh ClientPackages per case, so exit codes, runs and deletions are set up anew for each.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientPackages packages;
        packages.SetExitCode(PATH_DPINST_EXE, c.exitCode);
        // A case must not go on with the file still present.
        for (DWORD id : c.missing)
            ASSERT_TRUE(DeleteFileA(ClientPackages::Path(id).c_str()));
        ModalDriver driver;
        Show(driver, [&](HWND dialog) {
            for (int row : c.rows)
                ClickCheckBox(ListOf(dialog), row);
            Press(dialog, c.command);
            Press(dialog, IDCANCEL);
        });
        // Exactly one box, the result box, whose caption and text are compared whole.
        ASSERT_EQ(1u, driver.boxes().size());
        EXPECT_EQ(c.caption, driver.boxes()[0].caption);
        EXPECT_EQ(c.text, driver.boxes()[0].text);
    }
}

// Disabling the focused control while busy leaves no control with the focus (a screen reader
// goes silent): after the action, the control that had it has it again.
TEST_F(ManageDialogTest, TheFocusComesBackToItsControlAfterAnAction)
{
    const struct { const char* what; int focused; int action; } cases[] = {
        {"Install pressed", IDC_MANAGE_DRIVERS_INSTALL, IDC_MANAGE_DRIVERS_INSTALL},
        {"Remove pressed", IDC_MANAGE_DRIVERS_REMOVE, IDC_MANAGE_DRIVERS_REMOVE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModalDriver driver;
        ClientPackages packages;
        HWND focusedBefore = nullptr, focusedAfter = nullptr, expected = nullptr;
        Show(driver, [&](HWND dialog) {
            WaitForFirstRefresh(dialog);
            ClickCheckBox(ListOf(dialog), TELLER_SCAN_ROW);
            expected = GetDlgItem(dialog, c.focused);
            // With lParam TRUE, WM_NEXTDLGCTL moves the focus to the control whose handle is in
            // wParam, as the dialog manager would.
            SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(expected), TRUE);
            focusedBefore = GetFocus();
            Press(dialog, c.action);
            // The box's end reactivates the dialog through messages of its own.
            WaitUntil([&] { return GetFocus() == expected; }, 5000);
            // Read after at most 5 s whether or not the focus came back, so a failure reports
            // where it went.
            focusedAfter = GetFocus();
            Press(dialog, IDCANCEL);
        });
        ASSERT_EQ(expected, focusedBefore);
        char name[64] = "";
        GetClassNameA(focusedAfter, name, sizeof name);
        EXPECT_EQ(expected, focusedAfter) << "focused after: " << name << " id " << GetDlgCtrlID(focusedAfter);
        EXPECT_EQ(1u, driver.boxes().size()) << "the result box came and went";
    }
}

TEST_F(ManageDialogTest, InstallAndRemoveRunTheCheckedModelsInListOrderWhileBusy)
{
    ModalDriver driver;
    ClientPackages packages;
    // Installer runs broadcast spy.broadcast, so DialogSpyProc records the dialog's state during
    // each run.
    packages.SetBroadcast(PATH_DPINST_EXE);
    Spy spy;
    std::string statusAfter = "not read";
    bool waitCursorAfter = true;
    Show(driver, [&](HWND dialog) {
        HWND list = ListOf(dialog);
        WaitForFirstRefresh(dialog);
        Watch(dialog, spy);
        // The last row is checked before the first, yet the runs below come in list order.
        ClickCheckBox(list, EPSON_ROW);
        ClickCheckBox(list, TELLER_SCAN_ROW);
        Press(dialog, IDC_MANAGE_DRIVERS_INSTALL);
        Press(dialog, IDC_MANAGE_DRIVERS_REMOVE);
        EXPECT_TRUE(ActionsEnabled(dialog, true)) << "enabled again afterwards";
        EXPECT_TRUE(IsWindowEnabled(list) && IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)));
        EXPECT_TRUE(IsChecked(list, EPSON_ROW) && IsChecked(list, TELLER_SCAN_ROW));
        statusAfter = WindowText(GetDlgItem(dialog, IDC_MANAGE_DRIVERS_STATUS));
        // Asked as over the dialog itself; the wait cursor must be gone once the actions are over.
        SendMessageA(dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(dialog), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        waitCursorAfter = GetCursor() == LoadCursor(nullptr, IDC_WAIT);
        Press(dialog, IDCANCEL);
    });
    const std::vector<StandInRun> runs = packages.Runs(PATH_DPINST_EXE);
    ASSERT_EQ(4u, runs.size());
    // Installs pass /S /F /PATH with the package's short folder and removals /S /U with the INF's
    // short path; runs 0 and 1 install, 2 and 3 remove, the first row's package first each time.
    EXPECT_TRUE(EndsWith(runs[0].commandLine, "/S /F /PATH \"" + ShortFolder(ClientPackages::Path(PATH_TELLERSCAN_INF)) + "\""));
    EXPECT_TRUE(EndsWith(runs[1].commandLine, "/S /F /PATH \"" + ShortFolder(ClientPackages::Path(PATH_CAPTUREONE_INF)) + "\""));
    EXPECT_TRUE(EndsWith(runs[2].commandLine, "/S /U \"" + ShortPath(ClientPackages::Path(PATH_TELLERSCAN_INF)) + "\""));
    EXPECT_TRUE(EndsWith(runs[3].commandLine, "/S /U \"" + ShortPath(ClientPackages::Path(PATH_CAPTUREONE_INF)) + "\""));
    // One broadcast per run, four in all, each with all eight controls disabled.
    ASSERT_EQ(4u, spy.enabledDuringBroadcast.size()) << "the dialog answered every installer run";
    for (const std::vector<bool>& enabled : spy.enabledDuringBroadcast)
        EXPECT_EQ(std::vector<bool>(8, false), enabled) << "every control is disabled while busy";
    EXPECT_EQ((std::vector<std::string>{"Installing Teller Scan drivers...", "Installing Epson drivers...",
                                        "Removing Teller Scan drivers...", "Removing Epson drivers..."}),
              spy.statusDuringBroadcast);
    EXPECT_EQ(std::vector<bool>(4, true), spy.waitCursorDuringBroadcast) << "the wait cursor over the dialog";
    EXPECT_EQ("", statusAfter) << "the status line is cleared afterwards";
    EXPECT_FALSE(waitCursorAfter);
    // One box after the install and one after the removal, each listing both models.
    ASSERT_EQ(2u, driver.boxes().size()) << "one box after each run";
    EXPECT_EQ(kInstallResultCaption, driver.boxes()[0].caption);
    EXPECT_EQ("Teller Scan: installed\nEpson: installed", driver.boxes()[0].text);
    EXPECT_EQ(kRemoveResultCaption, driver.boxes()[1].caption);
    EXPECT_EQ("Teller Scan: removed\nEpson: removed", driver.boxes()[1].text);
}

TEST_F(ManageDialogTest, DisconnectWarningAsksUntilTheDevicesAreGoneOrTheUserCancels)
{
    ModalDriver driver;
    ClientPackages packages;
    // A device of the first row's model, attached for the first half of the test.
    FakeUsbDevice tellerScan("USB\\VID_08B1&PID_0013\\SUPPORTALDLG2", {"USB\\VID_08B1&PID_0013&REV_0001"}, "", "TS");
    ASSERT_TRUE(tellerScan.created());
    HWND shown = nullptr;
    Show(driver, [&](HWND dialog) {
        shown = dialog;
        HWND list = ListOf(dialog);
        // Only the second row is checked and its device is not attached, so the install runs
        // straight to its result box.
        ClickCheckBox(list, SB500_ROW);
        Press(dialog, IDC_MANAGE_DRIVERS_INSTALL);
        ASSERT_EQ(1u, driver.boxes().size()) << "no checked model is connected: no warning";
        EXPECT_EQ(kInstallResultCaption, driver.boxes()[0].caption);
        EXPECT_EQ(1u, packages.Runs(PATH_DPINST_EXE).size());

        ClickCheckBox(list, TELLER_SCAN_ROW);
        packages.ClearRuns();
        // Answers for the Warning boxes, taken in the order the boxes appear.
        driver.Answer({IDCANCEL});
        Press(dialog, IDC_MANAGE_DRIVERS_INSTALL);                // Cancel
        // OK makes the dialog look again; the device is still there, so a second warning comes and
        // Cancel ends the action, giving four warnings from three presses.
        driver.Answer({IDOK, IDCANCEL});
        Press(dialog, IDC_MANAGE_DRIVERS_REMOVE);                 // OK counts again, then Cancel
        driver.Answer({IDCANCEL});
        Press(dialog, IDC_MANAGE_DRIVERS_ANNIHILATE);             // Cancel
        EXPECT_TRUE(packages.Runs(PATH_DPINST_EXE).empty()) << "nothing runs after Cancel";

        // With the device gone, Remove runs for both checked models without a warning.
        tellerScan.Unplug();
        Press(dialog, IDC_MANAGE_DRIVERS_REMOVE);                 // no warning now
        EXPECT_EQ(2u, packages.Runs(PATH_DPINST_EXE).size());
        Press(dialog, IDCANCEL);
    });
    // Six boxes: the install result, four warnings and the remove result.
    ASSERT_EQ(6u, driver.boxes().size());
    for (const BoxRecord& box : driver.boxes()) {
        if (box.caption == "Warning") {
            EXPECT_EQ(kDisconnectWarning, box.text);
        }
        EXPECT_EQ(shown, box.owner) << "the Manage dialog cannot be used while a box is up";
    }
    EXPECT_EQ((std::vector<std::string>{kManageCaption, kInstallResultCaption, "Warning", "Warning", "Warning",
                                        "Warning", kRemoveResultCaption}),
              driver.activations()) << "no confirmation dialog and no run after Cancel";
}

TEST_F(ManageDialogTest, VistaQuestionComesOnlyOnVistaAndLaterAndNoEndsTheReset)
{
    // Per case: the version reported, the answer queued, whether the question comes, whether the
    // confirmation shows and whether the clipboard is held.
    struct Case {
        DWORD major, minor;
        int answer;
        bool asked;
        bool confirmed;    // the confirmation dialog came
        bool busy;         // another program holds the clipboard throughout
    } cases[] = {
        {5, 1, IDYES, false, true, false},
        {6, 0, IDNO, true, false, false},
        {6, 1, IDYES, true, true, false},
        {5, 1, IDYES, false, true, true},
    };
    WindowsContracts contracts;   // the clipboard as Windows guards it
    // The contract checks must cover SetClipboardData for the clipboard cases to mean anything.
    ASSERT_TRUE(contracts.Checks("SetClipboardData"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        // The reported version lasts as long as the ScopedFakeSystem.
        FakeSystem fake = FakeSystem::Standard();
        fake.major = c.major;
        fake.minor = c.minor;
        ScopedFakeSystem system(fake);
        ModalDriver driver;
        // Queued in every case; on 5.1 no question comes and it goes unused.
        driver.Answer({c.answer});
        // A known text, so a clipboard the reset never wrote can be told from one it did.
        SetClipboardText("before the reset");
        std::unique_ptr<ClipboardHolder> holder;
        if (c.busy) {
            holder.reset(new ClipboardHolder("held elsewhere"));
            // The holder must own the clipboard before the reset begins.
            ASSERT_TRUE(holder->WaitUntilHeld());
        }
        HWND shown = nullptr;
        // "not shown" tells a dialog shown with an empty list apart from no dialog at all.
        std::vector<std::string> confirmRows = {"not shown"};
        std::string header;
        // Records the header and rows, then cancels so nothing is deleted.
        driver.OnDialog(kResetCaption, [&](HWND confirm) {
            header = WindowText(GetDlgItem(confirm, IDC_CONFIRM_REMOVAL_HEADER));
            confirmRows = Rows(GetDlgItem(confirm, IDC_CONFIRM_REMOVAL_LIST));
            Press(confirm, IDCANCEL);
        });
        Show(driver, [&](HWND dialog) {
            shown = dialog;
            ClickCheckBox(ListOf(dialog), EPSON_ROW);
            Press(dialog, IDC_MANAGE_DRIVERS_RESET);
            Press(dialog, IDCANCEL);
        });
        ASSERT_EQ(c.asked ? 1u : 0u, driver.boxes().size());
        if (c.asked) {
            EXPECT_EQ("Warning", driver.boxes()[0].caption);
            EXPECT_EQ(kVistaQuestion, driver.boxes()[0].text);
            EXPECT_EQ(shown, driver.boxes()[0].owner);
        }
        // The holder lets go before the clipboard is read.
        holder.reset();
        if (c.busy) {
            EXPECT_EQ(kConfirmRemovalHeaderNotCopied, header) << "the list could not be copied";
            EXPECT_EQ("held elsewhere", ClipboardText());
        } else if (c.confirmed) {
            EXPECT_EQ(kConfirmRemovalHeader, header);
            EXPECT_TRUE(confirmRows.empty()) << "nothing of the Epson's to delete: an empty list";
            EXPECT_EQ("", ClipboardText()) << "and an empty text on the clipboard";
        } else {
            EXPECT_EQ(std::vector<std::string>{"not shown"}, confirmRows);
            EXPECT_EQ("before the reset", ClipboardText()) << "nothing was gathered";
        }
    }
}

TEST_F(ManageDialogTest, ConfirmationDialogListsTheItemsAndDeletesOnlyOnProceed)
{
    // A known timestamp first, its wide form kept to compare with after Proceed.
    SetProductString("RebootTimestamp", "unset");
    DWORD type = 0;
    bool found = false;
    const std::wstring unset = ReadProductValueWide("RebootTimestamp", &type, &found);
    RegistryFixture registry;
    InfStoreFixture files;
    const std::string key = "SYSTEM\\ControlSet987\\Services\\TS220";
    registry.Own("SYSTEM\\ControlSet987");
    registry.CreateKey(key);
    const std::string file = files.AddFile(SystemFolder() + "\\Drivers\\ts220firmware.bin", "firmware");
    // The key item goes in first and the file item after it, yet the file's row comes first, since
    // rows follow the list from its head.
    RemovalList list = AddKeyRemoval(nullptr, MODEL_TELLER_SCAN, "SYSTEM\\ControlSet987\\Services", "TS220");
    list = AddFileRemoval(list, MODEL_EPSON, file.c_str());

    struct Case {
        bool registryOnly;
        int button;
        const char* caption;
        bool onClipboard;
    } cases[] = {
        {true, IDCANCEL, kResetCaption, true},
        {false, IDCANCEL, kRemoveCaption, false},
        {false, IDOK, kRemoveCaption, true},
    };
    // Reset caption for the registry-only request and Remove for the others; the header says
    // whether the list reached the clipboard. Proceed comes last, so the two Cancel cases still
    // find the key and file in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption + std::string(c.button == IDOK ? " Proceed" : " Cancel"));
        ModalDriver local;
        std::vector<std::string> rows;
        local.OnDialog(c.caption, [&](HWND confirm) {
            EXPECT_EQ(c.onClipboard ? kConfirmRemovalHeader : kConfirmRemovalHeaderNotCopied,
                      WindowText(GetDlgItem(confirm, IDC_CONFIRM_REMOVAL_HEADER)));
            HWND view = GetDlgItem(confirm, IDC_CONFIRM_REMOVAL_LIST);
            const std::vector<std::pair<std::string, int>> columns = {{"Vendor", 75}, {"Type", 50}, {"Item", 2000}};
            EXPECT_EQ(columns, Columns(view));
            EXPECT_TRUE(SendMessageA(view, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);
            EXPECT_EQ(IDOK, LOWORD(SendMessageA(confirm, DM_GETDEFID, 0, 0))) << "Proceed is the default";
            EXPECT_EQ("Proceed", WindowText(GetDlgItem(confirm, IDOK)));
            EXPECT_EQ("Cancel", WindowText(GetDlgItem(confirm, IDCANCEL)));
            rows = Rows(view);
            Press(confirm, c.button);
        });
        RemovalRequest request = {list, c.registryOnly, c.onClipboard};
        // 1 on Proceed and 0 on Cancel.
        EXPECT_EQ(c.button == IDOK ? 1 : 0, ShowConfirmRemovalDialog(nullptr, &request));
        // The same two rows in every case, the registry-only one included.
        EXPECT_EQ((std::vector<std::string>{"Epson | File | " + file,
                                            "Teller Scan | Regsitry | " + key}), rows) << "from the head";
        // Both items survive a Cancel and both go on Proceed.
        EXPECT_EQ(c.button != IDOK, KeyExists(key));
        EXPECT_EQ(c.button != IDOK, FileExists(file));
        if (c.button == IDOK) {
            ASSERT_EQ(1u, local.boxes().size()) << "everything went: only the reboot warning";
            EXPECT_EQ("Warning", local.boxes()[0].caption);
            EXPECT_EQ("You MUST reboot your computer before turning the scanner back on.", local.boxes()[0].text);
            // Proceed writes a new reboot timestamp over the known value.
            EXPECT_NE(unset, ReadProductValueWide("RebootTimestamp", &type, &found)) << "recorded";
        } else {
            EXPECT_TRUE(local.boxes().empty());
        }
    }
    FreeRemovalList(list);
    DeleteProductKey();
}

// A control's rectangle in its dialog's client coordinates.
RECT ControlRect(HWND dialog, int id)
{
    // GetWindowRect gives screen coordinates; MapWindowPoints with a count of 2 converts both
    // corners to the dialog's client area.
    RECT rect;
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

TEST_F(ManageDialogTest, ConfirmationDialogResizesByItsAnchors)
{
    ModalDriver driver;
    driver.OnDialog(kResetCaption, [](HWND confirm) {
        const LONG style = GetWindowLongA(confirm, GWL_STYLE);
        EXPECT_TRUE((style & WS_THICKFRAME) && (style & WS_MINIMIZEBOX) && (style & WS_MAXIMIZEBOX));
        const int ids[] = {IDC_CONFIRM_REMOVAL_HEADER, IDC_CONFIRM_REMOVAL_LIST, IDOK, IDCANCEL};
        RECT before[4];
        for (int i = 0; i < 4; ++i)
            before[i] = ControlRect(confirm, ids[i]);
        RECT window;
        GetWindowRect(confirm, &window);
        const int dx = 200;
        const int dy = 100;
        // The window grows by 200 by 100 without moving; its frame is unchanged, so the client
        // area grows by the same amounts.
        SetWindowPos(confirm, nullptr, 0, 0, window.right - window.left + dx, window.bottom - window.top + dy,
                     SWP_NOMOVE | SWP_NOZORDER);
        // Expected edge moves (left, top, right, bottom) of each control.
        const int moves[4][4] = {
            {0, 0, dx, 0},      // the header widens
            {0, 0, dx, dy},     // the list widens and grows
            {0, dy, 0, dy},     // Proceed keeps its place on the left and follows the bottom
            {dx, dy, dx, dy},   // Cancel follows the bottom right corner
        };
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(ids[i]);
            const RECT after = ControlRect(confirm, ids[i]);
            EXPECT_EQ(before[i].left + moves[i][0], after.left);
            EXPECT_EQ(before[i].top + moves[i][1], after.top);
            EXPECT_EQ(before[i].right + moves[i][2], after.right);
            EXPECT_EQ(before[i].bottom + moves[i][3], after.bottom);
        }
        Press(confirm, IDCANCEL);
    });
    // An empty, registry-only request marked as copied: the Reset caption, and 0 after Cancel.
    RemovalRequest request = {nullptr, true, true};
    EXPECT_EQ(0, ShowConfirmRemovalDialog(nullptr, &request));
}

TEST_F(ManageDialogTest, ItemsThatSurviveTheDeletionAreNamed)
{
    SetProductString("RebootTimestamp", "unset");
    RegistryFixture registry;
    const std::string root = "SYSTEM\\ControlSet986\\Services";
    registry.Own("SYSTEM\\ControlSet986");
    registry.CreateKey(root + "\\TS220\\Locked");
    registry.CreateKey(root + "\\TSUSB2");
    // A protected subkey shuts everyone out: its parent cannot go even after the reset.
    SetKeySecurity(root + "\\TS220\\Locked", "O:BAG:SYD:P(D;;KA;;;WD)");
    // Two keys of one model: TSUSB2 can be deleted, TS220 cannot because of its locked subkey.
    RemovalList list = AddKeyRemoval(nullptr, MODEL_TELLER_SCAN, root.c_str(), "TS220");
    list = AddKeyRemoval(list, MODEL_TELLER_SCAN, root.c_str(), "TSUSB2");
    ModalDriver local;
    local.OnDialog(kRemoveCaption, [](HWND confirm) { Press(confirm, IDOK); });
    RemovalRequest request = {list, false, true};
    EXPECT_EQ(1, ShowConfirmRemovalDialog(nullptr, &request));
    // Cleaned up before the checks, so a failing ASSERT below leaves neither the list nor the
    // product key behind.
    FreeRemovalList(list);
    DeleteProductKey();

    EXPECT_FALSE(KeyExists(root + "\\TSUSB2"));
    // The Delete Error box names only TS220 under HKLM, and the reboot warning still follows
    // although one key survived.
    ASSERT_EQ(2u, local.boxes().size());
    EXPECT_EQ("Delete Error", local.boxes()[0].caption);
    EXPECT_EQ("The following files and registry keys could not be deleted:\n\n(registry HKLM\\" + root + "\\TS220\n",
              local.boxes()[0].text);
    EXPECT_EQ("You MUST reboot your computer before turning the scanner back on.", local.boxes()[1].text);
}

TEST_F(ManageDialogTest, ConfirmationOpensMaximisedOverAMaximisedManageDialog)
{
    ModalDriver driver;
    std::vector<bool> zoomed;
    driver.Answer({IDYES, IDYES});   // Windows Vista or later, as Wine reports by default
    driver.OnDialog(kResetCaption, [&](HWND confirm) {
        zoomed.push_back(IsZoomed(confirm) != FALSE);
        if (IsZoomed(confirm)) {
            RECT client;
            GetClientRect(confirm, &client);
            const RECT list = ControlRect(confirm, IDC_CONFIRM_REMOVAL_LIST);
            // The list must reach past 90% of the client width and 80% of its height.
            EXPECT_GT(list.right, client.right * 9 / 10) << "the list fills the maximised dialog";
            EXPECT_GT(list.bottom, client.bottom * 8 / 10);
        }
        Press(confirm, IDCANCEL);
    });
    Show(driver, [](HWND dialog) {
        // The first reset runs with the dialog maximised, the second after restoring it.
        ShowWindow(dialog, SW_MAXIMIZE);
        ASSERT_TRUE(IsZoomed(dialog));
        ClickCheckBox(ListOf(dialog), EPSON_ROW);
        Press(dialog, IDC_MANAGE_DRIVERS_RESET);
        ShowWindow(dialog, SW_RESTORE);
        Press(dialog, IDC_MANAGE_DRIVERS_RESET);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ((std::vector<bool>{true, false}), zoomed) << "maximised only over a maximised dialog";
}

} // namespace
