// The grid for a keyboard user: Space ticks a check cell and tells the parent, Home and End
// (with Ctrl) reach the edges and keep the current cell in view, Enter and Esc go to a dialog's
// buttons unless the grid needs them, the wheel follows the system's setting, and the pointer
// shows the right cursor after it has been elsewhere.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "grid.h"
#include "grid_host.h"
#include "mouse_input.h"

namespace {

// Holds Ctrl down for the thread's key state (posted keys do not change it) while it lives.
class CtrlHeld {
public:
    // 0x80 is the high bit that the key-state array uses to mark a key as down; the destructor
    // writes 0 to release it when the scope ends.
    CtrlHeld() { Set(0x80); }
    ~CtrlHeld() { Set(0); }

private:
    // Reads the whole state first so that every other key keeps its value. It sets both the
    // generic and the left Ctrl entries, so a check of either one sees Ctrl down.
    static void Set(BYTE value)
    {
        BYTE state[256] = {};
        GetKeyboardState(state);
        state[VK_CONTROL] = value;
        state[VK_LCONTROL] = value;
        SetKeyboardState(state);
    }
};

// The buffer starts empty, so a grid that writes nothing yields "". The buffer's size goes with
// the request so the grid knows how much room it has.
std::string EditText(const GridHost& host)
{
    char text[300] = "";
    host.Send(GRID_GET_EDIT_TEXT, reinterpret_cast<WPARAM>(text), sizeof text);
    return text;
}

// Ticking swaps only the first character and keeps the rest: "TRUE" becomes "NRUE", "FALSE"
// becomes "YALSE", and an empty cell becomes "Y". A read-only cell, a grid that cannot be edited,
// or a text cell changes nothing and sends no notice; the text cell types the space instead.
TEST(GridSpace, SpaceTicksAChangeableCheckCellAndTellsTheParent)
{
    const struct {
        const char* what;
        int type;
        const char* text;
        bool readOnly;
        bool editable;
        const char* expectedText;   // after Space
        bool notified;
        const char* typed;          // the edit buffer after Space
    } cases[] = {
        {"check, ticked", GRID_CELL_CHECK, "TRUE", false, true, "NRUE", true, ""},
        {"check, clear", GRID_CELL_CHECK, "FALSE", false, true, "YALSE", true, ""},
        {"check, empty", GRID_CELL_CHECK, "", false, true, "Y", true, ""},
        {"check label", GRID_CELL_CHECK_LABEL, "NLabel", false, true, "YLabel", true, ""},
        {"read-only check", GRID_CELL_CHECK, "TRUE", true, true, "TRUE", false, ""},
        {"grid not editable", GRID_CELL_CHECK, "TRUE", false, false, "TRUE", false, ""},
        {"text cell: a typed space", GRID_CELL_TEXT, "abc", false, true, "abc", false, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GridHost host;
        host.Send(GRID_SET_EDITABLE, c.editable);
        host.SetCell(1, 1, c.text, c.type, GRID_ALIGN_LEFT, c.readOnly);
        SetFocus(host.grid());
        // Flushing and then clearing drops the notices that setup and focus produced, so only
        // those caused by Space are counted.
        Flush();
        host.Clear();
        PressKey(host.grid(), VK_SPACE);
        EXPECT_EQ(c.expectedText, host.Text(1, 1));
        EXPECT_EQ(c.typed, EditText(host));
        const std::vector<Notice> toggled = host.Only(GRIDN_CHECK_TOGGLED);
        // ASSERT rather than EXPECT, so toggled[0] is never read when the count is wrong.
        ASSERT_EQ(c.notified ? 1u : 0u, toggled.size());
        if (c.notified) {
            EXPECT_EQ(1, toggled[0].column);
            EXPECT_EQ(1, toggled[0].row);
            EXPECT_TRUE(host.Only(GRIDN_SELCHANGE).empty()) << "Space does not move the current cell";
        }
    }
}

// Every arrow and paging key is pressed over two check cells, and both must still read "FALSE".
// After that, 'A' starts typing and the next Space must join the buffer as a character rather than
// tick.
TEST(GridSpace, SpaceWhileTypingIsACharacterAndArrowsNeverTick)
{
    GridHost host;
    host.Send(GRID_SET_EDITABLE, 1);
    host.SetCell(1, 1, "FALSE", GRID_CELL_CHECK);
    host.SetCell(1, 2, "FALSE", GRID_CELL_CHECK);
    SetFocus(host.grid());
    for (UINT key : { VK_DOWN, VK_UP, VK_RIGHT, VK_LEFT, VK_NEXT, VK_PRIOR, VK_END, VK_HOME })
        PressKey(host.grid(), key);
    EXPECT_EQ("FALSE", host.Text(1, 1));
    EXPECT_EQ("FALSE", host.Text(1, 2));
    PressKey(host.grid(), 'A');
    PressKey(host.grid(), VK_SPACE);
    // The buffer holds "a " after 'A' then Space: the space goes into the text being typed.
    EXPECT_EQ("a ", EditText(host)) << "typing goes on";
    EXPECT_TRUE(host.Only(GRIDN_CHECK_TOGGLED).empty());
}

// Holding Space: the key-downs after the first carry the "already down" bit (30) and tick
// nothing more; a text cell still types every one of them.
TEST(GridSpace, HoldingSpaceTicksOnceAndTypesEveryRepeat)
{
    // toggles is the expected count of check notices. With four key-downs, a text cell types four
    // spaces, while a check cell ticks once.
    const struct { const char* what; int type; const char* text; const char* expectedText; const char* typed; size_t toggles; }
        cases[] = {
            {"check cell", GRID_CELL_CHECK, "FALSE", "YALSE", "", 1},
            {"check label", GRID_CELL_CHECK_LABEL, "YLabel", "NLabel", "", 1},
            {"text cell", GRID_CELL_TEXT, "abc", "abc", "    ", 0},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GridHost host;
        host.Send(GRID_SET_EDITABLE, 1);
        host.SetCell(1, 1, c.text, c.type);
        SetFocus(host.grid());
        Flush();
        host.Clear();
        // The lParam carries a repeat count of 1 in bits 0-15 and the scan code from bit 16.
        // Repeats add bit 30, and the key-up adds bits 30 and 31.
        const UINT scan = MapVirtualKeyA(VK_SPACE, MAPVK_VK_TO_VSC);
        // The messages are posted, not sent, so all five wait in the queue and run in order during
        // the Flush.
        PostMessageA(host.grid(), WM_KEYDOWN, VK_SPACE, 1 | (scan << 16));
        for (int repeat = 0; repeat < 3; ++repeat)
            PostMessageA(host.grid(), WM_KEYDOWN, VK_SPACE, 1 | (scan << 16) | 0x40000000);
        PostMessageA(host.grid(), WM_KEYUP, VK_SPACE, 1 | (scan << 16) | 0xC0000000u);
        Flush();
        EXPECT_EQ(c.expectedText, host.Text(1, 1));
        EXPECT_EQ(c.typed, EditText(host));
        EXPECT_EQ(c.toggles, host.Only(GRIDN_CHECK_TOGGLED).size());
        // A fresh press through PressKey has no "already down" bit, so it must tick a second time:
        // two notices in all.
        if (c.toggles) {
            PressKey(host.grid(), VK_SPACE);
            EXPECT_EQ(2u, host.Only(GRIDN_CHECK_TOGGLED).size()) << "a new press ticks again";
        }
    }
}

TEST(GridKeys, HomeAndEndReachTheEdgesAndKeepTheCellInView)
{
    // The grid has 500 rows and 30 columns, and the current cell starts at column 5, row 40, so
    // each step begins away from the edges.
    GridHost host(400, 300);
    host.Send(GRID_SET_SIZE, 500, 30);
    host.Send(GRID_SET_COLUMN_WIDTH, 30, 0);  // the last column hidden: End stops before it
    host.SendRef(GRID_SET_CURRENT_CELL, 5, 40, GRID_REASON_KEYBOARD);
    SetFocus(host.grid());
    Flush();
    const struct { const char* what; UINT key; bool ctrl; int column; int row; } steps[] = {
        {"End", VK_END, false, 29, 40},
        {"Home", VK_HOME, false, 1, 40},
        {"Ctrl+End", VK_END, true, 29, 500},
        {"End again: no move", VK_END, false, 29, 500},
        {"Ctrl+Home", VK_HOME, true, 1, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        host.Clear();
        // The cell is noted before the key so that a press that does not move, such as End at
        // column 29, expects no change notice at all.
        const GridCellRef before = host.Current();
        if (step.ctrl) {
            // The helper is scoped to this block, so Ctrl is released right after the key and
            // never leaks into the next step.
            CtrlHeld ctrl;
            PressKey(host.grid(), step.key);
        } else {
            PressKey(host.grid(), step.key);
        }
        const GridCellRef now = host.Current();
        EXPECT_EQ(step.column, now.column);
        EXPECT_EQ(step.row, now.row);
        // A move counts if either coordinate changed; only then must exactly one change notice
        // arrive, marked with the keyboard reason.
        const bool moved = before.column != now.column || before.row != now.row;
        const std::vector<Notice> changes = host.Only(GRIDN_SELCHANGE);
        ASSERT_EQ(moved ? 1u : 0u, changes.size());
        if (moved) {
            EXPECT_EQ(GRID_REASON_KEYBOARD, changes[0].value);
        }
        RECT client;
        GetClientRect(host.grid(), &client);
        const RECT cell = host.CellRect(now.column, now.row);
        // The cell rectangle must lie within the client area on the top, bottom and right. After
        // Ctrl+End to row 500 this shows the grid scrolled.
        EXPECT_GE(cell.top, 0);
        EXPECT_LE(cell.bottom, client.bottom) << "the current cell is in view";
        EXPECT_LE(cell.right, client.right);
    }
}

TEST(GridKeys, EnterAndEscGoToTheDialogUnlessTheGridNeedsThem)
{
    const struct {
        const char* what;
        int type;
        bool readOnly;
        bool editable;
        bool typing;
        UINT key;
        bool wanted;
    } cases[] = {
        {"Enter on an editable text cell", GRID_CELL_TEXT, false, true, false, VK_RETURN, true},
        {"Enter while typing", GRID_CELL_TEXT, false, true, true, VK_RETURN, true},
        {"Enter on a check cell", GRID_CELL_CHECK, false, true, false, VK_RETURN, false},
        {"Enter on a read-only cell", GRID_CELL_TEXT, true, true, false, VK_RETURN, false},
        {"Enter in a grid that is not editable", GRID_CELL_TEXT, false, false, false, VK_RETURN, false},
        {"Esc while typing", GRID_CELL_TEXT, false, true, true, VK_ESCAPE, true},
        {"Esc otherwise", GRID_CELL_TEXT, false, true, false, VK_ESCAPE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GridHost host;
        host.Send(GRID_SET_EDITABLE, c.editable);
        // The cell starts empty. In the typing cases, 'A' is pressed first so that a buffer is
        // open when the dialog code is asked for.
        host.SetCell(1, 1, "", c.type, GRID_ALIGN_LEFT, c.readOnly);
        SetFocus(host.grid());
        if (c.typing)
            PressKey(host.grid(), 'A');
        MSG message = {};
        message.hwnd = host.grid();
        message.message = WM_KEYDOWN;
        message.wParam = c.key;
        // The message pointer goes in lParam so the grid can judge the exact key. DLGC_WANTMESSAGE
        // in the result means the grid keeps that key; otherwise the dialog handles it.
        const LRESULT code = host.Send(WM_GETDLGCODE, c.key, reinterpret_cast<LPARAM>(&message));
        EXPECT_EQ(c.wanted, (code & DLGC_WANTMESSAGE) != 0);
        EXPECT_FALSE(code & DLGC_DEFPUSHBUTTON) << "the grid is no button: Enter goes to the default one";
        EXPECT_TRUE(code & DLGC_WANTARROWS);
    }
}

// Sets the wheel setting for this session (not stored) while it lives.
class WheelLines {
public:
    explicit WheelLines(UINT lines)
    {
        // The current value is saved first and restored by the destructor. If the read fails, 3
        // stays as the value that will be restored.
        SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &m_saved, 0);
        // The last argument is 0, so the change is not written to the user profile and lasts only
        // for this session.
        SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, lines, nullptr, 0);
    }
    ~WheelLines() { SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, m_saved, nullptr, 0); }

private:
    UINT m_saved = 3;
};

TEST(GridWheel, TheWheelScrollsByItsDeltaAndTheSystemsSetting)
{
    GridHost host(400, 300);
    host.Send(GRID_SET_SIZE, 1000, 3);
    host.Paint();
    RECT client;
    GetClientRect(host.grid(), &client);
    // page is the number of whole 21-pixel steps below the first 21 pixels of the client area; for
    // example, a bottom of 273 gives (273 - 21) / 21 = 12. The page case expects the top row to be
    // 1 + page.
    const int page = (client.bottom - 21) / 21;
    // The deltas scale with the setting. With 3 lines, -40 is a third of a notch, which is one
    // row, so four of them give top 5. With 1 line, three halves make 1.5 notches, which gives one
    // whole row, so top 2. In the "up stops" case, -120 reaches row 4 and +360 is clamped at row
    // 1.
    const struct { const char* what; UINT lines; std::vector<int> deltas; int top; } cases[] = {
        {"3 rows a notch", 3, {-120}, 4},
        {"1 row a notch", 1, {-120, -120}, 3},
        {"thirds of a notch add up", 3, {-40, -40, -40, -40}, 5},
        {"halves of a notch, 1 row each", 1, {-60, -60, -60}, 2},
        {"two notches at once", 3, {-240}, 7},
        {"a page a notch", WHEEL_PAGESCROLL, {-120}, 1 + page},
        {"up stops at the first row", 3, {-120, 360}, 1},
        {"no scrolling set", 0, {-120}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WheelLines lines(c.lines);
        GridCellRef top = { 1, 1 };
        host.Send(GRID_SET_TOP_LEFT, reinterpret_cast<WPARAM>(&top));
        // A turn the other way first clears what earlier cases left over.
        host.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 1));
        host.Send(GRID_SET_TOP_LEFT, reinterpret_cast<WPARAM>(&top));
        for (int delta : c.deltas)
            host.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))));
        EXPECT_EQ(c.top, host.TopLeft().row);
    }
}

