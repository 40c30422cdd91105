// The Manage dialog: the model list and its status columns (answered by the status worker),
// button enabling, the busy state around an action, the install, remove, reset and annihilate
// actions, and the box that says what became of each model.
#include "manage_drivers_dialog.h"

#include <commctrl.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "confirm_removal_dialog.h"
#include "driver_run.h"
#include "dialog_caption.h"
#include "dialog_guard.h"
#include "environment.h"
#include "process_wait.h"
#include "progress_task.h"
#include "removal_list.h"
#include "resource.h"
#include "restart_request.h"
#include "scanner_models.h"
#include "status_refresh.h"
#include "system_facts.h"

namespace {

const int kModelRows = 6;
static_assert(sizeof g_dialogModels / sizeof g_dialogModels[0] == kModelRows + 1,
              "one row per model of the dialog's list");

// The dialog's own state, kept in its window.
struct ManageDriversState {
    bool firstTick = true;   // the first tick comes after 100 ms, the others every 2 s
    bool busy = false;       // an action runs: controls disabled, timer stopped
    // Per entry of g_dialogModels: its driver cell waits for an answer ("Checking...").
    bool driverWanted[kModelRows] = {};
    std::unique_ptr<StatusRefresh> refresh;
};

// Posted by the status worker when answers are ready.
const UINT WM_STATUS_ANSWERS = WM_APP + 0x20;

const char kChecking[] = "Checking...";

const UINT kFirstRefreshMs = 100;
const UINT kRefreshMs = 2000;
const UINT kRefreshAfterActionMs = 1000;

enum Column { COLUMN_SCANNER = 0, COLUMN_DRIVER = 1, COLUMN_DEVICE = 2 };

// Controls disabled while an action runs.
const int kBusyControls[] = {
    IDC_MANAGE_DRIVERS_LIST, IDC_MANAGE_DRIVERS_INSTALL, IDC_MANAGE_DRIVERS_REMOVE,
    IDC_MANAGE_DRIVERS_RESET, IDC_MANAGE_DRIVERS_ANNIHILATE, IDC_MANAGE_DRIVERS_SELECT_ALL,
    IDC_MANAGE_DRIVERS_CLEAR_ALL, IDCANCEL,
};
const int kActionButtons[] = {
    IDC_MANAGE_DRIVERS_INSTALL, IDC_MANAGE_DRIVERS_REMOVE, IDC_MANAGE_DRIVERS_RESET,
    IDC_MANAGE_DRIVERS_ANNIHILATE,
};

// The unchecked and checked state images of a list view with check boxes.
const UINT kUnchecked = 1;
const UINT kChecked = 2;

ManageDriversState* StateOf(HWND dialog)
{
    return reinterpret_cast<ManageDriversState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

HWND ListOf(HWND dialog)
{
    return GetDlgItem(dialog, IDC_MANAGE_DRIVERS_LIST);
}

// A row counts as checked unless it shows the unchecked box.
bool IsRowChecked(HWND list, int row)
{
    const LRESULT state = SendMessageA(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK);
    return (static_cast<UINT>(state) >> 12) != kUnchecked;
}

int CheckedRowCount(HWND list)
{
    int count = 0;
    for (const DialogModelEntry* entry = g_dialogModels; entry->modelId != -1; ++entry)
        count += IsRowChecked(list, entry->row) ? 1 : 0;
    return count;
}

// Sets the state image of every row.
void SetAllChecks(HWND list, UINT image)
{
    LVITEMA item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(image);
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
}

// Writes a cell only when its text changes, and shows it at once.
void WriteCell(HWND list, int row, int column, const char* text)
{
    char current[128] = "";
    LVITEMA cell = {};
    cell.iSubItem = column;
    cell.pszText = current;
    cell.cchTextMax = sizeof current;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&cell));
    if (strcmp(current, text) == 0)
        return;
    cell.pszText = const_cast<char*>(text);
    SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&cell));
    UpdateWindow(list);
}

