// Shows the grid control as the README pictures it, for SECONDS seconds (default 8): a title,
// header letters, row numbers, check, text, drop-list and right-aligned cells, the current row
// selected with the focus, and the tooltip over a cell. With "keys" after the seconds, the grid
// as a keyboard user sees it in the Send Files dialog: no row highlight, the focus frame on the
// current cell, reached with the arrow keys, and its tick set with Space.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "grid.h"

namespace {

const int kGridId = 500;
const UINT_PTR kPointTimer = 1;
const UINT_PTR kEndTimer = 2;

struct Row {
    const char* send;
    const char* file;
    const char* action;
    const char* size;
};

const Row kRows[] = {
    {"TRUE", "report_applications.xml", "Send", "212 K"},
    {"TRUE", "report_processes.xml", "Send", "48 K"},
    {"FALSE", "FDR_20240611.fdr", "Later", "3 M"},
    {"TRUE", "setupapi.dev.log", "Send", "1 M"},
    {"FALSE", "crash_20240602.dmp", "Skip", "17 M"},
    {"TRUE", "HKLM_Software.reg", "Send", "96 K"},
    {"FALSE", "Application.evt", "Later", "512 K"},
};

HWND g_grid = nullptr;
bool g_keys = false;  // the keyboard picture: no tooltip, no row highlight

void SetCell(int column, int row, const char* text, int type, int alignment)
{
    GridCellRef ref = { column, row };
    GridCellInfo info = {};
    info.mask = GRID_CIF_TEXT | GRID_CIF_TYPE | GRID_CIF_ALIGN | GRID_CIF_READONLY;
    info.text = text;
    info.type = type;
    info.alignment = alignment;
    info.readOnly = column == 2 || column == 4;
    SendMessageA(g_grid, GRID_SET_CELL, reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(&info));
}

void FillGrid()
{
    SendMessageA(g_grid, GRID_SET_SIZE, 0, 4);
    SendMessageA(g_grid, GRID_SET_COLUMN_WIDTH, 0, 30);
    SendMessageA(g_grid, GRID_SET_COLUMN_WIDTH, 1, 50);
    SendMessageA(g_grid, GRID_SET_COLUMN_WIDTH, 2, 200);
    SendMessageA(g_grid, GRID_SET_COLUMN_WIDTH, 3, 90);
    SendMessageA(g_grid, GRID_SET_COLUMN_WIDTH, 4, 70);
    SendMessageA(g_grid, GRID_SET_READONLY_BKCOLOR, 0xF4F4F4, 0);
    for (int i = 0; i < static_cast<int>(sizeof kRows / sizeof kRows[0]); ++i) {
        SetCell(1, i + 1, kRows[i].send, GRID_CELL_CHECK, GRID_ALIGN_CENTER);
        SetCell(2, i + 1, kRows[i].file, GRID_CELL_TEXT, GRID_ALIGN_LEFT);
        SetCell(3, i + 1, kRows[i].action, GRID_CELL_DROPLIST, GRID_ALIGN_LEFT);
        SetCell(4, i + 1, kRows[i].size, GRID_CELL_TEXT, GRID_ALIGN_RIGHT);
    }
    GridCellRef current = { 3, 4 };
    SendMessageA(g_grid, GRID_SET_CURRENT_CELL, reinterpret_cast<WPARAM>(&current), GRID_REASON_KEYBOARD);
}

// The keys a user presses in the keyboard picture, sent as the grid receives them: from the
// first cell down to row 3's Send cell, and Space ticks it.
void PressKeys()
{
    SendMessageA(g_grid, GRID_SET_EDITABLE, 1, 0);
    SendMessageA(g_grid, GRID_SET_ROW_HIGHLIGHT, 0, 0);
    GridCellRef first = { 1, 1 };
    SendMessageA(g_grid, GRID_SET_CURRENT_CELL, reinterpret_cast<WPARAM>(&first), GRID_REASON_KEYBOARD);
    const WPARAM keys[] = { VK_DOWN, VK_DOWN, VK_SPACE };
    for (WPARAM key : keys) {
        SendMessageA(g_grid, WM_KEYDOWN, key, 1);
        SendMessageA(g_grid, WM_KEYUP, key, 0xC0000001);
    }
}

LRESULT CALLBACK DemoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        const NMHDR* head = reinterpret_cast<NMHDR*>(lParam);
        if (head->hwndFrom == g_grid && head->code == GRIDN_GET_TOOLTIP) {
            GridGetTooltip* request = reinterpret_cast<GridGetTooltip*>(lParam);
            const int row = request->row;
            if (row >= 1 && row <= static_cast<int>(sizeof kRows / sizeof kRows[0]))
                snprintf(request->text, request->capacity, "%s, %s", kRows[row - 1].file, kRows[row - 1].size);
            return 1;
        }
        return 0;
    }
    case WM_TIMER:
        if (wParam == kPointTimer) {
            // The real pointer over a cell: the grid shows its tooltip there.
            KillTimer(window, kPointTimer);
            RECT cell = {};
            GridCellRef ref = { 2, 6 };
            SendMessageA(g_grid, GRID_GET_CELL_RECT, reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(&cell));
            POINT point = { cell.left + 60, (cell.top + cell.bottom) / 2 };
            ClientToScreen(g_grid, &point);
            SetCursorPos(point.x, point.y);
            SetCursorPos(point.x + 2, point.y);
        } else if (wParam == kEndTimer) {
            DestroyWindow(window);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    const int seconds = atoi(commandLine) > 0 ? atoi(commandLine) : 8;
    g_keys = strstr(commandLine, "keys") != nullptr;
    RegisterGridClass(instance);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DemoWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
    windowClass.lpszClassName = "grid_demo";
    RegisterClassA(&windowClass);
    RECT frame = { 0, 0, 470, 250 };
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExA(0, "grid_demo", "Grid demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    g_grid = CreateWindowExA(WS_EX_CLIENTEDGE, GRID_CLASS_NAME, "Files to send", WS_CHILD | WS_VISIBLE, 10, 10, 450,
                             230, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kGridId)), instance, nullptr);
    FillGrid();
    UpdateWindow(window);
    SetFocus(g_grid);
    if (g_keys) {
        PressKeys();
    } else {
        SendMessageA(g_grid, GRID_CREATE_TOOLTIP, 0, 0);  // after the window is shown, so it stays on top
        SetTimer(window, kPointTimer, 300, nullptr);
    }
    SetTimer(window, kEndTimer, static_cast<UINT>(seconds) * 1000, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    UnregisterGridClass(instance);
    return 0;
}
