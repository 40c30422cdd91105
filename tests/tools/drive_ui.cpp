// drive_ui COMMAND ...: plays the user of a running program's dialogs from outside, for the
// scripts that run the main job without a person (scripts/mainjob.sh). Dialogs are named by
// their whole caption; CONTROL, where given, is the id of a control the dialog must have (the
// login and upload dialogs share their caption). Exit code 0 on success, 1 otherwise.
//   wait CAPTION [CONTROL [TIMEOUT-MS]]     waits until the dialog is shown
//   gone CAPTION [CONTROL [TIMEOUT-MS]]     waits until no such dialog is shown
//   rect CAPTION [CONTROL [TIMEOUT-MS]]     waits for the dialog and prints where it is on the
//                                           screen, as WIDTHxHEIGHT+X+Y
//   press CAPTION ID [CONTROL]              presses button ID
//   type CAPTION ID TEXT [CONTROL]          sets the text of control ID
//   text CAPTION ID [CONTROL]               prints the text of control ID (0: the caption)
//   until CAPTION ID TEXT [CONTROL [TIMEOUT-MS]]  waits until control ID reads TEXT
//   box CAPTION                             prints a message box's message and presses OK
//   rows CAPTION                            prints the Send Files grid, one row per line
//   tick CAPTION NAME...                    clicks the Send box of the first unticked row of
//                                           each file NAME in the Send Files grid
//   dates CAPTION FIRST LAST                selects the days FIRST to LAST (YYYY-MM-DD)
//   open TEXT...                            types each TEXT into the open-file dialog's name
//                                           box and presses Open (a folder, then names)
//   saveas [TEXT]                           types TEXT (or keeps the offered name) into the
//                                           Save As dialog's name box and presses Save
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "remote_ui.h"

