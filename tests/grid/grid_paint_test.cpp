// The grid's painting and scrolling, read back as pixels from its window and as the scroll
// bars' state: colours of the current row with and without focus, the XOR focus frame, the
// check box, the fade, the parent's drawing callbacks, header letters, scroll bars, the wheel,
// scrolling into view, the height snap, and no GDI object leaking over many paints.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "grid.h"
#include "grid_host.h"

namespace {

// A COLORREF holds its bytes as 0x00BBGGRR, so red sits in the low byte: 0x0000FF is red, 0x00FF00
// green, 0xFF0000 blue, and 0x800000 below is a dark blue.
const COLORREF kWhite = 0xFFFFFF;
const COLORREF kBlack = 0x000000;
const COLORREF kGray = 0x808080;          // the stock gray brush behind the cells
const COLORREF kFadedGray = 0xD4D4D4;     // (0x80 >> 2) + 180 in each byte

// A point inside the cell, away from its text and outline.
POINT Inside(const RECT& cell)
{
    // Integer division takes the upper of two middle rows. For example, a cell from y 21 to 42
    // gives y 31.
    return POINT{ cell.right - 6, (cell.top + cell.bottom) / 2 };
}

// Reads one pixel through the host, at the point Inside picks in the cell that CellRect reports
// for that column and row.
COLORREF PixelInCell(GridHost& host, int column, int row)
{
    const POINT point = Inside(host.CellRect(column, row));
    return host.Pixel(point.x, point.y);
}

// Pixels of the cell's rectangle as the grid shows them, after a paint.
std::vector<COLORREF> CellPixels(GridHost& host, const RECT& rect)
{
    // Paints first so the window shows the current state before it is read back.
    host.Paint();
    // Rows are stored top to bottom and each row left to right, so pixel i lies at x = i % width
    // from the rectangle's left edge. The ampersand test relies on this.
    std::vector<COLORREF> pixels;
    HDC dc = GetDC(host.grid());
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    }
    ReleaseDC(host.grid(), dc);
    return pixels;
}

// Linear scan that stops at the first match; an empty vector gives false.
bool Contains(const std::vector<COLORREF>& pixels, COLORREF color)
{
    for (COLORREF pixel : pixels) {
        if (pixel == color)
            return true;
    }
    return false;
}

TEST(GridPaint, CurrentRowUsesHighlightColoursOnlyWithFocus)
{
    GridHost host;
    for (int row = 1; row <= 3; ++row) {
        host.SetText(1, row, "MMMM");
        host.SetText(2, row, "MMMM");
    }
    // Row 2 becomes the current row. The whole row is painted in the highlight, so the test checks
    // column 2 rather than the current cell itself.
    host.SendRef(GRID_SET_CURRENT_CELL, 1, 2, 0);
    SetFocus(host.grid());
    Flush();
    // 0x800000 is a dark blue; compare the note on byte order above.
    EXPECT_EQ(0x800000u, PixelInCell(host, 2, 2)) << "focused: highlight background";
    EXPECT_EQ(kWhite, PixelInCell(host, 2, 3)) << "other rows: the editable background";
    // The whole cell is scanned, because only the text's ink can be white on that background.
    const RECT text = host.CellRect(2, 2);
    EXPECT_TRUE(Contains(CellPixels(host, text), kWhite)) << "focused: highlight text colour";

    SetFocus(host.parent());
    Flush();
    // 0xC8 is 200 in each byte, the same value the fade test starts from.
    EXPECT_EQ(0xC8C8C8u, PixelInCell(host, 2, 2)) << "without focus the current row is light grey";
    EXPECT_TRUE(Contains(CellPixels(host, text), kBlack)) << "and its text black";

    // With the row highlight off, the current row takes the plain cell colours. The next lines
    // show that editable and read-only cells take separate background colours.
    host.Send(GRID_SET_ROW_HIGHLIGHT, 0);
    EXPECT_EQ(kWhite, PixelInCell(host, 2, 2));
    host.Send(GRID_SET_EDITABLE_BKCOLOR, 0x00FFFF);
    // The last argument marks this cell as read-only, so it takes the read-only colour.
    host.SetCell(3, 2, "r/o", GRID_CELL_TEXT, 0, true);
    host.Send(GRID_SET_READONLY_BKCOLOR, 0xFF00FF);
    EXPECT_EQ(0x00FFFFu, PixelInCell(host, 2, 2));
    EXPECT_EQ(0xFF00FFu, PixelInCell(host, 3, 2));
}

