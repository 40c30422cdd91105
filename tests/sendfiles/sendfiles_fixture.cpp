// The Send Files tests' shared set-up and helpers.
#include "sendfiles_fixture.h"

#include "environment.h"
#include "mouse_input.h"
#include "test_files.h"

const char kSendFilesCaption[] = "Duvozo Zurorar Idirova - Send Files";
const char kSelectDatesCaption[] = "Duvozo Zurorar Idirova - Select Dates";
const char kOpenCaption[] = "Open";

namespace {

// Once for the test program: the program's instance and the grid window class, as start-up
// makes them.
class ProgramSetUp : public ::testing::Environment {
public:
    // g_hInstance is set first because the grid class is registered with it.
    void SetUp() override
    {
        g_hInstance = GetModuleHandleA(nullptr);
        RegisterGridClass(g_hInstance);
    }
    void TearDown() override { UnregisterGridClass(g_hInstance); }
};

// Added during static initialisation; gtest takes ownership of the environment and runs SetUp
// before the first test and TearDown after the last.
const ::testing::Environment* const kProgramSetUp = ::testing::AddGlobalTestEnvironment(new ProgramSetUp);

// cmb13, the open-file dialog's file name box.
const int kFileNameBox = 0x47C;

} // namespace

SendFilesTest::SendFilesTest()
{
    // Emptied here and in the destructor, so each test starts with no entries and leaves none for
    // the next.
    g_fileCatalogue.clear();
}

SendFilesTest::~SendFilesTest()
{
    g_fileCatalogue.clear();
}

std::string WriteSizedFile(const std::string& path, size_t size)
{
    WriteTextFile(path, std::string(size, 'x'));
    return path;
}

void AddEntry(unsigned long long size, const std::string& description, const std::string& path, bool send)
{
    // Entries are appended in call order, so Flags()[1] is the second AddEntry's flag and grid row
    // 2.
    g_fileCatalogue.push_back({ send, size, description, path });
}

HWND GridOf(HWND dialog)
{
    // The grid's control id in the dialog is 500.
    return GetDlgItem(dialog, 500);
}

std::string CellText(HWND grid, int column, int row)
{
    GridCellRef ref = { column, row };
    char text[GRID_TEXT_COPY_MAX + 1] = "";
    // A nonzero reply means the grid returned no text, which "<absent>" keeps apart from an empty
    // cell.
    if (SendMessageA(grid, GRID_GET_CELL_TEXT, reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(text)) != 0)
        return "<absent>";
    return text;
}

bool IsTicked(HWND grid, int row)
{
    // Column 1 is the Send column; a reply of exactly 1 counts as ticked.
    GridCellRef ref = { 1, row };
    return SendMessageA(grid, GRID_GET_CHECK, reinterpret_cast<WPARAM>(&ref), 0) == 1;
}

void ClickCell(HWND grid, int column, int row)
{
    GridCellRef ref = { column, row };
    RECT cell = {};
    SendMessageA(grid, GRID_GET_CELL_RECT, reinterpret_cast<WPARAM>(&ref), reinterpret_cast<LPARAM>(&cell));
    // The cell's centre; for example, a rect of 10,20,110,40 gives 60,30 in client coordinates.
    POINT middle = { (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2 };
    ClientToScreen(grid, &middle);
    MovePointer(middle);
    PressPointerButton(MOUSEEVENTF_LEFTDOWN);
    PressPointerButton(MOUSEEVENTF_LEFTUP);
    // Handles the click's messages for 150 ms before returning.
    PumpMessagesFor(150);
}

void Press(HWND dialog, int id)
{
    // Carries BN_CLICKED and the button's handle, as a real click's WM_COMMAND does.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::vector<bool> Flags()
{
    std::vector<bool> flags;
    for (const CatalogueEntry& entry : g_fileCatalogue)
        flags.push_back(entry.send);
    return flags;
}

void SendKeyInput(WORD key)
{
    INPUT input[2] = {};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = key;
    // The release copies the press and adds KEYEVENTF_KEYUP. Zeroed fields leave the scan code and
    // time to the system.
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof input[0]);
}

void PressKey(WORD key)
{
    SendKeyInput(key);
    PumpMessagesFor(150);
}

void ChooseInOpenDialog(HWND dialog, const std::string& names)
{
    SetDlgItemTextA(dialog, kFileNameBox, names.c_str());
    // Open is pressed with a WM_COMMAND IDOK, as a click on it would send.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}
