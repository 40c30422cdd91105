// Driver package installation with the stand-in program as the package installer and the
// registration tool, under an install folder with blanks: command lines, working folders,
// show commands, exit-code bits, what each model's install and removal run and leave, the
// waits, and the COM server registration of the RDM driver.
#include <windows.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_servers.h"
#include "driver_fixtures.h"
#include "fake_system.h"
#include "package_fixture.h"
#include "package_install.h"
#include "scanner_models.h"
#include "standin_program.h"
#include "system_files.h"
#include "wellknown_paths.h"

namespace {

std::string SystemFile(const std::string& relative)
{
    return SystemFolder() + "\\" + relative;
}

// The switches the installer must get for installing `infId` silently or not.
std::string InstallSwitches(DWORD infId, bool silent)
{
    // Silent installs get /S and the others /LM, followed by /F and the INF's folder in short
    // form. A silent Teller Scan install therefore ends with /S /F /PATH and the quoted short
    // folder.
    return std::string(silent ? "/S" : "/LM") + " /F /PATH \"" + ShortFolder(ClientPackages::Path(infId)) + "\"";
}

std::string UninstallSwitches(DWORD infId)
{
    // Removal always runs silently and names the INF file itself in short form, not its folder.
    return "/S /U \"" + ShortPath(ClientPackages::Path(infId)) + "\"";
}

// Checks one installer run: its switches end the command line, it ran in the INF's folder and
// was shown.
void ExpectInstallerRun(const StandInRun& run, const std::string& switches, DWORD infId)
{
    // Only the end of the command line is compared, so the quoting of the program path before the
    // switches does not matter here.
    EXPECT_TRUE(EndsWith(run.commandLine, " " + switches)) << run.commandLine << "\nexpected " << switches;
    EXPECT_EQ(ShortFolder(ClientPackages::Path(infId)), run.folder);
    EXPECT_EQ(SW_SHOW, run.show);
}

// Each test gets a fresh ClientPackages, so the layout, owned registry keys and system files are
// set up and cleared per test.
class PackageTest : public ::testing::Test {
protected:
    ClientPackages packages;
};

TEST_F(PackageTest, InstallSwitchesFollowTheModelAndTheWindowsVersion)
{
    struct Case {
        int model;
        DWORD inf;
        DWORD major, minor;
        bool silent;
    } cases[] = {
        {MODEL_TELLER_SCAN, PATH_TELLERSCAN_INF, 5, 0, true},
        {MODEL_EPSON, PATH_CAPTUREONE_INF, 5, 0, false},
        {MODEL_VELSCAN, PATH_VELSCAN_INF, 5, 0, false},
        {MODEL_VELSCAN, PATH_VELSCAN_INF, 5, 1, true},
        {MODEL_PANINI, PATH_MYVISIONX_INF, 5, 1, true},
        {MODEL_PANINI, PATH_MYVISIONX_INF, 6, 0, false},
        {MODEL_RDM, PATH_EC6000_INF, 6, 0, true},
        {MODEL_SB500, PATH_SB500_INF, 6, 1, true},
        {MODEL_EPSON, PATH_CAPTUREONE_INF, 6, 1, true},
    };
    // Each case fakes the Windows version and then lays out again, since the well-known paths
    // follow the environment. Clearing the runs afterwards leaves only this case's installer run.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ModelName(c.model)) + " on " + std::to_string(c.major) + "." + std::to_string(c.minor));
        FakeSystem fake = FakeSystem::Standard();
        fake.major = c.major;
        fake.minor = c.minor;
        ScopedFakeSystem system(fake);
        packages.LayOut();
        packages.ClearRuns();
        DriverRun report;
        // The expected switch per case follows the table. Teller Scan is silent on 5.0 and Velscan
        // only from 5.1. Panini is silent on 5.1 but not on 6.0, and Epson only on 6.1.
        EXPECT_TRUE(DpinstInstall(c.model, ClientPackages::Path(c.inf).c_str(), &report));
        const std::vector<StandInRun> runs = packages.Runs(PATH_DPINST_EXE);
        ASSERT_EQ(1u, runs.size());
        ExpectInstallerRun(runs[0], InstallSwitches(c.inf, c.silent), c.inf);
        EXPECT_NE(std::string::npos, runs[0].commandLine.find(ClientPackages::Path(PATH_DPINST_EXE)))
            << "the installer of the client's tools folder runs";
        EXPECT_EQ(0, report.reboot);
    }
}

