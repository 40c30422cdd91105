// The permissions reset as the user meets it: the question, the folders' lists (recorded: Wine
// keeps no file lists) and the maker's key (for real), the boxes with their texts, buttons
// and icons, the data folder reset only when it is shared, the folders that are refused, and
// what a non-administrator may do afterwards.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "environment.h"
#include "fake_system.h"
#include "host_command.h"
#include "modal_driver.h"
#include "product.h"
#include "product_registry.h"
#include "security_fixtures.h"
#include "reset_permissions.h"
#include "test_files.h"
#include "wellknown_paths.h"
#include "windows_contracts.h"

namespace {

const char kQuestion[] = "Are you sure that you wish to reset the file and registry permissions of "
                         "the Velmora Software?";
const char kMakerKey[] = "MACHINE\\Software\\Velmora Imaging";
// The install folder and the maker's key: users read and run; the data folder: users modify.
const char kKeySddl[] = "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;KR;;;AU)";
const char kInstallSddl[] = "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1200a9;;;AU)";
const char kDataSddl[] = "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1301bf;;;AU)";
// The system's words for ERROR_SHARING_VIOLATION, as Wine gives them (Windows: "The process
// cannot access the file because it is being used by another process.").
const char kSharingViolationText[] = "Sharing violation.";

std::string Succeeded(const std::string& object)
{
    return "Successfully reset ACLs on object '" + object + "'.";
}

std::string Failed(const std::string& object)
{
    return "Failed to reset ACLs on object '" + object + "'.";
}

// The entries of the list `sddl` that the object carries as its own, without those marked
// inherited (what the folder above passes on, which depends on where the test's folders lie).
std::string OwnEntries(const std::string& sddl)
{
    std::string own = sddl.substr(0, sddl.find('('));
    for (size_t at = sddl.find('('); at != std::string::npos; at = sddl.find('(', at + 1)) {
        const std::string entry = sddl.substr(at, sddl.find(')', at) - at + 1);
        const size_t flags = entry.find(';') + 1;
        if (entry.substr(flags, entry.find(';', flags) - flags).find("ID") == std::string::npos)
            own += entry;
    }
    return own;
}

std::string PathAsTheToolSeesIt(DWORD id)
{
    char folder[MAX_PATH];
    GetWellKnownPath(id, folder, sizeof folder);
    return folder;
}

// An install folder of the client's, named by "InstallDir". The tests answer the boxes with a
// ModalDriver, record their styles, and record the folder's list while the key's is applied.
class ResetPermissionsTest : public ::testing::Test {
protected:
    void SetUp() override { UseInstallFolder(install.path()); }

    void TearDown() override
    {
        DeleteProductKey();
        ResetEnvironment();
    }

    // The client's data folder (the common one unless MultiUserMode says otherwise).
    static std::string DataFolder() { return PathAsTheToolSeesIt(PATH_DATA_DIR); }

    void UseInstallFolder(const std::string& folder)
    {
        SetProductString("InstallDir", folder);
        ResetEnvironment();
    }