TEST(GridPaint, FocusFrameIsDrawnByInversionAndNotOnAnEmptyGrid)
{
    GridHost host;
    // With the highlight off, the current row is white, so the frame's inversion can be read off a
    // known colour.
    host.Send(GRID_SET_ROW_HIGHLIGHT, 0);
    const RECT cell = host.CellRect(1, 1);
    const int y = (cell.top + cell.bottom) / 2;
    // Reads one pixel right of the cell's left edge, where the frame runs.
    EXPECT_EQ(kWhite, host.Pixel(cell.left + 1, y)) << "no frame without the focus";
    SetFocus(host.grid());
    Flush();
    EXPECT_EQ(kBlack, host.Pixel(cell.left + 1, y)) << "white background inverted by the white frame";
    host.Send(GRID_SET_FOCUS_COLOR, 0x0000FF);
    // 0xFFFFFF XOR 0x0000FF gives 0xFFFF00, which is cyan in COLORREF byte order.
    EXPECT_EQ(0xFFFF00u, host.Pixel(cell.left + 1, y)) << "white XOR red";

    host.Send(GRID_CLEAR);  // no rows: no frame over the grey background
    // With no rows, the same point shows the stock gray, so no inverted frame is left there.
    EXPECT_EQ(kGray, host.Pixel(cell.left + 1, y));
}