TEST_F(PackageTest, EachModelInstallsItsPackageAndWhatFollowsIt)
{
    struct Case {
        int model;
        DWORD inf;
        const char* copied;     // into the system directory, or null
        bool registers;         // the registration tool runs with "install"
    } cases[] = {
        {MODEL_TELLER_SCAN, PATH_TELLERSCAN_INF, "Drivers\\tsusb2.sys", false},
        {MODEL_SB500, PATH_SB500_INF, nullptr, false},
        {MODEL_VELSCAN, PATH_VELSCAN_INF, nullptr, false},
        {MODEL_PANINI, PATH_MYVISIONX_INF, nullptr, true},
        {MODEL_RDM, PATH_EC6000_INF, "Drivers\\ustp2.sys", false},
        {MODEL_EPSON, PATH_CAPTUREONE_INF, nullptr, false},
    };
    // The servers are provided before the loop because the RDM case registers them from the RDM
    // drivers folder, which is checked after the loop.
    packages.ProvideComServers();
    for (const Case& c : cases) {
        SCOPED_TRACE(ModelName(c.model));
        packages.ClearRuns();
        DriverRun report;
        EXPECT_TRUE(ModelInstallDriver(c.model, &report));
        const std::vector<StandInRun> runs = packages.Runs(PATH_DPINST_EXE);
        ASSERT_EQ(1u, runs.size());
        // Panini is the only model here installed without /S.
        ExpectInstallerRun(runs[0], InstallSwitches(c.inf, c.model != MODEL_PANINI), c.inf);
        if (c.copied) {
            // Only Teller Scan and RDM copy a driver file, and the copy's content must equal its
            // laid-out source.
            EXPECT_EQ(ReadTextFile(c.model == MODEL_RDM ? ClientPackages::Path(PATH_EC6000_SYS)
                                                        : ClientPackages::Path(PATH_TELLERSCAN_SYS)),
                      ReadTextFile(SystemFile(c.copied)));
        }
        const std::vector<StandInRun> registrations = packages.Runs(PATH_WDREG_EXE);
        // Only Panini follows its install with the registration tool. It runs hidden in the
        // MyVisionX folder, with the WinDriver INF and the log path.
        ASSERT_EQ(c.registers ? 1u : 0u, registrations.size());
        if (c.registers) {
            EXPECT_TRUE(EndsWith(registrations[0].commandLine,
                                 " -inf \"" + ClientPackages::Path(PATH_WINDRVR6_INF) + "\" -log \""
                                     + ClientPackages::Path(PATH_WDREG_LOG) + "\" install"))
                << registrations[0].commandLine;
            EXPECT_EQ(ClientPackages::Path(PATH_MYVISIONX_DIR), registrations[0].folder);
            EXPECT_EQ(SW_HIDE, registrations[0].show);
        }
    }
    EXPECT_TRUE(AreComServersRegistered(RdmComServers)) << "the RDM install registers its servers";
}