// The driver cell of g_dialogModels[index] waits for a new answer.
void WantDriverStatus(HWND dialog, ManageDriversState* state, int index)
{
    state->driverWanted[index] = true;
    WriteCell(ListOf(dialog), g_dialogModels[index].row, COLUMN_DRIVER, kChecking);
}

// Asks the worker for every row's device status, then for the driver statuses that are wanted.
void StartRefresh(ManageDriversState* state)
{
    std::vector<StatusQuestion> questions;
    for (int index = 0; index < kModelRows; ++index)
        questions.push_back({g_dialogModels[index].row, g_dialogModels[index].modelId, STATUS_DEVICE});
    for (int index = 0; index < kModelRows; ++index) {
        if (state->driverWanted[index])
            questions.push_back({g_dialogModels[index].row, g_dialogModels[index].modelId, STATUS_DRIVER});
    }
    state->refresh->Start(std::move(questions));
}

// Writes the answers that have come.
void OnStatusAnswers(HWND dialog, ManageDriversState* state)
{
    HWND list = ListOf(dialog);
    for (const StatusAnswer& answer : state->refresh->TakeAnswers()) {
        WriteCell(list, answer.row, answer.column, answer.text);
        if (answer.column != STATUS_DRIVER)
            continue;
        for (int index = 0; index < kModelRows; ++index) {
            if (g_dialogModels[index].row == answer.row)
                state->driverWanted[index] = false;
        }
    }
}

// Shows the step an action is in, or nothing.
void ShowStatusLine(HWND dialog, const char* text)
{
    HWND line = GetDlgItem(dialog, IDC_MANAGE_DRIVERS_STATUS);
    SetWindowTextA(line, text);
    UpdateWindow(line);
}

void ShowDriverStep(void* dialog, int modelId, DriverStep step)
{
    ShowStatusLine(static_cast<HWND>(dialog), DriverStepText(step, ModelName(modelId)).c_str());
}

// The four actions need the rights and a checked row.
void UpdateActionButtons(HWND dialog)
{
    const bool enable = g_isAdministrator && CheckedRowCount(ListOf(dialog)) > 0;
    for (int id : kActionButtons)
        EnableWindow(GetDlgItem(dialog, id), enable);
}

void Repaint(HWND dialog)
{
    InvalidateRect(dialog, nullptr, TRUE);
    UpdateWindow(dialog);
}

// The refresh that runs is dropped and the action waits (the dialog answering meanwhile) for
// the question in progress to end: what the action changes is asked again after it, and the
// worker holds none of the files and servers the action works on.
void EnterBusyState(HWND dialog, ManageDriversState* state)
{
    state->busy = true;
    KillTimer(dialog, MANAGE_DRIVERS_TIMER);
    state->refresh->Cancel();
    for (int id : kBusyControls)
        EnableWindow(GetDlgItem(dialog, id), FALSE);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    Repaint(dialog);
    StatusRefresh* refresh = state->refresh.get();
    RunAnswering([refresh] { refresh->WaitBetweenQuestions(); });
}

void LeaveBusyState(HWND dialog, ManageDriversState* state)
{
    state->busy = false;
    ShowStatusLine(dialog, "");
    UpdateActionButtons(dialog);
    EnableWindow(ListOf(dialog), TRUE);
    EnableWindow(GetDlgItem(dialog, IDC_MANAGE_DRIVERS_SELECT_ALL), g_isAdministrator);
    EnableWindow(GetDlgItem(dialog, IDC_MANAGE_DRIVERS_CLEAR_ALL), g_isAdministrator);
    EnableWindow(GetDlgItem(dialog, IDCANCEL), TRUE);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    Repaint(dialog);
    StartRefresh(state);
    SetTimer(dialog, MANAGE_DRIVERS_TIMER, kRefreshAfterActionMs, nullptr);
}