TEST(GridPaint, HeaderLettersRunFromBlankAToIV)
{
    GridHost host(400, 100);
    // The first argument is the row count and the second the column count, as the scroll bar test
    // also shows.
    host.Send(GRID_SET_SIZE, 3, 256);
    // Each column is one pixel wide, so all 256 fit inside the 400-pixel window and each header
    // can get a draw notice.
    for (int column = 1; column <= 256; ++column)
        host.Send(GRID_SET_COLUMN_WIDTH, column, 1);
    host.RecordDrawing(true);
    host.Paint();
    // Index 0 is left unused so that a column number indexes the vector directly.
    std::vector<std::string> headers(257);
    for (const Notice& notice : host.Only(GRIDN_DRAW_HEADER)) {
        if (notice.column >= 1 && notice.column <= 256)
            headers[notice.column] = notice.text;
    }
    // Single letters are padded to two characters with a leading space. Two letters count like
    // base 26 without a zero: 27 is AA, 52 is AZ, 53 is BA, and 256 is I (9) × 26 + V (22), that
    // is IV.
    const struct { int column; const char* text; } cases[] = {
        {1, " A"}, {2, " B"}, {26, " Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {255, "IU"}, {256, "IV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(c.text, headers[c.column]);
    }
    // With the letters off, the text stored in row 0 becomes the column's header.
    host.Send(GRID_SHOW_COLUMN_LETTERS, 0);
    host.SetText(2, 0, "Own");
    // Drops the notices of the first paint, so only this paint's headers are checked.
    host.Clear();
    host.Paint();
    bool seen = false;
    for (const Notice& notice : host.Only(GRIDN_DRAW_HEADER)) {
        if (notice.column == 2) {
            EXPECT_EQ("Own", notice.text);
            seen = true;
        }
    }
    // Guards against the loop passing simply because column 2's header was never drawn.
    EXPECT_TRUE(seen);
}

TEST(GridPaint, CheckBoxIsSixteenPixelsHighAndCentredInATallRow)
{
    GridHost host;
    const COLORREF green = 0x00FF00;  // the box's own edges are white and grey
    // Row 1 is the current row by default, as the fade test reads it. With the highlight off, its
    // background is the plain editable colour set next.
    host.Send(GRID_SET_ROW_HIGHLIGHT, 0);
    host.Send(GRID_SET_EDITABLE_BKCOLOR, green);
    host.Send(GRID_SET_ROW_HEIGHT, 40);
    host.SetCell(1, 1, "TRUE", GRID_CELL_CHECK, GRID_ALIGN_CENTER);
    const RECT cell = host.CellRect(1, 1);
    ASSERT_EQ(40, cell.bottom - cell.top);
    host.Paint();
    HDC dc = GetDC(host.grid());
    const int x = (cell.left + cell.right) / 2;
    int top = -1;
    int bottom = -1;
    // Scans down the cell's middle column, staying 2 pixels inside the top and bottom so the cell
    // outline is not counted. top and bottom end up as the first and last pixels that are not
    // green.
    for (int y = cell.top + 2; y < cell.bottom - 2; ++y) {
        if (GetPixel(dc, x, y) != green) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    ReleaseDC(host.grid(), dc);
    // The count is inclusive: a box from y 33 to 48 is 16 pixels high.
    EXPECT_EQ(16, bottom - top + 1);
    const int cellMiddle = (cell.top + cell.bottom) / 2;
    // For a cell from 21 to 61 the middle is 41. A box from 33 to 48 has its middle at (33 + 48 +
    // 1) / 2 = 41, within the one pixel allowed.
    EXPECT_LE(abs((top + bottom + 1) / 2 - cellMiddle), 1);
}

TEST(GridPaint, FadeWashesTheWholePictureOut)
{
    GridHost host;
    host.Send(GRID_SET_SIZE, 2, 4);
    // Row 5 lies below the four rows, so the point shows the background behind the cells.
    const RECT below = host.CellRect(1, 5);
    const POINT point = Inside(below);
    EXPECT_EQ(kGray, host.Pixel(point.x, point.y));
    // The fade maps each colour byte b to (b >> 2) + 180. For example, 255 becomes 63 + 180 = 243
    // and 200 becomes 50 + 180 = 230.
    host.Send(GRID_PUSH_FADE);
    EXPECT_EQ(kFadedGray, host.Pixel(point.x, point.y));
    EXPECT_EQ(0xF3F3F3u, PixelInCell(host, 2, 2)) << "white fades to 243";
    EXPECT_EQ(0xE6E6E6u, PixelInCell(host, 2, 1)) << "the current row's 200 fades to 230";
    // Pushes nest as a count: after two pushes and one pop the picture is still faded, and only
    // the matching second pop restores it.
    host.Send(GRID_PUSH_FADE);
    host.Send(GRID_POP_FADE);
    EXPECT_EQ(kFadedGray, host.Pixel(point.x, point.y)) << "faded while the count is above 0";
    host.Send(GRID_POP_FADE);
    EXPECT_EQ(kGray, host.Pixel(point.x, point.y));
}

TEST(GridPaint, ParentDrawingCallbacksReplaceTheGridsOwnDrawing)
{
    GridHost host;
    // A window text gives the grid a title strip for the title callback to paint.
    SetWindowTextA(host.grid(), "Title");
    host.Send(GRID_SET_SIZE, 3, 4);
    host.SetCell(2, 1, "custom text", GRID_CELL_CUSTOM);
    GridCellInfo margins = {};
    margins.mask = GRID_CIF_MARGINS;
    // The results below show the argument order is top, left, bottom, right. The custom rectangle
    // is inset by those margins plus 3 more pixels on each side.
    margins.margins = GRID_MARGINS(1, 2, 3, 4);
    host.SendRef(GRID_SET_CELL, 2, 1, reinterpret_cast<LPARAM>(&margins));
    // Each handler returns 1 after filling, which replaces the grid's own drawing. The header
    // handler returns 0 for other columns, which leaves those headers to the grid.
    auto fill = [](HDC dc, const RECT& rect, COLORREF color) {
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
        return 1;
    };
    host.OnNotice(GRIDN_DRAW_BACKGROUND, [&](NMHDR* head) {
        const GridDrawBackground* n = reinterpret_cast<GridDrawBackground*>(head);
        return fill(n->dc, n->rect, 0x00FF00);
    });
    host.OnNotice(GRIDN_DRAW_TITLE, [&](NMHDR* head) {
        const GridDrawTitle* n = reinterpret_cast<GridDrawTitle*>(head);
        return fill(n->dc, n->rect, 0x00FFFF);
    });
    host.OnNotice(GRIDN_DRAW_HEADER, [&](NMHDR* head) {
        const GridDrawHeader* n = reinterpret_cast<GridDrawHeader*>(head);
        return n->column == 3 ? fill(n->dc, n->rect, 0xFF00FF) : 0;
    });
    host.OnNotice(GRIDN_DRAW_CELL_BACKGROUND, [&](NMHDR* head) {
        const GridDrawCellBackground* n = reinterpret_cast<GridDrawCellBackground*>(head);
        return n->column == 1 && n->row == 2 ? fill(n->dc, n->rect, 0x0000FF) : 0;
    });
    host.OnNotice(GRIDN_DRAW_CELL, [&](NMHDR* head) {
        const GridDrawCell* n = reinterpret_cast<GridDrawCell*>(head);
        return fill(n->dc, n->rect, 0xFF0000);
    });
    host.RecordDrawing(true);

    // Row 6 is below the 4 rows, so that point shows the background.
    EXPECT_EQ(0x00FF00u, PixelInCell(host, 1, 6)) << "background below the rows";
    EXPECT_EQ(0x00FFFFu, host.Pixel(5, 5)) << "title strip";
    const RECT header = host.CellRect(3, 0);
    EXPECT_EQ(0xFF00FFu, host.Pixel(header.left + 5, header.top + 5)) << "header of column 3";
    EXPECT_EQ(0x0000FFu, PixelInCell(host, 1, 2)) << "cell background";
    const RECT custom = host.CellRect(2, 1);
    // With left margin 2 plus 3 and top margin 1 plus 3, the first filled pixel is at offset (5,
    // 4). The point (7, 6) lies safely inside it.
    EXPECT_EQ(0xFF0000u, host.Pixel(custom.left + 7, custom.top + 6)) << "custom cell inside its margins";

    // Starts a fresh record so the order and count checks cover exactly one paint.
    host.Clear();
    host.Paint();
    const std::vector<Notice> drawn = host.Only(GRIDN_DRAW_CELL);
    // Only the custom-type cell is handed to the cell callback; ordinary text cells are not.
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ("custom text", drawn[0].text);
    EXPECT_EQ(2, drawn[0].column);
    EXPECT_EQ(1, drawn[0].row);
    // Worked example: a cell whose left edge is at 50 reports a drawing rectangle starting at 50 +
    // 2 + 3 = 55.
    EXPECT_EQ(custom.left + 2 + 3, drawn[0].rect.left);
    EXPECT_EQ(custom.top + 1 + 3, drawn[0].rect.top);
    EXPECT_EQ(custom.right - 4 - 3, drawn[0].rect.right);
    EXPECT_EQ(custom.bottom - 3 - 3, drawn[0].rect.bottom);
    // Painting starts with the background, and the title comes before the cells.
    ASSERT_FALSE(host.notices().empty());
    EXPECT_EQ(static_cast<UINT>(GRIDN_DRAW_BACKGROUND), host.notices()[0].code);
    EXPECT_EQ(static_cast<UINT>(GRIDN_DRAW_TITLE), host.notices()[1].code);
}

// Alignment values other than the defined ones must not reach DrawText as flags: one of them,
// DT_MODIFYSTRING, would let it write an ellipsis into the stored text.
TEST(GridPaint, UndefinedAlignmentsDrawLeftAlignedAndLeaveTheTextAlone)
{
    GridHost host;
    // 120 W characters are far wider than a cell, so any ellipsis flag would have text to shorten.
    const std::string text(120, 'W');
    // Each value lies outside the defined alignments, including the two extreme ints.
    const int alignments[] = { DT_MODIFYSTRING, DT_MODIFYSTRING | DT_PATH_ELLIPSIS, 3, -1, 0x7FFFFFFF };
    for (int alignment : alignments) {
        SCOPED_TRACE(alignment);
        host.SetCell(1, 1, text.c_str(), GRID_CELL_TEXT, alignment);
        // The reference cell in the same row uses alignment 0, so both cells share the row's
        // colours.
        host.SetCell(2, 1, text.c_str(), GRID_CELL_TEXT, 0);
        // Paints in both single-line and multi-line mode before the stored text is compared, so
        // both drawing paths are covered.
        host.Send(GRID_SET_SINGLE_LINE, 1);
        host.Paint();
        host.Send(GRID_SET_SINGLE_LINE, 0);
        host.Paint();
        EXPECT_EQ(text, host.Text(1, 1));
        const RECT left = host.CellRect(1, 1);
        const RECT reference = host.CellRect(2, 1);
        // The rectangles are inset by one pixel to leave out the outlines. Equal vectors mean an
        // identical picture.
        std::vector<COLORREF> a = CellPixels(host, RECT{ left.left + 1, left.top + 1, left.right - 1, left.bottom - 1 });
        std::vector<COLORREF> b = CellPixels(host, RECT{ reference.left + 1, reference.top + 1, reference.right - 1,
                                                         reference.bottom - 1 });
        EXPECT_TRUE(a == b) << "drawn like a left-aligned cell";
    }
}

// A cell's own font is taken out of the picture after that cell: the cell below it is drawn
// exactly like the same text in a column without own fonts.
TEST(GridPaint, ACellsOwnFontIsDeselectedAfterIt)
{
    GridHost host;
    host.Send(GRID_SET_ROW_HIGHLIGHT, 0);
    // A 30-pixel bold font is far larger than the grid's default, so any leak into the next cell
    // would change its pixels.
    HFONT big = CreateFontA(30, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    GridCellInfo own = {};
    own.mask = GRID_CIF_TEXT | GRID_CIF_FONT;
    own.text = "Big";
    own.font = big;
    host.SendRef(GRID_SET_CELL, 2, 1, reinterpret_cast<LPARAM>(&own));
    host.SetText(2, 2, "MMMM");
    host.SetText(4, 2, "MMMM");
    const RECT below = host.CellRect(2, 2);
    const RECT elsewhere = host.CellRect(4, 2);
    // Column 4 has no own fonts, so its cell is the reference for how row 2 should look.
    EXPECT_EQ(CellPixels(host, RECT{ elsewhere.left + 1, elsewhere.top + 1, elsewhere.right - 1, elsewhere.bottom - 1 }),
              CellPixels(host, RECT{ below.left + 1, below.top + 1, below.right - 1, below.bottom - 1 }));
    // The grid is destroyed first. DeleteObject fails on a font that is still selected into a
    // device context, so success shows the grid released it.
    DestroyWindow(host.grid());
    EXPECT_TRUE(DeleteObject(big)) << "the caller's font is its own again";
}

// Typed ampersands are shown as typed, not as mnemonic underlines.
TEST(GridPaint, TypedAmpersandsAreDrawnLiterally)
{
    GridHost host(400, 300);
    host.Send(GRID_SET_EDITABLE, 1);
    host.Send(GRID_SET_COLUMN_WIDTH, 1, 200);
    host.SetCell(1, 1, "");
    SetFocus(host.grid());
    // A key press on the focused editable grid precedes setting the edit text.
    PressKey(host.grid(), 'X');
    const std::string typed = "&&&&&&&&";
    host.Send(GRID_SET_EDIT_TEXT, reinterpret_cast<WPARAM>(typed.c_str()));
    const RECT cell = host.CellRect(1, 1);
    const std::vector<COLORREF> pixels = CellPixels(host, cell);
    const int width = cell.right - cell.left;
    // Starts at width, meaning no ink has been found yet.
    int leftmostInk = width;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int x = static_cast<int>(i % static_cast<size_t>(width));
        const COLORREF p = pixels[i];
        // Skips 6 pixels on the left and 8 on the right for the outline and edges. A pixel counts
        // as ink when all three channels are below 100.
        if (x > 6 && x < width - 8 && GetRValue(p) < 100 && GetGValue(p) < 100 && GetBValue(p) < 100
            && x < leftmostInk)
            leftmostInk = x;
    }
    const SIZE all = OwnFontExtent(16, 100, typed);
    // Right-aligned 9 pixels from the right edge: eight ampersands reach about their full extent
    // to the left; with prefix processing only four would be drawn.
    const int inkWidth = width - 9 - leftmostInk;
    // For example, with an extent of 80 the ink must exceed 60. Four ampersands would cover about
    // 40 and fail.
    EXPECT_GT(inkWidth, all.cx * 3 / 4) << "ink " << inkWidth << " of " << all.cx;
}

TEST(GridPaint, ScrollBarsFollowTheContent)
{
    GridHost host(400, 300);
    host.Send(GRID_SET_SIZE, 100, 3);
    host.Paint();
    EXPECT_TRUE(GetWindowLongPtrA(host.grid(), GWL_STYLE) & WS_VSCROLL);
    EXPECT_FALSE(GetWindowLongPtrA(host.grid(), GWL_STYLE) & WS_HSCROLL);
    RECT client;
    GetClientRect(host.grid(), &client);
    // The header and each row are 21 pixels high. A client height of 296 gives (296 − 21) / 21 =
    // 13 whole rows.
    const int rowsPerPage = (client.bottom - 21) / 21;
    int low = 0;
    int high = 0;
    GetScrollRange(host.grid(), SB_VERT, &low, &high);
    EXPECT_EQ(1, low);
    // With 13 rows per page, the top row can reach 100 − 13 + 1 = 88, whose page ends at row 100.
    EXPECT_EQ(100 - rowsPerPage + 1, high);

    host.Send(GRID_SET_SIZE, 5, 30);
    host.Paint();
    EXPECT_FALSE(GetWindowLongPtrA(host.grid(), GWL_STYLE) & WS_VSCROLL);
    EXPECT_TRUE(GetWindowLongPtrA(host.grid(), GWL_STYLE) & WS_HSCROLL);
    GetScrollRange(host.grid(), SB_HORZ, &low, &high);
    EXPECT_EQ(30, high) << "one step per visible column";
    // The range is read without a paint in between, so hiding columns must update it immediately.
    host.Send(GRID_SET_COLUMN_WIDTH, 4, 0);
    host.Send(GRID_SET_COLUMN_WIDTH, 5, 0);
    GetScrollRange(host.grid(), SB_HORZ, &low, &high);
    EXPECT_EQ(28, high) << "hidden columns leave the range at once";

    host.Send(GRID_SHOW_SCROLLBARS, 0);
    host.Paint();
    EXPECT_FALSE(GetWindowLongPtrA(host.grid(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
}

TEST(GridPaint, ScrollingByBarAndWheelMovesTheTopRow)
{
    GridHost host(400, 300);
    host.Send(GRID_SET_SIZE, 100, 3);
    host.Paint();
    int low = 0;
    int maximum = 0;
    GetScrollRange(host.grid(), SB_VERT, &low, &maximum);
    RECT client;
    GetClientRect(host.grid(), &client);
    const int page = (client.bottom - 21) / 21;
    UINT lines = 0;
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    // Each wheel notch of 120 units moves the top row by this many rows.
    ASSERT_TRUE(lines >= 1 && lines < 10) << "the prefix's wheel setting: rows per notch";
    const int notch = static_cast<int>(lines);
    // A notch up from row 1 stays at 1. SB_LINEUP after a page down lands one row above it.
    const struct { UINT message; WPARAM wParam; int expectedTop; } steps[] = {
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 1 + notch},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 1},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 1},
        {WM_VSCROLL, SB_LINEDOWN, 2},
        {WM_VSCROLL, SB_PAGEDOWN, 2 + page},
        {WM_VSCROLL, SB_LINEUP, 1 + page},
        {WM_VSCROLL, SB_PAGEUP, 1},
        {WM_VSCROLL, SB_BOTTOM, 1},  // other codes only repaint
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.message) + " " + std::to_string(step.wParam));
        host.Send(step.message, step.wParam);
        EXPECT_EQ(step.expectedTop, host.TopLeft().row);
        host.Paint();
        // The scroll bar position is checked after a paint and must match the top row.
        EXPECT_EQ(step.expectedTop, GetScrollPos(host.grid(), SB_VERT));
    }
    // 200 page-downs are far more than 100 rows need, so the top row must clamp at the range's
    // maximum.
    for (int i = 0; i < 200; ++i)
        host.Send(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(maximum, host.TopLeft().row) << "never beyond the range";
    host.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)));
    EXPECT_EQ(maximum, host.TopLeft().row);
}