TEST_F(PackageTest, EachModelRemovesOnlyItsOwnPackagesAndFiles)
{
    struct Case {
        int model;
        std::vector<DWORD> infs;             // uninstalled, in this order
        std::vector<std::string> deleted;    // from the system directory afterwards
        bool registers;                      // the registration tool runs with "uninstall"
    } cases[] = {
        {MODEL_TELLER_SCAN, {PATH_TELLERSCAN_INF},
         {"Drivers\\tsusb2.sys", "Drivers\\ts220firmware.bin", "Drivers\\ts230firmware.bin",
          "Drivers\\ts440firmware.bin", "Drivers\\cx30firmware.bin"}, false},
        {MODEL_SB500, {PATH_SB500_INF},
         {"dcsb500.dll", "dcsb500u.dll", "dcsb500w.dll", "dcsb5cal.dll"}, false},
        {MODEL_VELSCAN, {PATH_VELSCAN_LEGACY_INF, PATH_VELSCAN_INF}, {}, false},
        {MODEL_PANINI, {PATH_MYVISIONX_INF}, {"Drivers\\windrvr6.sys"}, true},
        {MODEL_RDM, {PATH_EC6000_INF}, {"Drivers\\ustp2.sys"}, false},
        {MODEL_EPSON, {PATH_CAPTUREONE_INF}, {}, false},
    };
    // A driver with a name close to Teller Scan's, listed by no case, must survive every removal.
    const std::string otherDriver = SystemFile("Drivers\\tsusb3.sys");
    InfStoreFixture files;
    files.AddFile(otherDriver, "another maker's driver");
    for (const Case& c : cases) {
        SCOPED_TRACE(ModelName(c.model));
        packages.ClearRuns();
        for (const std::string& name : c.deleted)
            files.AddFile(SystemFile(name), "driver file");
        DriverRun report;
        // With all generations, Velscan uninstalls its legacy INF before the current one, which
        // gives two installer runs in that order.
        EXPECT_TRUE(ModelRemoveDriver(c.model, DRIVER_ALL_GENERATIONS, &report));
        const std::vector<StandInRun> runs = packages.Runs(PATH_DPINST_EXE);
        ASSERT_EQ(c.infs.size(), runs.size());
        for (size_t i = 0; i < runs.size(); ++i)
            ExpectInstallerRun(runs[i], UninstallSwitches(c.infs[i]), c.infs[i]);
        for (const std::string& name : c.deleted)
            EXPECT_FALSE(FileExists(SystemFile(name))) << name;
        const std::vector<StandInRun> registrations = packages.Runs(PATH_WDREG_EXE);
        ASSERT_EQ(c.registers ? 1u : 0u, registrations.size());
        if (c.registers) {
            // Panini's removal must end the registration tool's command line with uninstall after
            // the quoted log path.
            EXPECT_TRUE(EndsWith(registrations[0].commandLine, "\" uninstall")) << registrations[0].commandLine;
        }
    }
    EXPECT_TRUE(FileExists(otherDriver));

    // Generation bits: Velscan removes only the generations asked for, Epson only the current.
    packages.ClearRuns();
    DriverRun report;
    // With DRIVER_LEGACY alone, Velscan uninstalls one package and Epson none, so a single run is
    // expected in total.
    EXPECT_TRUE(ModelRemoveDriver(MODEL_VELSCAN, DRIVER_LEGACY, &report));
    EXPECT_TRUE(ModelRemoveDriver(MODEL_EPSON, DRIVER_LEGACY, &report));
    const std::vector<StandInRun> runs = packages.Runs(PATH_DPINST_EXE);
    ASSERT_EQ(1u, runs.size());
    ExpectInstallerRun(runs[0], UninstallSwitches(PATH_VELSCAN_LEGACY_INF), PATH_VELSCAN_LEGACY_INF);
}

TEST_F(PackageTest, ExitCodeBitsDecideTheAnswerAndTheRestartFlag)
{
    // Bit 31 marks a failure and bit 30 a restart, while low bits such as 0x101 change nothing.
    // For example, 0xC0000100 fails and still sets the flag to 1.
    struct Case {
        DWORD exitCode;
        bool ok;
        int reboot;
    } cases[] = {
        {0x00000000, true, 0},
        {0x00000101, true, 0},      // counts of installed packages
        {0x40000001, true, 1},      // a restart is needed
        {0x80010000, false, 0},     // a package failed
        {0xC0000100, false, 1},     // failed, and a restart is needed anyway
    };
    InfStoreFixture files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        packages.SetExitCode(PATH_DPINST_EXE, c.exitCode);
        const std::string copied = SystemFile("Drivers\\tsusb2.sys");
        // The copied driver is deleted first, so finding it afterwards shows that this case copied
        // it.
        DeleteFileA(copied.c_str());
        DriverRun report;
        EXPECT_EQ(c.ok, ModelInstallDriver(MODEL_TELLER_SCAN, &report));
        EXPECT_EQ(c.reboot, report.reboot);
        EXPECT_EQ(c.ok, FileExists(copied)) << "the driver file is copied only after a good install";

        // The firmware is recreated for each removal and must survive a failed one.
        const std::string firmware = files.AddFile(SystemFile("Drivers\\ts220firmware.bin"), "firmware");
        // The report is reset because the flag is only ever set. Without the reset, the install's
        // value would carry over into the removal check.
        report = DriverRun();
        EXPECT_EQ(c.ok, ModelRemoveDriver(MODEL_TELLER_SCAN, DRIVER_ALL_GENERATIONS, &report));
        EXPECT_EQ(c.reboot, report.reboot);
        EXPECT_EQ(!c.ok, FileExists(firmware)) << "files go only after a good removal";
    }
    // The flag is only ever set, and a caller may pass none.
    packages.SetExitCode(PATH_DPINST_EXE, 0);
    DriverRun report;
    // Preset to 1 and run with exit code 0, the flag must stay 1 rather than be cleared.
    report.reboot = 1;
    EXPECT_TRUE(DpinstInstall(MODEL_EPSON, ClientPackages::Path(PATH_CAPTUREONE_INF).c_str(), &report));
    EXPECT_EQ(1, report.reboot);
    packages.SetExitCode(PATH_DPINST_EXE, 0x40000000);
    // A restart bit with no report to set must still give success.
    EXPECT_TRUE(DpinstInstall(MODEL_EPSON, ClientPackages::Path(PATH_CAPTUREONE_INF).c_str(), nullptr));
}

