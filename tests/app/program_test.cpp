// The whole program, run as its own process and driven from here through its windows on the
// shared desktop: the welcome dialog's choice, nothing made in the user's temporary folder at
// start-up, the libraries loaded by then, and the main loop coming back after every tool,
// including a calibration program that cannot be started.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "modal_driver.h"
#include "product_registry.h"
#include "remote_ui.h"
#include "resource.h"
#include "standin_program.h"
#include "test_files.h"

namespace {

const char kWelcomeCaption[] = "Duvozo Zurorar Idirova";
const char kMainCaption[] = "Duvozo Zurorar Idirova - Supportal";
const DWORD kTimeoutMs = 15000;

// Clicks button `id` of a dialog in another process, as the button itself would report it.
void Press(HWND dialog, int id)
{
    PostButton(dialog, id);
}

// Supportal.exe from the build folder, ended by force if a test leaves it running.
class RunningProgram : public DrivenProgram {
public:
    RunningProgram() : DrivenProgram(BinaryFolder() + "\\Supportal.exe", "", BinaryFolder()) {}

    // Waits for a dialog captioned `caption`; with `previous`, for a new one after `previous`
    // has been destroyed (the main dialog is created anew after every tool). Null on timeout.
    HWND WaitForDialog(const char* caption, HWND previous = nullptr) const
    {
        HWND found = nullptr;
        WaitUntil([&] {
            if (previous && IsWindow(previous))
                return false;
            found = FindDialog(caption);
            return found != nullptr;
        }, kTimeoutMs);
        return found;
    }

    // Waits for the process to end; false when it is still running after the wait.
    bool WaitForExit(DWORD* exitCode) const { return DrivenProgram::WaitForExit(kTimeoutMs, exitCode); }

    // Accepts the welcome dialog and returns the main dialog (null when either is missing).
    HWND Accept() const
    {
        HWND welcome = WaitForDialog(kWelcomeCaption);
        if (!welcome)
            return nullptr;
        Press(welcome, IDOK);
        return WaitForDialog(kMainCaption);
    }

    // Presses "Exit Program" and expects the program to end with exit code 0.
    void ExitFrom(HWND mainDialog) const
    {
        Press(mainDialog, IDCANCEL);
        DWORD exitCode = 0xDEAD;
        ASSERT_TRUE(WaitForExit(&exitCode)) << "still running after Exit Program";
        EXPECT_EQ(0u, exitCode);
    }
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return text;
}

// The modules loaded in process `pid`, by lower-case file name, each with its full path in
// lower case; empty when the process cannot be read.
std::map<std::string, std::string> LoadedModules(DWORD pid)
{
    std::map<std::string, std::string> modules;
    HANDLE snapshot = INVALID_HANDLE_VALUE;
    // A snapshot taken while the process loads a module may fail once: ask again.
    for (int attempt = 0; attempt < 10 && snapshot == INVALID_HANDLE_VALUE; ++attempt) {
        snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
        if (snapshot == INVALID_HANDLE_VALUE)
            Sleep(50);
    }
    if (snapshot == INVALID_HANDLE_VALUE)
        return modules;
    MODULEENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry))
        modules[Lower(entry.szModule)] = Lower(entry.szExePath);
    CloseHandle(snapshot);
    return modules;
}

std::string SystemFolder()
{
    char folder[MAX_PATH] = "";
    GetSystemDirectoryA(folder, MAX_PATH);
    return Lower(folder);
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteProductKey(); }
    void TearDown() override { DeleteProductKey(); }
};

// A client install folder with blanks in its path, named by "InstallDir" for the program.
class InstalledProgramTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        SetProductString("InstallDir", install.path());
        CreateFolders(install / "Tools\\Digital Check");
    }

    void TearDown() override
    {
        ProgramTest::TearDown();
        // A stand-in that was just started may still hold its program file for a moment.
        EXPECT_TRUE(WaitUntil([&] { return DeleteTree(install.path()); }, 5000));
    }

    bool PutStandIn(const std::string& relativePath)
    {
        return ::PutStandIn(install / relativePath);
    }

    TempFolder install{"Client Install Dir"};
};

