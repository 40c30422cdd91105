// The checkup dialog: its grid, the answers as they come, Repair and Copy.
#include "checkup_dialog.h"

#include <stdio.h>

#include <memory>

#include "check_run.h"
#include "clipboard.h"
#include "dialog_caption.h"
#include "dialog_guard.h"
#include "grid.h"
#include "resource.h"

namespace {

// Grid rows and columns are numbered from 1 for the checks, and row 0 holds the headers. So check
// index n shows on grid row n+1, in these four columns.
enum Column { COLUMN_CHECK = 1, COLUMN_STATE = 2, COLUMN_REPAIR = 3, COLUMN_FINDING = 4 };

const char kRepairText[] = "Repair...";

// What one showing of the dialog keeps (DWLP_USER). ShowCheckupDialog owns it; the dialog
// writes the rows' results into it as they come.
struct CheckupState {
    // These point at ShowCheckupDialog's arguments, and the state lives on that function's stack.
    // An index into checks is also the index into lines and answered.
    const std::vector<CheckDefinition>* checks;
    const RepairRunner* repair;
    std::vector<CheckLine> lines;   // one per check, "Checking..." until answered
    // This is false from Ask until OnAnswers stores that row's answer. ShowCheckupDialog returns
    // only the rows still true when the dialog closes.
    std::vector<bool> answered;
    // It is created at WM_INITDIALOG and reset at WM_DESTROY. Answers that come after the reset
    // are dropped by CheckRun's destructor.
    std::unique_ptr<CheckRun> run;
    HWND grid = nullptr;
};

// This is null for messages that come before WM_INITDIALOG stores the pointer, which is why the
// procedure tests state before using it.
CheckupState* StateOf(HWND dialog)
{
    return reinterpret_cast<CheckupState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void SetCell(HWND grid, int column, int row, const char* text)
{
    GridCellRef ref = { column, row };
    GridCellInfo info = {};
    info.mask = GRID_CIF_TEXT | GRID_CIF_TYPE | GRID_CIF_ALIGN | GRID_CIF_READONLY;
    info.type = GRID_CELL_TEXT;
    info.alignment = GRID_ALIGN_LEFT;
    info.readOnly = 1;
    info.text = text;
    SendMessageA(grid, GRID_SET_CELL, reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(&info));
}

// Repair is offered only when all three hold. For example, "Restart pending" has tool 0, so it
// never gets a Repair cell whatever it answers.
bool RowHasRepair(const CheckupState* state, size_t index)
{
    return state->answered[index] && state->lines[index].result.state == CheckState::NeedsRepair
           && (*state->checks)[index].repairTool != 0;
}

// All four cells are rewritten, so a row that is asked again loses its "Repair..." text and its
// old finding at once.
void ShowRow(CheckupState* state, size_t index)
{
    const int row = static_cast<int>(index) + 1;
    const CheckLine& line = state->lines[index];
    SetCell(state->grid, COLUMN_CHECK, row, line.name.c_str());
    SetCell(state->grid, COLUMN_STATE, row, CheckStateText(line.result.state));
    SetCell(state->grid, COLUMN_REPAIR, row, RowHasRepair(state, index) ? kRepairText : "");
    SetCell(state->grid, COLUMN_FINDING, row, line.result.finding.c_str());
}

// The row of the grid's current cell, as an index of the checks; -1 for none.
int CurrentIndex(const CheckupState* state)
{
    // This maps grid rows 1..size to indexes 0..size-1. With 7 checks, row 7 gives 6, while the
    // header row 0 or row 8 gives -1.
    const int row = static_cast<int>(SendMessageA(state->grid, GRID_GET_CURRENT_ROW, 0, 0));
    return row >= 1 && row <= static_cast<int>(state->lines.size()) ? row - 1 : -1;
}

// This runs after each batch of answers, each selection change and each repair, so the Repair
// button and the header follow both the answers and the selection.
void UpdateButtons(HWND dialog, const CheckupState* state)
{
    const int index = CurrentIndex(state);
    EnableWindow(GetDlgItem(dialog, IDC_CHECKUP_REPAIR), index >= 0 && RowHasRepair(state, static_cast<size_t>(index)));
    size_t waiting = 0;
    for (bool answered : state->answered)
        waiting += answered ? 0 : 1;
    // For example, 7 checks with 2 still waiting give "5 of 7 checks have answered".
    char text[128];
    if (waiting)
        snprintf(text, sizeof text, "Checking this computer: %u of %u checks have answered.",
                 static_cast<unsigned>(state->lines.size() - waiting), static_cast<unsigned>(state->lines.size()));
    else
        snprintf(text, sizeof text, "Every check has answered. Choose a row that needs repair and press Repair...");
    SetDlgItemTextA(dialog, IDC_CHECKUP_HEADER, text);
}

// The row is cleared to a default result before CheckRun is asked. That keeps RowHasRepair false
// and the row showing no stale finding until the new answer replaces it.
void Ask(CheckupState* state, size_t index)
{
    state->answered[index] = false;
    state->lines[index].result = CheckResult();
    ShowRow(state, index);
    state->run->Ask(index, (*state->checks)[index]);
}

// This takes the placeholder's screen rectangle and maps its two corners into dialog coordinates.
// It then destroys the placeholder and creates the grid in the same place. It returns null if the
// window cannot be created.
HWND CreateCheckupGrid(HWND dialog)
{
    HWND placeholder = GetDlgItem(dialog, IDC_CHECKUP_PLACEHOLDER);
    RECT place = {};
    GetWindowRect(placeholder, &place);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    DestroyWindow(placeholder);
    HWND grid = CreateWindowExA(WS_EX_CLIENTEDGE, GRID_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, place.left,
                                place.top, place.right - place.left, place.bottom - place.top, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_CHECKUP_GRID)),
                                reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), nullptr);
    if (!grid)
        return nullptr;
    // In the tab order where the placeholder was: right after the header line.
    SetWindowPos(grid, GetDlgItem(dialog, IDC_CHECKUP_HEADER), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageA(grid, GRID_SET_READONLY_BKCOLOR, 0xFFFFFF, 0);
    SendMessageA(grid, GRID_SET_AUTO_SIZE, 0, 0);
    SendMessageA(grid, GRID_SHOW_COLUMN_LETTERS, 0, 0);
    SendMessageA(grid, GRID_SET_COLUMN_RESIZE, 1, 0);
    SendMessageA(grid, GRID_SET_SNAP_HEIGHT, 0, 0);
    SendMessageA(grid, GRID_SET_ROW_HIGHLIGHT, 1, 0);
    SendMessageA(grid, GRID_SET_COLUMN_WIDTH, 0, 0);
    return grid;
}