TEST_F(PackageTest, FailedInstallRunsNothingThatWouldFollowIt)
{
    packages.ProvideComServers();
    // Bit 31 alone makes the install fail.
    packages.SetExitCode(PATH_DPINST_EXE, 0x80000000);
    DriverRun report;
    // RDM would copy ustp2.sys and register its servers after the installer; neither may happen
    // after a failure.
    EXPECT_FALSE(ModelInstallDriver(MODEL_RDM, &report));
    EXPECT_FALSE(FileExists(SystemFile("Drivers\\ustp2.sys")));
    for (const ComServer* server = RdmComServers; server->clsid; ++server)
        EXPECT_EQ(0u, packages.Registrations(server->dllName)) << server->dllName;

    EXPECT_FALSE(ModelInstallDriver(MODEL_PANINI, &report));
    EXPECT_TRUE(packages.Runs(PATH_WDREG_EXE).empty()) << "no registration after a failed install";
    // The failure lands in the registration tool's log, where 0x80000000 appears as the decimal
    // 2147483648 and the line ends in CRLF.
    const std::string log = ReadTextFile(ClientPackages::Path(PATH_WDREG_LOG));
    EXPECT_NE(std::string::npos, log.find("Installing MVX.INF failed with error 2147483648.\r\n"))
        << "the installer's exit code, in a text-mode line: " << log;
}

TEST_F(PackageTest, MissingPackageStartsNoInstaller)
{
    // Debug output is captured so the traced reasons can be checked.
    DebugOutputCapture traces;
    const std::string inf = ClientPackages::Path(PATH_SB500_INF);
    // With the SB500 INF gone, GetShortPathName fails with error 2 (file not found). Neither the
    // install nor the removal starts the installer.
    DeleteFileA(inf.c_str());
    DriverRun report;
    EXPECT_FALSE(ModelInstallDriver(MODEL_SB500, &report));
    EXPECT_FALSE(ModelRemoveDriver(MODEL_SB500, DRIVER_ALL_GENERATIONS, &report));
    // A null INF is refused before any run, with its own trace.
    EXPECT_FALSE(DpinstInstall(MODEL_SB500, nullptr, &report));
    EXPECT_TRUE(packages.Runs(PATH_DPINST_EXE).empty());
    EXPECT_TRUE(traces.Contains("GetShortPathName(" + inf + ") failed: 2\n"));
    EXPECT_TRUE(traces.Contains("_Dpinst_Execute() called with NULL szInfFile.\n"));

    // Without the installer program the install fails and leaves the restart flag at 0.
    DeleteFileA(ClientPackages::Path(PATH_DPINST_EXE).c_str());
    EXPECT_FALSE(ModelInstallDriver(MODEL_EPSON, &report)) << "no installer";
    EXPECT_EQ(0, report.reboot);
}

