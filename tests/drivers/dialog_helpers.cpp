// Dialog driving helpers of the driver tool tests.
#include "dialog_helpers.h"

#include <commctrl.h>
#include <string.h>

#include <gtest/gtest.h>

const char kManageCaption[] = "Duvozo Zurorar Idirova - Manage Scanner Device Drivers";
const char kResetCaption[] = "Duvozo Zurorar Idirova - Reset Drivers";
const char kRemoveCaption[] = "Duvozo Zurorar Idirova - Remove Drivers";

// Failing through ASSERT_TRUE returns from this function, so a missing or disabled button is never
// clicked; BM_CLICK makes the button notify the dialog as a mouse click would.
void Press(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    ASSERT_TRUE(button && IsWindowEnabled(button)) << "button " << id << " is disabled";
    SendMessageA(button, BM_CLICK, 0, 0);
}

void ClickCheckBox(HWND list, int row)
{
    RECT bounds = {};
    // Setting left to LVIR_BOUNDS asks LVM_GETITEMRECT for the whole row rectangle, which the call
    // then writes over.
    bounds.left = LVIR_BOUNDS;
    SendMessageA(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
    LVHITTESTINFO hit = {};
    // Probes the row's vertical middle pixel by pixel over the first 40 pixels until the hit test
    // reports the state icon; with top 20 and bottom 36 it probes y 28.
    hit.pt.y = (bounds.top + bounds.bottom) / 2;
    for (hit.pt.x = bounds.left; hit.pt.x < bounds.left + 40; ++hit.pt.x) {
        hit.flags = 0;
        SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.flags & LVHT_ONITEMSTATEICON)
            break;
    }
    ASSERT_TRUE(hit.flags & LVHT_ONITEMSTATEICON) << "no check box found in row " << row;
    // Clicks 2 pixels right of the first pixel that hit the icon so the point lies inside it, then
    // sends the down and up pair a real click sends.
    const LPARAM point = MAKELPARAM(hit.pt.x + 2, hit.pt.y);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageA(list, WM_LBUTTONUP, 0, point);
}

bool IsChecked(HWND list, int row)
{
    // The state image index sits in bits 12 to 15 of the item state; for list view check boxes
    // index 1 is unchecked and 2 is checked.
    return (SendMessageA(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) >> 12) == 2;
}

int RowCount(HWND list)
{
    return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

std::string CellText(HWND list, int row, int column)
{
    // Longer text comes back cut off at the buffer size; a failed call leaves it empty.
    char text[1024] = "";
    LVITEMA cell = {};
    cell.iSubItem = column;
    cell.pszText = text;
    cell.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&cell));
    return text;
}

std::vector<std::pair<std::string, int>> Columns(HWND list)
{
    std::vector<std::pair<std::string, int>> columns;
    for (int index = 0;; ++index) {
        char title[64] = "";
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = title;
        column.cchTextMax = sizeof title;
        // LVM_GETCOLUMNA returns FALSE for an index past the last column, which ends the loop.
        if (!SendMessageA(list, LVM_GETCOLUMNA, index, reinterpret_cast<LPARAM>(&column)))
            break;
        EXPECT_EQ(LVCFMT_LEFT, column.fmt & LVCFMT_JUSTIFYMASK) << title;
        columns.emplace_back(title, column.cx);
    }
    return columns;
}

std::vector<std::string> Rows(HWND list)
{
    // Counting columns through Columns() also runs its alignment check; columns "Name" and "Id"
    // give rows such as "scanner | 7".
    const size_t columns = Columns(list).size();
    std::vector<std::string> rows;
    for (int row = 0; row < RowCount(list); ++row) {
        std::string text;
        for (size_t column = 0; column < columns; ++column)
            text += (column ? " | " : "") + CellText(list, row, static_cast<int>(column));
        rows.push_back(text);
    }
    return rows;
}

std::string ClipboardText()
{
    std::string text;
    // OpenClipboard fails while another window holds the clipboard, giving a marker text; missing
    // CF_TEXT gives an empty string.
    if (!OpenClipboard(nullptr))
        return "(clipboard not opened)";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        text = static_cast<const char*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

void SetClipboardText(const std::string& text)
{
    // With an owner: Windows refuses the data of a clipboard emptied without one.
    HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    // The size counts the terminating NUL so the CF_TEXT data is a complete C string.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
    DestroyWindow(owner);
}

std::string WithCrLf(const std::string& text)
{
    std::string result;
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}