// The real pointer over a header border, over the parent, and back: the grid's cursors each time.
TEST(GridCursor, TheCursorIsRightAfterThePointerLeavesAndComesBack)
{
    GridHost host(400, 300);
    // The grid is shrunk inside a 400x300 parent so that the point (350, 250) lands on the parent,
    // outside the grid.
    MoveWindow(host.grid(), 0, 0, 300, 200, TRUE);  // the parent shows round it
    // The parent's class cursor is set to a cross, so being over the parent shows a different
    // cursor from any of the grid's.
    SetClassLongPtrA(host.parent(), GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursor(nullptr, IDC_CROSS)));
    host.Send(GRID_SET_COLUMN_RESIZE, 1);
    SetForegroundWindow(host.parent());
    Flush();
    const int border = host.CellRect(1, 0).right;
    const RECT cell = host.CellRect(2, 3);
    auto screen = [&](int x, int y) {
        POINT point = { x, y };
        ClientToScreen(host.grid(), &point);
        return point;
    };
    const struct { const char* what; POINT at; LPCSTR cursor; } steps[] = {
        {"header border", screen(border - 2, 10), IDC_SIZEWE},
        {"parent", screen(350, 250), IDC_CROSS},
        {"header border again", screen(border - 2, 10), IDC_SIZEWE},
        {"a cell", screen((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2), IDC_ARROW},
        {"parent again", screen(350, 250), IDC_CROSS},
        {"the cell again", screen((cell.left + cell.right) / 2 + 3, (cell.top + cell.bottom) / 2), IDC_ARROW},
        {"the border once more", screen(border - 1, 11), IDC_SIZEWE},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The real pointer moves, so the cursor changes only through the messages it produces;
        // each step must still end on the expected shape.
        MovePointer(step.at);
        HCURSOR wanted = LoadCursor(nullptr, step.cursor);
        const DWORD start = GetTickCount();
        // The loop polls for up to five seconds, pumping messages, because the cursor updates only
        // as those messages are handled. Unsigned subtraction keeps the timeout correct across a
        // tick-count wraparound.
        while (GetCursor() != wanted && GetTickCount() - start < 5000)
            Flush();
        EXPECT_EQ(wanted, GetCursor());
    }
}

} // namespace
