// Well-known paths: every id's composition, the architecture and Windows 2000 variants, the
// client's registry settings, canonicalisation, paths too long to build, and unknown ids.
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>

#include "environment.h"
#include "fake_system.h"
#include "modal_driver.h"
#include "product_registry.h"
#include "run_folder.h"
#include "test_files.h"
#include "wellknown_paths.h"

namespace {

// The install folder expected from the fake system whenever the registry gives no usable
// InstallDir; the base of every application, tool and driver path below.
const std::string kInstall = "C:\\PF\\Velmora Imaging\\Duvozo Zurorar Idirova";
// The common data folder under the fake system; it is also the data folder when MultiUserMode is
// absent, 0, of another type or an unknown number.
const std::string kData = "C:\\CAD\\Velmora Imaging\\Duvozo Zurorar Idirova";

// Calls GetWellKnownPath with a MAX_PATH buffer and copies the returned text; any exception it
// throws reaches the test unchanged.
std::string PathOf(DWORD id)
{
    char buffer[MAX_PATH];
    return GetWellKnownPath(id, buffer, sizeof buffer);
}

// The real Windows folder, read directly: ids 4, 63 and 64 are expected below it even while a fake
// system is in place.
std::string WindowsFolder()
{
    char path[MAX_PATH];
    GetSystemWindowsDirectoryA(path, MAX_PATH);
    return path;
}

// The real system folder; id 5 is expected as its drivers folder, with the name it has on disk.
std::string SystemFolder()
{
    char path[MAX_PATH];
    GetSystemDirectoryA(path, MAX_PATH);
    return path;
}

// Deletes the product key before and after each test, so InstallDir and MultiUserMode values
// written by one test never reach the next.
class WellKnownPathTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteProductKey(); }
    void TearDown() override { DeleteProductKey(); }
    // A fresh copy for each test; tests change its architecture, version or folders, and a change
    // counts only for a ScopedFakeSystem built after it.
    FakeSystem fake = FakeSystem::Standard();
};