// The busy state for one action's scope, left also when the action throws.
class BusyScope {
public:
    BusyScope(HWND dialog, ManageDriversState* state) : m_dialog(dialog), m_state(state)
    {
        EnterBusyState(dialog, state);
    }
    ~BusyScope() { LeaveBusyState(m_dialog, m_state); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    HWND m_dialog;
    ManageDriversState* m_state;
};

// After an action: disabling the focused control while busy, and the boxes owned by the
// dialog, left the focus elsewhere or nowhere (and a screen reader with nothing to say). The
// control that had it gets it back, or the list when that control is disabled now.
void RestoreFocus(HWND dialog, HWND focus)
{
    if (!IsWindow(dialog))
        return;
    if (!focus || !IsChild(dialog, focus) || !IsWindowEnabled(focus) || !IsWindowVisible(focus))
        focus = ListOf(dialog);
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
}

// A removal list freed at the end of scope.
struct OwnedRemovalList {
    RemovalList list = nullptr;
    ~OwnedRemovalList() { FreeRemovalList(list); }
};

// A progress dialog ended at the end of scope.
struct ProgressScope {
    ProgressTask* task;
    ~ProgressScope() { EndProgressTask(task); }
};

// How many checked models have a device attached, asked on a thread of its own: device
// enumerations can take seconds, and the dialog goes on answering meanwhile.
int ConnectedCheckedModels(HWND dialog)
{
    HWND list = ListOf(dialog);
    std::vector<int> models;
    for (const DialogModelEntry* entry = g_dialogModels; entry->modelId != -1; ++entry) {
        if (IsRowChecked(list, entry->row) && entry->modelId != 0)
            models.push_back(entry->modelId);
    }
    int connected = 0;
    ShowStatusLine(dialog, "Looking for attached scanners...");
    RunAnswering([&] {
        for (int modelId : models)
            connected += ModelIsDeviceConnected(modelId) ? 1 : 0;
    });
    ShowStatusLine(dialog, "");
    return connected;
}

// Asks the user to disconnect the checked models' devices while any is attached. True when
// none is (any more); false when the user cancels. The dialog is busy meanwhile.
bool ConfirmNoDevicesConnected(HWND dialog)
{
    while (ConnectedCheckedModels(dialog) > 0) {
        if (MessageBoxA(dialog,
                        "One or more scanner devices that you wish to modify are currently powered on "
                        "and connected to your PC. Please disconnect and/or power them off before "
                        "proceeding.",
                        "Warning", MB_OKCANCEL) != IDOK)
            return false;
    }
    return true;
}

// What became of one model in an install or removal.
struct ModelOutcome {
    int modelId;
    bool ok;
    DriverRun run;
};

// One box for the whole run: each model's outcome, and the restart when any model needs one.
void ShowOutcomes(HWND dialog, const std::vector<ModelOutcome>& outcomes, bool install)
{
    if (outcomes.empty())
        return;
    std::string text;
    bool allOk = true;
    bool restart = false;
    for (const ModelOutcome& outcome : outcomes) {
        text += std::string(ModelName(outcome.modelId)) + ": " + DriverRunOutcome(outcome.run, outcome.ok, install) + "\n";
        allOk = allOk && outcome.ok;
        restart = restart || outcome.run.reboot != 0;
    }
    if (restart) {
        text += "\nWindows must be restarted before the scanner is used.";
        RememberRestartRequest();   // for the checkup, until the system starts again
    }
    else
        text.pop_back();
    MessageBoxA(dialog, text.c_str(), install ? kInstallResultCaption : kRemoveResultCaption,
                MB_OK | (allOk ? MB_ICONINFORMATION : MB_ICONWARNING));
}

// Install or remove the driver of every checked model, in list order, then say what became of
// each.
void RunPackageAction(HWND dialog, ManageDriversState* state, bool install)
{
    std::vector<ModelOutcome> outcomes;
    {
        BusyScope busy(dialog, state);
        if (!ConfirmNoDevicesConnected(dialog))
            return;
        HWND list = ListOf(dialog);
        for (int index = 0; index < kModelRows; ++index) {
            const DialogModelEntry& entry = g_dialogModels[index];
            if (!IsRowChecked(list, entry.row))
                continue;
            ModelOutcome outcome = {entry.modelId, false, DriverRun()};
            outcome.run.onStep = ShowDriverStep;
            outcome.run.context = dialog;
            outcome.ok = install ? ModelInstallDriver(entry.modelId, &outcome.run)
                                 : ModelRemoveDriver(entry.modelId, DRIVER_ALL_GENERATIONS, &outcome.run);
            outcomes.push_back(outcome);
            WantDriverStatus(dialog, state, index);
        }
    }
    ShowOutcomes(dialog, outcomes, install);
}

// Reset (registry keys only) or annihilate: gather the checked models' traces behind the
// progress dialog, put the list on the clipboard and let the user confirm it.
void RunCleanupAction(HWND dialog, ManageDriversState* state, bool registryOnly)
{
    BusyScope busy(dialog, state);
    if (!ConfirmNoDevicesConnected(dialog))
        return;
    if (IsVistaOrLater()
        && MessageBoxA(dialog,
                       "Your PC is running Windows Vista or later.  The selection function will most "
                       "likely no work as expected on this operating system.  Do you wish to continue?",
                       "Warning", MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    HWND list = ListOf(dialog);
    OwnedRemovalList removals;
    bool copied = false;
    {
        ProgressScope progress = {StartProgressTask(g_hInstance, nullptr, IDD_PROGRESS, IDC_PROGRESS_TEXT,
                                                    IDC_PROGRESS_BAR)};
        SetProgressTaskRange(progress.task, 5);
        for (const DialogModelEntry* entry = g_dialogModels; entry->modelId != -1; ++entry) {
            if (!IsRowChecked(list, entry->row))
                continue;
            StepProgressTask(progress.task);
            removals.list = ModelCollectRemovals(entry->modelId, registryOnly, DRIVER_ALL_GENERATIONS,
                                                 removals.list);
        }
        copied = CopyRemovalListToClipboard(dialog, removals.list);
    }
    RemovalRequest request = {removals.list, registryOnly, copied};
    ShowConfirmRemovalDialog(dialog, &request);
    for (int index = 0; index < kModelRows; ++index) {
        if (IsRowChecked(list, g_dialogModels[index].row))
            WantDriverStatus(dialog, state, index);
    }
}

void AddColumn(HWND list, int index, const char* title)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = 100;
    column.pszText = const_cast<char*>(title);
    SendMessageA(list, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
}

void OnInitDialog(HWND dialog)
{
    std::unique_ptr<ManageDriversState> owned(new ManageDriversState);
    owned->refresh.reset(new StatusRefresh(dialog, WM_STATUS_ANSWERS));
    ManageDriversState* state = owned.release();
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    SetDialogCaption(dialog, "Manage Scanner Device Drivers");

    HWND list = ListOf(dialog);
    const DWORD styles = LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES;
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
    AddColumn(list, COLUMN_SCANNER, "Scanner Type");
    AddColumn(list, COLUMN_DRIVER, "Driver Status");
    AddColumn(list, COLUMN_DEVICE, "Device Status");
    for (DialogModelEntry* entry = g_dialogModels; entry->modelId != -1; ++entry) {
        LVITEMA row = {};
        row.mask = LVIF_TEXT;
        row.iItem = static_cast<int>(entry - g_dialogModels);
        row.pszText = const_cast<char*>(ModelName(entry->modelId));
        entry->row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row)));
    }
    for (int index = 0; index < kModelRows; ++index) {
        WantDriverStatus(dialog, state, index);
        WriteCell(list, g_dialogModels[index].row, COLUMN_DEVICE, kChecking);
    }

