// The removal list in a list view (vendor, type, item), Proceed and Cancel.
#include "confirm_removal_dialog.h"

#include <commctrl.h>

#include <string>

#include "dialog_caption.h"
#include "dialog_guard.h"
#include "dialog_resizer.h"
#include "reboot_timestamp.h"
#include "removal_delete.h"
#include "resource.h"
#include "scanner_models.h"

// OnInitDialog picks this text or the next one from request->listOnClipboard; the two differ only
// in what they say about the clipboard.
const char kConfirmRemovalHeader[] =
    "This tool will reset the operating system's connection to the USB device chain.  You MUST "
    "turn off the scanner device BEFORE proceeding.  After this operation you MUST reboot the "
    "computer AND log back in BEFORE turning the scanner back on.\n\nThe following files and "
    "registry keys will be deleted (this list has been copied to your clipboard, you may paste it "
    "into an email or other document if you wish):\n\n";
const char kConfirmRemovalHeaderNotCopied[] =
    "This tool will reset the operating system's connection to the USB device chain.  You MUST "
    "turn off the scanner device BEFORE proceeding.  After this operation you MUST reboot the "
    "computer AND log back in BEFORE turning the scanner back on.\n\nThe following files and "
    "registry keys will be deleted (this list could not be copied to your clipboard):\n\n";

namespace {

// At most this many lines of what could not be deleted go into the message box.
const size_t kMaxSurvivorLines = 20;

void AddColumn(HWND list, int index, const char* title, int width)
{
    // Inserts a left-aligned column titled `title` at position `index`, `width` pixels wide.
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = width;
    column.pszText = const_cast<char*>(title);
    SendMessageA(list, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
}

// Appends one row for the item: vendor, type, path. ("Regsitry" is the dialog's own spelling.)
void AddRow(HWND list, const RemovalItem& item)
{
    LVITEMA row = {};
    row.mask = LVIF_TEXT;
    // Using the current item count as the position appends the row after all earlier ones, which
    // keeps the list's order.
    row.iItem = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    row.pszText = const_cast<char*>(ModelName(item.modelId));
    const int index = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row)));
    // When the insert fails there is no row to hold the other two cells.
    if (index < 0)
        return;
    LVITEMA cell = {};
    // LVM_SETITEMTEXTA takes the row from wParam and the column from iSubItem, so one struct
    // serves both cells.
    cell.iSubItem = 1;
    cell.pszText = const_cast<char*>(item.kind == REMOVAL_REGISTRY_KEY ? "Regsitry" : "File");
    SendMessageA(list, LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&cell));
    cell.iSubItem = 2;
    cell.pszText = const_cast<char*>(item.text.c_str());
    SendMessageA(list, LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&cell));
}

// Makes the dialog resizable: the header widens, the list widens and grows, Proceed keeps its
// place on the left and Cancel follows the right edge; both follow the bottom.
void AttachConfirmResizer(HWND dialog)
{
    // On success the resizer stays attached to the dialog and is not freed here; only a failed
    // attach deletes it.
    DialogResizer* resizer = new DialogResizer;
    if (!AttachResizer(resizer, dialog)) {
        delete resizer;
        return;
    }
    resizer->splitXPercent = 80;
    resizer->splitYPercent = 50;
    // The two buttons take this value for their last two anchors, while the header and the list
    // get fixed fractions there.
    const double automatic = -1.0;
    SetControlAnchor(resizer, GetDlgItem(dialog, IDC_CONFIRM_REMOVAL_HEADER), 0.0, 1.0, 0.0, 0.0);
    SetControlAnchor(resizer, GetDlgItem(dialog, IDC_CONFIRM_REMOVAL_LIST), 0.0, 1.0, 0.0, 1.0);
    SetControlAnchor(resizer, GetDlgItem(dialog, IDOK), 0.0, 0.0, automatic, automatic);
    SetControlAnchor(resizer, GetDlgItem(dialog, IDCANCEL), 1.0, 1.0, automatic, automatic);
}

