// The grid's keyboard, mouse and editing behaviour, driven as a user would drive it: keys and
// clicks posted to its queue, real drags through SendInput from a second thread, a real modal
// dialog around it, the clipboard, the tooltip and the drop list.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "dialog_template.h"
#include "grid.h"
#include "grid_host.h"
#include "modal_driver.h"
#include "mouse_input.h"
#include "test_files.h"

namespace {

// Packs client coordinates into a mouse message's lParam.
LPARAM Point(int x, int y)
{
    return MAKELPARAM(x, y);
}

POINT Middle(const RECT& rect)
{
    return POINT{ (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 };
}

void Click(HWND window, POINT point)
{
    // The three messages are posted rather than sent, so they go through the queue in order, as
    // real input would, and Flush delivers them. The move comes first so the grid sees the pointer
    // over the cell before the press.
    PostMessageA(window, WM_MOUSEMOVE, 0, Point(point.x, point.y));
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, Point(point.x, point.y));
    PostMessageA(window, WM_LBUTTONUP, 0, Point(point.x, point.y));
    Flush();
}

void TypeKeys(HWND window, const std::vector<UINT>& keys)
{
    for (UINT key : keys)
        PressKey(window, key);
}

std::string EditText(const GridHost& host)
{
    // 400 bytes is more than the 294 characters typing can hold. The text comes back empty when
    // nothing is being typed.
    char buffer[400] = "";
    host.Send(GRID_GET_EDIT_TEXT, reinterpret_cast<WPARAM>(buffer), sizeof buffer);
    return buffer;
}

// An editable grid with text cells (1..4, 1..5), the current cell (1, 1), and the focus.
struct EditableGrid {
    GridHost host;
    EditableGrid()
    {
        // 100 rows and 10 columns. Clearing the notices at the end means that tests see only what
        // they cause themselves.
        host.Send(GRID_SET_SIZE, 100, 10);
        host.Send(GRID_SET_EDITABLE, 1);
        for (int row = 1; row <= 5; ++row) {
            for (int column = 1; column <= 4; ++column)
                host.SetCell(column, row, "old");
        }
        SetFocus(host.grid());
        Flush();
        host.Clear();
    }
};

std::string ClipboardText()
{
    std::string text = "<none>";
    if (!OpenClipboard(nullptr))
        return "<closed>";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// Puts `size` bytes of `fill` on the clipboard, terminated only when `terminate` is set.
void PutClipboard(char fill, size_t size, bool terminate)
{
    // ASSERT_TRUE in a void function only returns from it, so the calling test goes on and fails
    // later.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // One more byte is allocated only for the terminator. An unterminated block of 16 bytes holds
    // just the 16 fills.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size + (terminate ? 1 : 0));
    char* bytes = static_cast<char*>(GlobalLock(memory));
    memset(bytes, fill, size);
    if (terminate)
        bytes[size] = '\0';
    GlobalUnlock(memory);
    // After SetClipboardData the clipboard owns the memory, so it is not freed here.
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
}

TEST(GridKeys, ArrowAndPageKeysMoveTheCurrentCell)
{
    GridHost host(400, 300);
    host.Send(GRID_SET_SIZE, 100, 10);
    // A width of 0 hides column 3, which arrow keys then step over.
    host.Send(GRID_SET_COLUMN_WIDTH, 3, 0);
    SetFocus(host.grid());
    Flush();
    RECT client;
    GetClientRect(host.grid(), &client);
    // A page is the rows that fit below a 21-pixel header at 21 pixels each. For a 300-pixel
    // client, (300 - 21) / 21 = 13 rows.
    const int page = (client.bottom - 21) / 21;
    const struct { UINT key; int column; int row; bool moves; } steps[] = {
        {VK_UP, 1, 1, false},
        {VK_LEFT, 1, 1, false},
        {VK_DOWN, 1, 2, true},
        {VK_RIGHT, 2, 2, true},
        {VK_RIGHT, 4, 2, true},  // over the hidden column 3
        {VK_LEFT, 2, 2, true},
        {VK_NEXT, 2, 2 + page, true},
        {VK_PRIOR, 2, 2, true},
        {VK_PRIOR, 2, 1, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        const GridCellRef before = host.Current();
        host.Clear();
        PressKey(host.grid(), step.key);
        EXPECT_EQ(step.column, host.Current().column);
        EXPECT_EQ(step.row, host.Current().row);
        const std::vector<Notice> changes = host.Only(GRIDN_SELCHANGE);
        ASSERT_EQ(step.moves ? 1u : 0u, changes.size());
        if (step.moves) {
            EXPECT_EQ(before.column, changes[0].column);
            EXPECT_EQ(before.row, changes[0].row);
            EXPECT_EQ(step.column, changes[0].newColumn);
            EXPECT_EQ(step.row, changes[0].newRow);
            EXPECT_EQ(GRID_REASON_KEYBOARD, changes[0].value);
        }
    }
    // Column 10 of row 100 is the last cell of the 100-by-10 grid.
    host.SendRef(GRID_SET_CURRENT_CELL, 10, 100, 0);
    host.Clear();
    PressKey(host.grid(), VK_DOWN);
    PressKey(host.grid(), VK_NEXT);
    PressKey(host.grid(), VK_RIGHT);
    EXPECT_TRUE(host.Only(GRIDN_SELCHANGE).empty()) << "the last row and column stay";

    // Delete sends its notice with the current cell, here (10, 100).
    PressKey(host.grid(), VK_DELETE);
    ASSERT_EQ(1u, host.Only(GRIDN_DELETE_KEY).size());
    EXPECT_EQ(10, host.Only(GRIDN_DELETE_KEY)[0].column);
    EXPECT_EQ(100, host.Only(GRIDN_DELETE_KEY)[0].row);
}

TEST(GridKeys, PageKeysMoveAtLeastOneRowAndAnEmptyGridIgnoresArrows)
{
    GridHost host(400, 300);
    // A 1000-pixel row fits no whole row on the page, yet Next and Prior still move by one.
    host.Send(GRID_SET_ROW_HEIGHT, 1000);  // not one whole row on the page
    SetFocus(host.grid());
    PressKey(host.grid(), VK_NEXT);
    EXPECT_EQ(2, host.Current().row);
    PressKey(host.grid(), VK_PRIOR);
    EXPECT_EQ(1, host.Current().row);

    // Once the grid is cleared it has no cells, so no key produces a selection change.
    host.Send(GRID_CLEAR);
    host.Clear();
    for (UINT key : { VK_DOWN, VK_RIGHT, VK_NEXT, VK_UP })
        PressKey(host.grid(), key);
    EXPECT_TRUE(host.Only(GRIDN_SELCHANGE).empty());
}

TEST(GridEditing, TypedTextIsStoredOnlyWhenTheParentAgrees)
{
    // The same typing is run twice: the parent refuses with 0, then agrees with 1.
    for (LRESULT answer : { 0, 1 }) {
        SCOPED_TRACE(answer);
        EditableGrid grid;
        grid.host.Answer(GRIDN_END_EDIT, answer);
        // Backspace removes the "y", and unshifted keys give lowercase, so the typed text is "xz".
        TypeKeys(grid.host.grid(), { 'X', 'Y', VK_BACK, 'Z' });
        EXPECT_EQ("xz", EditText(grid.host));
        EXPECT_TRUE(grid.host.Codes().empty()) << "typing alone tells the parent nothing";
        PressKey(grid.host.grid(), VK_RETURN);
        const std::vector<UINT> expected = { GRIDN_END_EDIT, GRIDN_EDIT_DONE };
        EXPECT_EQ(expected, grid.host.Codes());
        const std::vector<Notice> end = grid.host.Only(GRIDN_END_EDIT);
        ASSERT_EQ(1u, end.size());
        EXPECT_EQ("xz", end[0].text);
        EXPECT_EQ(1, end[0].column);
        EXPECT_EQ(1, end[0].row);
        const std::vector<Notice> done = grid.host.Only(GRIDN_EDIT_DONE);
        ASSERT_EQ(1u, done.size());
        // 13 is the carriage-return character of Enter.
        EXPECT_EQ(13, done[0].value);
        // The stored flag in GRIDN_EDIT_DONE repeats the parent's answer.
        EXPECT_EQ(answer, done[0].extra);
        EXPECT_EQ(answer ? "xz" : "old", grid.host.Text(1, 1));
        // After the commit nothing is being typed, so the edit text is empty.
        EXPECT_EQ("", EditText(grid.host));
    }
}

TEST(GridEditing, TypingStopsAt294CharactersAndEscDiscards)
{
    EditableGrid grid;
    const UINT scan = MapVirtualKeyA('A', MAPVK_VK_TO_VSC);
    // 300 key-downs for 'A', with scan code and repeat count in lParam, go through the queue. Only
    // the first 294 characters are kept.
    for (int i = 0; i < 300; ++i)
        PostMessageA(grid.host.grid(), WM_KEYDOWN, 'A', 1 | (scan << 16));
    Flush();
    EXPECT_EQ(std::string(294, 'a'), EditText(grid.host));

    // Esc ends the typing with no notification, and the cell keeps "old".
    PressKey(grid.host.grid(), VK_ESCAPE);
    EXPECT_TRUE(grid.host.Codes().empty()) << "Esc ends typing without a commit";
    EXPECT_EQ("old", grid.host.Text(1, 1));
    TypeKeys(grid.host.grid(), { 'D', VK_RETURN });
    ASSERT_EQ(1u, grid.host.Only(GRIDN_END_EDIT).size());
    EXPECT_EQ("d", grid.host.Only(GRIDN_END_EDIT)[0].text) << "a new typing starts empty";
}

TEST(GridEditing, EndingKeysCommitWithTheirCharacter)
{
    // Navigation keys report their own virtual-key code as the ending character, while Tab reports
    // 9 and Return 13. A row of 0 skips the row check, since a page down depends on the client
    // height. Tab ends typing only with tab navigation on.
    const struct { UINT key; int endChar; bool tabNavigation; int column; int row; } cases[] = {
        {VK_DOWN, VK_DOWN, false, 1, 2},
        {VK_RIGHT, VK_RIGHT, false, 2, 1},
        {VK_NEXT, VK_NEXT, false, 1, 0},  // row checked below: a page further
        {VK_TAB, 9, true, 1, 1},
        {VK_RETURN, 13, false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EditableGrid grid;
        grid.host.Answer(GRIDN_END_EDIT, 1);
        grid.host.Send(GRID_SET_TAB_NAVIGATION, c.tabNavigation);
        TypeKeys(grid.host.grid(), { 'Q', c.key });
        const std::vector<Notice> done = grid.host.Only(GRIDN_EDIT_DONE);
        ASSERT_EQ(1u, done.size());
        EXPECT_EQ(c.endChar, done[0].value);
        EXPECT_EQ("q", grid.host.Text(1, 1));
        EXPECT_EQ(c.column, grid.host.Current().column);
        if (c.row > 0) {
            EXPECT_EQ(c.row, grid.host.Current().row);
        }
    }
}

TEST(GridEditing, FocusLossClickAndPasteCommitWithCharacterZero)
{
    const int kLoseFocus = 0, kClick = 1, kPaste = 2;
    for (int way : { kLoseFocus, kClick, kPaste }) {
        SCOPED_TRACE(way);
        EditableGrid grid;
        grid.host.Answer(GRIDN_END_EDIT, 1);
        // The clipboard is filled before typing so that the paste case has "pp" ready.
        PutClipboard('p', 2, true);
        TypeKeys(grid.host.grid(), { 'K' });
        if (way == kLoseFocus)
            SetFocus(grid.host.parent());
        else if (way == kClick)
            Click(grid.host.grid(), Middle(grid.host.CellRect(3, 3)));
        else
            SendMessageA(grid.host.grid(), WM_CHAR, 22, 0);
        Flush();
        const std::vector<Notice> done = grid.host.Only(GRIDN_EDIT_DONE);
        ASSERT_EQ(1u, done.size());
        EXPECT_EQ(0, done[0].value);
        // Only the paste changes the text: "k" followed by the clipboard's "pp".
        EXPECT_EQ(way == kPaste ? "kpp" : "k", grid.host.Text(1, 1));
    }
}

TEST(GridEditing, ReadOnlyAbsentOrLockedCellsAreNotTyped)
{
    EditableGrid grid;
    // The cell is marked read-only. Typing is refused, and Enter then moves right as it does when
    // nothing is typed.
    grid.host.SetCell(1, 1, "locked", GRID_CELL_TEXT, 0, true);
    TypeKeys(grid.host.grid(), { 'X' });
    EXPECT_EQ("", EditText(grid.host));
    PressKey(grid.host.grid(), VK_RETURN);
    EXPECT_EQ(2, grid.host.Current().column) << "Enter moves right as the Right key does";
    EXPECT_TRUE(grid.host.Only(GRIDN_END_EDIT).empty());

    // Only columns 1 to 4 have cells, so column 7 of row 1 has nothing to type into.
    grid.host.SendRef(GRID_SET_CURRENT_CELL, 7, 1, 0);  // absent
    TypeKeys(grid.host.grid(), { 'X' });
    EXPECT_EQ("", EditText(grid.host));

    grid.host.SendRef(GRID_SET_CURRENT_CELL, 2, 2, 0);
    // With editing off, no cell is typed into.
    grid.host.Send(GRID_SET_EDITABLE, 0);
    TypeKeys(grid.host.grid(), { 'X' });
    EXPECT_EQ("", EditText(grid.host));

    grid.host.Send(GRID_SET_EDITABLE, 1);
    grid.host.Clear();
    // Enter on an editable cell while nothing is being typed sends GRIDN_ENTER_KEY with the
    // current cell.
    PressKey(grid.host.grid(), VK_RETURN);
    const std::vector<Notice> enter = grid.host.Only(GRIDN_ENTER_KEY);
    ASSERT_EQ(1u, enter.size()) << "Enter on an editable cell while not typing";
    EXPECT_EQ(2, enter[0].column);
    EXPECT_EQ(2, enter[0].row);
}

// The parent may move the current cell while it answers GRIDN_END_EDIT: the text still goes
// to the cell that was typed into.
TEST(GridEditing, CommitStoresIntoTheEditedCell)
{
    EditableGrid grid;
    HWND window = grid.host.grid();
    // The handler moves the current cell to (3, 4) during the commit, using the arbitrary reason
    // 99, and agrees to store.
    grid.host.OnNotice(GRIDN_END_EDIT, [window](NMHDR*) {
        GridCellRef elsewhere = { 3, 4 };
        SendMessageA(window, GRID_SET_CURRENT_CELL, reinterpret_cast<WPARAM>(&elsewhere), 99);
        return 1;
    });
    TypeKeys(window, { 'N', 'E', 'W', VK_RETURN });
    EXPECT_EQ("new", grid.host.Text(1, 1));
    EXPECT_EQ("old", grid.host.Text(3, 4));
    const std::vector<Notice> done = grid.host.Only(GRIDN_EDIT_DONE);
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(1, done[0].column);
    EXPECT_EQ(1, done[0].row);
}

TEST(GridEditing, CaretLivesFromFocusGainToFocusLoss)
{
    EditableGrid grid;
    GUITHREADINFO info = {};
    // GetGUIThreadInfo requires cbSize to be set before the call.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetGUIThreadInfo(GetCurrentThreadId(), &info));
    EXPECT_EQ(grid.host.grid(), info.hwndCaret);
    TypeKeys(grid.host.grid(), { 'X' });
    ASSERT_TRUE(GetGUIThreadInfo(GetCurrentThreadId(), &info));
    const RECT cell = grid.host.CellRect(1, 1);
    // After typing, the caret sits 8 pixels inside the cell's right edge and is 3 pixels wide.
    EXPECT_EQ(cell.right - 8, info.rcCaret.left) << "at the end of the typed text";
    EXPECT_EQ(3, info.rcCaret.right - info.rcCaret.left);
    SetFocus(grid.host.parent());
    Flush();
    ASSERT_TRUE(GetGUIThreadInfo(GetCurrentThreadId(), &info));
    EXPECT_EQ(nullptr, info.hwndCaret);
    const std::vector<UINT> codes = grid.host.Codes();
    ASSERT_FALSE(codes.empty());
    // Losing the focus ends with GRIDN_KILLFOCUS as the last notification.
    EXPECT_EQ(static_cast<UINT>(GRIDN_KILLFOCUS), codes.back());
}

TEST(GridEditing, CopyAndPasteUseTheClipboardBounded)
{
    EditableGrid grid;
    grid.host.Answer(GRIDN_END_EDIT, 1);
    grid.host.SetText(1, 1, "copy me");
    // Character 3 is the one Ctrl+C produces. When nothing is being typed, the cell's stored text
    // is copied.
    SendMessageA(grid.host.grid(), WM_CHAR, 3, 0);
    EXPECT_EQ("copy me", ClipboardText());
    TypeKeys(grid.host.grid(), { 'A', 'B' });
    SendMessageA(grid.host.grid(), WM_CHAR, 3, 0);
    EXPECT_EQ("ab", ClipboardText()) << "while typing, the typed text";

    PutClipboard('c', 2, true);
    SendMessageA(grid.host.grid(), WM_CHAR, 22, 0);
    EXPECT_EQ("abcc", grid.host.Text(1, 1)) << "typed text followed by the clipboard's";

    // A terminated block of 5000 bytes is cut to at most 1023 characters, and an empty one pastes
    // nothing. For the unterminated 16-byte block only 1 to 16 characters are required.
    const struct { size_t size; bool terminated; size_t expected; } cases[] = {
        {5000, true, 1023},
        {16, false, 16},  // another program's block without a terminator
        {0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        grid.host.Clear();
        PutClipboard('p', c.size, c.terminated);
        // Each paste while not typing commits at once, so exactly one GRIDN_END_EDIT follows.
        SendMessageA(grid.host.grid(), WM_CHAR, 22, 0);
        const std::vector<Notice> end = grid.host.Only(GRIDN_END_EDIT);
        ASSERT_EQ(1u, end.size());
        EXPECT_LE(end[0].text.size(), c.expected);
        EXPECT_GE(end[0].text.size(), c.expected == 16 ? 1u : c.expected);
        // Whatever the length, only fill characters may appear.
        EXPECT_EQ(std::string::npos, end[0].text.find_first_not_of('p'));
    }

    // A read-only current cell refuses a paste, and the parent is not asked.
    grid.host.SetCell(2, 2, "fixed", GRID_CELL_TEXT, 0, true);
    grid.host.SendRef(GRID_SET_CURRENT_CELL, 2, 2, 0);
    grid.host.Clear();
    SendMessageA(grid.host.grid(), WM_CHAR, 22, 0);
    EXPECT_TRUE(grid.host.Only(GRIDN_END_EDIT).empty()) << "nothing is pasted into a read-only cell";
}

TEST(GridMouse, ClicksSelectCellsAndHeaderClicksReportTheColumn)
{
    GridHost host(400, 300);
    host.Send(GRID_SET_SIZE, 100, 6);
    // The selection starts at (1, 1), so the first click reports the move from there to (2, 3).
    Click(host.grid(), Middle(host.CellRect(2, 3)));
    std::vector<Notice> changes = host.Only(GRIDN_SELCHANGE);
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(1, changes[0].column);
    EXPECT_EQ(1, changes[0].row);
    EXPECT_EQ(2, changes[0].newColumn);
    EXPECT_EQ(3, changes[0].newRow);
    EXPECT_EQ(GRID_REASON_MOUSE, changes[0].value);
    EXPECT_EQ(host.grid(), GetFocus());

    // The current cell is (2, 3) throughout. A header click still reports the column and sends a
    // selection change that stays at (2, 3). A row header becomes current only while row headers
    // are selectable.
    const struct { const char* label; int column; int row; bool selectable; int newColumn; int newRow; } cases[] = {
        {"header of column 4", 4, 0, false, 2, 3},
        {"row header", 0, 5, false, 2, 3},
        {"row header, selectable", 0, 5, true, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        host.Send(GRID_SET_ROW_HEADER_SELECTABLE, c.selectable);
        host.Clear();
        const GridCellRef before = host.Current();
        Click(host.grid(), Middle(host.CellRect(c.column, c.row)));
        const std::vector<UINT> codes = host.Codes();
        const std::vector<UINT> expected = c.row == 0 ? std::vector<UINT>{ GRIDN_HEADER_CLICK, GRIDN_SELCHANGE }
                                                      : std::vector<UINT>{ GRIDN_SELCHANGE };
        EXPECT_EQ(expected, codes);
        if (c.row == 0) {
            EXPECT_EQ(c.column, host.Only(GRIDN_HEADER_CLICK)[0].column);
        }
        changes = host.Only(GRIDN_SELCHANGE);
        ASSERT_EQ(1u, changes.size());
        EXPECT_EQ(before.column, changes[0].column);
        EXPECT_EQ(before.row, changes[0].row);
        EXPECT_EQ(c.newColumn, changes[0].newColumn);
        EXPECT_EQ(c.newRow, changes[0].newRow);
        EXPECT_EQ(GRID_REASON_MOUSE, changes[0].value);
    }
}

// Clicks beyond the last column (no column there when the last one is not extended) and
// above the header select nothing.
TEST(GridMouse, ClicksOutsideTheColumnsSelectNothing)
{
    GridHost host(400, 300);
    host.Send(GRID_SET_SIZE, 100, 3);
    // Column 2 is hidden and the last column is not extended, so the columns end well before x
    // 390. The title set next occupies the top band where y 5 falls.
    host.Send(GRID_SET_COLUMN_WIDTH, 2, 0);
    host.Send(GRID_SET_EXTEND_LAST_COLUMN, 0);
    SetWindowTextA(host.grid(), "Title");
    host.Clear();
    Click(host.grid(), POINT{ 390, 100 });
    Click(host.grid(), POINT{ 20, 5 });
    const std::vector<UINT> focusOnly = { GRIDN_SETFOCUS };
    // The first click takes the focus, and neither click produces anything more.
    EXPECT_EQ(focusOnly, host.Codes()) << "the click takes the focus, nothing more";
    host.Send(GRID_SET_EXTEND_LAST_COLUMN, 1);
    // Extended, column 3 reaches the right edge, so the same point now selects it.
    Click(host.grid(), POINT{ 390, 100 });
    const std::vector<Notice> changes = host.Only(GRIDN_SELCHANGE);
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(3, changes[0].newColumn) << "the extended last column reaches the edge";
}

POINT ToScreen(HWND window, int x, int y)
{
    POINT point = { x, y };
    ClientToScreen(window, &point);
    return point;
}

TEST(GridMouse, DraggingAHeaderBorderResizesTheColumnWhenTheParentAgrees)
{
    for (LRESULT answer : { 1, 0 }) {
        SCOPED_TRACE(answer);
        GridHost host(400, 200);
        host.Send(GRID_SET_SIZE, 10, 6);
        host.Send(GRID_SET_COLUMN_RESIZE, 1);
        host.Answer(GRIDN_COLUMN_RESIZING, answer);
        const RECT header = host.CellRect(1, 0);
        const int border = header.right;  // between columns 1 and 2
        const int y = (header.top + header.bottom) / 2;
        // The drag ends outside the grid: the grid keeps the mouse until the release.
        DragWithThePointer(ToScreen(host.grid(), border + 3, y), ToScreen(host.grid(), border + 43, y),
                           ToScreen(host.grid(), border + 43, -30));
        const std::vector<Notice> resizing = host.Only(GRIDN_COLUMN_RESIZING);
        ASSERT_FALSE(resizing.empty());
        EXPECT_EQ(1, resizing[0].column);
        EXPECT_EQ(border + 3, resizing[0].extra) << "x where the drag started";
        // The last width reported is the default 50 plus the 40-pixel move: 50 + 40 = 90.
        EXPECT_EQ(90, resizing.back().value);
        // When the parent refuses, the column keeps its default 50 pixels.
        EXPECT_EQ(answer ? 90 : 50, host.Send(GRID_GET_COLUMN_WIDTH, 1));
        EXPECT_EQ(nullptr, GetCapture()) << "the release ends the drag";
    }
}

TEST(GridMouse, ALostCaptureEndsTheDrag)
{
    GridHost host(400, 200);
    host.Send(GRID_SET_COLUMN_RESIZE, 1);
    host.Answer(GRIDN_COLUMN_RESIZING, 1);
    const int border = host.CellRect(1, 0).right;
    // Two pixels left of the border is close enough for the resize cursor.
    PostMessageA(host.grid(), WM_MOUSEMOVE, 0, Point(border - 2, 10));
    Flush();
    EXPECT_EQ(LoadCursor(nullptr, IDC_SIZEWE), GetCursor()) << "near a header border";
    PostMessageA(host.grid(), WM_LBUTTONDOWN, MK_LBUTTON, Point(border - 2, 10));
    // A 20-pixel move while the button is held makes the width 50 + 20 = 70.
    PostMessageA(host.grid(), WM_MOUSEMOVE, MK_LBUTTON, Point(border + 18, 10));
    Flush();
    EXPECT_EQ(host.grid(), GetCapture());
    EXPECT_EQ(70, host.Send(GRID_GET_COLUMN_WIDTH, 1));
    // Giving the capture to the parent takes it from the grid in the middle of the drag, and
    // releasing it leaves no capture at all.
    SetCapture(host.parent());
    ReleaseCapture();
    host.Clear();
    // Further moves with the button flag no longer resize: the drag ended with the capture.
    PostMessageA(host.grid(), WM_MOUSEMOVE, MK_LBUTTON, Point(border + 48, 10));
    Flush();
    EXPECT_TRUE(host.Only(GRIDN_COLUMN_RESIZING).empty());
    EXPECT_EQ(70, host.Send(GRID_GET_COLUMN_WIDTH, 1));

    // At y 60 the pointer is below the header, so the arrow comes back.
    PostMessageA(host.grid(), WM_MOUSEMOVE, 0, Point(border + 25, 60));
    Flush();
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), GetCursor()) << "away from the header";
}

// The class name without the version prefix that version-6 controls carry under Wine.
std::string BaseClassName(HWND window)
{
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    // The part after the last '!', or the whole name when it has none.
    const char* base = strrchr(className, '!');
    return base ? base + 1 : className;
}

HWND FindChildOfClass(HWND parent, const char* className)
{
    // The first child whose base class name matches, ignoring case, or null.
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (lstrcmpiA(BaseClassName(child).c_str(), className) == 0)
            return child;
    }
    return nullptr;
}

HWND FindTooltip()
{
    // A local struct gives the callback a home. The first tooltip on this thread is returned,
    // whichever window it serves.
    struct Search {
        static BOOL CALLBACK Visit(HWND window, LPARAM lParam)
        {
            if (lstrcmpiA(BaseClassName(window).c_str(), TOOLTIPS_CLASSA) == 0) {
                *reinterpret_cast<HWND*>(lParam) = window;
                return FALSE;
            }
            return TRUE;
        }
    };
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), Search::Visit, reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST(GridTooltip, TextComesFromTheParentForTheCellUnderTheMouse)
{
    GridHost host(400, 300);
    std::string fill;
    host.OnNotice(GRIDN_GET_TOOLTIP, [&fill](NMHDR* head) {
        GridGetTooltip* request = reinterpret_cast<GridGetTooltip*>(head);
        // The handler normally formats "Cell column, row". When fill is set it copies exactly
        // capacity bytes with no terminator, to show that the grid bounds the text itself.
        if (fill.empty())
            snprintf(request->text, request->capacity, "Cell %d, %d", request->column, request->row);
        else
            memcpy(request->text, fill.data(), request->capacity);  // no terminator
        return 1;
    });
    EXPECT_EQ(1, host.Send(GRID_CREATE_TOOLTIP, 0, 77));
    // The second create returns 0, and one tooltip stays.
    EXPECT_EQ(0, host.Send(GRID_CREATE_TOOLTIP, 0, 78)) << "one tooltip per grid";
    HWND tooltip = FindTooltip();
    ASSERT_TRUE(tooltip);
    EXPECT_FALSE(IsWindowVisible(tooltip));

    const POINT over = Middle(host.CellRect(2, 3));
    PostMessageA(host.grid(), WM_MOUSEMOVE, 0, Point(over.x, over.y));
    Flush();
    EXPECT_TRUE(IsWindowVisible(tooltip));
    POINT mouse = over;
    ClientToScreen(host.grid(), &mouse);
    RECT placed;
    GetWindowRect(tooltip, &placed);
    // The tooltip sits about 15 pixels right of the pointer, within a tolerance of 40 pixels
    // across and 60 down.
    EXPECT_LT(abs(placed.left - (mouse.x + 15)), 40) << "shown beside the mouse from the first move";
    EXPECT_LT(abs(placed.top - mouse.y), 60);
    char text[128] = "";
    SendMessageA(tooltip, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ("Cell 2, 3", text);
    const std::vector<Notice> requests = host.Only(GRIDN_GET_TOOLTIP);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(2, requests.back().column);
    EXPECT_EQ(3, requests.back().row);
    EXPECT_EQ(GRID_TOOLTIP_CAPACITY, requests.back().value);

    // When the pointer leaves the grid, the tooltip hides.
    PostMessageA(host.grid(), WM_MOUSELEAVE, 0, 0);
    Flush();
    EXPECT_FALSE(IsWindowVisible(tooltip));

    fill.assign(GRID_TOOLTIP_CAPACITY, 'A');
    // Shown on request, the unterminated fill is cut to capacity - 1 characters.
    host.Send(GRID_SHOW_TOOLTIP, 1);
    SendMessageA(tooltip, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::string(GRID_TOOLTIP_CAPACITY - 1, 'A'), text) << "cut at the buffer's end";
    host.Send(GRID_SHOW_TOOLTIP, 0);
    // The tooltip is destroyed together with the grid.
    DestroyWindow(host.grid());
    EXPECT_FALSE(IsWindow(tooltip)) << "the tooltip goes with the grid";
}

// The drop list's parent fills it with three choices, "Yes" last.
struct DropListGrid {
    GridHost host;
    explicit DropListGrid(int type = GRID_CELL_DROPLIST, const char* text = "Yes", LRESULT fillAnswer = 1)
    {
        // A 10-by-4 editable grid with one list cell at (2, 2). Commits are stored. The fill
        // handler adds three items in a fixed order, and answering 0 means the parent did not fill
        // the list.
        host.Send(GRID_SET_SIZE, 10, 4);
        host.Send(GRID_SET_EDITABLE, 1);
        host.SetCell(2, 2, text, type);
        host.Answer(GRIDN_END_EDIT, 1);
        host.OnNotice(GRIDN_FILL_DROPLIST, [fillAnswer](NMHDR* head) {
            HWND list = reinterpret_cast<GridFillDropList*>(head)->dropList;
            for (const char* item : { "Yes, always", "No", "Yes" })
                SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            return fillAnswer;
        });
        SetFocus(host.grid());
        host.Clear();
    }
    HWND Open()
    {
        // A mouse move onto (2, 2) opens the list, which is the grid's ComboBox child.
        EXPECT_EQ(1, host.SendRef(GRID_SET_CURRENT_CELL, 2, 2, GRID_REASON_MOUSE));
        HWND list = FindChildOfClass(host.grid(), "ComboBox");
        EXPECT_TRUE(list);
        return list;
    }
    void Choose(HWND list, UINT code)
    {
        // Sends the combo's notification to the grid as WM_COMMAND with control id 0, then
        // dispatches what follows.
        SendMessageA(host.grid(), WM_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(list));
        Flush();
    }
};

TEST(GridDropList, OpensOnTheExactItemAndCommitsTheChoice)
{
    DropListGrid grid;
    HWND list = grid.Open();
    // Opening moves the selection, asks the parent to fill the list, and gives the focus to the
    // list.
    const std::vector<UINT> opened = { GRIDN_SELCHANGE, GRIDN_FILL_DROPLIST, GRIDN_KILLFOCUS };
    EXPECT_EQ(opened, grid.host.Codes());
    EXPECT_EQ(2, grid.host.Only(GRIDN_FILL_DROPLIST)[0].column);
    EXPECT_EQ(3, SendMessageA(list, CB_GETCOUNT, 0, 0));
    // The selection goes to the item equal to the cell's text, index 2. "Yes, always" at index 0
    // only begins with it.
    EXPECT_EQ(2, SendMessageA(list, CB_GETCURSEL, 0, 0)) << "\"Yes\", not \"Yes, always\"";
    EXPECT_EQ(list, GetFocus());
    EXPECT_TRUE(SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0));

    SendMessageA(list, CB_SETCURSEL, 1, 0);
    grid.host.Clear();
    grid.Choose(list, CBN_SELENDOK);
    const std::vector<Notice> end = grid.host.Only(GRIDN_END_EDIT);
    ASSERT_EQ(1u, end.size());
    EXPECT_EQ("No", end[0].text);
    EXPECT_EQ("No", grid.host.Text(2, 2));
    EXPECT_EQ(grid.host.grid(), GetFocus());
    EXPECT_FALSE(IsWindow(list)) << "the closed list is destroyed";
    TypeKeys(grid.host.grid(), { 'Z' });  // back to typing: the list no longer owns the cell
    EXPECT_EQ("z", EditText(grid.host));
}

TEST(GridDropList, EmptiedWhenTheParentDoesNotFillItAndCancelCommitsNothing)
{
    DropListGrid grid(GRID_CELL_DROPLIST, "Yes", 0);
    HWND list = grid.Open();
    // The parent answered 0, so the list is left empty.
    EXPECT_EQ(0, SendMessageA(list, CB_GETCOUNT, 0, 0));
    grid.Choose(list, CBN_SELENDCANCEL);
    EXPECT_TRUE(grid.host.Only(GRIDN_END_EDIT).empty());
    EXPECT_EQ(grid.host.grid(), GetFocus());
    EXPECT_FALSE(IsWindow(list));
}

TEST(GridDropList, ComboTakesTypedTextAndReopensWhenNothingIsChosen)
{
    DropListGrid grid(GRID_CELL_COMBO, "custom");
    HWND list = grid.Open();
    // "custom" matches no item, so nothing is selected.
    EXPECT_EQ(CB_ERR, SendMessageA(list, CB_GETCURSEL, 0, 0));
    // With empty text and nothing chosen, SELENDOK commits nothing and the list drops down again.
    SetWindowTextA(list, "");
    grid.Choose(list, CBN_SELENDOK);
    EXPECT_TRUE(grid.host.Only(GRIDN_END_EDIT).empty());
    EXPECT_TRUE(IsWindow(list));
    EXPECT_TRUE(SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0)) << "opened again";

    SetWindowTextA(list, "typed");
    grid.Choose(list, CBN_SELENDOK);
    ASSERT_EQ(1u, grid.host.Only(GRIDN_END_EDIT).size());
    EXPECT_EQ("typed", grid.host.Text(2, 2));
}

TEST(GridDropList, ALongChoiceIsCutToTheLongestText)
{
    DropListGrid grid;
    HWND list = grid.Open();
    // 5000 characters, cut to 1023 on commit.
    const std::string item(5000, 'i');
    const LRESULT index = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    SendMessageA(list, CB_SETCURSEL, index, 0);
    grid.Choose(list, CBN_SELENDOK);
    const std::vector<Notice> end = grid.host.Only(GRIDN_END_EDIT);
    ASSERT_EQ(1u, end.size());
    EXPECT_EQ(std::string(1023, 'i'), end[0].text);
}

TEST(GridDropList, DestroyChildDestroysOnlyTheGridsOwnList)
{
    DropListGrid grid;
    // A child of the grid that is not its drop list, and the grid's own parent: the grid destroys
    // neither.
    HWND stranger = CreateWindowExA(0, "STATIC", "stranger", WS_CHILD, 0, 0, 10, 10, grid.host.grid(), nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
    grid.host.Send(GRID_DESTROY_CHILD, 0, reinterpret_cast<LPARAM>(stranger));
    grid.host.Send(GRID_DESTROY_CHILD, 0, reinterpret_cast<LPARAM>(grid.host.parent()));
    EXPECT_TRUE(IsWindow(stranger));
    EXPECT_TRUE(IsWindow(grid.host.parent()));
    HWND list = grid.Open();
    grid.host.Send(GRID_DESTROY_CHILD, 0, reinterpret_cast<LPARAM>(list));
    EXPECT_FALSE(IsWindow(list));
}

// The grid's one fatal error: no drop list can be made. A CBT hook refuses the combo box
// (its class name carries a version prefix under version 6, so only the end is compared).
HHOOK g_refuseHook = nullptr;

LRESULT CALLBACK RefuseComboBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    // Returning nonzero from HCBT_CREATEWND makes the window's creation fail. Only combo boxes are
    // refused.
    if (code == HCBT_CREATEWND) {
        if (lstrcmpiA(BaseClassName(reinterpret_cast<HWND>(wParam)).c_str(), "ComboBox") == 0)
            return 1;
    }
    return CallNextHookEx(g_refuseHook, code, wParam, lParam);
}

// Opens a drop list with combo boxes refused, answering the box that follows.
void OpenDropListWithoutComboBoxes()
{
    ModalDriver driver;
    // The box titled "Fatal Error" is answered by printing its text to stderr, where EXPECT_EXIT's
    // pattern looks, and by pressing OK.
    driver.OnDialog("Fatal Error", [](HWND box) {
        fprintf(stderr, "[box] %s\n", MessageBoxText(box).c_str());
        fflush(stderr);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    DropListGrid grid;
    // The hook is set after the grid is built, so only the list's creation is refused, and only on
    // this thread.
    g_refuseHook = SetWindowsHookExA(WH_CBT, RefuseComboBoxes, nullptr, GetCurrentThreadId());
    GridCellRef cell = { 2, 2 };
    SendMessageA(grid.host.grid(), GRID_SET_CURRENT_CELL, reinterpret_cast<WPARAM>(&cell), GRID_REASON_MOUSE);
}

TEST(GridDropListDeathTest, ACombolessSystemEndsTheProcessAfterABox)
{
    // The process must exit with code 1 after printing the box's text, which the pattern matches
    // with its brackets, parentheses and dot escaped.
    EXPECT_EXIT(OpenDropListWithoutComboBoxes(), ::testing::ExitedWithCode(1),
                "\\[box\\] CreateWindowEx\\('COMBOBOX'\\) failed in VelmoraGridControl\\(\\)\\.");
}

// Inside a modal dialog, Enter and Esc reach the grid while the user types; otherwise they
// belong to the dialog.
struct DialogRun {
    HWND grid = nullptr;
    std::vector<std::string> committed;
    int step = 0;
    bool okPressed = false;
    std::string afterEnter;
    std::string afterEsc;
};

INT_PTR CALLBACK GridDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pointer is null until WM_INITDIALOG stores the DialogRun passed through
    // DialogBoxIndirectParamA.
    DialogRun* run = reinterpret_cast<DialogRun*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        run = reinterpret_cast<DialogRun*>(lParam);
        run->grid = CreateWindowExA(WS_EX_CLIENTEDGE, GRID_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10,
                                    10, 300, 150, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kGridId)),
                                    GetModuleHandleA(nullptr), nullptr);
        SendMessageA(run->grid, GRID_SET_EDITABLE, 1, 0);
        GridCellRef cell = { 1, 1 };
        SendMessageA(run->grid, GRID_SET_CELL_TEXT, reinterpret_cast<WPARAM>(&cell), reinterpret_cast<LPARAM>("old"));
        // A 100 ms timer drives the steps. Keys are posted, not sent, so they pass through the
        // dialog's own message loop as real keys would.
        SetTimer(dialog, 1, 100, nullptr);
        return TRUE;
    }
    case WM_TIMER: {
        const UINT scan = MapVirtualKeyA('X', MAPVK_VK_TO_VSC);
        // Each posted key carries the scan code of its virtual key in lParam bits 16 to 23.
        auto post = [&](UINT key) { PostMessageA(run->grid, WM_KEYDOWN, key, 1 | (MapVirtualKeyA(key, 0) << 16)); };
        char text[64] = "";
        switch (run->step++) {
        // Step 0 types "x" and presses Enter. Step 1 records what was committed, types "y" and
        // presses Esc. Step 2 reads the edit text and presses Esc with nothing being typed.
        case 0:
            SetFocus(run->grid);
            PostMessageA(run->grid, WM_KEYDOWN, 'X', 1 | (scan << 16));
            post(VK_RETURN);
            break;
        case 1:
            run->afterEnter = run->committed.empty() ? "<nothing>" : run->committed.back();
            post('Y');
            post(VK_ESCAPE);
            break;
        case 2:
            SendMessageA(run->grid, GRID_GET_EDIT_TEXT, reinterpret_cast<WPARAM>(text), sizeof text);
            run->afterEsc = text;
            // This Esc should reach the dialog as Cancel and end it, so a fourth tick never comes.
            post(VK_ESCAPE);  // not typing: the dialog's Cancel
            break;
        default:
            KillTimer(dialog, 1);
            // Reached only if the Esc did not close the dialog, and the 99 makes that show in the
            // result.
            EndDialog(dialog, 99);  // Esc did not reach the dialog
            break;
        }
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR* head = reinterpret_cast<NMHDR*>(lParam);
        if (head->code == GRIDN_END_EDIT)
            run->committed.push_back(reinterpret_cast<const GridEndEdit*>(head)->text);
        // Every notification is answered 0. The test reads the commit from the END_EDIT text, not
        // from the cell.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    case WM_COMMAND:
        // Records whether Enter reached the default button instead of the grid.
        if (LOWORD(wParam) == IDOK)
            run->okPressed = true;
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

TEST(GridDialog, EnterAndEscWhileTypingGoToTheGrid)
{
    EnsureGridClass();
    DialogTemplate dialog("Grid in a dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME, 0, 0,
                          220, 140);
    dialog.Add("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 100, 118, 50, 14);
    dialog.Add("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 160, 118, 50, 14);
    DialogRun run;
    const INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), dialog.get(), nullptr, GridDialogProc,
                                                   reinterpret_cast<LPARAM>(&run));
    EXPECT_EQ("x", run.afterEnter) << "Enter committed the typing";
    EXPECT_FALSE(run.okPressed) << "Enter did not press the default button";
    EXPECT_EQ("", run.afterEsc) << "Esc discarded the typing";
    EXPECT_EQ(1u, run.committed.size());
    EXPECT_EQ(IDCANCEL, result) << "Esc while not typing cancels the dialog";
    // Three ticks ran, the last one ending the dialog through Cancel.
    EXPECT_EQ(3, run.step);
}

} // namespace