TEST_F(ProgramTest, DeclineEndsTheProgram)
{
    RunningProgram program;
    ASSERT_TRUE(program.started());
    HWND welcome = program.WaitForDialog(kWelcomeCaption);
    ASSERT_TRUE(welcome) << "no welcome dialog";

    Press(welcome, IDCANCEL);
    bool mainDialogSeen = false;
    WaitUntil([&] {
        mainDialogSeen = mainDialogSeen || program.FindDialog(kMainCaption);
        return !program.IsRunning();
    }, kTimeoutMs);
    DWORD exitCode = 0xDEAD;
    ASSERT_TRUE(program.WaitForExit(&exitCode)) << "still running after Decline";
    EXPECT_EQ(0u, exitCode);
    EXPECT_FALSE(mainDialogSeen);
}

TEST_F(ProgramTest, AcceptShowsTheMainDialogUntilExit)
{
    const std::string work = ExpectedWorkFolder();
    ASSERT_TRUE(DeleteTree(work));

    RunningProgram program;
    ASSERT_TRUE(program.started());
    HWND welcome = program.WaitForDialog(kWelcomeCaption);
    ASSERT_TRUE(welcome) << "no welcome dialog";
    EXPECT_FALSE(FileExists(work)) << "nothing is made in the user's temporary folder";

    Press(welcome, IDOK);
    HWND mainDialog = program.WaitForDialog(kMainCaption);
    ASSERT_TRUE(mainDialog) << "no main dialog after Accept";
    EXPECT_FALSE(IsWindow(welcome));
    program.ExitFrom(mainDialog);
}

// Start-up loads only what the welcome dialog and the crash reporter need: the libraries of the
// tools come when a tool first uses them, from the system folder.
TEST_F(ProgramTest, LibrariesOfTheToolsAreLoadedOnlyWhenFirstUsed)
{
    const char* const needed[] = {"comctl32.dll", "ole32.dll", "user32.dll", "shell32.dll"};
    const char* const deferred[] = {
        "wininet.dll",    // the upload
        "comdlg32.dll",   // Additional File(s), Save to File
        "winspool.drv",   // the printer report
        "setupapi.dll",   // device detection
        "oleacc.dll",     // the grid for screen readers
        "oleaut32.dll",
    };
    RunningProgram program;
    ASSERT_TRUE(program.started());
    HWND welcome = program.WaitForDialog(kWelcomeCaption);
    ASSERT_TRUE(welcome) << "no welcome dialog";
    std::map<std::string, std::string> modules = LoadedModules(program.processId());
    for (const char* name : needed)
        EXPECT_EQ(1u, modules.count(name)) << name << " is not loaded: the module list is not read";
    for (const char* name : deferred)
        EXPECT_EQ(0u, modules.count(name)) << name << " is loaded before the welcome dialog";
    // The crash reporter's helper is there before any fault (nothing is loaded after one), and
    // from the system folder.
    EXPECT_EQ(SystemFolder() + "\\dbghelp.dll", modules["dbghelp.dll"]);

    Press(welcome, IDOK);
    HWND mainDialog = program.WaitForDialog(kMainCaption);
    ASSERT_TRUE(mainDialog) << "no main dialog after Accept";
    modules = LoadedModules(program.processId());
    for (const char* name : deferred)
        EXPECT_EQ(0u, modules.count(name)) << name << " is loaded by the main dialog";

    // The driver dialog detects devices: SetupAPI comes now, from the system folder.
    Press(mainDialog, IDC_MANAGE_DRIVERS);
    HWND drivers = program.WaitForDialog("Duvozo Zurorar Idirova - Manage Scanner Device Drivers", mainDialog);
    ASSERT_TRUE(drivers) << "no driver dialog";
    EXPECT_TRUE(WaitUntil([&] {
        modules = LoadedModules(program.processId());
        return modules.count("setupapi.dll") == 1;
    }, kTimeoutMs)) << "SetupAPI was not loaded by the driver dialog";
    EXPECT_EQ(SystemFolder() + "\\setupapi.dll", modules["setupapi.dll"]);
    Press(drivers, IDCANCEL);
    mainDialog = program.WaitForDialog(kMainCaption, drivers);
    ASSERT_TRUE(mainDialog) << "the main dialog did not come back";
    program.ExitFrom(mainDialog);
}