TEST(GridPaint, CurrentCellIsScrolledIntoView)
{
    GridHost host(400, 300);
    // 32000 rows and 60 columns are enough to need scrolling both down and across.
    host.Send(GRID_SET_SIZE, 32000, 60);
    host.Paint();
    RECT client;
    GetClientRect(host.grid(), &client);
    const int page = (client.bottom - 21) / 21;
    // A row below the page becomes the last visible row; with 13 rows per page, row 500 gives top
    // 488. A row above the page becomes the top row.
    const struct { int column; int row; int top; } cases[] = {
        {1, 500, 500 - page + 1},
        {1, 3, 3},
        {1, 32000, 32000 - page + 1},
        {1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_EQ(1, host.SendRef(GRID_SET_CURRENT_CELL, c.column, c.row, GRID_REASON_KEYBOARD));
        EXPECT_EQ(c.top, host.TopLeft().row);
        const RECT cell = host.CellRect(c.column, c.row);
        // The cell must lie wholly below the 21-pixel header and above the client bottom.
        EXPECT_GE(cell.top, 21);
        EXPECT_LE(cell.bottom, client.bottom);
    }
    host.SendRef(GRID_SET_CURRENT_CELL, 40, 2, GRID_REASON_KEYBOARD);
    RECT cell = host.CellRect(40, 2);
    EXPECT_LE(cell.right, client.right);
    EXPECT_GT(cell.left, 50) << "as far left as needed, no further";
    host.SendRef(GRID_SET_CURRENT_CELL, 2, 2, GRID_REASON_KEYBOARD);
    // Moving back to column 2 scrolls left until that column is the leftmost.
    EXPECT_EQ(2, host.TopLeft().column);
    // A row taller than the page shows its top.
    host.Send(GRID_SET_ROW_HEIGHT, 500);
    host.SendRef(GRID_SET_CURRENT_CELL, 2, 40, GRID_REASON_KEYBOARD);
    // Even when it is taller than the page, the current row is placed at the top.
    EXPECT_EQ(40, host.TopLeft().row);
}

TEST(GridPaint, SizeChangesAreReportedAndTheHeightSnapsToWholeRows)
{
    GridHost host(400, 300, WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE);
    host.Send(GRID_SET_SIZE, 100, 3);
    // A size change alone, with no grid message, must produce a resize notice.
    SetWindowPos(host.grid(), nullptr, 0, 0, 300, 250, SWP_NOZORDER);
    EXPECT_FALSE(host.Only(GRIDN_RESIZED).empty());

    host.Send(GRID_SET_SNAP_HEIGHT, 1);
    for (int height : { 257, 263, 277, 300 }) {
        SCOPED_TRACE(height);
        SetWindowPos(host.grid(), nullptr, 0, 0, 300, height, SWP_NOZORDER);
        RECT client;
        GetClientRect(host.grid(), &client);
        // With snapping on, the client height minus the header is a whole number of rows. For
        // example, 273 − 21 = 252 = 12 × 21.
        EXPECT_EQ(0, (client.bottom - 21) % 21) << "client height " << client.bottom;
    }
}

TEST(GridPaint, PaintingLeaksNoGdiObjects)
{
    GridHost host(400, 300);
    SetWindowTextA(host.grid(), "A title");
    HFONT font = CreateFontA(14, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    for (int row = 1; row <= 20; ++row) {
        host.SetCell(1, row, "TRUE", GRID_CELL_CHECK);
        host.SetCell(2, row, "Ylabel", GRID_CELL_CHECK_LABEL);
        // row % 3 cycles through alignments 0, 1 and 2.
        host.SetCell(3, row, "text & more", GRID_CELL_TEXT, row % 3);
        host.SetCell(4, row, "Yes", GRID_CELL_DROPLIST);
        host.SetCell(5, row, "custom", GRID_CELL_CUSTOM);
        GridCellInfo own = {};
        own.mask = GRID_CIF_FONT | GRID_CIF_TEXTCOLOR | GRID_CIF_BKCOLOR;
        own.font = font;
        own.textColor = 0x0000FF;
        own.backgroundColor = 0xEEEEEE;
        host.SendRef(GRID_SET_CELL, 3, row, reinterpret_cast<LPARAM>(&own));
    }
    // Puts the current cell on a drop-list cell, so its highlighted look is painted too.
    host.SendRef(GRID_SET_CURRENT_CELL, 4, 2, 0);
    SetFocus(host.grid());
    host.Send(GRID_SET_FILL_BLANK, 1);
    host.Paint();  // first paint: caches of the system settle
    const int before = FreeGdiSlots();
    for (int i = 0; i < 200; ++i) {
        // Fading is switched on halfway through, so 100 paints run each way.
        if (i == 100)
            host.Send(GRID_PUSH_FADE);
        host.Paint();
    }
    host.Send(GRID_POP_FADE);
    const int after = FreeGdiSlots();
    EXPECT_EQ(before, after);
    // Guards against the equality passing only because the helper reported a tiny count both
    // times.
    EXPECT_GT(before, 1000);
    DeleteObject(font);
}

TEST(GridPaint, ZeroSizedGridAndZeroRowsAreHandled)
{
    GridHost host(0, 0);
    RECT client;
    GetClientRect(host.grid(), &client);
    EXPECT_EQ(0, client.right);
    host.Paint();
    host.SetText(1, 1, "x");
    // Setting the current cell far outside a one-row, zero-sized grid still reports 1. The
    // scrolling, key and height calls after it must all run on that empty client area.
    EXPECT_EQ(1, host.SendRef(GRID_SET_CURRENT_CELL, 3, 90, 0));
    host.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)));
    host.Send(WM_VSCROLL, SB_PAGEDOWN);
    host.Send(WM_HSCROLL, SB_LINERIGHT);
    SetFocus(host.grid());
    PressKey(host.grid(), VK_NEXT);
    PressKey(host.grid(), VK_RIGHT);
    host.Send(GRID_SET_ROW_HEIGHT, 100);
    host.Send(GRID_SET_SNAP_HEIGHT, 1);
    host.Paint();
    host.Send(GRID_CLEAR);
    host.Paint();
    // After GRID_CLEAR the grid reports zero rows.
    EXPECT_EQ(0, host.Send(GRID_GET_ROWS));
}

} // namespace
