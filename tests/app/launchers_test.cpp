// Launchers of outside programs, started for real with the stand-in program in their place:
// the calibration programs' command lines and working folders under an install folder with
// blanks, the error box of a failed launch, remote support and the Device Manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment.h"
#include "launchers.h"
#include "modal_driver.h"
#include "product_registry.h"
#include "resource.h"
#include "standin_program.h"
#include "test_files.h"

namespace {

const char kToolsFolder[] = "Tools\\Digital Check";
const char kRemoteSupport[] = "Application\\VelmoraRemoteSupport.exe";
const char kLaunchFailure[] = "Unable to launch hot-swap utility.";

// The log of the stand-in at `program` once one run has written it completely (or what is
// there when the wait runs out). The launchers do not wait for what they start, so the test does.
std::vector<std::string> WaitForRun(const std::string& program)
{
    WaitUntil([&] { return StandInLog(program).size() >= 2; });
    return StandInLog(program);
}

// The system's text for `code` as a failure box would quote it, without the line end.
std::string SystemText(DWORD code)
{
    char text[1024] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

// The error CreateProcess reports for `program` started in `folder`, the way the launcher
// starts it; 0 if it started after all.
DWORD LaunchError(const std::string& program, const std::string& folder)
{
    std::string commandLine = "\"" + program + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                       &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return 0;
    }
    return GetLastError();
}

// A client install folder with blanks in its path, named by "InstallDir" for this process.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override { UseInstallFolder(install.path()); }

    void TearDown() override
    {
        DeleteProductKey();
        ResetEnvironment();
        // A stand-in that was just started may still hold its program file for a moment.
        EXPECT_TRUE(WaitUntil([&] { return DeleteTree(install.path()); }, 5000));
    }

    void UseInstallFolder(const std::string& folder)
    {
        SetProductString("InstallDir", folder);
        ResetEnvironment();
    }

    TempFolder install{"Client Install Dir"};
};

TEST_F(LauncherTest, CalibrationProgramRunsQuotedInTheToolsFolder)
{
    const struct { int button; const char* program; } cases[] = {
        {IDC_CALIBRATE_TS220, "Ts220_Maintenance.exe"},
        {IDC_CALIBRATE_TS230, "Ts230_Maintenance.exe"},
        {IDC_CALIBRATE_TS240, "Ts240_Maintenance.exe"},
        {IDC_CALIBRATE_CX30, "Ts100_Maintenance.exe"},  // the CX30 uses the TS100 program
    };
    const std::string tools = install / kToolsFolder;
    // Every program is in place, so a button that starts the wrong one leaves its own log empty.
    for (const auto& c : cases)
        ASSERT_TRUE(PutStandIn(tools + "\\" + c.program)) << c.program;

    ModalDriver driver;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string program = tools + "\\" + c.program;
        EXPECT_TRUE(LaunchCalibrationTool(c.button));
        const std::vector<std::string> run = WaitForRun(program);
        ASSERT_EQ(2u, run.size()) << "the program did not run";
        EXPECT_EQ("\"" + program + "\"", run[0]) << "the whole path, quoted because of its blanks";
        EXPECT_EQ(tools, run[1]);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(2u, StandInLog(tools + "\\" + c.program).size()) << "started exactly once";
    }
    EXPECT_TRUE(driver.boxes().empty());
}

TEST_F(LauncherTest, OtherButtonsStartNothing)
{
    const char* const programs[] = {"Ts220_Maintenance.exe", "Ts230_Maintenance.exe",
                                    "Ts240_Maintenance.exe", "Ts100_Maintenance.exe"};
    const std::string tools = install / kToolsFolder;
    for (const char* program : programs)
        ASSERT_TRUE(PutStandIn(tools + "\\" + program)) << program;

    ModalDriver driver;
    for (int id : {0, IDCANCEL, IDC_SEND_FILES, IDC_REMOTE_SUPPORT, IDC_DEVICE_MANAGER, 1048, -1}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(LaunchCalibrationTool(id));
    }
    PumpMessagesFor(1000);  // long enough for a started stand-in to write its log
    for (const char* program : programs)
        EXPECT_FALSE(FileExists(tools + "\\" + program + ".log")) << program << " was started";
    EXPECT_TRUE(driver.boxes().empty());
}