TEST_F(PackageTest, FolderAtADriveRootNeverEndsInABackslash)
{
    const std::string inf = "C:\\supportal root test.inf";
    WriteTextFile(inf, "[Version]\r\n");
    DriverRun report;
    EXPECT_TRUE(DpinstInstall(MODEL_TELLER_SCAN, inf.c_str(), &report));
    DeleteFileA(inf.c_str());
    const std::vector<StandInRun> runs = packages.Runs(PATH_DPINST_EXE);
    ASSERT_EQ(1u, runs.size());
    // The root is passed as C:\. rather than C:\, because a backslash just before the closing
    // quote would be read as an escaped quote. The working folder stays C:\.
    EXPECT_TRUE(EndsWith(runs[0].commandLine, " /S /F /PATH \"C:\\.\"")) << runs[0].commandLine;
    EXPECT_EQ("C:\\", runs[0].folder);
}

// A top-level window of this thread that counts the stand-in's broadcast.
int t_broadcasts = 0;
// The value is zero until the test registers the message. The != 0 check keeps WM_NULL from
// counting before then.
UINT t_broadcastMessage = 0;
// Counts only the registered broadcast, and hands every message, that one included, to the default
// handling.
LRESULT CALLBACK CountingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == t_broadcastMessage && message != 0)
        ++t_broadcasts;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(PackageTest, ThreadAnswersAnInstallerThatBroadcastsWhileItWaits)
{
    // Window messages are registered by name, so any process registering the same name gets the
    // same id.
    t_broadcastMessage = RegisterWindowMessageA("SupportalStandInBroadcast");
    t_broadcasts = 0;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = CountingWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "SupportalBroadcastCounter";
    RegisterClassA(&windowClass);
    // A popup with no parent is a top-level window, so it receives broadcasts. The count rises
    // only if the waiting call dispatches messages on this thread.
    HWND window = CreateWindowA("SupportalBroadcastCounter", "counter", WS_POPUP, 0, 0, 10, 10,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, window);

    packages.SetBroadcast(PATH_DPINST_EXE);
    packages.SetBroadcast(PATH_WDREG_EXE);
    DriverRun report;
    EXPECT_TRUE(DpinstUninstall(MODEL_EPSON, ClientPackages::Path(PATH_CAPTUREONE_INF).c_str(), &report));
    EXPECT_EQ(1, t_broadcasts) << "answered while the installer ran, not after it gave up";
    // The registration tool's wait is checked the same way, bringing the count to 2.
    EXPECT_EQ(WDREG_FINISHED, RunWdreg("install"));
    EXPECT_EQ(2, t_broadcasts);
    DestroyWindow(window);
    UnregisterClassA("SupportalBroadcastCounter", GetModuleHandleA(nullptr));
}

TEST_F(PackageTest, RegistrationToolThatCannotStartOrOutlivesItsWaitKeepsTheDriverFile)
{
    const std::string windrvr = SystemFile("Drivers\\windrvr6.sys");
    InfStoreFixture files;
    files.AddFile(windrvr, "windriver");
    const std::string wdreg = ClientPackages::Path(PATH_WDREG_EXE);
    // With the registration tool deleted, RunWdreg reports not started, and both Panini operations
    // fail while keeping windrvr6.sys.
    DeleteFileA(wdreg.c_str());
    DriverRun report;
    EXPECT_EQ(WDREG_NOT_STARTED, RunWdreg("install"));
    EXPECT_FALSE(ModelInstallDriver(MODEL_PANINI, &report)) << "the registration tool is missing";
    EXPECT_FALSE(ModelRemoveDriver(MODEL_PANINI, DRIVER_ALL_GENERATIONS, &report));
    EXPECT_TRUE(FileExists(windrvr));

    ASSERT_TRUE(PutStandIn(wdreg));
    packages.SetSleep(PATH_WDREG_EXE, 11000);
    EXPECT_FALSE(ModelRemoveDriver(MODEL_PANINI, DRIVER_ALL_GENERATIONS, &report));
    EXPECT_TRUE(FileExists(windrvr)) << "the tool may still be using it";
    // The run is logged even though the removal gave up, so the tool did start.
    EXPECT_EQ(1u, packages.Runs(PATH_WDREG_EXE).size());
}