// The grid is sized to one row per check and four columns, with the headers written into row 0.
// This is called once, before any check is asked.
void FillGrid(CheckupState* state)
{
    HWND grid = state->grid;
    SendMessageA(grid, GRID_CLEAR, 0, 0);
    SendMessageA(grid, GRID_SET_SIZE, static_cast<WPARAM>(state->lines.size()), 4);
    const char* const headers[] = { "Check", "State", "Repair", "Finding" };
    for (int column = 1; column <= 4; ++column)
        SetCell(grid, column, 0, headers[column - 1]);
    // Wide enough for "USB selective suspend", "Too little space" and "Repair..." whole; the
    // finding takes the rest.
    SendMessageA(grid, GRID_SET_COLUMN_WIDTH, COLUMN_CHECK, 200);
    SendMessageA(grid, GRID_SET_COLUMN_WIDTH, COLUMN_STATE, 150);
    SendMessageA(grid, GRID_SET_COLUMN_WIDTH, COLUMN_REPAIR, 95);
    for (size_t index = 0; index < state->lines.size(); ++index)
        ShowRow(state, index);
}

// One post may find several answers, or none if an earlier post already took them. An answer whose
// row lies beyond the lines is skipped. The header and buttons are updated once per batch.
void OnAnswers(HWND dialog, CheckupState* state)
{
    for (CheckAnswer& answer : state->run->TakeAnswers()) {
        if (answer.row >= state->lines.size())
            continue;
        state->lines[answer.row].result = std::move(answer.result);
        state->answered[answer.row] = true;
        ShowRow(state, answer.row);
    }
    UpdateButtons(dialog, state);
}