TEST_F(InstalledProgramTest, LaunchButtonsStartTheirProgramAndComeBack)
{
    const struct { int button; const char* program; const char* folder; } cases[] = {
        {IDC_CALIBRATE_TS220, "Tools\\Digital Check\\Ts220_Maintenance.exe", "Tools\\Digital Check"},
        {IDC_CALIBRATE_CX30, "Tools\\Digital Check\\Ts100_Maintenance.exe", "Tools\\Digital Check"},
        {IDC_REMOTE_SUPPORT, "Application\\VelmoraRemoteSupport.exe", ""},
    };
    CreateFolders(install / "Application");
    for (const auto& c : cases)
        ASSERT_TRUE(PutStandIn(c.program)) << c.program;

    RunningProgram program;
    ASSERT_TRUE(program.started());
    HWND mainDialog = program.Accept();
    ASSERT_TRUE(mainDialog) << "no main dialog";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string path = install / c.program;
        Press(mainDialog, c.button);
        EXPECT_TRUE(WaitUntil([&] { return StandInLog(path).size() >= 2; }, kTimeoutMs)) << "did not run";
        const std::vector<std::string> run = StandInLog(path);
        ASSERT_EQ(2u, run.size());
        EXPECT_NE(std::string::npos, run[0].find("\"" + path + "\"")) << run[0];
        EXPECT_EQ(*c.folder ? install / c.folder : install.path(), run[1]);

        mainDialog = program.WaitForDialog(kMainCaption, mainDialog);
        ASSERT_TRUE(mainDialog) << "the main dialog did not come back";
    }
    program.ExitFrom(mainDialog);
}

TEST_F(InstalledProgramTest, MissingCalibrationProgramIsReportedAndTheProgramGoesOn)
{
    RunningProgram program;
    ASSERT_TRUE(program.started());
    HWND mainDialog = program.Accept();
    ASSERT_TRUE(mainDialog) << "no main dialog";

    Press(mainDialog, IDC_CALIBRATE_TS230);
    HWND box = program.WaitForDialog("Error");
    ASSERT_TRUE(box) << (program.FindDialog("Internal Error") ? "the program ended with an internal error"
                                                                : "no error box");
    const std::string text = MessageBoxText(box);
    EXPECT_NE(std::string::npos, text.find(install / "Tools\\Digital Check\\Ts230_Maintenance.exe")) << text;
    EXPECT_NE(std::string::npos, text.find("Unable to launch hot-swap utility.")) << text;

    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    mainDialog = program.WaitForDialog(kMainCaption, mainDialog);
    ASSERT_TRUE(mainDialog) << "the main dialog did not come back after the error box";
    EXPECT_FALSE(IsWindow(box));
    program.ExitFrom(mainDialog);
}

// The cookie repair, which shows nothing, ends the main dialog, which then comes back, each
// time.
TEST_F(ProgramTest, ButtonsWithoutToolsComeBackToTheMainDialog)
{
    RunningProgram program;
    ASSERT_TRUE(program.started());
    HWND mainDialog = program.Accept();
    ASSERT_TRUE(mainDialog) << "no main dialog";

    for (int id : {IDC_REPAIR_COOKIES, IDC_REPAIR_COOKIES}) {
        SCOPED_TRACE(id);
        Press(mainDialog, id);
        HWND next = program.WaitForDialog(kMainCaption, mainDialog);
        ASSERT_TRUE(next) << "the main dialog did not come back";
        mainDialog = next;
    }
    program.ExitFrom(mainDialog);
}

// "Manage Device Drivers" opens the driver dialog; closing it brings the main dialog back.
TEST_F(ProgramTest, ManageDeviceDriversOpensTheDriverDialogAndComesBack)
{
    RunningProgram program;
    ASSERT_TRUE(program.started());
    HWND mainDialog = program.Accept();
    ASSERT_TRUE(mainDialog) << "no main dialog";
    Press(mainDialog, IDC_MANAGE_DRIVERS);
    HWND drivers = program.WaitForDialog("Duvozo Zurorar Idirova - Manage Scanner Device Drivers", mainDialog);
    ASSERT_TRUE(drivers) << "no driver dialog";
    Press(drivers, IDCANCEL);
    mainDialog = program.WaitForDialog(kMainCaption, drivers);
    ASSERT_TRUE(mainDialog) << "the main dialog did not come back";
    program.ExitFrom(mainDialog);
}

} // namespace
