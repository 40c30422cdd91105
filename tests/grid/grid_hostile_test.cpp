// What a parent does inside a notification never harms the grid. A hostile parent that may
// delete, clear, rewrite or resize cells, close the drop list, move the current cell or destroy
// the grid inside every notification, while random user input (keys, clicks, focus, wheel,
// drop-list choices, tooltips, paints) drives the grid, under the page heap, so any use of
// memory the parent freed faults and is counted; and the single cases that once went wrong.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <stdio.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "grid.h"
#include "grid_host.h"
#include "memory_faults.h"
#include "page_heap.h"

namespace {

// Each seed gives a fresh grid and its own repeatable run of at most 40 user steps. A run ends
// early when the parent destroys the grid.
const int kSeeds = 16;
const int kStepsPerSeed = 40;
// The starting size of each run's grid. Random cells are picked in 1..kColumns and 1..kRows even
// after the parent has resized the grid, so picks can name cells the grid no longer has.
const int kRows = 12;
const int kColumns = 5;

// The grid's own drop lists (child combo boxes).
std::vector<HWND> DropLists(HWND grid)
{
    // Every child of the grid is taken, whatever its class. The grid's drop lists are the only
    // children these tests expect it to have.
    std::vector<HWND> lists;
    for (HWND child = GetWindow(grid, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        lists.push_back(child);
    return lists;
}

// Input and output of FindTooltip: the grid whose tooltip is wanted, and the tooltip found, which
// stays null when no tooltip on the thread serves that grid.
struct TooltipSearch {
    HWND grid;
    HWND found;
};

// EnumThreadWindows callback. It skips windows that are not tooltips, asks each tooltip for its
// tool at index 0, and stops the enumeration (returns FALSE) at the first one whose tool belongs
// to the grid.
BOOL CALLBACK FindTooltip(HWND window, LPARAM lParam)
{
    TooltipSearch* search = reinterpret_cast<TooltipSearch*>(lParam);
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (lstrcmpiA(name, TOOLTIPS_CLASSA) != 0)
        return TRUE;
    TOOLINFOA tool = {};
    // The version-2 size covers the fields up to lParam, which is all this lookup reads.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    if (SendMessageA(window, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&tool)) && tool.hwnd == search->grid) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The cell a notification names, where it names one.
bool CellOf(const NMHDR* head, GridCellRef* cell)
{
    // Each code has its own notification struct, so the cell is read through the matching layout.
    // Any code not listed returns false and leaves *cell as it was.
    switch (head->code) {
    case GRIDN_DRAW_CELL_BACKGROUND: {
        const GridDrawCellBackground* n = reinterpret_cast<const GridDrawCellBackground*>(head);
        *cell = GridCellRef{ n->column, n->row };
        return true;
    }
    case GRIDN_DRAW_CELL: {
        const GridDrawCell* n = reinterpret_cast<const GridDrawCell*>(head);
        *cell = GridCellRef{ n->column, n->row };
        return true;
    }
    // A header draw names only a column, so the cell reported is that column's row 0.
    case GRIDN_DRAW_HEADER:
        *cell = GridCellRef{ reinterpret_cast<const GridDrawHeader*>(head)->column, 0 };
        return true;
    // A selection change reports the cell it is moving to, not the one it leaves.
    case GRIDN_SELCHANGE: {
        const GridSelChange* n = reinterpret_cast<const GridSelChange*>(head);
        *cell = GridCellRef{ n->newColumn, n->newRow };
        return true;
    }
    case GRIDN_END_EDIT: {
        const GridEndEdit* n = reinterpret_cast<const GridEndEdit*>(head);
        *cell = GridCellRef{ n->column, n->row };
        return true;
    }
    case GRIDN_EDIT_DONE: {
        const GridEditDone* n = reinterpret_cast<const GridEditDone*>(head);
        *cell = GridCellRef{ n->column, n->row };
        return true;
    }
    case GRIDN_FILL_DROPLIST: {
        const GridFillDropList* n = reinterpret_cast<const GridFillDropList*>(head);
        *cell = GridCellRef{ n->column, n->row };
        return true;
    }
    case GRIDN_GET_TOOLTIP: {
        const GridGetTooltip* n = reinterpret_cast<const GridGetTooltip*>(head);
        *cell = GridCellRef{ n->column, n->row };
        return true;
    }
    // These four codes share the GridCellNotify layout.
    case GRIDN_DELETE_KEY:
    case GRIDN_ENTER_KEY:
    case GRIDN_BAD_CELL_REF:
    case GRIDN_CHECK_TOGGLED: {
        const GridCellNotify* n = reinterpret_cast<const GridCellNotify*>(head);
        *cell = GridCellRef{ n->column, n->row };
        return true;
    }
    default:
        return false;
    }
}

// Plays a user and a hostile parent against one grid. Step feeds user input, and Hostile answers
// every notification. Both draw from the same generator, so a seed fixes the user's actions and
// the parent's reactions together, in the order the notifications arrive.
class HostileRun {
public:
    // m_random is declared before m_host, so it is seeded before the host, and with it the grid,
    // is built.
    HostileRun(unsigned seed) : m_random(seed), m_host(360, 240)
    {
        HWND grid = m_host.grid();
        m_host.Send(GRID_SET_SIZE, kRows, kColumns);
        m_host.Send(GRID_SHOW_COLUMN_LETTERS, 0);
        m_host.Send(GRID_SET_EDITABLE, 1);
        // Creates the grid's tooltip so that GRIDN_GET_TOOLTIP and the TTN_GETDISPINFOA path in
        // Step have something to work on. FindTooltip locates the tooltip below.
        m_host.Send(GRID_CREATE_TOOLTIP, 0, 7);
        for (int column = 1; column <= kColumns; ++column)
            m_host.SetText(column, 0, ("Head " + std::to_string(column)).c_str());
        // One cell type per column: 1 check, 2 text, 3 drop list, 4 combo, 5 custom. Column 1
        // starts with "Y", the others with plain text.
        const int types[kColumns] = { GRID_CELL_CHECK, GRID_CELL_TEXT, GRID_CELL_DROPLIST, GRID_CELL_COMBO,
                                      GRID_CELL_CUSTOM };
        for (int row = 1; row <= kRows; ++row) {
            for (int column = 1; column <= kColumns; ++column)
                m_host.SetCell(column, row, column == 1 ? "Y" : "some text", types[column - 1]);
        }
        TooltipSearch search = { grid, nullptr };
        EnumThreadWindows(GetCurrentThreadId(), FindTooltip, reinterpret_cast<LPARAM>(&search));
        m_tooltip = search.found;
        // Every code from 0 to 31 goes to Hostile, so the parent reacts to any grid notification
        // whose code falls in this range.
        for (UINT code = 0; code <= 31; ++code)
            m_host.OnNotice(code, [this](NMHDR* head) { return Hostile(head); });
        // The grid takes the focus so that posted keys start typing and editing paths can be
        // reached.
        SetFocus(grid);
        Flush();
    }

    // Hostile may destroy the grid, and the test loop stops stepping once it is gone.
    bool GridAlive() const { return IsWindow(m_host.grid()) != FALSE; }

    // One thing the user does.
    void Step()
    {
        // Pick(10) chooses the action: 0 and 1 a key, 2 a click, 3 a drop-list answer or a focus
        // change, 4 a tooltip request, 5 the wheel, 6 a programmatic move. The remaining values 7
        // to 9, three in ten, force a paint.
        HWND grid = m_host.grid();
        static const UINT keys[] = { VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_PRIOR, VK_NEXT, VK_HOME, VK_END,
                                     VK_RETURN, VK_ESCAPE, VK_DELETE, VK_SPACE, 'A', 'B', VK_BACK };
        const int pick = Pick(10);
        switch (pick) {
        case 0:
        case 1:
            // There are 15 keys, among them the editing keys Enter, Esc, Delete and Backspace, and
            // letters that start typing.
            PressKey(grid, keys[Pick(sizeof keys / sizeof keys[0])]);
            break;
        case 2: {
            // Pick(kColumns + 1) gives 0..5 and Pick(kRows + 1) gives 0..12, so header cells and
            // row headers are clicked too, not only body cells.
            const RECT cell = m_host.CellRect(Pick(kColumns + 1), Pick(kRows + 1));
            const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
            SendMessageA(grid, WM_MOUSEMOVE, 0, at);
            SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageA(grid, WM_LBUTTONUP, 0, at);
            break;
        }
        case 3: {
            // With a list open, this answers it as the combo box would: it sometimes adds an item,
            // selects index 0, and sends one of three endings through WM_COMMAND with control id
            // 0. With no list open, the focus moves to the grid or to its parent.
            std::vector<HWND> lists = DropLists(grid);
            if (!lists.empty()) {
                static const int codes[] = { CBN_SELENDOK, CBN_KILLFOCUS, CBN_SELENDCANCEL };
                HWND list = lists[Pick(lists.size())];
                if (Pick(2) == 0)
                    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("chosen"));
                SendMessageA(list, CB_SETCURSEL, 0, 0);
                SendMessageA(grid, WM_COMMAND, MAKEWPARAM(0, codes[Pick(3)]), reinterpret_cast<LPARAM>(list));
            } else {
                SetFocus(Pick(2) ? grid : m_host.parent());
            }
            break;
        }
        case 4:
            // The tooltip goes away with the grid, so IsWindow is checked before the tooltip is
            // used. The mouse move first gives the grid a cell under the pointer, then a zeroed
            // TTN_GETDISPINFOA asks it for the text.
            if (m_tooltip && IsWindow(m_tooltip)) {
                SendMessageA(grid, WM_MOUSEMOVE, 0, MAKELPARAM(Pick(360), Pick(240)));
                NMTTDISPINFOA info = {};
                info.hdr.hwndFrom = m_tooltip;
                info.hdr.code = TTN_GETDISPINFOA;
                SendMessageA(grid, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
            }
            break;
        case 5:
            // One wheel notch, up or down, chosen at random. lParam 0 gives the pointer position
            // as screen point 0,0.
            SendMessageA(grid, WM_MOUSEWHEEL, MAKEWPARAM(0, Pick(2) ? WHEEL_DELTA : -WHEEL_DELTA), 0);
            break;
        case 6: {
            // A body cell of the starting size; after a shrink it may lie outside the grid.
            GridCellRef ref = { 1 + static_cast<int>(Pick(kColumns)), 1 + static_cast<int>(Pick(kRows)) };
            SendMessageA(grid, GRID_SET_CURRENT_CELL, reinterpret_cast<WPARAM>(&ref), 1);
            break;
        }
        default:
            // UpdateWindow paints at once, so the drawing notifications reach Hostile inside this
            // step.
            InvalidateRect(grid, nullptr, FALSE);
            UpdateWindow(grid);
            break;
        }
        // Messages the step posted are dispatched now, so their notifications also meet the
        // hostile parent before the next step.
        Flush();
    }

private:
    // A uniform draw in 0..count-1. count must not be 0, which is why Step checks that the list of
    // drop lists is not empty before picking from it.
    size_t Pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(m_random); }

    // Inside a notification: now and then, change the grid under the grid's feet.
    LRESULT Hostile(NMHDR* head)
    {
        // A random cell is the fallback. When the notification names a cell within the grid's
        // limits, that cell is used instead, so the parent's changes hit the cell the grid is busy
        // with.
        GridCellRef cell = { 1 + static_cast<int>(Pick(kColumns)), 1 + static_cast<int>(Pick(kRows)) };
        GridCellRef named;
        if (CellOf(head, &named) && IsValidCell(named))
            cell = named;
        const UINT code = head->code;
        // The tooltip request is always filled, and lstrcpynA keeps the copy within the capacity
        // the grid gave.
        if (code == GRIDN_GET_TOOLTIP) {
            GridGetTooltip* request = reinterpret_cast<GridGetTooltip*>(head);
            lstrcpynA(request->text, "tip", request->capacity);
        }
        // The answer is drawn before anything else, so every notification consumes the same draws,
        // whether or not the parent goes on to act.
        const LRESULT answer = static_cast<LRESULT>(Pick(2));  // store, or keep the default
        // The parent acts in about one notification in three. Its own messages can raise further
        // notifications re-entrantly, and m_nesting caps that depth at two so the recursion ends.
        if (m_nesting >= 2 || Pick(3) != 0)
            return answer;
        ++m_nesting;
        // The sender's handle is used rather than the host's.
        HWND grid = head->hwndFrom;
        const WPARAM ref = reinterpret_cast<WPARAM>(&cell);
        // Pick(12): 0 and 1 delete the cell, 2 clears the grid, 3 sets a long text, 4 deletes
        // rows, 5 resizes, 6 destroys the lists, 7 moves the current cell, 8 changes type and
        // text, 9 sets the title, 10 repaints. Value 11 destroys the grid one time in four, so
        // about 1 in 48 acting notifications does so.
        switch (Pick(12)) {
        case 0:
        case 1:
            SendMessageA(grid, GRID_DELETE_CELL, ref, 0);
            break;
        case 2:
            SendMessageA(grid, GRID_CLEAR, 0, 0);
            break;
        case 3: {
            // Between 1 and 400 'x' characters.
            const std::string text(1 + Pick(400), 'x');
            SendMessageA(grid, GRID_SET_CELL_TEXT, ref, reinterpret_cast<LPARAM>(text.c_str()));
            break;
        }
        case 4:
            // The bounds are the rows on each side of the cell. For a row-0 cell the first bound
            // is -1, converted to WPARAM.
            SendMessageA(grid, GRID_DELETE_ROWS, static_cast<WPARAM>(cell.row - 1), cell.row + 1);
            break;
        case 5:
            // Rows come from 0..14 and columns from 1..5, in the same wParam-rows, lParam-columns
            // order as the constructor. A size of 0 rows empties the grid, and larger sizes grow
            // it beyond the start.
            SendMessageA(grid, GRID_SET_SIZE, Pick(kRows + 3), 1 + Pick(kColumns));
            break;
        case 6:
            // Each drop list is destroyed through the grid's own message rather than with
            // DestroyWindow.
            for (HWND list : DropLists(grid))
                SendMessageA(grid, GRID_DESTROY_CHILD, 0, reinterpret_cast<LPARAM>(list));
            break;
        case 7: {
            GridCellRef to = { 1 + static_cast<int>(Pick(kColumns)), 1 + static_cast<int>(Pick(kRows)) };
            SendMessageA(grid, GRID_SET_CURRENT_CELL, reinterpret_cast<WPARAM>(&to), 1);
            break;
        }
        case 8: {
            GridCellInfo info = {};
            info.mask = GRID_CIF_TYPE | GRID_CIF_TEXT;
            // Any type from 0 to 5 is set, and only the type and text bits of the mask are
            // applied.
            info.type = static_cast<int>(Pick(6));
            info.text = "1";
            SendMessageA(grid, GRID_SET_CELL, ref, reinterpret_cast<LPARAM>(&info));
            break;
        }
        case 9:
            // Sets or empties the grid's title.
            SetWindowTextA(grid, Pick(2) ? "A title" : "");
            break;
        case 10:
            SendMessageA(grid, GRID_REPAINT, 0, 0);
            break;
        default:
            if (Pick(4) == 0)
                DestroyWindow(grid);
            break;
        }
        // The depth is restored even when the grid has been destroyed.
        --m_nesting;
        return answer;
    }

    // The limits include 0, so header rows and row-header columns count as cells.
    static bool IsValidCell(const GridCellRef& cell)
    {
        return cell.column >= 0 && cell.column <= GRID_MAX_COLUMNS && cell.row >= 0 && cell.row <= GRID_MAX_ROWS;
    }

    std::mt19937 m_random;
    GridHost m_host;
    HWND m_tooltip = nullptr;
    // How many hostile actions are currently running, one inside another.
    int m_nesting = 0;
};

TEST(GridHostileParent, PageHeapCatchesAReadOfFreedMemory)
{
    // Where faults are not reported, this test cannot show that the page heap catches anything, so
    // it is skipped.
    if (!MemoryFaultsAreReported())
        GTEST_SKIP() << kMemoryFaultsNotReported;
    // The watch is made before the page heap scope, so it counts faults that happen inside the
    // scope.
    MemoryFaultWatch watch;
    char copy = 0;
    {
        PageHeapScope heap;
        std::string* text = new std::string(100, 'q');
        // Through volatile, the read after the delete is neither dropped nor moved before it.
        const volatile char* inside = text->c_str();
        delete text;  // the string's buffer, then the string itself, become no-access
        // This reads freed memory on purpose. Under the page heap the read faults, the watch
        // counts it, and the read goes on with the value 0.
        copy = inside[5];
    }
    EXPECT_EQ(1, watch.Count()) << watch.First();
    EXPECT_EQ(0, copy) << "the faulting read goes on with zeros";
}

TEST(GridHostileParent, NothingTheParentDoesInANotificationFaults)
{
    // One watch and one page heap cover all seeds, so the total of faults can only grow.
    MemoryFaultWatch watch;
    PageHeapScope heap;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        {
            HostileRun run(seed);
            // The loop stops early once Hostile has destroyed the grid.
            for (int step = 0; step < kStepsPerSeed && run.GridAlive(); ++step)
                run.Step();
        }
        // Messages posted during destruction are dispatched before counting, so their faults are
        // charged to this seed too.
        Flush();
        // The first faulting seed stops the test, and the message names the seed so that run can
        // be repeated alone.
        ASSERT_EQ(0, watch.Count()) << "seed " << seed << ": " << watch.First();
    }
    EXPECT_EQ(0, PageHeapScope::Overflows()) << "the page heap's reserved area was too small";
    // Used() is in bytes, and shifting right by 20 gives whole MiB.
    printf("page heap: %u MiB of address space used\n", static_cast<unsigned>(PageHeapScope::Used() >> 20));
}

TEST(GridParentChanges, DestroyingTheOpenDropListEndsDropListMode)
{
    GridHost host;
    host.Send(GRID_SET_EDITABLE, 1);
    host.SetCell(1, 1, "old", GRID_CELL_TEXT);
    host.SetCell(2, 1, "Yes", GRID_CELL_DROPLIST);
    host.Answer(GRIDN_END_EDIT, 1);
    SetFocus(host.grid());
    // A mouse move onto a drop-list cell opens its list, which then holds the focus.
    host.SendRef(GRID_SET_CURRENT_CELL, 2, 1, GRID_REASON_MOUSE);
    Flush();
    const std::vector<HWND> lists = DropLists(host.grid());
    ASSERT_EQ(1u, lists.size()) << "the drop list is open";
    // The parent removes the open list through the grid's message.
    host.Send(GRID_DESTROY_CHILD, 0, reinterpret_cast<LPARAM>(lists[0]));
    Flush();
    EXPECT_FALSE(IsWindow(lists[0]));
    EXPECT_EQ(host.grid(), GetFocus()) << "the focus the list had comes back to the grid";
    // A keyboard move to column 1 opens nothing there.
    host.SendRef(GRID_SET_CURRENT_CELL, 1, 1, GRID_REASON_KEYBOARD);
    host.Clear();
    // An unshifted key press gives the lowercase character, so 'N' types "n".
    PressKey(host.grid(), 'N');
    PressKey(host.grid(), VK_RETURN);
    const std::vector<Notice> ends = host.Only(GRIDN_END_EDIT);
    ASSERT_EQ(1u, ends.size());
    EXPECT_EQ(1, ends[0].column) << "typing goes into the current cell, not the list's";
    // The text is "n" and not "oldn": the grid's typing state was reset when the list was removed.
    EXPECT_EQ("n", ends[0].text) << "and starts afresh";
    EXPECT_EQ("n", host.Text(1, 1));
    EXPECT_EQ("Yes", host.Text(2, 1));
}

TEST(GridParentChanges, MovingTheCurrentCellWhileTheUserTypesCommitsTheTyping)
{
    GridHost host;
    host.Send(GRID_SET_EDITABLE, 1);
    host.SetCell(1, 1, "", GRID_CELL_TEXT);
    host.SetCell(1, 2, "", GRID_CELL_TEXT);
    // Answering 1 to GRIDN_END_EDIT makes the grid store the text that was typed.
    host.Answer(GRIDN_END_EDIT, 1);
    SetFocus(host.grid());
    Flush();
    PressKey(host.grid(), 'A');
    PressKey(host.grid(), 'B');
    host.Clear();
    // The reason 9 is only passed through. The move still answers 1, and it commits the typing
    // first.
    EXPECT_EQ(1, host.SendRef(GRID_SET_CURRENT_CELL, 1, 2, 9));
    // The order is fixed: the commit and its result come before the move is announced.
    EXPECT_EQ((std::vector<UINT>{ GRIDN_END_EDIT, GRIDN_EDIT_DONE, GRIDN_SELCHANGE }), host.Codes());
    const std::vector<Notice> done = host.Only(GRIDN_EDIT_DONE);
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(1, done[0].row) << "the cell typed into";
    EXPECT_EQ(0, done[0].value) << "ending character 0";
    EXPECT_EQ(1, done[0].extra) << "stored";
    EXPECT_EQ("ab", host.Text(1, 1));
    EXPECT_EQ("", host.Text(1, 2));
    PressKey(host.grid(), 'C');
    PressKey(host.grid(), VK_RETURN);
    EXPECT_EQ("c", host.Text(1, 2)) << "typing after the move starts afresh in the new cell";
}

// A header cell's text or tick changed: its rectangle is invalid, so the next paint shows it.
TEST(GridParentChanges, HeaderCellsRepaintWhenTheirTextOrTickChanges)
{
    GridHost host;
    host.Send(GRID_SHOW_COLUMN_LETTERS, 0);
    // A header 40 pixels high fits the texts, so fitting them invalidates nothing beyond the
    // changed cell.
    host.Send(GRID_SET_HEADER_HEIGHT, 40);   // room enough: fitting the texts repaints nothing more
    host.Send(GRID_SET_COLUMN_WIDTH, 2, 150);
    host.Send(GRID_SET_COLUMN_WIDTH, 3, 150);
    host.SetCell(2, 0, "Size", GRID_CELL_TEXT);
    host.SetCell(3, 0, "N", GRID_CELL_CHECK);
    // Each case changes one header cell, a text in column 2 or a tick in column 3, and names the
    // column expected to be invalid.
    const struct { const char* what; int column; std::function<void()> change; } cases[] = {
        {"text", 2, [&] { host.SetText(2, 0, "Bytes"); }},
        {"tick", 3, [&] { host.SendRef(GRID_SET_CHECK, 3, 0, 'Y'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.Paint();
        // Validating after the paint leaves only the change's own invalidation to be measured.
        ValidateRect(host.grid(), nullptr);
        c.change();
        RECT invalid = {};
        ASSERT_TRUE(GetUpdateRect(host.grid(), &invalid, FALSE)) << "something to repaint";
        RECT client, header;
        GetClientRect(host.grid(), &client);
        const RECT cell = host.CellRect(c.column, 0);
        // Column 3 starts at about 200 pixels and is 150 wide, so it can reach past the 400-pixel
        // client. The expected rectangle is the cell clipped to the client, as an update region
        // is.
        IntersectRect(&header, &cell, &client);
        EXPECT_TRUE(EqualRect(&invalid, &header))
            << "the header cell, and only it, is invalid: " << invalid.left << "," << invalid.top << "-"
            << invalid.right << "," << invalid.bottom << " against " << header.left << "," << header.top << "-"
            << header.right << "," << header.bottom;
    }
}

} // namespace
