// The Send Files dialog. A check box changes only on a mouse selection of its cell or on Space:
// the grid reports every change of its current cell, with the reason, and a click on the header
// row re-selects the current cell "by mouse", which must not toggle anything; Space toggles the
// check cell in the grid itself and reports it (GRIDN_CHECK_TOGGLED).
#include "send_files_dialog.h"

#include <stdio.h>

#include <string>
#include <vector>

#include "additional_files.h"
#include "chosen_files.h"
#include "dialog_caption.h"
#include "dialog_guard.h"
#include "dialog_resizer.h"
#include "file_catalogue.h"
#include "file_size_text.h"
#include "grid.h"
#include "logs_by_date.h"
#include "resource.h"
#include "save_to_file.h"

namespace {

const char kHeaderText[] = "Please choose one or more of the following items to send to Velmora Technical Support";

// What one showing of the dialog keeps (DWLP_USER; freed when the dialog is destroyed).
struct SendFilesState {
    SendFilesCheck check;
    bool headerClicked = false;   // the selection change that follows belongs to a header click
};

SendFilesState* StateOf(HWND dialog)
{
    return reinterpret_cast<SendFilesState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void SetCell(HWND grid, int column, int row, const char* text, int type, int alignment, bool readOnly)
{
    GridCellRef ref = { column, row };
    GridCellInfo info = {};
    info.mask = GRID_CIF_TEXT | GRID_CIF_TYPE | GRID_CIF_ALIGN | GRID_CIF_READONLY;
    info.type = type;
    info.alignment = alignment;
    info.readOnly = readOnly;
    info.text = text;
    SendMessageA(grid, GRID_SET_CELL, reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(&info));
}

// The name and extension of `path`, without drive and folders.
const char* FileNameOf(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/:");
    return path.c_str() + (separator == std::string::npos ? 0 : separator + 1);
}

const char* CheckText(bool send)
{
    return send ? "TRUE" : "FALSE";
}

bool IsSendCellTicked(HWND grid, int row)
{
    GridCellRef ref = { 1, row };
    return SendMessageA(grid, GRID_GET_CHECK, reinterpret_cast<WPARAM>(&ref), 0) == 1;
}

// Files the grid has no rows for are named, and left unticked, rather than sent unseen.
void ReportRowsBeyondGrid(HWND dialog)
{
    const std::string text = RowsBeyondText(UnflagRowsBeyond(g_fileCatalogue, GRID_MAX_ROWS), GRID_MAX_ROWS);
    if (text.empty())
        return;
    UpdateSendTotals(dialog);
    MessageBoxA(dialog, text.c_str(), "Warning", MB_OK | MB_ICONWARNING);
}

void OnInitDialog(HWND dialog, const SendFilesCheck* check)
{
    SendFilesState* state = new SendFilesState;
    if (check)
        state->check = *check;
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    SetDialogCaption(dialog, "Send Files");
    SetDlgItemTextA(dialog, IDC_SENDFILES_HEADER, kHeaderText);
    HWND grid = CreateSendFilesGrid(dialog);

    DialogResizer* resizer = new DialogResizer;
    if (AttachResizer(resizer, dialog)) {
        resizer->splitXPercent = 99;
        resizer->splitYPercent = 50;
        SetControlAnchor(resizer, GetDlgItem(dialog, IDC_SENDFILES_HEADER), 0.0, 1.0, 0.0, 0.0);
        SetControlAnchor(resizer, grid, 0.0, 1.0, 0.0, 1.0);
    } else {
        delete resizer;
    }
    HWND parent = GetParent(dialog);
    if (parent && IsZoomed(parent))
        ShowWindow(dialog, SW_SHOWMAXIMIZED);

    FillSendFilesGrid(grid);
    UpdateSendTotals(dialog);
    ReportRowsBeyondGrid(dialog);
}

// Space toggled a Send cell in the grid: the flag follows the tick, and the totals the flags.
void OnSendCellToggled(HWND dialog, const GridCellNotify& toggled)
{
    if (toggled.column != 1 || toggled.row < 1 || static_cast<size_t>(toggled.row) > g_fileCatalogue.size())
        return;
    const bool send = IsSendCellTicked(toggled.head.hwndFrom, toggled.row);
    // The grid changed only the first letter of the text: the cell reads as after a click.
    GridCellRef ref = { toggled.column, toggled.row };
    SendMessageA(toggled.head.hwndFrom, GRID_SET_CELL_TEXT, reinterpret_cast<WPARAM>(&ref),
                 reinterpret_cast<LPARAM>(CheckText(send)));
    g_fileCatalogue[static_cast<size_t>(toggled.row) - 1].send = send;
    UpdateSendTotals(dialog);
}

// The grid's notifications: selection changes by mouse, and Space on a Send cell.
void OnGridNotify(HWND dialog, const NMHDR* header)
{
    SendFilesState* state = StateOf(dialog);
    if (!state)
        return;
    if (header->code == GRIDN_HEADER_CLICK) {
        // The grid re-selects its current cell next, when it has one.
        const LRESULT row = SendMessageA(header->hwndFrom, GRID_GET_CURRENT_ROW, 0, 0);
        const LRESULT rows = SendMessageA(header->hwndFrom, GRID_GET_ROWS, 0, 0);
        state->headerClicked = row >= 1 && row <= rows;
        return;
    }
    if (header->code == GRIDN_CHECK_TOGGLED) {
        OnSendCellToggled(dialog, *reinterpret_cast<const GridCellNotify*>(header));
        return;
    }
    if (header->code != GRIDN_SELCHANGE)
        return;
    const bool fromHeader = state->headerClicked;
    state->headerClicked = false;
    if (reinterpret_cast<const GridSelChange*>(header)->reason != GRID_REASON_MOUSE || fromHeader)
        return;
    ToggleSendCell(header->hwndFrom, *reinterpret_cast<const GridSelChange*>(header));
    UpdateSendTotals(dialog);
}

// Refills the grid after files were added.
void Refill(HWND dialog)
{
    if (SendFilesState* state = StateOf(dialog))
        state->headerClicked = false;
    FillSendFilesGrid(GetDlgItem(dialog, IDC_SENDFILES_GRID));
    UpdateSendTotals(dialog);
    ReportRowsBeyondGrid(dialog);
}

BOOL OnCommand(HWND dialog, int id)
{
    switch (id) {
    case IDC_SENDFILES_SELECT_ALL:
    case IDC_SENDFILES_UNSELECT_ALL:
        SetAllSendFlags(GetDlgItem(dialog, IDC_SENDFILES_GRID), id == IDC_SENDFILES_SELECT_ALL);
        UpdateSendTotals(dialog);
        return TRUE;
    case IDC_SENDFILES_ADDITIONAL:
        if (AddAdditionalFiles(dialog))
            Refill(dialog);
        return TRUE;
    case IDC_SENDFILES_LOGS_BY_DATE:
        if (ShowLogsByDateDialog(dialog) != 0)
            Refill(dialog);
        return TRUE;
    case IDC_SENDFILES_SEND: {
        // Enter presses the default button even while it is disabled.
        if (!IsWindowEnabled(GetDlgItem(dialog, IDC_SENDFILES_SEND)))
            return TRUE;
        SendFilesState* state = StateOf(dialog);
        if (state && state->check && !state->check(dialog))
            return TRUE;
        EndDialog(dialog, 1);
        return TRUE;
    }
    case IDC_SENDFILES_SAVE: {
        if (!IsWindowEnabled(GetDlgItem(dialog, IDC_SENDFILES_SAVE)))
            return TRUE;
        SendFilesState* state = StateOf(dialog);
        if (state && state->check && !state->check(dialog))
            return TRUE;
        SaveSelectionToFile(dialog, SelectedSources(g_fileCatalogue));
        return TRUE;
    }
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

HWND CreateSendFilesGrid(HWND dialog)
{
    HWND placeholder = GetDlgItem(dialog, IDC_SENDFILES_PLACEHOLDER);
    RECT place = {};
    GetWindowRect(placeholder, &place);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    DestroyWindow(placeholder);

    HWND grid = CreateWindowExA(WS_EX_CLIENTEDGE, GRID_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, place.left,
                                place.top, place.right - place.left, place.bottom - place.top, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_SENDFILES_GRID)),
                                reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), nullptr);
    if (!grid)
        return nullptr;
    // The grid takes the placeholder's place in the tab order too: right after the header line.
    SetWindowPos(grid, GetDlgItem(dialog, IDC_SENDFILES_HEADER), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EnableWindow(grid, TRUE);
    ShowWindow(grid, SW_RESTORE);
    SendMessageA(grid, GRID_SET_READONLY_BKCOLOR, 0xFFFFFF, 0);
    SendMessageA(grid, GRID_SET_SIZE, 1, 4);
    SendMessageA(grid, GRID_SET_AUTO_SIZE, 0, 0);
    SendMessageA(grid, GRID_SHOW_COLUMN_LETTERS, 0, 0);
    SendMessageA(grid, GRID_SET_COLUMN_RESIZE, 1, 0);
    SendMessageA(grid, GRID_SET_SNAP_HEIGHT, 0, 0);
    SendMessageA(grid, GRID_SET_COLUMN_WIDTH, 0, 0);
    SendMessageA(grid, GRID_SET_EDITABLE, 1, 0);
    SendMessageA(grid, GRID_SET_ROW_HIGHLIGHT, 0, 0);
    return grid;
}

void FillSendFilesGrid(HWND grid)
{
    SendMessageA(grid, GRID_CLEAR, 0, 0);
    const char* const headers[] = { "Send", "Size", "Description", "File" };
    for (int column = 1; column <= 4; ++column)
        SetCell(grid, column, 0, headers[column - 1], GRID_CELL_TEXT, GRID_ALIGN_LEFT, true);
    SendMessageA(grid, GRID_SET_COLUMN_WIDTH, 3, 150);
    int row = 0;
    for (const CatalogueEntry& entry : g_fileCatalogue) {
        if (++row > GRID_MAX_ROWS)
            break;
        char size[128];
        FormatFileSize(size, sizeof size, static_cast<long long>(entry.size));
        SetCell(grid, 1, row, CheckText(entry.send), GRID_CELL_CHECK, GRID_ALIGN_CENTER, false);
        SetCell(grid, 2, row, size, GRID_CELL_TEXT, GRID_ALIGN_RIGHT, true);
        SetCell(grid, 3, row, entry.description.c_str(), GRID_CELL_TEXT, GRID_ALIGN_LEFT, true);
        SetCell(grid, 4, row, FileNameOf(entry.path), GRID_CELL_TEXT, GRID_ALIGN_LEFT, true);
    }
}

void UpdateSendTotals(HWND dialog)
{
    // A file ticked in two rows is sent once, so it is counted once.
    const SelectionTotals totals = CountSelection(g_fileCatalogue);
    char text[256];
    SetDlgItemTextA(dialog, IDC_SENDFILES_TOTAL_SIZE, FormatFileSize(text, sizeof text, static_cast<long long>(totals.bytes)));
    snprintf(text, sizeof text, "%u", totals.files);
    SetDlgItemTextA(dialog, IDC_SENDFILES_COUNT, text);
    EnableWindow(GetDlgItem(dialog, IDC_SENDFILES_SEND), totals.files >= 1);
    EnableWindow(GetDlgItem(dialog, IDC_SENDFILES_SAVE), totals.files >= 1);
}

void SetAllSendFlags(HWND grid, bool send)
{
    int row = 0;
    for (CatalogueEntry& entry : g_fileCatalogue) {
        GridCellRef ref = { 1, ++row };
        if (row > GRID_MAX_ROWS)
            break;   // no row, no tick: those files were named and are never sent
        SendMessageA(grid, GRID_SET_CELL_TEXT, reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(CheckText(send)));
        entry.send = send;
    }
}

void ToggleSendCell(HWND grid, const GridSelChange& change)
{
    GridCellRef ref = { change.newColumn, change.newRow };
    GridCellInfo info = {};
    info.mask = GRID_CIF_TEXT | GRID_CIF_TYPE;
    if (SendMessageA(grid, GRID_GET_CELL, reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(&info)) != 1
        || info.type != GRID_CELL_CHECK || ref.row < 1 || static_cast<size_t>(ref.row) > g_fileCatalogue.size())
        return;
    const bool send = SendMessageA(grid, GRID_GET_CHECK, reinterpret_cast<WPARAM>(&ref), 0) == 0;
    SendMessageA(grid, GRID_SET_CELL_TEXT, reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(CheckText(send)));
    g_fileCatalogue[static_cast<size_t>(ref.row) - 1].send = send;
}

INT_PTR CALLBACK SendFilesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog, reinterpret_cast<const SendFilesCheck*>(lParam));
        return TRUE;
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wParam));
    case WM_NOTIFY:
        if (wParam == IDC_SENDFILES_GRID)
            OnGridNotify(dialog, reinterpret_cast<const NMHDR*>(lParam));
        return FALSE;   // the grid's defaults: typed text is not stored, widths stay
    case WM_DESTROY:
        delete StateOf(dialog);
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        return FALSE;
    }
    return FALSE;
}

INT_PTR SendFilesDialog(const SendFilesCheck& check)
{
    const INT_PTR result = ShowModalDialog(IDD_SEND_FILES, nullptr, GuardedDialogProc<SendFilesDialogProc>,
                                           reinterpret_cast<LPARAM>(&check));
    return result == 1 ? 1 : 0;
}