// The row is tested again at the press rather than trusting the button's state. When no runner is
// set, the tool is skipped but the row is still checked again.
void OnRepair(HWND dialog, CheckupState* state)
{
    const int index = CurrentIndex(state);
    if (index < 0 || !RowHasRepair(state, static_cast<size_t>(index)))
        return;
    const int tool = (*state->checks)[static_cast<size_t>(index)].repairTool;
    if (*state->repair) {
        // The tool's own dialogs and boxes are modal to their own windows: this one waits.
        EnableWindow(dialog, FALSE);
        (*state->repair)(dialog, tool);
        EnableWindow(dialog, TRUE);
        SetForegroundWindow(dialog);
    }
    // Checking the row again after the tool shows whether the repair took.
    Ask(state, static_cast<size_t>(index));
    UpdateButtons(dialog, state);
}

// This copies every line, including rows still waiting in their cleared state. ShowCheckupDialog's
// return keeps only the answered rows.
void OnCopy(HWND dialog, const CheckupState* state)
{
    if (!CopyTextToClipboard(dialog, FormatCheckList(state->lines).c_str()))
        MessageBoxA(dialog, "The list could not be put on the clipboard.", "Check This Computer", MB_OK | MB_ICONWARNING);
}

INT_PTR OnNotify(HWND dialog, CheckupState* state, const NMHDR* header)
{
    if (header->idFrom == IDC_CHECKUP_GRID && header->code == GRIDN_SELCHANGE)
        UpdateButtons(dialog, state);
    return FALSE;
}

} // namespace

INT_PTR CALLBACK CheckupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    CheckupState* state = StateOf(dialog);
    switch (message) {
    case WM_INITDIALOG: {
        state = reinterpret_cast<CheckupState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
        SetDialogCaption(dialog, "Check This Computer");
        state->grid = CreateCheckupGrid(dialog);
        FillGrid(state);
        // The grid is filled before the checks are asked, because Ask writes each row's cells.
        // Answers are posted, so they are handled only after WM_INITDIALOG returns.
        state->run.reset(new CheckRun(dialog, WM_CHECKUP_ANSWERS));
        for (size_t index = 0; index < state->lines.size(); ++index)
            Ask(state, index);
        UpdateButtons(dialog, state);
        return TRUE;
    }
    case WM_CHECKUP_ANSWERS:
        // This guards against both a missing state and a run already reset by WM_DESTROY.
        if (state && state->run)
            OnAnswers(dialog, state);
        return TRUE;
    case WM_NOTIFY:
        return state ? OnNotify(dialog, state, reinterpret_cast<const NMHDR*>(lParam)) : FALSE;
    case WM_COMMAND:
        if (!state)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_CHECKUP_REPAIR:
            OnRepair(dialog, state);
            return TRUE;
        case IDC_CHECKUP_COPY:
            OnCopy(dialog, state);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            // OK and Cancel both close the dialog the same way. ShowCheckupDialog ignores the
            // result and returns the answered list either way.
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // The run stops with the dialog: answers that come later have no window to go to.
        if (state)
            state->run.reset();
        return FALSE;
    }
    return FALSE;
}

std::string ShowCheckupDialog(HWND owner, const std::vector<CheckDefinition>& checks, const RepairRunner& repair)
{
    CheckupState state;
    state.checks = &checks;
    state.repair = &repair;
    // Each line starts with the check's name and a default result. The answered flags start false,
    // one per check.
    for (const CheckDefinition& check : checks)
        state.lines.push_back({check.name, CheckResult()});
    state.answered.assign(checks.size(), false);
    ShowModalDialog(IDD_CHECKUP, owner, GuardedDialogProc<CheckupDialogProc>, reinterpret_cast<LPARAM>(&state));
    // Only answered rows are kept. For example, 7 checks with 2 still running at close give a list
    // of 5.
    std::vector<CheckLine> answered;
    for (size_t index = 0; index < state.lines.size(); ++index) {
        if (state.answered[index])
            answered.push_back(state.lines[index]);
    }
    return FormatCheckList(answered);
}
