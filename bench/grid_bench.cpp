// Grid benchmark: the grid against a report-style list view in one window, with the same font
// and the same 32,000 rows of four cells filled the way the Send Files dialog fills its grid.
// Runs alternate between the two; prints medians of fill time, first-page paint, jump to the
// last row, last-page paint and working set, the grid's last-page paint against a 10-row
// grid's first page, and ends with "grid ratio R" (the grid's fill time over the list view's).
//   grid_bench [RUNS]
#define PSAPI_VERSION 2  // GetProcessMemoryInfo from kernel32 (K32GetProcessMemoryInfo)
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "grid.h"

namespace {

const int kRows = 32000;
const int kSmallRows = 10;
const int kWidth = 560;
// A page of 8 rows below the header (21 pixels each, 4 for the client edge): the 10-row grid
// has a vertical scroll bar too, so both grids paint the same rows and frame.
const int kPageRows = 8;
const int kHeight = 21 * (kPageRows + 1) + 4;
const char kWindowClass[] = "SupportalGridBench";

struct Entry {
    std::string check;
    std::string size;
    std::string description;
    std::string file;
};

// What the Send Files dialog shows for a catalogue: a tick, a size, a description, a file name.
std::vector<Entry> MakeEntries(int count)
{
    static const char* const descriptions[] = { "Crash dump", "Recorder log", "Setup log", "System report", "" };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        char size[32];
        char file[64];
        const long long bytes = 1000LL + 7919LL * i;
        snprintf(size, sizeof size, "%lld K", (bytes + 1023) >> 10);
        snprintf(file, sizeof file, "FDR_%04d%02d%02d_%05d.log", 2020 + i % 5, 1 + i % 12, 1 + i % 28, i);
        entries.push_back(Entry{ i % 3 ? "FALSE" : "TRUE", size, descriptions[i % 5], file });
    }
    return entries;
}

double WorkingSetMb()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.WorkingSetSize / (1024.0 * 1024.0);
}

void Pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Repaints a whole control now, frame and scroll bars included, and returns the milliseconds
// it took.
double TimePaint(HWND control)
{
    Pump();
    const double start = NowMs();
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
    GdiFlush();
    return NowMs() - start;
}

// The grid as the Send Files dialog creates it.
HWND CreateSendFilesStyleGrid(HWND parent, int x)
{
    HWND grid = CreateWindowExA(WS_EX_CLIENTEDGE, GRID_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, 0,
                                kWidth, kHeight, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(500)),
                                GetModuleHandleA(nullptr), nullptr);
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

void SetGridCell(HWND grid, int column, int row, const std::string& text, int type, int alignment, bool readOnly)
{
    GridCellRef ref = { column, row };
    GridCellInfo info = {};
    info.mask = GRID_CIF_TEXT | GRID_CIF_TYPE | GRID_CIF_ALIGN | GRID_CIF_READONLY;
    info.text = text.c_str();
    info.type = type;
    info.alignment = alignment;
    info.readOnly = readOnly;
    SendMessageA(grid, GRID_SET_CELL, reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(&info));
}

// The Send Files dialog's fill: clear, four headers, a wider description column, then each
// entry's four cells in order. Returns the milliseconds it took.
double FillGrid(HWND grid, const std::vector<Entry>& entries)
{
    const double start = NowMs();
    SendMessageA(grid, GRID_CLEAR, 0, 0);
    const char* const headers[] = { "Send", "Size", "Description", "File" };
    for (int column = 1; column <= 4; ++column)
        SetGridCell(grid, column, 0, headers[column - 1], GRID_CELL_TEXT, GRID_ALIGN_LEFT, true);
    SendMessageA(grid, GRID_SET_COLUMN_WIDTH, 3, 150);
    for (size_t i = 0; i < entries.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        SetGridCell(grid, 1, row, entries[i].check, GRID_CELL_CHECK, GRID_ALIGN_CENTER, false);
        SetGridCell(grid, 2, row, entries[i].size, GRID_CELL_TEXT, GRID_ALIGN_RIGHT, true);
        SetGridCell(grid, 3, row, entries[i].description, GRID_CELL_TEXT, GRID_ALIGN_LEFT, true);
        SetGridCell(grid, 4, row, entries[i].file, GRID_CELL_TEXT, GRID_ALIGN_LEFT, true);
    }
    return NowMs() - start;
}

HWND CreateListView(HWND parent, int x, HFONT font)
{
    HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS,
                                x, 0, kWidth, kHeight, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(501)),
                                GetModuleHandleA(nullptr), nullptr);
    SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const char* const headers[] = { "Send", "Size", "Description", "File" };
    const int widths[] = { 60, 80, 150, 200 };
    for (int column = 0; column < 4; ++column) {
        LVCOLUMNA info = {};
        info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        info.fmt = column == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        info.cx = widths[column];
        info.pszText = const_cast<char*>(headers[column]);
        SendMessageA(list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&info));
    }
    return list;
}

// The same rows in the list view, filled as a list-view user would: drawing switched off
// around the fill, the item count announced, one item and three subitem texts per row.
double FillListView(HWND list, const std::vector<Entry>& entries)
{
    const double start = NowMs();
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    SendMessageA(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(entries.size()), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<char*>(entries[i].check.c_str());
        const int index = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        const std::string* texts[] = { &entries[i].size, &entries[i].description, &entries[i].file };
        for (int sub = 1; sub <= 3; ++sub) {
            LVITEMA text = {};
            text.iSubItem = sub;
            text.pszText = const_cast<char*>(texts[sub - 1]->c_str());
            SendMessageA(list, LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&text));
        }
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    return NowMs() - start;
}