namespace {

const int kGridId = 500;
const int kCalendarId = 1045;
const DWORD kWaitMs = 30000;

int Number(int argc, char** argv, int index, int fallback)
{
    return index < argc ? atoi(argv[index]) : fallback;
}

HWND Dialog(int argc, char** argv, int controlIndex)
{
    HWND dialog = WaitForProcessDialog(0, argv[2], Number(argc, argv, controlIndex, 0), kWaitMs);
    if (!dialog)
        fprintf(stderr, "no dialog \"%s\"\n", argv[2]);
    return dialog;
}

bool ParseDay(const char* text, SYSTEMTIME* day)
{
    unsigned year = 0, month = 0, date = 0;
    if (sscanf(text, "%u-%u-%u", &year, &month, &date) != 3)
        return false;
    *day = SYSTEMTIME();
    day->wYear = static_cast<WORD>(year);
    day->wMonth = static_cast<WORD>(month);
    day->wDay = static_cast<WORD>(date);
    return true;
}

int Tick(HWND dialog, int argc, char** argv)
{
    HWND grid = GetDlgItem(dialog, kGridId);
    int failures = 0;
    for (int i = 3; i < argc; ++i) {
        int row = 0;
        const int rows = RemoteGridRows(grid);
        for (int r = 1; r <= rows && row == 0; ++r) {
            if (RemoteGridText(grid, 4, r) == argv[i] && RemoteGridText(grid, 1, r) != "TRUE")
                row = r;
        }
        if (row == 0 || !ClickRemoteGridCell(grid, 1, row)) {
            fprintf(stderr, "no unticked row for %s\n", argv[i]);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

int Open(int argc, char** argv)
{
    for (int i = 2; i < argc; ++i) {
        HWND dialog = WaitForProcessDialog(0, "Open", 0, kWaitMs);
        if (!dialog || !TypeIntoOpenDialog(dialog, argv[i])) {
            fprintf(stderr, "no open-file dialog for %s\n", argv[i]);
            return 1;
        }
        Sleep(300);   // the dialog moves to the folder, or closes
    }
    return 0;
}

int SaveAs(int argc, char** argv)
{
    HWND dialog = WaitForProcessDialog(0, "Save As", 0, kWaitMs);
    if (!dialog) {
        fprintf(stderr, "no Save As dialog\n");
        return 1;
    }
    if (argc > 2)
        return TypeIntoOpenDialog(dialog, argv[2]) ? 0 : 1;
    // The offered name, once the dialog has put it into its name box (cmb13).
    if (!WaitFor([&] { return !RemoteText(GetDlgItem(dialog, 0x47C)).empty(); }, kWaitMs))
        return 1;
    PostButton(dialog, IDOK);
    return 0;
}

int Run(int argc, char** argv)
{
    const std::string command = argv[1];
    if (command == "open")
        return Open(argc, argv);
    if (command == "saveas")
        return SaveAs(argc, argv);
    if (argc < 3)
        return 2;
    if (command == "wait")
        return WaitForProcessDialog(0, argv[2], Number(argc, argv, 3, 0), Number(argc, argv, 4, kWaitMs)) ? 0 : 1;
    if (command == "rect") {
        HWND dialog = WaitForProcessDialog(0, argv[2], Number(argc, argv, 3, 0), Number(argc, argv, 4, kWaitMs));
        RECT place = {};
        if (!dialog || !GetWindowRect(dialog, &place))
            return 1;
        printf("%ldx%ld+%ld+%ld\n", place.right - place.left, place.bottom - place.top, place.left, place.top);
        return 0;
    }
    if (command == "gone") {
        const int control = Number(argc, argv, 3, 0);
        return WaitFor([&] { return FindProcessDialog(0, argv[2], control) == nullptr; }, Number(argc, argv, 4, kWaitMs))
            ? 0 : 1;
    }
    if (command == "box") {
        HWND box = Dialog(argc, argv, 99);
        if (!box)
            return 1;
        printf("%s\n", RemoteMessageBoxText(box).c_str());
        PostButton(box, GetDlgItem(box, IDOK) ? IDOK : IDCANCEL);
        return 0;
    }
    if (command == "rows") {
        HWND dialog = Dialog(argc, argv, 99);
        HWND grid = dialog ? GetDlgItem(dialog, kGridId) : nullptr;
        const int rows = RemoteGridRows(grid);
        for (int row = 0; row <= rows; ++row) {
            printf("%-6s %8s  %-22s %s\n", RemoteGridText(grid, 1, row).c_str(), RemoteGridText(grid, 2, row).c_str(),
                   RemoteGridText(grid, 3, row).c_str(), RemoteGridText(grid, 4, row).c_str());
        }
        return grid ? 0 : 1;
    }
    if (command == "tick") {
        HWND dialog = Dialog(argc, argv, 99);
        return dialog ? Tick(dialog, argc, argv) : 1;
    }
    if (argc < 4)
        return 2;
    if (command == "press") {
        HWND dialog = Dialog(argc, argv, 4);
        if (dialog)
            PostButton(dialog, atoi(argv[3]));
        return dialog ? 0 : 1;
    }
    if (command == "text") {
        HWND dialog = Dialog(argc, argv, 4);
        if (dialog)
            printf("%s\n", RemoteText(atoi(argv[3]) == 0 ? dialog : GetDlgItem(dialog, atoi(argv[3]))).c_str());
        return dialog ? 0 : 1;
    }
    if (argc < 5)
        return 2;
    if (command == "type") {
        HWND dialog = Dialog(argc, argv, 5);
        return dialog && SetRemoteText(GetDlgItem(dialog, atoi(argv[3])), argv[4]) ? 0 : 1;
    }
    if (command == "until") {
        HWND dialog = Dialog(argc, argv, 5);
        HWND control = dialog ? GetDlgItem(dialog, atoi(argv[3])) : nullptr;
        return control && WaitFor([&] { return RemoteText(control) == argv[4]; }, Number(argc, argv, 6, kWaitMs))
            ? 0 : 1;
    }
    if (command == "dates") {
        SYSTEMTIME first, last;
        HWND dialog = Dialog(argc, argv, 99);
        return dialog && ParseDay(argv[3], &first) && ParseDay(argv[4], &last)
                && SetRemoteCalendarRange(GetDlgItem(dialog, kCalendarId), first, last)
            ? 0 : 1;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: drive_ui COMMAND ... (see the source's head)\n");
        return 2;
    }
    const int result = Run(argc, argv);
    if (result == 2)
        fprintf(stderr, "drive_ui: wrong arguments for %s\n", argv[1]);
    return result;
}