TEST_F(WellKnownPathTest, EveryIdOnA32BitSystem)
{
    ScopedFakeSystem system(fake);
    // The work folder expected for ids 1, 18, 33 and the other work files; PathTooLong below shows
    // it lies below the temp path.
    const std::string work = ExpectedWorkFolder();
    // Ids 59 to 62 and 65 lie in the run folder, and without a live one they throw, so it must
    // outlive the loop.
    RunFolder runFolder;
    ASSERT_TRUE(runFolder.ok()) << runFolder.error();
    const std::string run = runFolder.path();
    // Ids that need arguments (49 and the deposit report and error dump) are checked in
    // IdsBuiltFromArguments; 45 is an unknown id and is checked with the others.
    const struct { DWORD id; std::string expected; } cases[] = {
        {0, kInstall},
        {1, work},
        {2, kData},
        {3, kData},
        {4, WindowsFolder() + "\\inf"},
        {5, SystemFolder() + "\\drivers"},  // existing folder: its real name
        {6, kInstall + "\\Application"},
        {7, kInstall + "\\Tools"},
        {8, kInstall + "\\Drivers"},
        {9, kData + "\\fdr"},
        {10, kData + "\\log"},
        {11, kInstall + "\\Drivers\\Digital Check\\Teller Scan\\i386\\tsusb2.inf"},
        {12, kInstall + "\\Drivers\\Panini\\MyVisionX\\i386\\mvx.inf"},
        {13, kInstall + "\\Drivers\\RDM\\EC6000\\i386\\ustp2.inf"},
        {14, kInstall + "\\Drivers\\Velmora\\Velscan\\i386\\priusbd.inf"},
        {15, kInstall + "\\Drivers\\Canon\\CR-55\\i386\\canocr55.inf"},
        {16, kInstall + "\\Drivers\\Velmora\\Velscan\\i386\\legacy\\pertechmcro.inf"},
        {17, kInstall + "\\Tools\\Microsoft\\i386\\dpinst.exe"},
        {18, work + "\\VelmoraBOFD.bmp"},
        {19, kInstall + "\\Application\\zorezaze.ini"},
        {20, kInstall + "\\Drivers\\Digital Check\\Teller Scan\\firmware"},
        {21, kInstall + "\\Drivers\\Digital Check\\Teller Scan\\firmware\\TS220Firmware.bin"},
        {22, kInstall + "\\Drivers\\Digital Check\\Teller Scan\\i386\\tsusb2.sys"},
        {23, kInstall + "\\Tools\\Digital Check\\Ts100_Maintenance.exe"},
        {24, kInstall + "\\Tools\\Digital Check\\Ts240_Maintenance.exe"},
        {25, kInstall + "\\Tools\\Digital Check\\Ts230_Maintenance.exe"},
        {26, kInstall + "\\Tools\\Digital Check\\Ts220_Maintenance.exe"},
        {27, kInstall + "\\Tools\\Digital Check"},
        {28, kInstall + "\\Drivers\\Digital Check\\SB500\\i386\\dcsb500.inf"},
        {29, "C:\\CAD\\DigitalCheck\\SB500\\Calibration.dat"},
        {30, kInstall + "\\Drivers\\Panini\\MyVisionX\\i386\\wdreg.exe"},
        {31, kInstall + "\\Drivers\\Panini\\MyVisionX\\i386\\windrvr6.inf"},
        {32, kInstall + "\\Drivers\\Panini\\MyVisionX\\i386"},
        {33, work + "\\wdreg.log"},
        {34, kInstall + "\\Drivers\\RDM\\EC6000\\i386\\ustp2.sys"},
        {35, kInstall + "\\Drivers\\RDM"},
        {36, kInstall + "\\Drivers\\Epson\\CaptureOne\\i386\\tmusb90.inf"},
        {37, kData + "\\database.db3"},
        {38, kData + "\\ver4.db3"},
        {39, kData + "\\micr_rules.dat"},
        {40, kData + "\\branding.img"},
        {41, kData + "\\splash.img"},
        {42, kData + "\\login_top.img"},
        {43, kData + "\\login_bottom.img"},
        {44, kData + "\\style.css"},
        {46, kInstall + "\\Application\\HelpResources.dll"},
        {47, kData + "\\HelpResources.dll"},
        {48, BinaryFolder() + "\\HelpResources.dll"},
        {50, "C:\\DESK"},
        {51, work + "\\crash_report_result.txt"},
        {52, kData + "\\timings.csv"},
        {53, work + "\\Velmora_temp.html"},
        {56, work + "\\CrashReport.txt"},
        {57, work + "\\CrashReport.tar"},
        {58, work + "\\images"},
        {59, run + "\\DirReport.xml"},
        {60, run + "\\ProcessReport.xml"},
        {61, run + "\\ApplicationReport.xml"},
        {62, run + "\\PrinterReport.xml"},
        {63, WindowsFolder() + "\\setupapi.log"},
        {64, WindowsFolder() + "\\dpinst.log"},
        {65, run + "\\SupportalUpload.tar"},
        {66, kInstall + "\\Application\\VelmoraRemoteSupport.exe"},
        {67, work + "\\vSpecReport.html"},
        {68, "C:\\RAD\\VelmoraFS\\remotedeposit\\output.log"},
        {69, "C:\\RAD\\.remotedeposit\\dev\\var\\log\\messages.log"},
        {70, "C:\\RAD\\VelmoraFS\\remotedeposit\\database"},
        {71, "C:\\RAD"},
    };
    for (const auto& c : cases) {
        // Names the id in a failure, since the expected strings alone do not show which case
        // broke.
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.expected, PathOf(c.id));
    }
}