void OnInitDialog(HWND dialog, RemovalRequest* request)
{
    // Stored first because the IDOK handler reads the request back from DWLP_USER; only
    // WM_INITDIALOG carries it in lParam.
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(request));
    SetDialogCaption(dialog, request->registryOnly ? "Reset Drivers" : "Remove Drivers");
    SetDlgItemTextA(dialog, IDC_CONFIRM_REMOVAL_HEADER,
                    request->listOnClipboard ? kConfirmRemovalHeader : kConfirmRemovalHeaderNotCopied);
    AttachConfirmResizer(dialog);

    // The dialog is maximised to match a maximised owner; otherwise the template's size is kept.
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (owner && IsZoomed(owner))
        ShowWindow(dialog, SW_SHOWMAXIMIZED);

    HWND list = GetDlgItem(dialog, IDC_CONFIRM_REMOVAL_LIST);
    // Passing the flag as both mask and value changes only the full-row-select bit.
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    AddColumn(list, 0, "Vendor", 75);
    AddColumn(list, 1, "Type", 50);
    // The Item column is 2000 pixels wide so that long paths and key names show without being cut.
    AddColumn(list, 2, "Item", 2000);
    // Rows follow the list's own order through `next`; an empty list gives an empty table.
    for (const RemovalItem* item = request->list; item; item = item->next)
        AddRow(list, *item);
}

// Tells the user which items are still there after the deletion; nothing when all went.
void ReportSurvivors(HWND dialog, RemovalList list)
{
    std::string lines;
    size_t count = 0;
    // Counts every item still present but lists only the first 20; with 23 survivors the box shows
    // 20 lines and "... and 3 more."
    for (const RemovalItem* item = list; item; item = item->next) {
        if (!RemovalItemExists(*item))
            continue;
        if (++count <= kMaxSurvivorLines)
            AppendRemovalLine(item->text.c_str(), item->kind, item->modelId, &lines);
    }
    if (count == 0)
        return;
    std::string text = "The following files and registry keys could not be deleted:\n\n" + lines;
    if (count > kMaxSurvivorLines)
        text += "... and " + std::to_string(count - kMaxSurvivorLines) + " more.\n";
    MessageBoxA(dialog, text.c_str(), "Delete Error", MB_OK | MB_ICONSTOP);
}

void OnProceed(HWND dialog, RemovalRequest* request)
{
    DeleteRemovalList(request->list);
    DeleteRemovalList(request->list);
    // The timestamp is recorded even when some items survive.
    RecordRebootTimestamp();
    // Survivors are checked against the same list after the deletion, so only what still exists is
    // named.
    ReportSurvivors(dialog, request->list);
    MessageBoxA(dialog, "You MUST reboot your computer before turning the scanner back on.", "Warning", MB_OK);
    // 1 tells the caller that the deletion ran; Cancel ends with 0.
    EndDialog(dialog, 1);
}

} // namespace

INT_PTR CALLBACK ConfirmRemovalDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog, reinterpret_cast<RemovalRequest*>(lParam));
        // TRUE lets the dialog manager set the keyboard focus itself.
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            OnProceed(dialog, reinterpret_cast<RemovalRequest*>(GetWindowLongPtrA(dialog, DWLP_USER)));
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        // Other commands fall through to FALSE, so default dialog handling applies.
        break;
    }
    return FALSE;
}

INT_PTR ShowConfirmRemovalDialog(HWND owner, RemovalRequest* request)
{
    // Registers the list view class before the template, which contains one, is created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // The request pointer travels as the dialog parameter and arrives in WM_INITDIALOG's lParam.
    return ShowModalDialog(IDD_CONFIRM_REMOVAL, owner, GuardedDialogProc<ConfirmRemovalDialog>,
                           reinterpret_cast<LPARAM>(request));
}