double JumpGrid(HWND grid)
{
    GridCellRef last = { 1, kRows };
    const double start = NowMs();
    SendMessageA(grid, GRID_SET_CURRENT_CELL, reinterpret_cast<WPARAM>(&last), GRID_REASON_KEYBOARD);
    return NowMs() - start;
}

double JumpListView(HWND list)
{
    LVITEMA state = {};
    state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    state.state = LVIS_FOCUSED | LVIS_SELECTED;
    const double start = NowMs();
    SendMessageA(list, LVM_SETITEMSTATE, kRows - 1, reinterpret_cast<LPARAM>(&state));
    SendMessageA(list, LVM_ENSUREVISIBLE, kRows - 1, FALSE);
    return NowMs() - start;
}

void ResetGridTop(HWND grid)
{
    GridCellRef first = { 1, 1 };
    SendMessageA(grid, GRID_SET_CURRENT_CELL, reinterpret_cast<WPARAM>(&first), GRID_REASON_KEYBOARD);
    Pump();
}

struct Timings {
    std::vector<double> fill, firstPaint, jump, lastPaint;
};

void PrintRow(const char* label, const Timings& grid, const Timings& list, std::vector<double> Timings::*field)
{
    printf("%-22s %12.2f ms %12.2f ms %8.2fx\n", label, Median(grid.*field), Median(list.*field),
           Median(list.*field) > 0 ? Median(grid.*field) / Median(list.*field) : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 11;
    INITCOMMONCONTROLSEX controls = { sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);
    RegisterGridClass(GetModuleHandleA(nullptr));
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, kWindowClass, "Grid benchmark", WS_POPUP | WS_VISIBLE, 0, 0, 3 * kWidth + 20,
                                  kHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // The grid's own cell font, given to the list view too.
    HFONT font = CreateFontA(16, 0, 0, 0, 100, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH | FF_MODERN, nullptr);
    HWND grid = CreateSendFilesStyleGrid(window, 0);
    HWND list = CreateListView(window, kWidth + 10, font);
    HWND small = CreateSendFilesStyleGrid(window, 2 * kWidth + 20);
    SendMessageA(grid, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageA(small, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    Pump();

    const std::vector<Entry> entries = MakeEntries(kRows);
    const std::vector<Entry> few(entries.begin(), entries.begin() + kSmallRows);
    FillGrid(small, few);

    // Working sets: each control filled once into fresh memory, the other one still full.
    const double before = WorkingSetMb();
    FillGrid(grid, entries);
    const double afterGrid = WorkingSetMb();
    FillListView(list, entries);
    const double afterList = WorkingSetMb();

    Timings gridTimes;
    Timings listTimes;
    std::vector<double> smallPaint;
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((run + turn) % 2 == 0) {
                ResetGridTop(grid);
                gridTimes.fill.push_back(FillGrid(grid, entries));
                gridTimes.firstPaint.push_back(TimePaint(grid));
                gridTimes.jump.push_back(JumpGrid(grid));
                gridTimes.lastPaint.push_back(TimePaint(grid));
                smallPaint.push_back(TimePaint(small));
            } else {
                listTimes.fill.push_back(FillListView(list, entries));
                listTimes.firstPaint.push_back(TimePaint(list));
                listTimes.jump.push_back(JumpListView(list));
                listTimes.lastPaint.push_back(TimePaint(list));
            }
        }
        fprintf(stderr, "run %d of %d: jump grid %.2f list %.2f, last page grid %.2f list %.2f small %.2f\n", run + 1, runs,
                gridTimes.jump.back(), listTimes.jump.back(), gridTimes.lastPaint.back(), listTimes.lastPaint.back(),
                smallPaint.back());
    }

    printf("grid benchmark: %d rows x 4 columns, a page of %d rows, %d alternating runs, medians (one CPU)\n", kRows,
           kPageRows, runs);
    printf("%-22s %15s %15s %9s\n", "", "grid", "list view", "grid/list");
    PrintRow("fill", gridTimes, listTimes, &Timings::fill);
    PrintRow("first-page paint", gridTimes, listTimes, &Timings::firstPaint);
    PrintRow("jump to the last row", gridTimes, listTimes, &Timings::jump);
    PrintRow("last-page paint", gridTimes, listTimes, &Timings::lastPaint);
    printf("%-22s %12.1f MB %12.1f MB\n", "working set (filled)", afterGrid - before, afterList - afterGrid);
    const double lastPage = Median(gridTimes.lastPaint);
    const double smallFirst = Median(smallPaint);
    printf("grid last-page paint %.2f ms against a %d-row grid's first page %.2f ms: %.2fx\n", lastPage, kSmallRows,
           smallFirst, smallFirst > 0 ? lastPage / smallFirst : 0.0);
    const double fillRatio = Median(gridTimes.fill) / Median(listTimes.fill);
    const double jumpRatio = Median(gridTimes.jump) / Median(listTimes.jump);
    printf("targets: fill %.2fx (at most 1.0x), jump %.2fx (at most 1.0x), last page %.2fx (at most 1.1x)\n",
           fillRatio, jumpRatio, smallFirst > 0 ? lastPage / smallFirst : 0.0);
    printf("grid ratio %.2f\n", fillRatio);

    DestroyWindow(window);
    DeleteObject(font);
    return 0;
}
