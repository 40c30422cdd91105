// A real grid in a real parent window for the grid's tests: the parent records every
// notification (code and fields, in order) and answers each code as the test says; helpers
// send the grid's messages, read its pixels and pump the queue.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "grid.h"

const int kGridId = 500;

// One notification as the parent saw it. Fields that a code does not have stay 0 / empty.
struct Notice {
    UINT code = 0;
    int column = 0;       // column / oldColumn
    int row = 0;          // row / oldRow
    int newColumn = 0;    // GRIDN_SELCHANGE
    int newRow = 0;
    int value = 0;        // reason, width, endChar, capacity
    int extra = 0;        // startX, stored
    std::string text;     // END_EDIT, DRAW_HEADER, DRAW_CELL, DRAW_TITLE texts
    RECT rect = {};
};

std::string NoticeName(UINT code);

class GridHost {
public:
    // A visible top-level parent with a client area of `width` x `height` and a grid child
    // filling it (or of the size given).
    explicit GridHost(int width = 400, int height = 300, DWORD gridStyle = WS_CHILD | WS_VISIBLE,
                      DWORD gridExStyle = 0);
    ~GridHost();
    GridHost(const GridHost&) = delete;
    GridHost& operator=(const GridHost&) = delete;

    HWND grid() const { return m_grid; }
    HWND parent() const { return m_parent; }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    LRESULT SendRef(UINT message, int column, int row, LPARAM lParam = 0) const;
    LRESULT SetText(int column, int row, const char* text) const;
    // Sets text, type, alignment and read-only as the Send Files dialog does (mask 0x0F).
    LRESULT SetCell(int column, int row, const char* text, int type = GRID_CELL_TEXT, int alignment = 0,
                    bool readOnly = false) const;
    // The cell's text through GRID_GET_CELL_TEXT; "<absent>" when the grid answers -1.
    std::string Text(int column, int row) const;
    GridCellRef Current() const;
    GridCellRef TopLeft() const;
    RECT CellRect(int column, int row) const;

    // Paints the grid now and reads one pixel of its client area as 0xBBGGRR.
    COLORREF Pixel(int x, int y);
    void Paint();

    // Notifications seen so far, in order; Clear forgets them.
    const std::vector<Notice>& notices() const { return m_notices; }
    std::vector<Notice> Only(UINT code) const;
    std::vector<UINT> Codes() const;  // without the drawing and resize codes
    void Clear() { m_notices.clear(); }

    // The parent's answer to a code (0 unless set), or a function that answers it.
    void Answer(UINT code, LRESULT result) { m_answers[code] = result; }
    void OnNotice(UINT code, std::function<LRESULT(NMHDR*)> handler) { m_handlers[code] = std::move(handler); }
    // Whether the drawing notifications are recorded (off by default: they are many).
    void RecordDrawing(bool on) { m_recordDrawing = on; }

    static LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT OnNotify(NMHDR* head);

    HWND m_parent = nullptr;
    HWND m_grid = nullptr;
    std::vector<Notice> m_notices;
    std::map<UINT, LRESULT> m_answers;
    std::map<UINT, std::function<LRESULT(NMHDR*)>> m_handlers;
    bool m_recordDrawing = false;
};

// Registers the grid class for this process once.
void EnsureGridClass();

// Dispatches this thread's pending messages (a few rounds, so that posted follow-ups run too).
void Flush();

// Posts a key press (WM_KEYDOWN, and WM_CHAR where the key gives a character, as
// TranslateMessage would) to `window` and dispatches it.
void PressKey(HWND window, UINT key);

// The extent of `text` in a font like the grid's own ones (no face name, the given height and
// weight), as the grid measures its texts: cells 16/100, headers 18/900, the title 20/900.
SIZE OwnFontExtent(int height, int weight, const std::string& text);

// Free GDI object slots of this process, counted by creating pens until creation fails
// (GetGuiResources is a stub in Wine). The pens are deleted again.
int FreeGdiSlots();
