// What the Send Files tests share: the program's instance and the grid class set up once for
// the test program, a fixture with the client's folders and an empty catalogue, and helpers
// for files, the grid's cells and the real pointer.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_environment.h"
#include "file_catalogue.h"
#include "grid.h"
#include "modal_driver.h"

extern const char kSendFilesCaption[];   // "Duvozo Zurorar Idirova - Send Files"
extern const char kSelectDatesCaption[]; // "Duvozo Zurorar Idirova - Select Dates"
extern const char kOpenCaption[];        // the open-file dialog's

// The client's folders and an empty catalogue for each test; emptied again afterwards.
class SendFilesTest : public ::testing::Test {
protected:
    SendFilesTest();
    ~SendFilesTest() override;

    ClientEnvironment m_client;
    ModalDriver m_driver;
};

// Writes a file of `size` bytes (a repeated letter) at `path`; returns the path.
std::string WriteSizedFile(const std::string& path, size_t size);

// A catalogue entry as the gathering makes them (unflagged unless `send`).
void AddEntry(unsigned long long size, const std::string& description, const std::string& path, bool send = false);

// The grid of a Send Files dialog and what it shows.
HWND GridOf(HWND dialog);
std::string CellText(HWND grid, int column, int row);
bool IsTicked(HWND grid, int row);
// A real left click (SendInput) in the middle of the cell; its messages are handled on return.
void ClickCell(HWND grid, int column, int row);
// A real key press (SendInput) on the focused window; its messages are handled on return.
void PressKey(WORD key);
// The same press and release, queued only: the caller handles its messages.
void SendKeyInput(WORD key);

// Presses button `id` of `dialog` as a click would (WM_COMMAND, BN_CLICKED).
void Press(HWND dialog, int id);
// The send flags of the catalogue's entries, in order.
std::vector<bool> Flags();

// Sets the open-file dialog's file name box and presses Open (in its own modal loop).
void ChooseInOpenDialog(HWND dialog, const std::string& names);