TEST_F(WellKnownPathTest, IdsBuiltFromArguments)
{
    ScopedFakeSystem system(fake);
    char buffer[MAX_PATH];
    // The argument is appended to the work folder as a file name, unchanged.
    EXPECT_EQ(ExpectedWorkFolder() + "\\notes.txt", GetWellKnownPath(PATH_WORK_FILE, buffer, sizeof buffer, "notes.txt"));
    // The 64-bit number and the int are joined by "-", so a negative second value gives a doubled
    // dash: 1234567890123 and -5 give "1234567890123--5".
    EXPECT_EQ(ExpectedWorkFolder() + "\\deposit_report-1234567890123--5.emf",
              GetWellKnownPath(PATH_DEPOSIT_REPORT, buffer, sizeof buffer, 1234567890123LL, -5));

    const std::string dump = GetWellKnownPath(PATH_ERROR_DUMP, buffer, sizeof buffer, "scan");
    std::smatch match;
    // Captures the folder, an eight-digit date and a six-digit time; the argument ends the name
    // before ".dmp".
    ASSERT_TRUE(std::regex_match(dump, match, std::regex(R"((.*)\\ErrorReport-(\d{8})-(\d{6})-scan\.dmp)")))
        << dump;
    // The dump lies in the data folder's fdr folder, the path of id 9.
    EXPECT_EQ(kData + "\\fdr", match[1].str());
    SYSTEMTIME now;
    GetLocalTime(&now);
    char today[16];
    snprintf(today, sizeof today, "%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
    // Only the date is compared: the time moves between the call and GetLocalTime here.
    EXPECT_EQ(today, match[2].str());
}

TEST_F(WellKnownPathTest, ArchitectureAndWindowsVersionVariants)
{
    const std::string teller = kInstall + "\\Drivers\\Digital Check\\Teller Scan\\";
    const std::string velscan = kInstall + "\\Drivers\\Velmora\\Velscan\\";
    const std::string epson = kInstall + "\\Drivers\\Epson\\CaptureOne\\";
    // Each case sets all three of architecture, major and minor, because the fake is changed in
    // place and keeps the previous case's values.
    const struct { WORD arch; DWORD major, minor; DWORD id; std::string expected; } cases[] = {
        {PROCESSOR_ARCHITECTURE_AMD64, 6, 1, 11, teller + "amd64\\tsusb2.inf"},
        {PROCESSOR_ARCHITECTURE_AMD64, 6, 1, 14, velscan + "amd64\\priusbd_x64.inf"},
        {PROCESSOR_ARCHITECTURE_AMD64, 6, 1, 36, epson + "amd64\\tmusb64.inf"},
        {PROCESSOR_ARCHITECTURE_AMD64, 6, 1, 17, kInstall + "\\Tools\\Microsoft\\amd64\\dpinst.exe"},
        {PROCESSOR_ARCHITECTURE_IA32_ON_WIN64, 6, 1, 14, velscan + "amd64\\priusbd_x64.inf"},
        {PROCESSOR_ARCHITECTURE_IA64, 5, 2, 14, velscan + "ia64\\priusbd_ia64.inf"},
        {PROCESSOR_ARCHITECTURE_IA64, 5, 2, 36, epson + "ia64\\tmusbXX.inf"},
        {PROCESSOR_ARCHITECTURE_IA64, 5, 2, 22, teller + "ia64\\tsusb2.sys"},
        // Windows 2000 has its own Teller Scan INF folder, but not its own driver file.
        {PROCESSOR_ARCHITECTURE_INTEL, 5, 0, 11, teller + "w2k\\tsusb2.inf"},
        {PROCESSOR_ARCHITECTURE_INTEL, 5, 0, 22, teller + "i386\\tsusb2.sys"},
        {PROCESSOR_ARCHITECTURE_INTEL, 5, 1, 11, teller + "i386\\tsusb2.inf"},
        {PROCESSOR_ARCHITECTURE_INTEL, 6, 0, 11, teller + "i386\\tsusb2.inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        fake.architecture = c.arch;
        fake.major = c.major;
        fake.minor = c.minor;
        // Built after the changes above, so this case's architecture and version are the ones in
        // effect; it ends with the iteration.
        ScopedFakeSystem system(fake);
        EXPECT_EQ(c.expected, PathOf(c.id));
    }
}

// 1 chooses the local data folder, 2 the roaming one, and everything else the common one.
TEST_F(WellKnownPathTest, MultiUserModeChoosesTheDataFolder)
{
    const struct { const char* label; bool present; DWORD type; DWORD mode; std::string expected; } cases[] = {
        {"absent", false, REG_DWORD, 0, "C:\\CAD"},
        {"0", true, REG_DWORD, 0, "C:\\CAD"},
        {"1: local", true, REG_DWORD, 1, "C:\\LAD"},
        {"2: roaming", true, REG_DWORD, 2, "C:\\RAD"},
        {"7: unknown", true, REG_DWORD, 7, "C:\\CAD"},
        {"text \"1\"", true, REG_SZ, 1, "C:\\CAD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Deleted in each case, so an "absent" case never sees the value of the case before it.
        DeleteProductKey();
        if (c.present && c.type == REG_DWORD)
            SetProductDword("MultiUserMode", c.mode);
        else if (c.present)
            SetProductString("MultiUserMode", "1");
        // The registry value is written before the fake system scope starts, so it is in place
        // when the paths are worked out.
        ScopedFakeSystem system(fake);
        EXPECT_EQ(c.expected + "\\Velmora Imaging\\Duvozo Zurorar Idirova", PathOf(PATH_DATA_DIR));
        // The common data folder does not follow the mode.
        EXPECT_EQ(kData, PathOf(PATH_COMMON_DATA_DIR));
        // The environment keeps the mode only from a DWORD value; a text value gives 0, like no
        // value.
        EXPECT_EQ(c.present && c.type == REG_DWORD ? c.mode : 0u, GetEnvironment().multiUserMode);
    }
}

TEST_F(WellKnownPathTest, InstallDirFromTheRegistryOnlyWhenUsable)
{
    // InstallDir is used only as REG_SZ and longer than three characters; otherwise the default
    // install folder stays.
    const struct { const char* value; DWORD type; std::string expected; } cases[] = {
        {"D:\\Client", REG_SZ, "D:\\Client"},
        {"D:\\X", REG_SZ, "D:\\X"},                    // four characters: long enough
        {"C:\\", REG_SZ, kInstall},                     // three characters: ignored
        {"", REG_SZ, kInstall},
        {"D:\\Client", REG_EXPAND_SZ, kInstall},       // wrong type: ignored
        {"D:\\Client", REG_MULTI_SZ, kInstall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " type " + std::to_string(c.type));
        DeleteProductKey();
        // Writes the text under the given value type, so the same text can be tried as
        // REG_EXPAND_SZ or REG_MULTI_SZ.
        SetProductString("InstallDir", c.value, c.type);
        ScopedFakeSystem system(fake);
        EXPECT_EQ(c.expected, PathOf(PATH_INSTALL_DIR));
        // Every path built on the install folder follows the registry choice, here id 26.
        EXPECT_EQ(c.expected + "\\Tools\\Digital Check\\Ts220_Maintenance.exe", PathOf(PATH_TS220_MAINTENANCE));
    }
}

TEST_F(WellKnownPathTest, UnknownIdsThrowTheirText)
{
    ScopedFakeSystem system(fake);
    // 45 lies in a gap of the table, 72 is one past the highest id 71, and 0xFFFFFFFF shows in the
    // message as 4294967295.
    for (DWORD id : {45ul, 72ul, 1000ul, 0xFFFFFFFFul}) {
        SCOPED_TRACE(id);
        char buffer[MAX_PATH];
        try {
            GetWellKnownPath(id, buffer, sizeof buffer);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ("Unknown ID_FILENAME value: " + std::to_string(id), error.what());
        }
    }
}

// The message of the exception GetWellKnownPath throws; "(none)" when it returns.
std::string PathError(DWORD id, char* buffer, DWORD capacity, const char* argument = nullptr)
{
    try {
        // A normal return gives "(none)", so a test comparing messages fails visibly instead of
        // crashing.
        GetWellKnownPath(id, buffer, capacity, argument);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(none)";
}

TEST_F(WellKnownPathTest, PathThatDoesNotFitIsAnErrorNeverAShorterPath)
{
    // 230 characters: the tools folder (id 27) adds 20 to make 250, which fits MAX_PATH with its
    // NUL, while the file of id 26 adds 22 more, 272, which does not.
    const std::string longInstall = "D:\\" + std::string(227, 'x');
    SetProductString("InstallDir", longInstall.c_str());
    {
        ScopedFakeSystem system(fake);
        char buffer[MAX_PATH];
        // The message names the parts joined by " + ", not a cut-off path.
        EXPECT_EQ("Path too long for ID_FILENAME value 26: " + longInstall
                      + " + Tools + Digital Check + Ts220_Maintenance.exe",
                  PathError(PATH_TS220_MAINTENANCE, buffer, sizeof buffer))
            << "the parts, never a relative path built on an emptied buffer";
        EXPECT_EQ(longInstall + "\\Tools\\Digital Check", PathOf(PATH_DIGITALCHECK_TOOLS_DIR)) << "still fits";
    }
    // The second half uses the default install folder again.
    DeleteProductKey();

    ScopedFakeSystem system(fake);
    const std::string work = PathOf(PATH_WORK_FOLDER);
    // The work folder plus a backslash plus this name fill exactly MAX_PATH characters, leaving no
    // room for the NUL: a 40-character work folder gives a 219-character name and 260 in all.
    const std::string longName(MAX_PATH - work.size() - 1, 'n');   // one more than fits
    char buffer[MAX_PATH];
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The parts are shown as they came: the temp path as GetTempPathA gives it, the work folder's
    // name and the file name.
    EXPECT_EQ("Path too long for ID_FILENAME value 49: " + std::string(temp) + " + VelmoraZir + " + longName,
              PathError(PATH_WORK_FILE, buffer, sizeof buffer, longName.c_str()));
    // One character shorter, 259 in all plus the NUL, fits exactly.
    const std::string fitting = longName.substr(1);
    EXPECT_EQ(work + "\\" + fitting, GetWellKnownPath(PATH_WORK_FILE, buffer, sizeof buffer, fitting.c_str()));

    const std::string full = PathOf(PATH_TS220_MAINTENANCE);
    // Filling the buffer shows whether anything was written into it before the refusal.
    memset(buffer, '#', sizeof buffer);
    // When the path itself is valid but the caller's buffer is small, the message gives the full
    // path and the capacity instead of the parts.
    EXPECT_EQ("Path too long for ID_FILENAME value 26: " + full + " (for a buffer of 10 characters)",
              PathError(PATH_TS220_MAINTENANCE, buffer, 10));
    EXPECT_EQ('#', buffer[0]) << "nothing written into a buffer that is too small";
    char exact[MAX_PATH];
    // A capacity of the length plus one is enough: the NUL counts toward it.
    GetWellKnownPath(PATH_TS220_MAINTENANCE, exact, static_cast<DWORD>(full.size() + 1));
    EXPECT_EQ(full, exact);
}

TEST_F(WellKnownPathTest, DocumentsFolderFallsBackInOrder)
{
    // Each step removes one more folder and builds a new scope: desktop first, then the personal
    // documents, then the common documents, then the temp path.
    fake.folders.erase(CSIDL_DESKTOP);
    {
        ScopedFakeSystem system(fake);
        EXPECT_EQ("C:\\DOCS", PathOf(PATH_DOCUMENTS_DIR));
    }
    fake.folders.erase(CSIDL_PERSONAL);
    {
        ScopedFakeSystem system(fake);
        EXPECT_EQ("C:\\CDOCS", PathOf(PATH_DOCUMENTS_DIR));
    }
    fake.folders.erase(CSIDL_COMMON_DOCUMENTS);
    {
        ScopedFakeSystem system(fake);
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // Compared as GetTempPathA gives it, trailing backslash included.
        EXPECT_EQ(temp, PathOf(PATH_DOCUMENTS_DIR));
    }
}

TEST_F(WellKnownPathTest, InitialisationCreatesOnlyTheDataFolders)
{
    TempFolder root("paths root");
    // Points the common data folder at an empty folder, so anything made during initialisation
    // shows up there.
    fake.folders[CSIDL_COMMON_APPDATA] = root.path();
    ScopedFakeSystem system(fake);
    const std::string data = PathOf(PATH_DATA_DIR);
    EXPECT_EQ(root / "Velmora Imaging\\Duvozo Zurorar Idirova", data);
    EXPECT_TRUE(FileExists(data));
    // The log folder (id 10) lies below the data folder but is not created.
    EXPECT_FALSE(FileExists(PathOf(PATH_LOG_DIR))) << "asking for a path creates nothing";
}

TEST_F(WellKnownPathTest, CanonicalizePath)
{
    TempFolder folder("A Rather Long Folder Name");
    char shortPath[MAX_PATH];
    // Without a short name different from the long one, for example where short names are turned
    // off, the expansion case below would prove nothing.
    ASSERT_NE(0u, GetShortPathNameA(folder.path().c_str(), shortPath, MAX_PATH));
    ASSERT_NE(folder.path(), shortPath);

    const struct { std::string input, expected; } cases[] = {
        {"C:\\a\\b\\..\\c\\.\\d", "C:\\a\\c\\d"},
        {"C:\\x/y/z.txt", "C:\\x\\y\\z.txt"},
        {"C:\\a\\..\\..\\x", "C:\\x"},
        {shortPath, folder.path()},                      // long names where the path exists
        // A path that does not exist keeps the names it was given.
        {std::string(shortPath) + "\\missing\\..\\f.txt", std::string(shortPath) + "\\f.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        char path[MAX_PATH];
        // CanonicalizePath takes a writable buffer, so each case works on its own copy.
        lstrcpynA(path, c.input.c_str(), MAX_PATH);
        EXPECT_EQ(c.expected, CanonicalizePath(path));
    }
}

TEST_F(WellKnownPathTest, RealSystemGivesUsablePaths)
{
    // Reset before and after, so the real environment is worked out here and is not left to the
    // tests that follow.
    ResetEnvironment();
    const std::string install = PathOf(PATH_INSTALL_DIR);
    char programFiles[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_DEFAULT, programFiles)));
    EXPECT_EQ(std::string(programFiles) + "\\Velmora Imaging\\Duvozo Zurorar Idirova", install);
    const std::string arch = GetEnvironment().architecture;
    // The test accepts only these two architectures on the machine it runs on.
    EXPECT_TRUE(arch == "i386" || arch == "amd64") << arch;
    ResetEnvironment();
}

// A shell folder that cannot be resolved ends the process with -1 after a stop box.
TEST_F(WellKnownPathTest, UnresolvableShellFolderIsFatal)
{
    const struct { int missing; const char* message; } cases[] = {
        {CSIDL_PROGRAM_FILES, "SHGetFolderPath \\(CSIDL_PROGRAM_FILES\\) failed: 3"},
        {CSIDL_COMMON_APPDATA, "SHGetFolderPath \\(CSIDL_COMMON_APPDATA\\) failed: 3"},
        {CSIDL_APPDATA, "SHGetFolderPath \\(CSIDL_APPDATA\\) failed: 3"},
        {CSIDL_LOCAL_APPDATA, "SHGetFolderPath \\(CSIDL_COMMON_APPDATA\\) failed: 3"},  // data folder, mode 1
    };
    // Mode 1 makes the data folder come from local app data, so the fourth case reaches that
    // lookup.
    SetProductDword("MultiUserMode", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        FakeSystem broken = FakeSystem::Standard();
        broken.folders.erase(c.missing);
        // Failing lookups report 3, ERROR_PATH_NOT_FOUND, the number every expected message ends
        // with.
        broken.folderError = ERROR_PATH_NOT_FOUND;
        // Runs the block in a child process: the driver prints the box's text to stderr and
        // presses OK, then the exit code must be -1 and stderr must match the pattern, whose
        // parentheses are escaped because it is a regular expression.
        EXPECT_EXIT(
            {
                ModalDriver driver;
                driver.OnDialog("Internal Error", [](HWND box) {
                    fprintf(stderr, "[box] %s\n", MessageBoxText(box).c_str());
                    fflush(stderr);
                    PostMessageA(box, WM_COMMAND, IDOK, 0);
                });
                ScopedFakeSystem system(broken);
                InitializeEnvironment();
            },
            ::testing::ExitedWithCode(-1), std::string("\\[box\\] ") + c.message);
    }
}

} // namespace