    TempFolder install{"Client Install"};
};

TEST_F(ResetPermissionsTest, NoChangesNothing)
{
    ModalDriver driver;
    BoxStyleRecorder styles;
    RecordingAclCalls calls;
    driver.Answer({IDNO});
    ResetPermissions();

    ASSERT_EQ(1u, driver.boxes().size());
    EXPECT_EQ("Confirmation", driver.boxes()[0].caption);
    EXPECT_EQ(kQuestion, driver.boxes()[0].text);
    EXPECT_EQ("YesNo", styles.styles()[0].buttons);
    EXPECT_EQ("exclamation", styles.styles()[0].icon);
    EXPECT_TRUE(calls.applied.empty());
}

TEST_F(ResetPermissionsTest, YesResetsTheInstallFolderTheMakersKeyThenTheSharedDataFolder)
{
    ModalDriver driver;
    BoxStyleRecorder styles;
    RecordingAclCalls calls;
    driver.Answer({IDYES});
    ResetPermissions();

    ASSERT_EQ(3u, calls.applied.size());
    EXPECT_EQ(install.path(), calls.applied[0].name);
    EXPECT_EQ(SE_FILE_OBJECT, calls.applied[0].type);
    EXPECT_EQ(kInstallSddl, OwnEntries(calls.applied[0].dacl));
    EXPECT_EQ(kMakerKey, calls.applied[1].name);
    EXPECT_EQ(SE_REGISTRY_KEY, calls.applied[1].type);
    EXPECT_EQ(kKeySddl, calls.applied[1].dacl);
    EXPECT_EQ(kKeySddl, ReadSecurity(kMakerKey, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION))
        << "the key's list as the system keeps it";
    EXPECT_EQ(DataFolder(), calls.applied[2].name);
    EXPECT_EQ(SE_FILE_OBJECT, calls.applied[2].type);
    EXPECT_EQ(kDataSddl, OwnEntries(calls.applied[2].dacl));

    ASSERT_EQ(4u, driver.boxes().size());
    EXPECT_EQ("Success", driver.boxes()[1].caption);
    EXPECT_EQ(Succeeded(install.path()), driver.boxes()[1].text);
    EXPECT_EQ("Success", driver.boxes()[2].caption);
    EXPECT_EQ(Succeeded(kMakerKey), driver.boxes()[2].text);
    EXPECT_EQ("Success", driver.boxes()[3].caption);
    EXPECT_EQ(Succeeded(DataFolder()), driver.boxes()[3].text);
    EXPECT_EQ("OK", styles.styles()[1].buttons);
    EXPECT_EQ("", styles.styles()[1].icon) << "a plain box";
}

// What lies inside the install folder gets the inherited list through its own handle; a link
// and a file with another name elsewhere keep theirs, and the box says how many were left.
TEST_F(ResetPermissionsTest, TheBoxCountsTheLinksInsideThatKeptTheirLists)
{
    TempFolder outside("reset outside");
    WriteTextFile(outside / "program.exe", "MZ");
    CreateFolders(outside / "folder");
    WriteTextFile(install / "client.exe", "MZ");
    ASSERT_TRUE(MakeHostSymlink(install / "link", outside / "folder"));
    ASSERT_TRUE(MakeHostHardLink(install / "hard.exe", outside / "program.exe"));
    struct Case {
        int links;
        const char* line;
    };
    const Case cases[] = {
        {2, "\n\n2 items were left as they were because they are links."},
        {1, "\n\n1 item was left as it was because it is a link."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.links);
        if (c.links == 1)
            RunHostCommand("rm " + ShellQuote(UnixPath(install / "link")));
        ModalDriver driver;
        RecordingAclCalls calls;
        driver.Answer({IDYES});
        ResetPermissions();

        ASSERT_EQ(4u, driver.boxes().size());
        EXPECT_EQ("Success", driver.boxes()[1].caption);
        EXPECT_EQ(Succeeded(install.path()) + c.line, driver.boxes()[1].text);
        ASSERT_LE(3u, calls.applied.size());
        EXPECT_EQ(install.path(), calls.applied[0].name);
        EXPECT_EQ(install.path() + "\\client.exe", calls.applied[1].name);
        EXPECT_EQ(0u, calls.applied[1].dacl.find("D:(A;ID;GA;;;SY)(A;ID;GA;;;BA)(A;ID;0x1200a9;;;AU)"))
            << calls.applied[1].dacl << ": the new list's entries first, then what the folder above passes on";
        EXPECT_EQ(kMakerKey, calls.applied[2].name) << "nothing else inside";
    }
}

// MultiUserMode 1 and 2 put the data folder into the user's own profile: opening it to every
// user would let others into one user's database, so it is left as it is, without a box.
TEST_F(ResetPermissionsTest, TheDataFolderIsResetOnlyWhenItIsTheCommonOne)
{
    struct Case {
        DWORD mode;
        bool reset;
    };
    const Case cases[] = {{0, true}, {1, false}, {2, false}, {7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetProductDword("MultiUserMode", c.mode);
        ResetEnvironment();
        ModalDriver driver;
        RecordingAclCalls calls;
        driver.Answer({IDYES});

        ResetPermissions();

        ASSERT_EQ(c.reset ? 3u : 2u, calls.applied.size());
        ASSERT_EQ(c.reset ? 4u : 3u, driver.boxes().size());
        EXPECT_EQ(Succeeded(kMakerKey), driver.boxes()[2].text);
        if (c.reset) {
            EXPECT_EQ(PathAsTheToolSeesIt(PATH_COMMON_DATA_DIR), calls.applied[2].name);
            EXPECT_EQ(Succeeded(calls.applied[2].name), driver.boxes()[3].text);
        }
    }
}

TEST_F(ResetPermissionsTest, AFolderThatCannotBeResetShowsTheFailureBoxAndTheOthersAreStillReset)
{
    ModalDriver driver;
    BoxStyleRecorder styles;
    RecordingAclCalls calls;
    calls.securityResults = {ERROR_SHARING_VIOLATION};   // the install folder's only call
    driver.Answer({IDYES});
    ResetPermissions();

    ASSERT_EQ(4u, driver.boxes().size());
    EXPECT_EQ("Error", driver.boxes()[1].caption);
    EXPECT_EQ(Failed(install.path()), driver.boxes()[1].text);
    EXPECT_EQ("OK", styles.styles()[1].buttons);
    EXPECT_EQ("stop", styles.styles()[1].icon);
    EXPECT_EQ(Succeeded(kMakerKey), driver.boxes()[2].text);
    EXPECT_EQ(Succeeded(DataFolder()), driver.boxes()[3].text);
}

TEST_F(ResetPermissionsTest, RefusesInstallFoldersThatMustNotBeOpenedToUsersAndStillResetsTheRest)
{
    WriteTextFile(install / "file.txt", "x");
    CreateFolders(install / "target\\sub");
    ASSERT_TRUE(MakeHostSymlink(install / "link", install / "target"));
    struct Case {
        std::string installDir;
        const char* reason;
    };
    const Case cases[] = {
        {install / "missing", "does not exist or is not a folder."},
        {install / "file.txt", "does not exist or is not a folder."},
        {install / "link", "is reached through a link to another place."},
        {install / "link\\sub", "is reached through a link to another place."},
        {"C:\\Windows", "is a system folder."},
        {"C:\\Windows\\system32\\drivers", "is a system folder."},
        {"C:\\Program Files", "is a system folder."},
        {"C:\\users", "is a system folder."},
        {"C:\\users\\root\\AppData\\Roaming", "is a system folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installDir);
        UseInstallFolder(c.installDir);
        ModalDriver driver;
        RecordingAclCalls calls;
        driver.Answer({IDYES});

        ResetPermissions();

        ASSERT_EQ(2u, calls.applied.size()) << "only the key and the data folder";
        EXPECT_EQ(kMakerKey, calls.applied[0].name);
        EXPECT_EQ(DataFolder(), calls.applied[1].name);
        ASSERT_EQ(4u, driver.boxes().size());
        EXPECT_EQ("Error", driver.boxes()[1].caption);
        EXPECT_EQ("The install folder '" + PathAsTheToolSeesIt(PATH_INSTALL_DIR) + "' " + c.reason
                      + " Its permissions were not changed.",
                  driver.boxes()[1].text);
        EXPECT_EQ(Succeeded(kMakerKey), driver.boxes()[2].text);
        EXPECT_EQ(Succeeded(DataFolder()), driver.boxes()[3].text);
    }
}

// The case the tool exists for, as the user meets it: the install folder's list denies the
// Administrators everything (its owner a user). The reset opens it with its privileges, says
// it succeeded, and the folder's list read back on its handle is the reset's. A folder that
// cannot be opened (another program holds it without sharing) is reported with the system's
// words, not as missing.
TEST_F(ResetPermissionsTest, AnInstallFolderThatLocksAdministratorsOutIsResetAndAnUnopenableOneSaysWhy)
{
    SetProductDword("MultiUserMode", 1);   // the data folder is left out: only the install folder is a file
    ResetEnvironment();
    WriteTextFile(install / "client.exe", "MZ");
    {
        WindowsContracts contracts;
        contracts.DenyAdministrators(install.path(), "O:S-1-5-21-7-7-7-1001D:P(D;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-7-7-7-1001)");
        ASSERT_EQ("error 5", ReadSecurityOnHandle(install.path()));
        ModalDriver driver;
        driver.Answer({IDYES});

        ResetPermissions();

        ASSERT_EQ(3u, driver.boxes().size());
        EXPECT_EQ("Success", driver.boxes()[1].caption);
        EXPECT_EQ(Succeeded(install.path()), driver.boxes()[1].text);
        const std::string list = ReadSecurityOnHandle(install.path());
        EXPECT_EQ("O:S-1-5-21-7-7-7-1001D:AI(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1200a9;;;AU)", OwnEntries(list))
            << list;
    }
    HANDLE held = CreateFileA(install.path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    ModalDriver driver;
    RecordingAclCalls calls;
    driver.Answer({IDYES});

    ResetPermissions();
    CloseHandle(held);

    ASSERT_EQ(3u, driver.boxes().size());
    EXPECT_EQ("Error", driver.boxes()[1].caption);
    EXPECT_EQ("The install folder '" + install.path() + "' could not be opened: " + kSharingViolationText
                  + " Its permissions were not changed.",
              driver.boxes()[1].text);
    ASSERT_EQ(1u, calls.applied.size()) << "only the key";
    EXPECT_EQ(kMakerKey, calls.applied[0].name);
}

// Any user may make folders in the common application-data folder: one who made the maker's
// folder there a link before the client was installed must not have the reset open wherever
// it leads.
TEST_F(ResetPermissionsTest, RefusesADataFolderReachedThroughALink)
{
    TempFolder root("data link");
    CreateFolders(root / "CAD");
    CreateFolders(root / "elsewhere");
    ASSERT_TRUE(MakeHostSymlink(root / "CAD\\" PRODUCT_BRAND_FOLDER, root / "elsewhere"));
    FakeSystem fake = FakeSystem::Standard();
    fake.folders[CSIDL_COMMON_APPDATA] = root / "CAD";
    ScopedFakeSystem scoped(fake);
    ModalDriver driver;
    RecordingAclCalls calls;
    driver.Answer({IDYES});

    ResetPermissions();

    ASSERT_EQ(2u, calls.applied.size()) << "the install folder and the key";
    ASSERT_EQ(4u, driver.boxes().size());
    EXPECT_EQ("Error", driver.boxes()[3].caption);
    EXPECT_EQ("The data folder '" + DataFolder() + "' is reached through a link to another place. "
              "Its permissions were not changed.",
              driver.boxes()[3].text);
}

// What a non-administrator may do after the reset. The maker's key is tried for real (Wine
// keeps and enforces key lists). Its client subkey, which holds "InstallDir", gets the
// inherited entries on Windows, which passes a new list on to existing subkeys and gives it to
// new ones; Wine does neither, so the subkey is not tried here. The folders' lists are
// judged by UserAccessCheck, the check Windows makes when a file is opened: Wine maps file
// lists onto mode bits and lets root through, so real writes in the install folder would
// succeed here and prove nothing. The data folder's files are also created, changed and
// deleted for real as that user.
TEST_F(ResetPermissionsTest, UsersMayReadAndRunTheInstallFolderAndKeyAndChangeOnlyTheSharedData)
{
    ASSERT_EQ(ERROR_SUCCESS, ApplySecurity(kMakerKey, SE_REGISTRY_KEY, "O:SY", OWNER_SECURITY_INFORMATION))
        << "no owner rights for the user";
    ModalDriver driver;
    RecordingAclCalls calls;
    driver.Answer({IDYES});
    ResetPermissions();
    ASSERT_EQ(3u, calls.applied.size());
    // The reset's own entries: what the folders above pass on is theirs to decide.
    const std::string installList = OwnEntries(calls.applied[0].dacl);
    const std::string dataList = OwnEntries(calls.applied[2].dacl);

    struct FileRight {
        const char* name;
        DWORD access;
        bool install;   // granted in the install folder
        bool data;      // granted in the data folder
    };
    const FileRight fileRights[] = {
        {"list", FILE_LIST_DIRECTORY, true, true},
        {"read", FILE_GENERIC_READ, true, true},
        {"run", FILE_GENERIC_EXECUTE, true, true},
        {"create files", FILE_ADD_FILE, false, true},
        {"create folders", FILE_ADD_SUBDIRECTORY, false, true},
        {"write", FILE_GENERIC_WRITE, false, true},
        {"write attributes", FILE_WRITE_ATTRIBUTES, false, true},
        {"delete", DELETE, false, true},
        {"delete any child", FILE_DELETE_CHILD, false, false},
        {"change the permissions", WRITE_DAC, false, false},
        {"take over", WRITE_OWNER, false, false},
    };
    for (const FileRight& right : fileRights) {
        SCOPED_TRACE(right.name);
        EXPECT_EQ(right.install ? 1 : 0, UserAccessCheck(installList, SE_FILE_OBJECT, right.access));
        EXPECT_EQ(right.data ? 1 : 0, UserAccessCheck(dataList, SE_FILE_OBJECT, right.access));
    }

    const struct {
        std::string key;
        REGSAM access;
        LONG expected;
    } keyRights[] = {
        {"Software\\" PRODUCT_BRAND_FOLDER, KEY_READ, ERROR_SUCCESS},
        {"Software\\" PRODUCT_BRAND_FOLDER, KEY_SET_VALUE, ERROR_ACCESS_DENIED},
        {"Software\\" PRODUCT_BRAND_FOLDER, KEY_CREATE_SUB_KEY, ERROR_ACCESS_DENIED},
        {"Software\\" PRODUCT_BRAND_FOLDER, DELETE, ERROR_ACCESS_DENIED},
        {"Software\\" PRODUCT_BRAND_FOLDER, WRITE_DAC, ERROR_ACCESS_DENIED},
    };
    const std::string dataFile = DataFolder() + "\\user file.txt";
    RestrictedTokenScope user;
    ASSERT_TRUE(user.active());
    for (const auto& right : keyRights) {
        SCOPED_TRACE(right.key + " " + std::to_string(right.access));
        HKEY key = nullptr;
        EXPECT_EQ(right.expected, RegOpenKeyExA(HKEY_LOCAL_MACHINE, right.key.c_str(), 0, right.access, &key));
        if (key)
            RegCloseKey(key);
    }
    HANDLE file = CreateFileA(dataFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "changed", 7, &written, nullptr));
    CloseHandle(file);
    EXPECT_TRUE(DeleteFileA(dataFile.c_str())) << GetLastError();
}

TEST(CheckInstallFolderTest, JudgesRootsSystemFoldersAndTheFoldersAroundThem)
{
    // The shell folders come from the system facts: a fake Program Files that exists.
    TempFolder root("install check");
    CreateFolders(root / "PF\\Velmora Imaging\\Duvozo Zurorar Idirova");
    CreateFolders(root / "Elsewhere");
    FakeSystem fake = FakeSystem::Standard();
    fake.folders[CSIDL_PROGRAM_FILES] = root / "PF";
    ScopedFakeSystem scoped(fake);
    struct Case {
        std::string folder;
        InstallFolderProblem problem;
    };
    const Case cases[] = {
        {root / "PF\\Velmora Imaging\\Duvozo Zurorar Idirova", INSTALL_FOLDER_OK},
        {root / "PF\\Velmora Imaging\\Duvozo Zurorar Idirova\\", INSTALL_FOLDER_OK},
        {root / "Elsewhere", INSTALL_FOLDER_OK},
        {root / "PF", INSTALL_FOLDER_SYSTEM},
        {root / "PF\\", INSTALL_FOLDER_SYSTEM},
        {root.path(), INSTALL_FOLDER_SYSTEM},   // above Program Files
        {root / "PF\\Velmora Imaging\\..", INSTALL_FOLDER_SYSTEM},
        {"c:\\WINDOWS", INSTALL_FOLDER_SYSTEM},
        {"C:\\windows\\temp", INSTALL_FOLDER_SYSTEM},
        {"C:\\", INSTALL_FOLDER_DRIVE_ROOT},
        {"C:\\Windows\\..", INSTALL_FOLDER_DRIVE_ROOT},
        {"\\\\server\\share", INSTALL_FOLDER_DRIVE_ROOT},
        {root / "Nowhere", INSTALL_FOLDER_NOT_A_FOLDER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(c.problem, CheckInstallFolder(c.folder.c_str()));
    }
}

TEST(ResetObjectAclTest, AKeyOnlySystemMayChangeEndsInCouldNotSetOwnerAndTheFailureBox)
{
    // Wine ignores the take-ownership privilege, so the owner change is refused as the list
    // change was; Windows would hand the key to the Administrators. The key cannot be deleted
    // afterwards: it is volatile and goes with the Wine session.
    DebugOutputCapture trace;
    TestKey key("system only", REG_OPTION_VOLATILE);
    ASSERT_EQ(ERROR_SUCCESS, ApplySecurity(key.objectName(), SE_REGISTRY_KEY, "O:SYD:P(A;OICI;KA;;;SY)",
                                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION));
    ModalDriver driver;
    BoxStyleRecorder styles;

    EXPECT_FALSE(ResetObjectAcl(key.objectName().c_str(), SE_REGISTRY_KEY, USERS_MODIFY));

    EXPECT_EQ(std::vector<std::string>{"AlterAcls: Could not set owner. Error: 5, " + key.objectName() + "\n"},
              trace.lines());
    ASSERT_EQ(1u, driver.boxes().size());
    EXPECT_EQ("Error", driver.boxes()[0].caption);
    EXPECT_EQ("Failed to reset ACLs on object '" + key.objectName() + "'.", driver.boxes()[0].text);
    ASSERT_EQ(1u, styles.styles().size());
    EXPECT_EQ("OK", styles.styles()[0].buttons);
    EXPECT_EQ("stop", styles.styles()[0].icon);
    EXPECT_EQ(ERROR_ACCESS_DENIED, key.Open(KEY_READ)) << "still SYSTEM's alone";
}

} // namespace