    for (int id : kActionButtons)
        EnableWindow(GetDlgItem(dialog, id), g_isAdministrator);
    EnableWindow(GetDlgItem(dialog, IDC_MANAGE_DRIVERS_SELECT_ALL), g_isAdministrator);
    EnableWindow(GetDlgItem(dialog, IDC_MANAGE_DRIVERS_CLEAR_ALL), g_isAdministrator);
    SetTimer(dialog, MANAGE_DRIVERS_TIMER, kFirstRefreshMs, nullptr);
}

// Each tick asks for the device column and for the driver cells still waiting (all of them on
// the first tick: they need INF store searches). A tick that comes while the worker is still
// answering is skipped.
void OnTimer(HWND dialog, ManageDriversState* state)
{
    if (state->firstTick) {
        state->firstTick = false;
        KillTimer(dialog, MANAGE_DRIVERS_TIMER);
        SetTimer(dialog, MANAGE_DRIVERS_TIMER, kRefreshMs, nullptr);
    }
    if (!state->refresh->Running())
        StartRefresh(state);
}

INT_PTR OnCommand(HWND dialog, ManageDriversState* state, int id)
{
    // While an action runs, this thread still answers messages (the installer is waited for
    // that way): whatever arrives then, from the keyboard or the close box, is not acted on.
    if (state->busy)
        return TRUE;
    HWND list = ListOf(dialog);
    switch (id) {
    case IDC_MANAGE_DRIVERS_SELECT_ALL:
        SetAllChecks(list, kChecked);
        return TRUE;
    case IDC_MANAGE_DRIVERS_CLEAR_ALL:
        SetAllChecks(list, kUnchecked);
        return TRUE;
    case IDC_MANAGE_DRIVERS_INSTALL:
    case IDC_MANAGE_DRIVERS_REMOVE:
    case IDC_MANAGE_DRIVERS_RESET:
    case IDC_MANAGE_DRIVERS_ANNIHILATE: {
        if (!g_isAdministrator || CheckedRowCount(list) == 0)
            return TRUE;   // the buttons are disabled then; a sent command does nothing either
        HWND focus = GetFocus();
        if (id == IDC_MANAGE_DRIVERS_INSTALL || id == IDC_MANAGE_DRIVERS_REMOVE)
            RunPackageAction(dialog, state, id == IDC_MANAGE_DRIVERS_INSTALL);
        else
            RunCleanupAction(dialog, state, id == IDC_MANAGE_DRIVERS_RESET);
        RestoreFocus(dialog, focus);
        return TRUE;
    }
    case IDCANCEL:
        KillTimer(dialog, MANAGE_DRIVERS_TIMER);
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

const char kInstallResultCaption[] = "Driver Installation";
const char kRemoveResultCaption[] = "Driver Removal";

bool IsVistaOrLater()
{
    DWORD major = 0;
    DWORD minor = 0;
    CurrentSystemFacts().getWindowsVersion(&major, &minor);
    return major >= 6;
}

INT_PTR CALLBACK ManageDriversDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    ManageDriversState* state = StateOf(dialog);
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_DESTROY:
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        delete state;
        return FALSE;
    case WM_TIMER:
        if (state && !state->busy)
            OnTimer(dialog, state);
        return TRUE;
    case WM_STATUS_ANSWERS:
        if (state)
            OnStatusAnswers(dialog, state);
        return TRUE;
    case WM_SETCURSOR:
        // Not while a box or the confirmation dialog waits for the user (the dialog is
        // disabled then).
        if (!state || !state->busy || !IsWindowEnabled(dialog))
            return FALSE;
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_NOTIFY:
        if (state && !state->busy && wParam == IDC_MANAGE_DRIVERS_LIST)
            UpdateActionButtons(dialog);
        return FALSE;
    case WM_COMMAND:
        return state ? OnCommand(dialog, state, LOWORD(wParam)) : FALSE;
    }
    return FALSE;
}

void ShowManageDriversDialog()
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    ShowModalDialog(IDD_MANAGE_DRIVERS, nullptr, GuardedDialogProc<ManageDriversDialog>, 0);
}