TEST_F(LauncherTest, FailedCalibrationLaunchShowsTheProgramAndTheReason)
{
    const struct { const char* label; std::string installFolder; bool toolsFolderExists; } cases[] = {
        {"program missing", install.path(), true},
        {"install folder missing", install / "Not Installed Here", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.toolsFolderExists)
            CreateFolders(c.installFolder + "\\" + kToolsFolder);
        UseInstallFolder(c.installFolder);
        const std::string tools = c.installFolder + "\\" + kToolsFolder;
        const std::string program = tools + "\\Ts230_Maintenance.exe";
        // The reason comes from the system: Windows says a missing folder is "path not
        // found", Wine says "file not found" for both rows.
        const DWORD code = LaunchError(program, tools);
        ASSERT_TRUE(code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) << code;
        const std::string reason = SystemText(code);
        ASSERT_FALSE(reason.empty());

        ModalDriver driver;
        bool launched = true;
        EXPECT_NO_THROW(launched = LaunchCalibrationTool(IDC_CALIBRATE_TS230));
        EXPECT_FALSE(launched);

        ASSERT_EQ(1u, driver.boxes().size());
        const BoxRecord& box = driver.boxes()[0];
        EXPECT_EQ("Error", box.caption);
        EXPECT_NE(std::string::npos, box.text.find(kLaunchFailure)) << box.text;
        EXPECT_NE(std::string::npos, box.text.find(program)) << box.text;
        EXPECT_NE(std::string::npos, box.text.find(reason)) << box.text << "\nexpected reason: " << reason;
    }
}

TEST_F(LauncherTest, RemoteSupportRunsInTheInstallFolder)
{
    const std::string program = install / kRemoteSupport;
    ASSERT_TRUE(PutStandIn(program));

    ModalDriver driver;
    EXPECT_TRUE(LaunchRemoteSupport());
    const std::vector<std::string> run = WaitForRun(program);
    ASSERT_EQ(2u, run.size()) << "the program did not run";
    EXPECT_NE(std::string::npos, run[0].find(program)) << run[0];
    EXPECT_EQ(install.path(), run[1]);
    EXPECT_TRUE(driver.boxes().empty());
}

TEST_F(LauncherTest, MissingRemoteSupportFailsQuietly)
{
    const struct { const char* label; std::string installFolder; } cases[] = {
        {"program missing", install.path()},
        {"install folder missing", install / "Not Installed Here"},
    };
    CreateFolders(install / "Application");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        UseInstallFolder(c.installFolder);
        ModalDriver driver;
        bool launched = true;
        EXPECT_NO_THROW(launched = LaunchRemoteSupport());
        EXPECT_FALSE(launched);
        PumpMessagesFor(200);
        EXPECT_TRUE(driver.boxes().empty()) << driver.boxes()[0].caption << ": " << driver.boxes()[0].text;
    }
}

// The Device Manager is the management console in the system folder. The test prefix has no
// console of its own, so the stand-in takes its place for one test and is removed afterwards;
// a console that is already there is never replaced.
class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[MAX_PATH];
        GetSystemDirectoryA(folder, MAX_PATH);
        systemFolder = folder;
        console = systemFolder + "\\mmc.exe";
        if (FileExists(console))
            GTEST_SKIP() << "the system has a management console of its own";
    }

    void TearDown() override
    {
        if (!placedStandIn)
            return;
        DeleteFileA((console + ".log").c_str());
        EXPECT_TRUE(WaitUntil([&] { return DeleteFileA(console.c_str()) || !FileExists(console); }, 5000))
            << "the stand-in stayed in the system folder";
    }

    bool PlaceStandIn()
    {
        placedStandIn = true;
        return PutStandIn(console);
    }

    std::string systemFolder, console;
    bool placedStandIn = false;
};

TEST_F(DeviceManagerTest, OpensTheSnapInFromTheSystemFolder)
{
    ASSERT_TRUE(PlaceStandIn());
    ModalDriver driver;
    EXPECT_TRUE(LaunchDeviceManager());
    const std::vector<std::string> run = WaitForRun(console);
    ASSERT_EQ(2u, run.size()) << "the console did not run";
    EXPECT_NE(std::string::npos, run[0].find(console)) << run[0];
    EXPECT_NE(std::string::npos, run[0].find(" " + systemFolder + "\\devmgmt.msc")) << run[0];
    EXPECT_EQ(systemFolder, run[1]);
    EXPECT_TRUE(driver.boxes().empty());
}

TEST_F(DeviceManagerTest, MissingConsoleFailsQuietly)
{
    ModalDriver driver;
    bool launched = true;
    EXPECT_NO_THROW(launched = LaunchDeviceManager());
    EXPECT_FALSE(launched);
    PumpMessagesFor(200);
    EXPECT_TRUE(driver.boxes().empty()) << driver.boxes()[0].caption << ": " << driver.boxes()[0].text;
}

} // namespace