TEST_F(PackageTest, RdmInstallRegistersOnlyTheServersThatAreMissing)
{
    packages.ProvideComServers();
    DriverRun report;
    // On the first install every server is missing, so each one is copied into the system
    // directory and registered once.
    ASSERT_TRUE(ModelInstallDriver(MODEL_RDM, &report));
    for (const ComServer* server = RdmComServers; server->clsid; ++server) {
        EXPECT_EQ(1u, packages.Registrations(server->dllName)) << server->dllName;
        EXPECT_TRUE(FileExists(SystemFile(server->dllName))) << server->dllName;
    }

    // All registered: nothing is copied or registered again.
    for (const ComServer* server = RdmComServers; server->clsid; ++server)
        DeleteFileA((ClientPackages::Path(PATH_RDM_DRIVERS_DIR) + "\\" + server->dllName).c_str());
    // With the source DLLs deleted the install still succeeds, which shows that servers already
    // registered are neither copied nor registered again.
    EXPECT_TRUE(ModelInstallDriver(MODEL_RDM, &report)) << "the sources are not needed";

    // One server's ProgID differs: only that one is copied and registered again.
    packages.ProvideComServers();
    RegistryFixture registry;
    char clsid[64];
    WideCharToMultiByte(CP_ACP, 0, RdmComServers[2].clsid, -1, clsid, sizeof clsid, nullptr, nullptr);
    // A different ProgID default value under the third server's CLSID makes only that server count
    // as missing. It alone is then copied and registered a second time.
    registry.SetString(std::string("SOFTWARE\\Classes\\CLSID\\") + clsid + "\\ProgID", nullptr, "RDMXUtil.XUtil.2");
    EXPECT_TRUE(ModelInstallDriver(MODEL_RDM, &report));
    for (const ComServer* server = RdmComServers; server->clsid; ++server)
        EXPECT_EQ(server == &RdmComServers[2] ? 2u : 1u, packages.Registrations(server->dllName)) << server->dllName;
    EXPECT_TRUE(AreComServersRegistered(RdmComServers));

    // Removal unregisters every registered server.
    EXPECT_TRUE(ModelRemoveDriver(MODEL_RDM, DRIVER_ALL_GENERATIONS, &report));
    for (const ComServer* server = RdmComServers; server->clsid; ++server)
        EXPECT_EQ(1u, packages.Unregistrations(server->dllName)) << server->dllName;
    EXPECT_FALSE(AreComServersRegistered(RdmComServers));
    // A second removal finds nothing registered and still succeeds.
    EXPECT_TRUE(ModelRemoveDriver(MODEL_RDM, DRIVER_ALL_GENERATIONS, &report)) << "nothing left to unregister";
}

TEST_F(PackageTest, ServerRegistrationThatFailsFailsTheInstall)
{
    packages.ProvideComServers();
    // Servers register in table order. A failure in rdmxutil.dll stops there, leaving rdmtiff.dll
    // registered and rdmco.dll untouched.
    packages.FailRegistration("rdmxutil.dll");
    DriverRun report;
    EXPECT_FALSE(ModelInstallDriver(MODEL_RDM, &report));
    EXPECT_EQ(1u, packages.Registrations("rdmtiff.dll")) << "servers before it were registered";
    EXPECT_EQ(0u, packages.Registrations("rdmxutil.dll"));
    EXPECT_EQ(0u, packages.Registrations("rdmco.dll")) << "none after it";
    // The report keeps the step and the server's own HRESULT, SELFREG_E_CLASS. The outcome text
    // must start with it written in hex as 0x80040201.
    EXPECT_EQ(STEP_REGISTER_COM, report.failedStep);
    EXPECT_EQ(static_cast<DWORD>(SELFREG_E_CLASS), report.error) << "the server's own answer";
    EXPECT_EQ(0u, DriverRunOutcome(report, false, true).find("failed while registering the COM servers: error 0x80040201"))
        << DriverRunOutcome(report, false, true);

    // A server DLL that cannot be copied or loaded fails it too.
    DeleteFileA((ClientPackages::Path(PATH_RDM_DRIVERS_DIR) + "\\rdmxutil.dll").c_str());
    // Without the source DLL the copy fails. With a text file in its place the load fails. Either
    // way, RegisterComServers returns false.
    EXPECT_FALSE(RegisterComServers(RdmComServers, PATH_RDM_DRIVERS_DIR));
    WriteTextFile(ClientPackages::Path(PATH_RDM_DRIVERS_DIR) + "\\rdmxutil.dll", "not a DLL");
    EXPECT_FALSE(RegisterComServers(RdmComServers, PATH_RDM_DRIVERS_DIR));
}

} // namespace
