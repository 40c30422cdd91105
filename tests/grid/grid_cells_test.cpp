// The grid's window and cell messages, tested as a parent uses them: a real grid in a real
// parent, real messages, their answers and the notifications the parent sees.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <random>
#include <string>
#include <utility>

#include "grid.h"
#include "grid_host.h"

namespace {

// A column and a row, in that order, as SendRef and Text take them; the random run's model keys
// its cells the other way round, by (row, column).
struct Ref {
    int column;
    int row;
};

// The class is registered with redraw on both resizes, one pointer of extra window bytes, no
// cursor or icon and the gray stock brush; once EnsureGridClass has registered it, a second
// RegisterGridClass answers 0.
TEST(GridClass, RegistersOnceWithoutCursorOrIcon)
{
    EnsureGridClass();
    WNDCLASSEXA info = {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetClassInfoExA(GetModuleHandleA(nullptr), GRID_CLASS_NAME, &info));
    EXPECT_EQ(static_cast<UINT>(CS_HREDRAW | CS_VREDRAW), info.style);
    EXPECT_EQ(static_cast<int>(sizeof(void*)), info.cbWndExtra);
    EXPECT_EQ(nullptr, info.hCursor);
    EXPECT_EQ(nullptr, info.hIcon);
    EXPECT_EQ(GetStockObject(GRAY_BRUSH), info.hbrBackground);
    EXPECT_EQ(0, RegisterGridClass(GetModuleHandleA(nullptr))) << "a second registration fails";
}

TEST(GridCells, NewGridHasTheDocumentedDefaults)
{
    GridHost host(400, 300, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    EXPECT_TRUE(GetWindowLongPtrA(host.grid(), GWL_STYLE) & WS_TABSTOP) << "a host's tab stop stays";
    // Each case sends one message with the given wParam and compares its answer. Column 256
    // answers 50 although the grid has 255 columns, since widths are kept for every column up to
    // the 256 limit. The three setters are sent with 0 as a probe of the default state.
    const struct { UINT message; WPARAM wParam; LRESULT expected; } cases[] = {
        {GRID_GET_ROWS, 0, 100},
        {GRID_GET_COLUMNS, 0, 255},
        {GRID_GET_ROW_HEIGHT, 0, 21},
        {GRID_GET_HEADER_HEIGHT, 0, 21},
        {GRID_GET_CURRENT_ROW, 0, 1},
        {GRID_GET_CURRENT_COLUMN, 0, 1},
        {GRID_GET_COLUMN_WIDTH, 0, 50},
        {GRID_GET_COLUMN_WIDTH, 256, 50},
        {GRID_GET_COLUMN_MIN_WIDTH, 7, 0},
        {GRID_GET_COLUMN_MAX_WIDTH, 7, 0},
        {GRID_SET_PLAIN_ROW_HEADER, 0, 0},
        {GRID_SET_ROW_HEADER_SELECTABLE, 0, 0},
        {GRID_SET_TAB_NAVIGATION, 0, 0},
        {WM_ERASEBKGND, 0, 1},
        {WM_GETDLGCODE, 0, DLGC_WANTARROWS | DLGC_WANTCHARS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.expected, host.Send(c.message, c.wParam));
    }
    EXPECT_EQ(1, host.Current().column);
    EXPECT_EQ(1, host.Current().row);
    EXPECT_EQ(1, host.TopLeft().column);
    EXPECT_EQ(1, host.TopLeft().row);
    // Tab navigation changes WM_GETDLGCODE from arrows and characters to all keys with the
    // undefined push button; the setter answers 0 when turning it on and 1 when turning it off,
    // its previous value.
    EXPECT_EQ(0, host.Send(GRID_SET_TAB_NAVIGATION, 1));
    EXPECT_EQ(DLGC_WANTALLKEYS | DLGC_UNDEFPUSHBUTTON, host.Send(WM_GETDLGCODE));
    EXPECT_EQ(1, host.Send(GRID_SET_TAB_NAVIGATION, 0)) << "answers the previous value";
    // Each of the three fade messages answers 1; a pop with the count already at 0 answers as the
    // others do.
    EXPECT_EQ(1, host.Send(GRID_PUSH_FADE));
    EXPECT_EQ(1, host.Send(GRID_POP_FADE));
    EXPECT_EQ(1, host.Send(GRID_POP_FADE)) << "the fade count stays at 0";
    EXPECT_EQ(0, host.Send(0x8003)) << "0x8003 goes to the default procedure";
}

TEST(GridCells, SetSizeClampsRowsAndColumns)
{
    GridHost host;
    // Rows are clamped to 0..32000 and columns to 1..256, and the setter always answers 0. For
    // example, -1 as a WPARAM is the largest unsigned value and gives 32000 rows, while -3 columns
    // give 1; 0 rows are kept but 0 columns become 1.
    const struct { WPARAM rows; LPARAM columns; LRESULT expectedRows; LRESULT expectedColumns; } cases[] = {
        {40000, 300, 32000, 256},
        {5, 0, 5, 1},
        {0, 256, 0, 256},
        {32000, 1, 32000, 1},
        {static_cast<WPARAM>(-1), -3, 32000, 1},
        {32001, 257, 32000, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
        EXPECT_EQ(0, host.Send(GRID_SET_SIZE, c.rows, c.columns));
        EXPECT_EQ(c.expectedRows, host.Send(GRID_GET_ROWS));
        EXPECT_EQ(c.expectedColumns, host.Send(GRID_GET_COLUMNS));
    }
}

TEST(GridCells, SetSizeKeepsTheCurrentAndTopCellInsideTheGrid)
{
    GridHost host;
    host.Send(GRID_SET_SIZE, 200, 20);
    // The current cell is put at column 12, row 150 and the top-left at column 9, row 140;
    // shrinking to 10 rows by 5 columns then moves the current cell to the last cell, column 5,
    // row 10.
    ASSERT_EQ(1, host.SendRef(GRID_SET_CURRENT_CELL, 12, 150, 99));
    host.SendRef(GRID_SET_TOP_LEFT, 9, 140);
    host.Send(GRID_SET_SIZE, 10, 5);
    EXPECT_EQ(5, host.Current().column);
    EXPECT_EQ(10, host.Current().row);
    EXPECT_LE(host.TopLeft().column, 5);
    EXPECT_LE(host.TopLeft().row, 10);
    // With no rows at all, the current and top rows become 1, not 0.
    host.Send(GRID_SET_SIZE, 0, 5);
    EXPECT_EQ(1, host.Current().row);
    EXPECT_EQ(1, host.TopLeft().row);
}

TEST(GridCells, AutoRowsRaiseTheRowCountButNeverLowerIt)
{
    GridHost host;
    host.SetText(1, 0, "Send");
    // Row 0 is the header row, so writing it never raises the count; a cell at row 7 leaves 100
    // rows because the count is only raised, never lowered.
    EXPECT_EQ(100, host.Send(GRID_GET_ROWS)) << "a header write on a new grid keeps its 100 rows";
    host.SetCell(3, 7, "x");
    EXPECT_EQ(100, host.Send(GRID_GET_ROWS));

    host.Send(GRID_CLEAR);
    // After GRID_CLEAR the count is 0, so the write at row 7 raises it to exactly 7; the later
    // writes at rows 5 and 6, even after the cell at row 7 is deleted, leave it at 7.
    EXPECT_EQ(0, host.Send(GRID_GET_ROWS));
    host.SetText(2, 0, "Size");
    EXPECT_EQ(0, host.Send(GRID_GET_ROWS));
    host.SetCell(3, 7, "x");
    EXPECT_EQ(7, host.Send(GRID_GET_ROWS));
    host.SetText(1, 5, "lower row");
    EXPECT_EQ(7, host.Send(GRID_GET_ROWS));
    host.SendRef(GRID_DELETE_CELL, 3, 7);
    host.SetText(1, 6, "after a deletion");
    EXPECT_EQ(7, host.Send(GRID_GET_ROWS));

    // With auto rows off a write far below the last row leaves the count alone, yet the cell is
    // stored and read back.
    host.Send(GRID_SET_AUTO_ROWS, 0);
    host.SetText(1, 500, "far below");
    EXPECT_EQ(7, host.Send(GRID_GET_ROWS));
    EXPECT_EQ("far below", host.Text(1, 500)) << "cells may lie below the last row";
}

// Every cell message answers -1 for an invalid reference, after one GRIDN_BAD_CELL_REF naming it.
TEST(GridCells, InvalidReferencesAreReportedAndRefused)
{
    GridHost host;
    host.SetText(1, 1, "keep");
    GridCellInfo info = {};
    info.mask = GRID_CIF_TEXT;
    info.text = "changed";
    char buffer[GRID_TEXT_COPY_MAX + 1];
    RECT rect;
    const struct { UINT message; LPARAM lParam; } messages[] = {
        {GRID_SET_CELL, reinterpret_cast<LPARAM>(&info)},
        {GRID_GET_CELL, reinterpret_cast<LPARAM>(&info)},
        {GRID_SET_CELL_TEXT, reinterpret_cast<LPARAM>("changed")},
        {GRID_GET_CELL_TEXT, reinterpret_cast<LPARAM>(buffer)},
        {GRID_GET_CHECK, 0},
        {GRID_SET_CHECK, 'Y'},
        {GRID_GET_READONLY, 0},
        {GRID_GET_CELL_TYPE, 0},
        {GRID_DELETE_CELL, 0},
        {GRID_GET_CELL_RECT, reinterpret_cast<LPARAM>(&rect)},
        {GRID_FIT_CELL, reinterpret_cast<LPARAM>("text")},
        {GRID_SET_TOP_LEFT, 0},
    };
    // Column 257 is past the 256 limit and row 32001 past 32000; negative values and the
    // INT_MIN/INT_MAX pair cover the other ends.
    const Ref refs[] = { {257, 1}, {1, 32001}, {-1, 0}, {0, -1}, {INT_MIN, INT_MAX} };
    for (const auto& m : messages) {
        for (const Ref& ref : refs) {
            SCOPED_TRACE("message " + std::to_string(m.message) + " at " + std::to_string(ref.column) + ", "
                         + std::to_string(ref.row));
            // Starting each send from an empty record means the single notice checked belongs to
            // this send, with the same column and row that were sent.
            host.Clear();
            EXPECT_EQ(-1, host.SendRef(m.message, ref.column, ref.row, m.lParam));
            ASSERT_EQ(1u, host.notices().size());
            EXPECT_EQ(static_cast<UINT>(GRIDN_BAD_CELL_REF), host.notices()[0].code);
            EXPECT_EQ(ref.column, host.notices()[0].column);
            EXPECT_EQ(ref.row, host.notices()[0].row);
        }
    }
    // Nothing was written or scrolled by any refused message: the text and the top row are as
    // before.
    EXPECT_EQ("keep", host.Text(1, 1));
    EXPECT_EQ(1, host.TopLeft().row);
    // The limits themselves are valid.
    EXPECT_EQ(0, host.SetText(256, 32000, "corner"));
    EXPECT_EQ(0, host.SetText(0, 0, "origin"));
}

TEST(GridCells, NullPointersAreRefusedWithoutHarm)
{
    GridHost host;
    host.SetText(1, 1, "keep");
    GridCellRef ref = { 1, 1 };
    const WPARAM valid = reinterpret_cast<WPARAM>(&ref);
    // Each case puts a null where the message expects a pointer. Most answer -1; the current cell
    // messages, the edit text setter, fit cell, WM_SETTEXT, WM_NOTIFY without a header and
    // GRID_DESTROY_CHILD answer 0. None of them raises GRIDN_BAD_CELL_REF, so a null reference is
    // not reported as a bad one.
    const struct { const char* label; UINT message; WPARAM wParam; LPARAM lParam; LRESULT expected; } cases[] = {
        {"set cell, no ref", GRID_SET_CELL, 0, 0, -1},
        {"set cell, no info", GRID_SET_CELL, valid, 0, -1},
        {"get cell, no info", GRID_GET_CELL, valid, 0, -1},
        {"set text, no text", GRID_SET_CELL_TEXT, valid, 0, -1},
        {"get text, no buffer", GRID_GET_CELL_TEXT, valid, 0, -1},
        {"get text, no ref", GRID_GET_CELL_TEXT, 0, 0, -1},
        {"cell rect, no rect", GRID_GET_CELL_RECT, valid, 0, -1},
        {"top left, no ref", GRID_GET_TOP_LEFT, 0, 0, -1},
        {"set top left, no ref", GRID_SET_TOP_LEFT, 0, 0, -1},
        {"current cell, no ref", GRID_GET_CURRENT_CELL, 0, 0, 0},
        {"set current cell, no ref", GRID_SET_CURRENT_CELL, 0, 3, 0},
        {"edit text, no buffer", GRID_GET_EDIT_TEXT, 0, 10, -1},
        {"set edit text, no text", GRID_SET_EDIT_TEXT, 0, 0, 0},
        {"fit cell, no text", GRID_FIT_CELL, valid, 0, 0},
        {"check, no ref", GRID_SET_CHECK, 0, 1, -1},
        {"delete, no ref", GRID_DELETE_CELL, 0, 0, -1},
        {"title, no text", WM_SETTEXT, 0, 0, 0},
        {"notify, no header", WM_NOTIFY, kGridId, 0, 0},
        {"destroy child, none", GRID_DESTROY_CHILD, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        host.Clear();
        EXPECT_EQ(c.expected, host.Send(c.message, c.wParam, c.lParam));
        EXPECT_TRUE(host.Only(GRIDN_BAD_CELL_REF).empty());
    }
    EXPECT_EQ("keep", host.Text(1, 1));
}

TEST(GridCells, AbsentCellsAnswerMinusOneExceptTheCheckGetter)
{
    GridHost host;
    GridCellInfo info = {};
    info.mask = GRID_CIF_TEXT;
    char buffer[GRID_TEXT_COPY_MAX + 1] = "junk";
    // Column 4, row 4 is in range but holds no cell. The getters answer -1, but GRID_GET_CHECK
    // answers 0 as for an unticked cell, GRID_SET_CHECK refuses with -1 and deleting the missing
    // cell succeeds with 0; no notice follows, since the reference itself is valid.
    EXPECT_EQ(-1, host.SendRef(GRID_GET_CELL, 4, 4, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(-1, host.SendRef(GRID_GET_CELL_TEXT, 4, 4, reinterpret_cast<LPARAM>(buffer)));
    EXPECT_STREQ("", buffer) << "the buffer is emptied first";
    EXPECT_EQ(-1, host.SendRef(GRID_GET_READONLY, 4, 4));
    EXPECT_EQ(-1, host.SendRef(GRID_GET_CELL_TYPE, 4, 4));
    EXPECT_EQ(0, host.SendRef(GRID_GET_CHECK, 4, 4));
    EXPECT_EQ(-1, host.SendRef(GRID_SET_CHECK, 4, 4, 'Y'));
    EXPECT_EQ(0, host.SendRef(GRID_DELETE_CELL, 4, 4));
    EXPECT_TRUE(host.notices().empty());
}

TEST(GridCells, SetCellReplacesOnlyTheMaskedFields)
{
    GridHost host;
    HFONT font = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
    GridCellInfo all = {};
    // Mask 0xFF sets every field. readOnly is given as 0x102 to show that only the low byte, 2, is
    // stored.
    all.mask = 0xFF;
    all.type = GRID_CELL_CHECK_LABEL;
    all.alignment = GRID_ALIGN_RIGHT;
    all.readOnly = 0x102;
    all.text = "Tlabel";
    all.textColor = 0x123456;
    all.backgroundColor = 0x654321;
    all.margins = GRID_MARGINS(1, 2, 3, 4);
    all.font = font;
    ASSERT_EQ(0, host.SendRef(GRID_SET_CELL, 2, 3, reinterpret_cast<LPARAM>(&all)));
    GridCellInfo text = {};
    text.mask = GRID_CIF_TEXT;
    text.text = "Nother";
    text.type = GRID_CELL_CUSTOM;  // not in the mask: ignored
    // The second write carries only the text bit, so type, alignment, colours, margins and font
    // from the first write must survive it.
    ASSERT_EQ(0, host.SendRef(GRID_SET_CELL, 2, 3, reinterpret_cast<LPARAM>(&text)));

    GridCellInfo got = {};
    got.mask = 0xFF;
    ASSERT_EQ(1, host.SendRef(GRID_GET_CELL, 2, 3, reinterpret_cast<LPARAM>(&got)));
    EXPECT_EQ(GRID_CELL_CHECK_LABEL, got.type);
    EXPECT_EQ(GRID_ALIGN_RIGHT, got.alignment);
    EXPECT_EQ(2, got.readOnly) << "only the low byte is kept";
    EXPECT_STREQ("Nother", got.text);
    EXPECT_EQ(0x123456u, got.textColor);
    EXPECT_EQ(0x654321u, got.backgroundColor);
    EXPECT_EQ(GRID_MARGINS(1, 2, 3, 4), got.margins);
    EXPECT_EQ(font, got.font);

    // A first write starts from the defaults.
    GridCellInfo fresh = {};
    fresh.mask = GRID_CIF_TYPE;
    fresh.type = GRID_CELL_TEXT;
    // Cell (5, 5) is new, so every field except the type comes from the defaults: empty text, not
    // read-only, alignment 0, the default colours, no margins and no font.
    host.SendRef(GRID_SET_CELL, 5, 5, reinterpret_cast<LPARAM>(&fresh));
    GridCellInfo defaults = {};
    defaults.mask = 0xFF;
    ASSERT_EQ(1, host.SendRef(GRID_GET_CELL, 5, 5, reinterpret_cast<LPARAM>(&defaults)));
    EXPECT_STREQ("", defaults.text);
    EXPECT_EQ(0, defaults.readOnly);
    EXPECT_EQ(0, defaults.alignment);
    EXPECT_EQ(GRID_COLOR_DEFAULT, defaults.textColor);
    EXPECT_EQ(GRID_COLOR_DEFAULT, defaults.backgroundColor);
    EXPECT_EQ(0u, defaults.margins);
    EXPECT_EQ(nullptr, defaults.font);
}

TEST(GridCells, TextPointersStayValidWhileOtherCellsAreAdded)
{
    GridHost host;
    host.SetText(3, 2, "the first cell's text");
    GridCellInfo info = {};
    info.mask = GRID_CIF_TEXT;
    ASSERT_EQ(1, host.SendRef(GRID_GET_CELL, 3, 2, reinterpret_cast<LPARAM>(&info)));
    // The pointer handed out by GRID_GET_CELL is kept while 1999 other cells (400 rows by 5
    // columns, less this one) are written and one neighbour is deleted; it must still read the
    // first text, so growing the store does not move a cell's text.
    const char* kept = info.text;
    for (int row = 1; row <= 400; ++row) {
        for (int column = 1; column <= 5; ++column) {
            if (column != 3 || row != 2)
                host.SetText(column, row, "another cell with a longer text than the small-string buffer");
        }
    }
    host.SendRef(GRID_DELETE_CELL, 4, 2);
    EXPECT_STREQ("the first cell's text", kept);
}

TEST(GridCells, CheckStateIsReadFromTheText)
{
    GridHost host;
    // Check cells read ticks from their text as the table shows: "FALSE", "0", "", and "N" are
    // unticked, while "TRUE", "12", "yes", "t", "-3" and a number too large for any integer are
    // ticked. Label checks go by their leading Y or N, and text or drop-list cells always answer
    // 0, even for "TRUE" or "Yes".
    const struct { int type; const char* text; LRESULT expected; } cases[] = {
        {GRID_CELL_CHECK, "FALSE", 0},
        {GRID_CELL_CHECK, "TRUE", 1},
        {GRID_CELL_CHECK, "0", 0},
        {GRID_CELL_CHECK, "12", 1},
        {GRID_CELL_CHECK, "", 0},
        {GRID_CELL_CHECK, "yes", 1},
        {GRID_CELL_CHECK, "t", 1},
        {GRID_CELL_CHECK, "-3", 1},
        {GRID_CELL_CHECK, "N", 0},
        {GRID_CELL_CHECK, "99999999999999999999", 1},
        {GRID_CELL_CHECK_LABEL, "Ylabel", 1},
        {GRID_CELL_CHECK_LABEL, "Nlabel", 0},
        {GRID_CELL_TEXT, "TRUE", 0},
        {GRID_CELL_DROPLIST, "Yes", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " as type " + std::to_string(c.type));
        host.SetCell(1, 1, c.text, c.type);
        EXPECT_EQ(c.expected, host.SendRef(GRID_GET_CHECK, 1, 1));
    }
}

TEST(GridCells, SetCheckRewritesOnlyTheFirstCharacter)
{
    GridHost host;
    // GRID_SET_CHECK rewrites the first character as Y or N and keeps the rest, so "FALSE" with
    // 'y' becomes "YALSE". An empty text gains the single letter. In these cases 'y', 'T', 't' and
    // 1 tick, while 0, 'n' and 2 untick.
    const struct { const char* before; LPARAM value; const char* after; LRESULT checked; } cases[] = {
        {"FALSE", 'y', "YALSE", 1},
        {"TRUE", 0, "NRUE", 0},
        {"", 1, "Y", 1},
        {"", 'n', "N", 0},
        {"no", 'T', "Yo", 1},
        {"x", 't', "Y", 1},
        {"Yes", 2, "Nes", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        host.SetCell(1, 1, c.before, GRID_CELL_CHECK);
        EXPECT_EQ(0, host.SendRef(GRID_SET_CHECK, 1, 1, c.value));
        EXPECT_EQ(c.after, host.Text(1, 1));
        EXPECT_EQ(c.checked, host.SendRef(GRID_GET_CHECK, 1, 1));
    }
    // A text cell refuses the tick with -1 and keeps its text.
    host.SetCell(2, 1, "TRUE", GRID_CELL_TEXT);
    EXPECT_EQ(-1, host.SendRef(GRID_SET_CHECK, 2, 1, 'N'));
    EXPECT_EQ("TRUE", host.Text(2, 1));
}

TEST(GridCells, ColumnWidthsKeepTheirLimits)
{
    GridHost host;
    // Setting a maximum of 0 on a column that is showing drops its width to 0, yet a later width
    // of 80 is kept, because a maximum of 0 means no upper limit.
    EXPECT_EQ(0, host.Send(GRID_SET_COLUMN_MAX_WIDTH, 2, 0));
    EXPECT_EQ(0, host.Send(GRID_GET_COLUMN_WIDTH, 2)) << "a maximum of 0 hides a visible column";
    EXPECT_EQ(0, host.Send(GRID_SET_COLUMN_WIDTH, 2, 80));
    EXPECT_EQ(80, host.Send(GRID_GET_COLUMN_WIDTH, 2)) << "a maximum of 0 is no limit for the width";

    // A minimum of 60 raises the current width to 60 at once and holds against a width of 10; a
    // maximum of 70 then caps a width of 100.
    host.Send(GRID_SET_COLUMN_MIN_WIDTH, 3, 60);
    EXPECT_EQ(60, host.Send(GRID_GET_COLUMN_WIDTH, 3));
    EXPECT_EQ(60, host.Send(GRID_GET_COLUMN_MIN_WIDTH, 3));
    host.Send(GRID_SET_COLUMN_WIDTH, 3, 10);
    EXPECT_EQ(60, host.Send(GRID_GET_COLUMN_WIDTH, 3));
    host.Send(GRID_SET_COLUMN_MAX_WIDTH, 3, 70);
    host.Send(GRID_SET_COLUMN_WIDTH, 3, 100);
    EXPECT_EQ(70, host.Send(GRID_GET_COLUMN_WIDTH, 3));
    EXPECT_EQ(70, host.Send(GRID_GET_COLUMN_MAX_WIDTH, 3));

    // Widths are clamped to 0..32767 at both ends.
    const struct { LPARAM given; LRESULT kept; } clamps[] = { {-5, 0}, {100000, 32767}, {32767, 32767}, {0, 0} };
    for (const auto& c : clamps) {
        SCOPED_TRACE(c.given);
        host.Send(GRID_SET_COLUMN_WIDTH, 4, c.given);
        EXPECT_EQ(c.kept, host.Send(GRID_GET_COLUMN_WIDTH, 4));
    }
    const UINT messages[] = { GRID_SET_COLUMN_MIN_WIDTH, GRID_SET_COLUMN_MAX_WIDTH, GRID_SET_COLUMN_WIDTH,
                              GRID_GET_COLUMN_MIN_WIDTH, GRID_GET_COLUMN_MAX_WIDTH, GRID_GET_COLUMN_WIDTH };
    for (UINT message : messages) {
        SCOPED_TRACE(message);
        // Column 257 and -1, read as the largest unsigned value, are both out of range for all six
        // width messages.
        EXPECT_EQ(-1, host.Send(message, 257, 10));
        EXPECT_EQ(-1, host.Send(message, static_cast<WPARAM>(-1), 10)) << "compared unsigned";
    }
}

TEST(GridCells, HeightsAreClamped)
{
    GridHost host;
    // Row heights are clamped to 1..32767 and header heights have a floor of 0; -5 and -1 are
    // passed as WPARAM and still end at the floor. Each setter answers 0.
    const struct { UINT set; UINT get; WPARAM given; LRESULT kept; } cases[] = {
        {GRID_SET_ROW_HEIGHT, GRID_GET_ROW_HEIGHT, 0, 1},
        {GRID_SET_ROW_HEIGHT, GRID_GET_ROW_HEIGHT, static_cast<WPARAM>(-5), 1},
        {GRID_SET_ROW_HEIGHT, GRID_GET_ROW_HEIGHT, 70000, 32767},
        {GRID_SET_ROW_HEIGHT, GRID_GET_ROW_HEIGHT, 30, 30},
        {GRID_SET_HEADER_HEIGHT, GRID_GET_HEADER_HEIGHT, static_cast<WPARAM>(-1), 0},
        {GRID_SET_HEADER_HEIGHT, GRID_GET_HEADER_HEIGHT, 0, 0},
        {GRID_SET_HEADER_HEIGHT, GRID_GET_HEADER_HEIGHT, 40, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.set) + " " + std::to_string(static_cast<long long>(c.given)));
        EXPECT_EQ(0, host.Send(c.set, c.given));
        EXPECT_EQ(c.kept, host.Send(c.get));
    }
}

TEST(GridCells, FittingWidensColumnsForHeadersAndOnlyWithAutoSizeForData)
{
    GridHost host;
    const std::string header = "A header much wider than fifty pixels";
    host.SetText(2, 0, header.c_str());
    // A header text widens its column to the text's extent plus 5 in the font that
    // OwnFontExtent(18, 900) measures.
    EXPECT_EQ(OwnFontExtent(18, 900, header).cx + 5, host.Send(GRID_GET_COLUMN_WIDTH, 2));

    const std::string data = "A data text much wider than fifty pixels";
    host.SetText(3, 1, data.c_str());
    // A data text leaves the default 50 until GRID_SET_AUTO_SIZE is on; the same text written
    // again then fits the column with OwnFontExtent(16, 100) plus 5.
    EXPECT_EQ(50, host.Send(GRID_GET_COLUMN_WIDTH, 3));
    host.Send(GRID_SET_AUTO_SIZE, 1);
    host.SetText(3, 1, data.c_str());
    EXPECT_EQ(OwnFontExtent(16, 100, data).cx + 5, host.Send(GRID_GET_COLUMN_WIDTH, 3));

    // Two header lines raise the header height; widths and heights never shrink here.
    host.SetText(4, 0, "two\nlines");
    // "two\nlines" takes two header lines, so the header height becomes twice one line height plus
    // 5.
    const LONG lineHeight = OwnFontExtent(18, 900, "lines").cy;
    EXPECT_EQ(2 * lineHeight + 5, host.Send(GRID_GET_HEADER_HEIGHT));
    // The short header "x" would need less, but fitting never narrows the column.
    host.SetText(2, 0, "x");
    EXPECT_EQ(OwnFontExtent(18, 900, header).cx + 5, host.Send(GRID_GET_COLUMN_WIDTH, 2));

    // The column's maximum still holds.
    host.Send(GRID_SET_COLUMN_MAX_WIDTH, 5, 60);
    host.SetText(5, 0, header.c_str());
    EXPECT_EQ(60, host.Send(GRID_GET_COLUMN_WIDTH, 5));
}

TEST(GridCells, TitleHeightFollowsItsLinesAndLongTitlesAreReplaced)
{
    GridHost host;
    host.RecordDrawing(true);
    const LONG textHeight = OwnFontExtent(20, 900, "Title").cy;
    const struct { std::string title; int lines; std::string shown; } cases[] = {
        {"Title", 1, "Title"},
        {"First\nSecond", 2, "First\nSecond"},
        {std::string(300, 'a'), 1, std::string(300, 'a')},
        {std::string(301, 'a'), 1, "Title too long (300 chars max)"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.size());
        SetWindowTextA(host.grid(), c.title.c_str());
        // The title band is 1.2 text heights per line, truncated to an int, and the first data row
        // starts below it and the 21-pixel header. If the text were 16 high, two lines would give
        // int(38.4) = 38 and a cell top of 59. An empty title has 0 lines and raises no
        // GRIDN_DRAW_TITLE notice.
        const int titleHeight = static_cast<int>(textHeight * 1.2 * c.lines);
        EXPECT_EQ(titleHeight + 21, host.CellRect(1, 1).top);
        host.Clear();
        host.Paint();
        const std::vector<Notice> drawn = host.Only(GRIDN_DRAW_TITLE);
        if (c.lines == 0) {
            EXPECT_TRUE(drawn.empty());
        } else {
            ASSERT_EQ(1u, drawn.size());
            EXPECT_EQ(c.shown, drawn[0].text);
            EXPECT_EQ(titleHeight, drawn[0].rect.bottom);
        }
    }
}

TEST(GridCells, DeleteRowsRemovesExactlyTheirCells)
{
    GridHost host;
    // Rows 0 to 4 by columns 1 to 3 give 15 cells, header row included.
    for (int row = 0; row <= 4; ++row) {
        for (int column = 1; column <= 3; ++column)
            host.SetText(column, row, "x");
    }
    // Rows 2 and 3 hold 6 cells, and the message answers how many it removed.
    EXPECT_EQ(6, host.Send(GRID_DELETE_ROWS, 2, 3));
    EXPECT_EQ(100, host.Send(GRID_GET_ROWS)) << "the row count is not changed";
    const struct { int row; bool present; } rows[] = { {0, true}, {1, true}, {2, false}, {3, false}, {4, true} };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        for (int column = 1; column <= 3; ++column)
            EXPECT_EQ(r.present ? "x" : "<absent>", host.Text(column, r.row));
    }
    EXPECT_EQ(0, host.Send(GRID_DELETE_ROWS, 4, 1)) << "an inverted range removes nothing";
    EXPECT_EQ(0, host.Send(GRID_DELETE_ROWS, 2, 3)) << "nothing left there";
    // First is read as -10, so the range covers rows 0, 1 and 4 and removes their 9 remaining
    // cells, the header row among them.
    EXPECT_EQ(9, host.Send(GRID_DELETE_ROWS, static_cast<WPARAM>(-10), 100000));
}

TEST(GridCells, ClearEmptiesTheGridButKeepsItsColumns)
{
    GridHost host;
    host.Send(GRID_SET_SIZE, 50, 12);
    host.Send(GRID_SET_COLUMN_WIDTH, 3, 90);
    host.SetText(2, 2, "x");
    host.SendRef(GRID_SET_CURRENT_CELL, 4, 30, 2);
    // GRID_CLEAR drops every cell and every row and resets the current and top cells to 1, but the
    // column count and column widths stay.
    EXPECT_EQ(0, host.Send(GRID_CLEAR));
    EXPECT_EQ(0, host.Send(GRID_GET_ROWS));
    EXPECT_EQ(12, host.Send(GRID_GET_COLUMNS));
    EXPECT_EQ(90, host.Send(GRID_GET_COLUMN_WIDTH, 3));
    EXPECT_EQ("<absent>", host.Text(2, 2));
    EXPECT_EQ(1, host.Current().column);
    EXPECT_EQ(1, host.Current().row);
    EXPECT_EQ(1, host.TopLeft().row);
}

TEST(GridCells, CellRectanglesFollowWidthsAndScrollPosition)
{
    GridHost host(400, 300);
    host.Send(GRID_SET_SIZE, 100, 10);
    host.Send(GRID_SET_COLUMN_WIDTH, 0, 30);
    host.Send(GRID_SET_COLUMN_WIDTH, 1, 60);
    host.Send(GRID_SET_COLUMN_WIDTH, 2, 70);
    // The row header is column 0, width 30; columns 1 and 2 are 60 and 70 and the rest keep 50;
    // the header and each row are 21 high. Column 3 therefore starts at 30 + 60 + 70 = 160, column
    // 10 at 160 + 7 × 50 = 510, and row 3 at 21 + 2 × 21 = 63.
    const struct { int column; int row; RECT expected; } cases[] = {
        {0, 1, {0, 21, 30, 42}},
        {1, 1, {30, 21, 90, 42}},
        {2, 3, {90, 63, 160, 84}},
        {3, 0, {160, 0, 210, 21}},
        {10, 1, {510, 21, 560, 42}},  // beyond the client area: reported as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + ", " + std::to_string(c.row));
        const RECT rect = host.CellRect(c.column, c.row);
        EXPECT_EQ(c.expected.left, rect.left);
        EXPECT_EQ(c.expected.top, rect.top);
        EXPECT_EQ(c.expected.right, rect.right);
        EXPECT_EQ(c.expected.bottom, rect.bottom);
    }
    // Scrolled to column 2, row 5; the last column reaches the right edge.
    host.SendRef(GRID_SET_TOP_LEFT, 2, 5);
    EXPECT_EQ(30, host.CellRect(2, 5).left);
    EXPECT_EQ(21, host.CellRect(2, 5).top);
    EXPECT_EQ(-21, host.CellRect(2, 3).top) << "rows above the top lie above the data area";
    // With 3 columns the last column is stretched to the client edge; with that turned off it ends
    // at 30 + 70 + 50 = 150.
    host.Send(GRID_SET_SIZE, 100, 3);
    RECT client;
    GetClientRect(host.grid(), &client);
    EXPECT_EQ(client.right, host.CellRect(3, 5).right);
    host.Send(GRID_SET_EXTEND_LAST_COLUMN, 0);
    EXPECT_EQ(150, host.CellRect(3, 5).right);
}

TEST(GridCells, EditTextIsBoundedAndTerminated)
{
    GridHost host;
    const std::string longText(500, 'e');
    // The 500 characters come back as 299, with a terminator, in a buffer with room for more.
    EXPECT_EQ(0, host.Send(GRID_SET_EDIT_TEXT, reinterpret_cast<WPARAM>(longText.c_str())));
    char buffer[512];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(0, host.Send(GRID_GET_EDIT_TEXT, reinterpret_cast<WPARAM>(buffer), sizeof buffer));
    EXPECT_EQ(std::string(299, 'e'), buffer);

    memset(buffer, '#', sizeof buffer);
    // A capacity of 5 gets four characters and the terminator, leaving the byte at index 5
    // untouched; capacities of 0 and -4 write nothing at all.
    host.Send(GRID_GET_EDIT_TEXT, reinterpret_cast<WPARAM>(buffer), 5);
    EXPECT_STREQ("eeee", buffer);
    EXPECT_EQ('#', buffer[5]) << "nothing is written past the capacity";
    memset(buffer, '#', sizeof buffer);
    host.Send(GRID_GET_EDIT_TEXT, reinterpret_cast<WPARAM>(buffer), 0);
    EXPECT_EQ('#', buffer[0]);
    host.Send(GRID_GET_EDIT_TEXT, reinterpret_cast<WPARAM>(buffer), -4);
    EXPECT_EQ('#', buffer[0]);
}

TEST(GridCells, LongTextsAreKeptWholeAndCopiedOutBounded)
{
    GridHost host;
    const std::string megabyte(1 << 20, 'm');
    // A text of 1 MiB is stored whole, as the length behind the GRID_GET_CELL pointer shows, but
    // GRID_GET_CELL_TEXT copies only GRID_TEXT_COPY_MAX characters and a terminator; the '#' after
    // them is left untouched.
    EXPECT_EQ(0, host.SetText(2, 2, megabyte.c_str()));
    char buffer[GRID_TEXT_COPY_MAX + 20];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(0, host.SendRef(GRID_GET_CELL_TEXT, 2, 2, reinterpret_cast<LPARAM>(buffer)));
    EXPECT_EQ(std::string(GRID_TEXT_COPY_MAX, 'm'), buffer);
    EXPECT_EQ('#', buffer[GRID_TEXT_COPY_MAX + 1]);
    GridCellInfo info = {};
    info.mask = GRID_CIF_TEXT;
    host.SendRef(GRID_GET_CELL, 2, 2, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(megabyte.size(), strlen(info.text));

    // Drawn (custom cells hand the parent a bounded copy) and fitted (a header of a megabyte
    // widens its column to the largest width there is).
    host.SetCell(1, 1, megabyte.c_str(), GRID_CELL_CUSTOM);
    host.RecordDrawing(true);
    host.Paint();
    const std::vector<Notice> custom = host.Only(GRIDN_DRAW_CELL);
    ASSERT_FALSE(custom.empty());
    EXPECT_EQ(static_cast<size_t>(GRID_TEXT_COPY_MAX), custom[0].text.size());
    host.SetText(3, 0, megabyte.c_str());
    // The megabyte header widens column 3 to the 32767 clamp, and the paint that follows must cope
    // with a column that wide.
    EXPECT_EQ(32767, host.Send(GRID_GET_COLUMN_WIDTH, 3));
    host.Paint();
}

// A parent may destroy the grid while it answers a notification; the grid must not touch
// freed memory afterwards.
TEST(GridCells, ParentMayDestroyTheGridDuringANotification)
{
    // For each code the parent destroys the grid from inside its handler. The moves, the write to
    // column 999, the header height change and the paint are where these notices come from; the
    // paint is sent only while the window still exists, and the test expects it gone every time.
    const UINT codes[] = { GRIDN_SELCHANGE, GRIDN_BAD_CELL_REF, GRIDN_RESIZED, GRIDN_DRAW_CELL_BACKGROUND };
    for (UINT code : codes) {
        SCOPED_TRACE(NoticeName(code));
        GridHost host;
        host.RecordDrawing(true);
        HWND grid = host.grid();
        host.OnNotice(code, [grid](NMHDR*) {
            DestroyWindow(grid);
            return 1;
        });
        host.SendRef(GRID_SET_CURRENT_CELL, 2, 2, 1);
        host.SendRef(GRID_SET_CELL_TEXT, 999, 1, reinterpret_cast<LPARAM>("x"));
        host.Send(GRID_SET_HEADER_HEIGHT, 30);
        if (IsWindow(grid))
            host.Paint();
        EXPECT_FALSE(IsWindow(grid));
    }
}

// Before WM_CREATE and after WM_DESTROY the grid is a plain window: its messages reach the
// default procedure and answer 0.
LRESULT CALLBACK WatchCreation(int code, WPARAM wParam, LPARAM lParam);
// Kept so the hook procedure can pass each event on with CallNextHookEx.
HHOOK g_creationHook = nullptr;
LRESULT g_beforeCreation[3] = {};

// The CBT hook sees HCBT_CREATEWND before the new window gets its creation messages. For a
// grid-class window, matched without regard to case, it sends a getter, a cell write and a width
// query and records their answers, all expected to be 0.
LRESULT CALLBACK WatchCreation(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        HWND window = reinterpret_cast<HWND>(wParam);
        char className[64] = "";
        GetClassNameA(window, className, sizeof className);
        if (lstrcmpiA(className, GRID_CLASS_NAME) == 0) {
            GridCellRef ref = { 1, 1 };
            g_beforeCreation[0] = SendMessageA(window, GRID_GET_ROWS, 0, 0);
            g_beforeCreation[1] = SendMessageA(window, GRID_SET_CELL_TEXT, reinterpret_cast<WPARAM>(&ref),
                                               reinterpret_cast<LPARAM>("early"));
            g_beforeCreation[2] = SendMessageA(window, GRID_GET_COLUMN_WIDTH, 1, 0);
        }
    }
    return CallNextHookEx(g_creationHook, code, wParam, lParam);
}

// The grid's own procedure, returned when the window is subclassed, so AfterDestruction can
// forward to it.
WNDPROC g_gridProc = nullptr;
// Preset to -9 so that a 0 shows each call ran and answered 0.
LRESULT g_afterDestruction[3] = { -9, -9, -9 };

// On WM_NCDESTROY the grid has already handled WM_DESTROY; before forwarding, three messages go
// straight to its procedure, a paint among them, and each must answer 0.
LRESULT CALLBACK AfterDestruction(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCDESTROY) {
        GridCellRef ref = { 1, 1 };
        char buffer[GRID_TEXT_COPY_MAX + 1];
        g_afterDestruction[0] = CallWindowProcA(g_gridProc, window, GRID_GET_ROWS, 0, 0);
        g_afterDestruction[1] = CallWindowProcA(g_gridProc, window, GRID_GET_CELL_TEXT,
                                                reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(buffer));
        g_afterDestruction[2] = CallWindowProcA(g_gridProc, window, WM_PAINT, 0, 0);
    }
    return CallWindowProcA(g_gridProc, window, message, wParam, lParam);
}

TEST(GridCells, MessagesBeforeCreationAndAfterDestructionGoToTheDefaultProcedure)
{
    EnsureGridClass();
    // The hook watches this thread only and is removed as soon as the window exists, so it catches
    // only this creation.
    g_creationHook = SetWindowsHookExA(WH_CBT, WatchCreation, nullptr, GetCurrentThreadId());
    HWND grid = CreateWindowExA(0, GRID_CLASS_NAME, "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    UnhookWindowsHookEx(g_creationHook);
    ASSERT_TRUE(grid);
    EXPECT_EQ(0, g_beforeCreation[0]);
    EXPECT_EQ(0, g_beforeCreation[1]);
    EXPECT_EQ(0, g_beforeCreation[2]);
    GridCellRef ref = { 1, 1 };
    char buffer[GRID_TEXT_COPY_MAX + 1];
    // -1 is the answer for a cell that does not exist, so the "early" text sent during creation
    // was not stored.
    EXPECT_EQ(-1, SendMessageA(grid, GRID_GET_CELL_TEXT, reinterpret_cast<WPARAM>(&ref),
                               reinterpret_cast<LPARAM>(buffer))) << "the early write went nowhere";

    g_gridProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(grid, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfterDestruction)));
    DestroyWindow(grid);
    EXPECT_EQ(0, g_afterDestruction[0]);
    EXPECT_EQ(0, g_afterDestruction[1]);
    EXPECT_EQ(0, g_afterDestruction[2]);
    EXPECT_EQ(0, SendMessageA(grid, GRID_GET_ROWS, 0, 0)) << "a destroyed window answers nothing";
}

// A seeded random run of the store's messages, with invalid references among them, against a
// simple model of the store: every answer, the row and column counts and the final contents.
TEST(GridCells, RandomMessagesMatchAModelOfTheStore)
{
    GridHost host;
    // A fixed seed makes a failing step repeat at the same number.
    std::mt19937 random(20240611);
    std::map<std::pair<int, int>, std::string> model;  // (row, column) -> text
    // Start from a new grid's 100 rows and 255 columns.
    int rows = 100;
    int columns = 255;
    int invalid = 0;
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // One pick in ten is an invalid reference of one of four shapes, out of range by column, by
    // row or by sign; otherwise column 0..12 and row 0..60, which are always valid.
    auto pickRef = [&](Ref* ref) {
        if (pick(0, 9) == 0) {
            const Ref bad[] = { {257, pick(0, 50)}, {pick(0, 20), 32001}, {-1, pick(0, 5)}, {pick(0, 5), -2} };
            *ref = bad[pick(0, 3)];
            return false;
        }
        *ref = Ref{ pick(0, 12), pick(0, 60) };
        return true;
    };
    // Mirrors auto rows: the map is ordered by row first, so its last key has the highest row, and
    // the count only goes up. After a clear, a write at row 40 gives 40 rows, while a write at row
    // 0 leaves 0.
    auto raise = [&] {
        if (!model.empty() && model.rbegin()->first.first > rows)
            rows = model.rbegin()->first.first;
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        Ref ref;
        // The bands are writes 0..34, reads 35..64, cell deletions 65..79, row deletions 80..87,
        // clears 88..90 and resizes 91..99.
        const int operation = pick(0, 99);
        if (operation < 35) {
            const bool valid = pickRef(&ref);
            const std::string text = "t" + std::to_string(pick(0, 100000));
            LRESULT result;
            if (pick(0, 1) == 0) {
                result = host.SetText(ref.column, ref.row, text.c_str());
            } else {
                result = host.SetCell(ref.column, ref.row, text.c_str());
            }
            EXPECT_EQ(valid ? 0 : -1, result);
            if (valid) {
                model[{ ref.row, ref.column }] = text;
                raise();
            } else {
                ++invalid;
            }
        } else if (operation < 65) {
            const bool valid = pickRef(&ref);
            std::map<std::pair<int, int>, std::string>::const_iterator found = model.find({ ref.row, ref.column });
            // A refused read answers -1 just as an absent cell does, so both are expected as
            // "<absent>"; refused reads are counted too, since they raise a notice.
            EXPECT_EQ(valid && found != model.end() ? found->second : std::string("<absent>"),
                      host.Text(ref.column, ref.row));
            invalid += !valid;
        } else if (operation < 80) {
            const bool valid = pickRef(&ref);
            EXPECT_EQ(valid ? 0 : -1, host.SendRef(GRID_DELETE_CELL, ref.column, ref.row));
            if (valid)
                model.erase({ ref.row, ref.column });
            invalid += !valid;
        } else if (operation < 88) {
            // First and last are picked independently, so the range may be inverted or start below
            // 0; the model's loop then removes exactly what the grid is expected to remove,
            // nothing for an inverted range.
            const int first = pick(-3, 62);
            const int last = pick(-3, 62);
            LRESULT removed = 0;
            for (std::map<std::pair<int, int>, std::string>::iterator i = model.begin(); i != model.end();) {
                if (i->first.first >= first && i->first.first <= last) {
                    i = model.erase(i);
                    ++removed;
                } else {
                    ++i;
                }
            }
            EXPECT_EQ(removed, host.Send(GRID_DELETE_ROWS, static_cast<WPARAM>(first), last));
        } else if (operation < 91) {
            EXPECT_EQ(0, host.Send(GRID_CLEAR));
            model.clear();
            rows = 0;
        } else {
            // One resize in four asks for 32000..40000 rows so the upper clamp is hit; columns
            // -2..300 cross both column limits, mirrored by the model's clamp on the next lines.
            const int newRows = pick(0, 3) == 0 ? pick(32000, 40000) : pick(0, 80);
            const int newColumns = pick(-2, 300);
            EXPECT_EQ(0, host.Send(GRID_SET_SIZE, static_cast<WPARAM>(newRows), newColumns));
            rows = newRows > 32000 ? 32000 : newRows;
            columns = newColumns < 1 ? 1 : (newColumns > 256 ? 256 : newColumns);
        }
        // After every step the counts must match the model, and the current cell must lie inside
        // the grid; with no rows it still stands at row 1, so the bound is 1 there.
        ASSERT_EQ(rows, host.Send(GRID_GET_ROWS));
        ASSERT_EQ(columns, host.Send(GRID_GET_COLUMNS));
        const GridCellRef current = host.Current();
        ASSERT_LE(current.row, rows < 1 ? 1 : rows);
        ASSERT_LE(current.column, columns);
    }
    // Only the refused references raise GRIDN_BAD_CELL_REF, one notice each; row deletions, clears
    // and resizes must raise none for the totals to match.
    EXPECT_EQ(static_cast<size_t>(invalid), host.Only(GRIDN_BAD_CELL_REF).size());
    // Keys are (row, column), so they are swapped back to Text's (column, row).
    for (const auto& cell : model)
        EXPECT_EQ(cell.second, host.Text(cell.first.second, cell.first.first));
    host.Paint();  // and it still paints
}

} // namespace
