// The Send Files dialog on real windows: the grid made in the placeholder's place with its
// set-up messages in order, the rows and totals the catalogue gives, check boxes toggled only
// by mouse clicks on Send cells (never by arrow keys, typing or header clicks), Select All and Unselect All,
// the refill after files were added, the resizer's anchors, and how the dialog ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource.h"
#include "send_files_dialog.h"
#include "sendfiles_fixture.h"
#include "test_files.h"
#include "wellknown_paths.h"

namespace {

struct SentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Records the grid messages (GRID_...) sent to grid windows on this thread.
class GridMessageRecorder {
public:
    // Installs a hook that sees every message sent to a window procedure on this thread, so a
    // recorder built before the dialog opens catches the grid's set-up as it happens. The static
    // pointer means only one recorder can be live at a time; a second one would take over the
    // pointer and the first one's destructor would then clear it.
    GridMessageRecorder()
    {
        s_recorder = this;
        m_hook = SetWindowsHookExA(WH_CALLWNDPROC, Proc, nullptr, GetCurrentThreadId());
    }
    ~GridMessageRecorder()
    {
        // Unhooks before clearing the pointer so Proc cannot run against a destroyed object.
        UnhookWindowsHookEx(m_hook);
        s_recorder = nullptr;
    }
    // Filled in the order the messages were sent, so tests can check their sequence and not just
    // whether they were sent.
    std::vector<SentMessage> messages;

private:
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam)
    {
        const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        char className[32] = "";
        // A message is kept only if it is an action call, a recorder exists, its number falls in
        // the GRID_PUSH_FADE to GRID_SET_TAB_NAVIGATION range, and the target's class name is the
        // grid's. A failed GetClassNameA returns 0 and skips the message.
        if (code == HC_ACTION && s_recorder && call->message >= GRID_PUSH_FADE && call->message <= GRID_SET_TAB_NAVIGATION
            && GetClassNameA(call->hwnd, className, sizeof className) && lstrcmpA(className, GRID_CLASS_NAME) == 0)
            s_recorder->messages.push_back({ call->message, call->wParam, call->lParam });
        // Always passes the call on, so recording never changes what the dialog receives.
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static GridMessageRecorder* s_recorder;
    HHOOK m_hook;
};

GridMessageRecorder* GridMessageRecorder::s_recorder = nullptr;

// Asks for only the text, type, alignment and read-only fields through the mask. The text pointer
// may come back null, and callers must check it before using it.
GridCellInfo CellInfo(HWND grid, int column, int row)
{
    GridCellRef ref = { column, row };
    GridCellInfo info = {};
    info.mask = GRID_CIF_TEXT | GRID_CIF_TYPE | GRID_CIF_ALIGN | GRID_CIF_READONLY;
    SendMessageA(grid, GRID_GET_CELL, reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(&info));
    return info;
}

// Converts the two corner points of the child's screen rectangle into the dialog's client
// coordinates, so positions can be compared with dialog-unit layout values after MapDialogRect.
RECT ChildRect(HWND dialog, HWND child)
{
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Packs the total-size text, the count text and whether Send is enabled into one string, such as
// "6 K|3|Send". The Save to File suffix appears only when its enabled state differs from Send's,
// so a matching pair adds nothing.
std::string Totals(HWND dialog)
{
    return WindowText(GetDlgItem(dialog, IDC_SENDFILES_TOTAL_SIZE)) + "|" + WindowText(GetDlgItem(dialog, IDC_SENDFILES_COUNT))
        + (IsWindowEnabled(GetDlgItem(dialog, IDC_SENDFILES_SEND)) ? "|Send" : "|no Send")
        // Save to File is enabled exactly when Send is.
        + (IsWindowEnabled(GetDlgItem(dialog, IDC_SENDFILES_SAVE)) == IsWindowEnabled(GetDlgItem(dialog, IDC_SENDFILES_SEND))
               ? ""
               : "|Save to File differs");
}

// Rows start at 1 because row 0 is the header row; an empty grid gives an empty vector.
std::vector<bool> Ticks(HWND grid)
{
    std::vector<bool> ticks;
    for (int row = 1; row <= static_cast<int>(SendMessageA(grid, GRID_GET_ROWS, 0, 0)); ++row)
        ticks.push_back(IsTicked(grid, row));
    return ticks;
}

using SendFilesDialogTest = SendFilesTest;

TEST_F(SendFilesDialogTest, TheGridTakesThePlaceholdersPlaceWithItsSetUpInOrder)
{
    AddEntry(10, "Client Logs", "C:\\w\\a.log");
    // Built before the dialog runs so the hook records the messages sent while the grid is created
    // and filled.
    GridMessageRecorder recorder;
    std::vector<SentMessage> setUp;
    // In dialog units. MapDialogRect turns these into pixels inside the handler, once the dialog's
    // font is known.
    RECT expected = { 7, 22, 7 + 472, 22 + 271 };
    RECT gridRect = {};
    std::string caption, header;
    LONG_PTR style = 0, exStyle = 0;
    bool placeholderGone = false;
    std::vector<int> widths;
    std::vector<GridCellInfo> headers, cells;
    std::vector<std::string> headerTexts;
    m_driver.OnDialog(kSendFilesCaption, [&](HWND dialog) {
        // Copies what was recorded up to this point, which covers the initial set-up and fill.
        setUp = recorder.messages;
        caption = WindowText(dialog);
        header = WindowText(GetDlgItem(dialog, IDC_SENDFILES_HEADER));
        HWND grid = GridOf(dialog);
        // All reads happen inside the handler, while the dialog's windows still exist;
        // SendFilesDialog returns only after Cancel ends the dialog.
        ASSERT_TRUE(grid);
        MapDialogRect(dialog, &expected);
        gridRect = ChildRect(dialog, grid);
        style = GetWindowLongPtrA(grid, GWL_STYLE);
        exStyle = GetWindowLongPtrA(grid, GWL_EXSTYLE);
        placeholderGone = GetDlgItem(dialog, IDC_SENDFILES_PLACEHOLDER) == nullptr;
        for (int column = 0; column <= 4; ++column)
            widths.push_back(static_cast<int>(SendMessageA(grid, GRID_GET_COLUMN_WIDTH, column, 0)));
        for (int column = 1; column <= 4; ++column) {
            headers.push_back(CellInfo(grid, column, 0));
            headerTexts.push_back(headers.back().text ? headers.back().text : "<null>");
            cells.push_back(CellInfo(grid, column, 1));
        }
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(0, SendFilesDialog());

    // The first nine messages must match exactly in message, wParam and lParam. GRID_SET_SIZE with
    // 1 and 4 asks for one row and four columns before the fill.
    const SentMessage nine[] = {
        { GRID_SET_READONLY_BKCOLOR, 0xFFFFFF, 0 }, { GRID_SET_SIZE, 1, 4 }, { GRID_SET_AUTO_SIZE, 0, 0 },
        { GRID_SHOW_COLUMN_LETTERS, 0, 0 }, { GRID_SET_COLUMN_RESIZE, 1, 0 }, { GRID_SET_SNAP_HEIGHT, 0, 0 },
        { GRID_SET_COLUMN_WIDTH, 0, 0 }, { GRID_SET_EDITABLE, 1, 0 }, { GRID_SET_ROW_HIGHLIGHT, 0, 0 },
    };
    // At least ten messages are required so that setUp[9] below stays in range.
    ASSERT_GE(setUp.size(), 10u);
    for (size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nine[i].message, setUp[i].message);
        EXPECT_EQ(nine[i].wParam, setUp[i].wParam);
        EXPECT_EQ(nine[i].lParam, setUp[i].lParam);
    }
    EXPECT_EQ(static_cast<UINT>(GRID_CLEAR), setUp[9].message) << "then the fill";

    EXPECT_EQ(kSendFilesCaption, caption);
    EXPECT_EQ("Please choose one or more of the following items to send to Velmora Technical Support", header);
    EXPECT_TRUE(placeholderGone);
    EXPECT_EQ(expected.left, gridRect.left);
    EXPECT_EQ(expected.top, gridRect.top);
    EXPECT_EQ(expected.right, gridRect.right);
    EXPECT_EQ(expected.bottom, gridRect.bottom);
    // (The grid takes the tab stop off itself: it handles Tab inside.)
    EXPECT_EQ(static_cast<LONG_PTR>(WS_CHILD | WS_VISIBLE), style & (WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_POPUP));
    EXPECT_TRUE(exStyle & WS_EX_CLIENTEDGE);

    EXPECT_EQ(0, widths[0]) << "the row-header column is hidden";
    // Column 3 is the Description column and has a fixed width. The other columns only need to be
    // wide enough to read.
    EXPECT_EQ(150, widths[3]);
    for (int column : { 1, 2, 4 })
        EXPECT_GE(widths[column], 50) << column;
    const char* const names[] = { "Send", "Size", "Description", "File" };
    const int types[] = { GRID_CELL_CHECK, GRID_CELL_TEXT, GRID_CELL_TEXT, GRID_CELL_TEXT };
    const int alignments[] = { GRID_ALIGN_CENTER, GRID_ALIGN_RIGHT, GRID_ALIGN_LEFT, GRID_ALIGN_LEFT };
    // Header cells are all left-aligned read-only text. In the body, only the Send column is a
    // check cell that can be edited, centred; the others are read-only text, with Size
    // right-aligned.
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(names[i], headerTexts[i]);
        EXPECT_EQ(GRID_CELL_TEXT, headers[i].type);
        EXPECT_EQ(GRID_ALIGN_LEFT, headers[i].alignment);
        EXPECT_EQ(1, headers[i].readOnly);
        EXPECT_EQ(types[i], cells[i].type);
        EXPECT_EQ(alignments[i], cells[i].alignment);
        EXPECT_EQ(i == 0 ? 0 : 1, cells[i].readOnly);
    }
}

TEST_F(SendFilesDialogTest, RowsShowEachEntrysCheckSizeDescriptionAndFileName)
{
    // The expected size texts imply rounding up to the next unit: 1023 bytes stays "1023 ", 1024
    // becomes "1 K", and 1073741825 (one byte over 1 G) becomes "2 G". A byte count keeps a
    // trailing space where a unit letter would go.
    const struct {
        unsigned long long size;
        const char* description;
        const char* path;
        bool send;
        const char* check;
        const char* sizeText;
        const char* file;
    } rows[] = {
        { 1023, "Client Logs", "C:\\data\\log\\client.log", false, "FALSE", "1023 ", "client.log" },
        { 1024, "Client 2.0 Database", "C:\\ProgramData\\x\\database.db3", true, "TRUE", "1 K", "database.db3" },
        { 1073741824, "", "D:\\a\\b\\c\\report.xml", false, "FALSE", "1 G", "report.xml" },
        { 1073741825, "Misc Reports", "report.xml", false, "FALSE", "2 G", "report.xml" },
        { 0, "Additional User File", "\\\\server\\share\\README", true, "TRUE", "0 ", "README" },
    };
    for (const auto& row : rows)
        AddEntry(row.size, row.description, row.path, row.send);
    HWND grid = nullptr;
    std::vector<std::vector<std::string>> shown;
    std::string totals;
    int gridRows = 0;
    m_driver.OnDialog(kSendFilesCaption, [&](HWND dialog) {
        grid = GridOf(dialog);
        gridRows = static_cast<int>(SendMessageA(grid, GRID_GET_ROWS, 0, 0));
        for (int row = 1; row <= 5; ++row) {
            shown.push_back({ CellText(grid, 1, row), CellText(grid, 2, row), CellText(grid, 3, row), CellText(grid, 4, row) });
        }
        totals = Totals(dialog);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(0, SendFilesDialog());
    EXPECT_EQ(5, gridRows);
    ASSERT_EQ(5u, shown.size());
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].path);
        EXPECT_EQ((std::vector<std::string>{ rows[i].check, rows[i].sizeText, rows[i].description, rows[i].file }), shown[i]);
    }
    // Only the two ticked entries count: 1024 + 0 bytes is "1 K", in two entries, and Send is
    // enabled.
    EXPECT_EQ("1 K|2|Send", totals) << "1024 + 0 bytes in two entries";
}

TEST_F(SendFilesDialogTest, SelectAllAndUnselectAllSetEveryFlagAndTheTotals)
{
    AddEntry(1000, "Client Logs", "C:\\a.log");
    AddEntry(2000, "Client Logs", "C:\\b.log");
    AddEntry(3000, "Client Logs", "C:\\c.log");
    std::vector<std::string> totals;
    std::vector<std::vector<bool>> ticks;
    m_driver.OnDialog(kSendFilesCaption, [&](HWND dialog) {
        totals.push_back(Totals(dialog));
        Press(dialog, IDC_SENDFILES_SELECT_ALL);
        totals.push_back(Totals(dialog));
        ticks.push_back(Ticks(GridOf(dialog)));
        Press(dialog, IDC_SENDFILES_UNSELECT_ALL);
        totals.push_back(Totals(dialog));
        ticks.push_back(Ticks(GridOf(dialog)));
        // Send is disabled after Unselect All, so this press must not end the dialog with 1; the
        // result below stays 0.
        Press(dialog, IDC_SENDFILES_SEND);   // disabled: nothing happens
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(0, SendFilesDialog());
    // The sum 1000 + 2000 + 3000 = 6000 bytes is about 5.86 K and shows as "6 K", which again
    // rounds up.
    EXPECT_EQ((std::vector<std::string>{ "0 |0|no Send", "6 K|3|Send", "0 |0|no Send" }), totals);
    EXPECT_EQ((std::vector<std::vector<bool>>{ { true, true, true }, { false, false, false } }), ticks);
    // Read after the dialog has closed, this shows that Unselect All changed the catalogue's flags
    // as well as the grid's check boxes.
    EXPECT_EQ((std::vector<bool>{ false, false, false }), Flags());
}

TEST_F(SendFilesDialogTest, AnEmptyCatalogueShowsTheHeaderOnlyAndNoSend)
{
    int rows = -1;
    std::string header, totals;
    m_driver.OnDialog(kSendFilesCaption, [&](HWND dialog) {
        rows = static_cast<int>(SendMessageA(GridOf(dialog), GRID_GET_ROWS, 0, 0));
        header = CellText(GridOf(dialog), 1, 0);
        totals = Totals(dialog);
        Press(dialog, IDC_SENDFILES_SEND);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(0, SendFilesDialog());
    // With no entries the grid has no body rows, but row 0 still carries the header text.
    EXPECT_EQ(0, rows);
    EXPECT_EQ("Send", header);
    EXPECT_EQ("0 |0|no Send", totals);
}

// Real clicks: on a Send cell it toggles at once (and back), on other cells nothing but the
// current cell changes, and on the header row nothing at all, although the grid re-selects
// its current cell (a Send cell) "by mouse" then.
TEST_F(SendFilesDialogTest, MouseClicksOnSendCellsToggleAndOtherClicksDoNot)
{
    AddEntry(2048, "Client 2.0 Database", "C:\\d\\database.db3");
    AddEntry(100, "Client Logs", "C:\\w\\a.log");
    struct Step {
        const char* what;
        int column, row;
        std::vector<bool> flags;
        std::string totals;
    };
    // Totals follow the ticks. Both entries ticked gives 2048 + 100 = 2148 bytes, about 2.1 K,
    // shown as "3 K". Only the 2048-byte entry gives "2 K".
    const std::vector<Step> steps = {
        { "Send cell of row 2", 1, 2, { false, true }, "100 |1|Send" },
        { "Send cell of row 1", 1, 1, { true, true }, "3 K|2|Send" },
        { "Send cell of row 1 again", 1, 1, { false, true }, "100 |1|Send" },
        { "Size cell of row 1", 2, 1, { false, true }, "100 |1|Send" },
        { "File cell of row 2", 4, 2, { false, true }, "100 |1|Send" },
        { "Send cell of row 2 again", 1, 2, { false, false }, "0 |0|no Send" },
        { "Send header", 1, 0, { false, false }, "0 |0|no Send" },
        { "Size header", 2, 0, { false, false }, "0 |0|no Send" },
        { "Send cell of row 1 after the headers", 1, 1, { true, false }, "2 K|1|Send" },
        { "Send header with row 1 current", 1, 0, { true, false }, "2 K|1|Send" },
    };
    std::vector<std::vector<bool>> flags, ticks;
    std::vector<std::string> totals;
    m_driver.OnDialog(kSendFilesCaption, [&](HWND dialog) {
        HWND grid = GridOf(dialog);
        for (const Step& step : steps) {
            ClickCell(grid, step.column, step.row);
            // Flags reads the catalogue and Ticks reads the grid, and both are compared with the
            // same expected vector. After every click the two must agree.
            flags.push_back(Flags());
            ticks.push_back(Ticks(grid));
            totals.push_back(Totals(dialog));
        }
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(0, SendFilesDialog());
    ASSERT_EQ(steps.size(), flags.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        EXPECT_EQ(steps[i].flags, flags[i]);
        EXPECT_EQ(steps[i].flags, ticks[i]);
        EXPECT_EQ(steps[i].totals, totals[i]);
    }
}

// Arrow keys across the Send column, and typing into a Send cell, never change a flag (Space
// does: send_files_keyboard_test.cpp).
TEST_F(SendFilesDialogTest, KeysNeverToggle)
{
    AddEntry(10, "Client Logs", "C:\\w\\a.log");
    AddEntry(20, "Client Logs", "C:\\w\\b.log", true);
    std::vector<bool> afterArrows, afterTyping;
    GridCellRef current = {};
    m_driver.OnDialog(kSendFilesCaption, [&](HWND dialog) {
        HWND grid = GridOf(dialog);
        // Starting from (3,1), Left, Left reaches (1,1); Down, Up, Down ends at (1,2); Right, Left
        // returns to (1,2). The checks below expect exactly that cell, so the arrows crossed the
        // Send column several times.
        ClickCell(grid, 3, 1);   // a Description cell: the grid has the focus
        for (WORD key : { VK_LEFT, VK_LEFT, VK_DOWN, VK_UP, VK_DOWN, VK_RIGHT, VK_LEFT })
            PressKey(key);
        SendMessageA(grid, GRID_GET_CURRENT_CELL, reinterpret_cast<WPARAM>(&current), 0);
        afterArrows = Flags();
        // The X and Return keys are typed while the current cell is the ticked Send cell of row 2,
        // and that tick must stay set.
        PressKey('X');
        PressKey(VK_RETURN);
        afterTyping = Ticks(grid);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(0, SendFilesDialog());
    EXPECT_EQ(1, current.column);
    EXPECT_EQ(2, current.row);
    EXPECT_EQ((std::vector<bool>{ false, true }), afterArrows);
    EXPECT_EQ((std::vector<bool>{ false, true }), afterTyping);
    EXPECT_EQ((std::vector<bool>{ false, true }), Flags());
}

// Files picked through Additional File(s) arrive ticked, the grid is filled again (its current
// cell back at the first) and the totals count them; the user's ticks stay.
TEST_F(SendFilesDialogTest, AddedFilesAppearTickedAfterARefill)
{
    AddEntry(1000, "Client Logs", "C:\\w\\a.log", true);
    AddEntry(2000, "Client Logs", "C:\\w\\b.log");
    // The file is written at its real size so that the entry added for it counts 3000 bytes.
    const std::string added = WriteSizedFile(PathOf(PATH_DATA_DIR) + "\\extra.txt", 3000);
    // Registered before the Send Files handler, so when Additional File(s) opens the file dialog,
    // this handler picks the new file.
    m_driver.OnDialog(kOpenCaption, [](HWND open) { ChooseInOpenDialog(open, "extra.txt"); });
    std::vector<bool> ticks;
    std::vector<std::string> files;
    std::string totals;
    GridCellRef before = {}, after = {};
    m_driver.OnDialog(kSendFilesCaption, [&](HWND dialog) {
        HWND grid = GridOf(dialog);
        ClickCell(grid, 3, 2);
        SendMessageA(grid, GRID_GET_CURRENT_CELL, reinterpret_cast<WPARAM>(&before), 0);
        // Row 2 was made current first, so reading the current cell afterwards shows the refill
        // moved it back to (1,1).
        Press(dialog, IDC_SENDFILES_ADDITIONAL);
        SendMessageA(grid, GRID_GET_CURRENT_CELL, reinterpret_cast<WPARAM>(&after), 0);
        ticks = Ticks(grid);
        for (int row = 1; row <= 3; ++row)
            files.push_back(CellText(grid, 4, row));
        totals = Totals(dialog);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(0, SendFilesDialog());
    EXPECT_EQ(3, before.column);
    EXPECT_EQ(2, before.row);
    EXPECT_EQ(1, after.column);
    EXPECT_EQ(1, after.row);
    EXPECT_EQ((std::vector<bool>{ true, false, true }), ticks);
    EXPECT_EQ((std::vector<std::string>{ "a.log", "b.log", "extra.txt" }), files);
    // Only a.log and extra.txt are ticked: 1000 + 3000 = 4000 bytes, about 3.9 K, shown as "4 K".
    // b.log stays unticked.
    EXPECT_EQ("4 K|2|Send", totals);
    ASSERT_EQ(3u, g_fileCatalogue.size());
    // The picked file is added to the end of the catalogue with the path the test wrote.
    EXPECT_EQ(added, g_fileCatalogue[2].path);
}

// Send asks the check first: a refusal keeps the dialog; Send then ends it with 1. Cancel and
// the close box end it with 0.
TEST_F(SendFilesDialogTest, SendEndsWithOneOnceTheCheckAgreesAndCancelWithZero)
{
    AddEntry(10, "Client Logs", "C:\\w\\a.log", true);
    int asked = 0;
    HWND askedWith = nullptr;
    bool stayed = false;
    m_driver.OnDialog(kSendFilesCaption, [&](HWND dialog) {
        Press(dialog, IDC_SENDFILES_SEND);
        // Checked right after the first Send, which the check callback refused; the dialog must
        // still be showing.
        stayed = IsWindowVisible(dialog) != FALSE;
        Press(dialog, IDC_SENDFILES_SEND);
    });
    // The callback returns false on its first call (asked becomes 1) and true on its second (asked
    // becomes 2). So only the second Send ends the dialog, with 1.
    EXPECT_EQ(1, SendFilesDialog([&](HWND dialog) {
        askedWith = dialog;
        return ++asked > 1;
    }));
    EXPECT_EQ(2, asked);
    EXPECT_TRUE(stayed);
    EXPECT_NE(nullptr, askedWith);

    // Closing the dialog with WM_CLOSE instead of Cancel must also end it with 0.
    m_driver.OnDialog(kSendFilesCaption, [](HWND dialog) { SendMessageA(dialog, WM_CLOSE, 0, 0); });
    EXPECT_EQ(0, SendFilesDialog());
}

// Growing the dialog: the header line widens, the grid widens and grows, the buttons and
// totals move down with the bottom edge.
TEST_F(SendFilesDialogTest, TheHeaderAndTheGridFollowTheDialogsSize)
{
    AddEntry(10, "Client Logs", "C:\\w\\a.log");
    RECT headerBefore = {}, headerAfter = {}, gridBefore = {}, gridAfter = {}, sendBefore = {}, sendAfter = {};
    m_driver.OnDialog(kSendFilesCaption, [&](HWND dialog) {
        HWND header = GetDlgItem(dialog, IDC_SENDFILES_HEADER);
        HWND send = GetDlgItem(dialog, IDC_SENDFILES_SEND);
        headerBefore = ChildRect(dialog, header);
        gridBefore = ChildRect(dialog, GridOf(dialog));
        sendBefore = ChildRect(dialog, send);
        RECT window = {};
        GetWindowRect(dialog, &window);
        // SWP_NOMOVE keeps the top-left corner in place, so the outer size grows by exactly 100 by
        // 80 pixels. The client area grows by the same amounts because the frame size does not
        // change.
        SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left + 100, window.bottom - window.top + 80,
                     SWP_NOMOVE | SWP_NOZORDER);
        // Lets pending messages be handled so the children have been repositioned before they are
        // measured.
        PumpMessagesFor(50);
        headerAfter = ChildRect(dialog, header);
        gridAfter = ChildRect(dialog, GridOf(dialog));
        sendAfter = ChildRect(dialog, send);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(0, SendFilesDialog());
    // The header keeps its left, top and bottom edges, and only its right edge follows the new
    // width.
    EXPECT_EQ(headerBefore.left, headerAfter.left);
    EXPECT_EQ(headerBefore.right + 100, headerAfter.right);
    EXPECT_EQ(headerBefore.top, headerAfter.top);
    EXPECT_EQ(headerBefore.bottom, headerAfter.bottom);
    // The grid is anchored at top-left and stretches in both directions: right +100 and bottom
    // +80.
    EXPECT_EQ(gridBefore.left, gridAfter.left);
    EXPECT_EQ(gridBefore.top, gridAfter.top);
    EXPECT_EQ(gridBefore.right + 100, gridAfter.right);
    EXPECT_EQ(gridBefore.bottom + 80, gridAfter.bottom);
    // Send moves down by the full 80 pixels with its height unchanged, and its horizontal position
    // is not checked.
    EXPECT_EQ(sendBefore.top + 80, sendAfter.top);
    EXPECT_EQ(sendBefore.bottom + 80, sendAfter.bottom);
}

} // namespace
