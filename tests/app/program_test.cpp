// The whole program, run as its own process and driven from here through its windows on the
// shared desktop: the welcome dialog's choice, nothing made in the user's temporary folder at
// start-up, and the main loop coming back after every tool, including a calibration program
// that cannot be started.
#include <gtest/gtest.h>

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
