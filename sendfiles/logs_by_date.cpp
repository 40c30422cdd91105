// The Logs by Date dialog. The calendar asks for its bold days (MCN_GETDAYSTATE) only when the
// user moves to other months; the months shown first are given theirs when the dialog starts.
#include "logs_by_date.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "chosen_files.h"
#include "dialog_caption.h"
#include "dialog_guard.h"
#include "flight_data.h"
#include "resource.h"
#include "wellknown_paths.h"

namespace {

// The calendar's request for day states. Some headers give it the wrong value (MCN_FIRST + 3);
// the control sends MCN_FIRST - 1.
const UINT kGetDayState = MCN_FIRST - 1;

const int kMaxSelectedDays = 31;

std::string FlightDataFolder()
{
    char folder[MAX_PATH];
    return GetWellKnownPath(PATH_FDR_DIR, folder, sizeof folder);
}

// Bold days for the months the calendar shows now (with the partly shown months beside them).
void SetShownDayStates(HWND calendar)
{
    SYSTEMTIME range[2] = {};
    const int count = static_cast<int>(SendMessageA(calendar, MCM_GETMONTHRANGE, GMR_DAYSTATE,
                                                    reinterpret_cast<LPARAM>(range)));
    if (count <= 0)
        return;
    std::vector<MONTHDAYSTATE> states(static_cast<size_t>(count));
    MarkFlightDataDays(FlightDataFolder(), range[0].wYear, range[0].wMonth, states.data(), count);
    SendMessageA(calendar, MCM_SETDAYSTATE, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(states.data()));
}

// Widens and heightens the calendar to the size it needs to show a whole month (the template's
// size cuts the last column of days in some renderings), keeping its centre where it was.
void FitCalendar(HWND dialog, HWND calendar)
{
    RECT needed = {};
    RECT place = {};
    if (!SendMessageA(calendar, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&needed)) || !GetWindowRect(calendar, &place))
        return;
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    const int width = needed.right - needed.left;
    const int height = needed.bottom - needed.top;
    if (width <= place.right - place.left && height <= place.bottom - place.top)
        return;
    const int newWidth = width > place.right - place.left ? width : place.right - place.left;
    const int newHeight = height > place.bottom - place.top ? height : place.bottom - place.top;
    SetWindowPos(calendar, nullptr, (place.left + place.right - newWidth) / 2, place.top, newWidth, newHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// OK: adds the logs of the selected days. Returns the number added; 0 when there were none,
// after telling the user.
unsigned AddSelectedLogs(HWND dialog)
{
    SYSTEMTIME range[2] = {};
    if (!SendDlgItemMessageA(dialog, IDC_LOGDATES_CALENDAR, MCM_GETSELRANGE, 0, reinterpret_cast<LPARAM>(range)))
        return 0;
    const std::vector<std::string> logs = FindFlightDataFiles(FlightDataFolder(), range[0], range[1]);
    if (logs.empty()) {
        MessageBoxA(dialog,
                    "There are no log files for the selected date(s).\n\n"
                    "Please select other dates, or press Cancel.",
                    "Information", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    ChosenFiles chosen;
    for (const std::string& path : logs)
        AddChosenFile(path, "Flight Data Recorder", FileOrigin::ListedFolder, chosen);
    ReportFilesNotAdded(dialog, chosen);
    return chosen.added;
}

} // namespace

INT_PTR CALLBACK LogsByDateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetDialogCaption(dialog, "Select Dates");
        HWND calendar = GetDlgItem(dialog, IDC_LOGDATES_CALENDAR);
        SendMessageA(calendar, MCM_SETMAXSELCOUNT, kMaxSelectedDays, 0);
        FitCalendar(dialog, calendar);
        SetShownDayStates(calendar);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // Nothing added keeps the dialog, so that other days can be chosen.
            if (const unsigned added = AddSelectedLogs(dialog))
                EndDialog(dialog, static_cast<INT_PTR>(added));
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
        }
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_LOGDATES_CALENDAR && header->code == kGetDayState) {
            NMDAYSTATE* request = reinterpret_cast<NMDAYSTATE*>(lParam);
            MarkFlightDataDays(FlightDataFolder(), request->stStart.wYear, request->stStart.wMonth,
                               request->prgDayState, request->cDayState);
        }
        return FALSE;
    }
    }
    return FALSE;
}

INT_PTR ShowLogsByDateDialog(HWND owner)
{
    INITCOMMONCONTROLSEX controls = { sizeof controls, ICC_DATE_CLASSES };
    InitCommonControlsEx(&controls);
    const INT_PTR added = ShowModalDialog(IDD_LOGS_BY_DATE, owner, GuardedDialogProc<LogsByDateDialogProc>, 0);
    return added > 0 ? added : 0;
}
