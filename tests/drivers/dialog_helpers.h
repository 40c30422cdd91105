// Driving the driver tools' dialogs as a user would: pressing buttons, clicking a list view
// row's check box, reading cells, list rows and the clipboard.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// Caption of the Manage dialog and of the confirmation dialog after a reset or annihilation.
extern const char kManageCaption[];
extern const char kResetCaption[];
extern const char kRemoveCaption[];

// Presses button `id` of `dialog` with a real click message; fails the test (and does nothing)
// when the button is disabled.
void Press(HWND dialog, int id);

// Clicks the check box of `row` with the mouse messages a user's click sends.
void ClickCheckBox(HWND list, int row);

bool IsChecked(HWND list, int row);
int RowCount(HWND list);
std::string CellText(HWND list, int row, int column);

// Title and width of each column.
std::vector<std::pair<std::string, int>> Columns(HWND list);

// Every row's cells joined by " | ".
std::vector<std::string> Rows(HWND list);

// The CF_TEXT text on the clipboard.
std::string ClipboardText();
void SetClipboardText(const std::string& text);

// `text` with every LF turned into CR LF.
std::string WithCrLf(const std::string& text);
