// The permissions reset as the user meets it: the question, the folder's list (recorded: Wine
// keeps no file lists) and the maker's key (for real), the boxes with their texts, buttons
// and icons, and the install folders that are refused.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "environment.h"
#include "fake_system.h"
#include "modal_driver.h"
#include "product_registry.h"
#include "security_fixtures.h"
#include "reset_permissions.h"
#include "test_files.h"
#include "wellknown_paths.h"

namespace {

const char kQuestion[] = "Are you sure that you wish to reset the file and registry permissions of "
                         "the Velmora Software?";
const char kMakerKey[] = "MACHINE\\Software\\Velmora Imaging";
const char kKeySddl[] = "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;CCDCLCSWRPSDRC;;;AU)";
const char kFileSddl[] = "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1301bf;;;AU)";

std::string Succeeded(const std::string& object)
{
    return "Successfully reset ACLs on object '" + object + "'.";
}

std::string Failed(const std::string& object)
{
    return "Failed to reset ACLs on object '" + object + "'.";
}

std::string InstallFolderAsTheToolSeesIt()
{
    char folder[MAX_PATH];
    GetWellKnownPath(PATH_INSTALL_DIR, folder, sizeof folder);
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

TEST_F(ResetPermissionsTest, YesResetsTheInstallFolderThenTheMakersKey)
{
    ModalDriver driver;
    BoxStyleRecorder styles;
    RecordingAclCalls calls;
    driver.Answer({IDYES});
    ResetPermissions();

    ASSERT_EQ(2u, calls.applied.size());
    EXPECT_EQ(install.path(), calls.applied[0].name);
    EXPECT_EQ(SE_FILE_OBJECT, calls.applied[0].type);
    EXPECT_EQ(kFileSddl, calls.applied[0].dacl);
    EXPECT_EQ(kMakerKey, calls.applied[1].name);
    EXPECT_EQ(SE_REGISTRY_KEY, calls.applied[1].type);
    EXPECT_EQ(kKeySddl, calls.applied[1].dacl);
    EXPECT_EQ(kKeySddl, ReadSecurity(kMakerKey, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION))
        << "the key's list as the system keeps it";

    ASSERT_EQ(3u, driver.boxes().size());
    EXPECT_EQ("Success", driver.boxes()[1].caption);
    EXPECT_EQ(Succeeded(install.path()), driver.boxes()[1].text);
    EXPECT_EQ("Success", driver.boxes()[2].caption);
    EXPECT_EQ(Succeeded(kMakerKey), driver.boxes()[2].text);
    EXPECT_EQ("OK", styles.styles()[1].buttons);
    EXPECT_EQ("", styles.styles()[1].icon) << "a plain box";
}

TEST_F(ResetPermissionsTest, AFolderThatCannotBeResetShowsTheFailureBoxAndTheKeyIsStillReset)
{
    ModalDriver driver;
    BoxStyleRecorder styles;
    RecordingAclCalls calls;
    calls.securityResults = {ERROR_SHARING_VIOLATION};   // the folder's only call
    driver.Answer({IDYES});
    ResetPermissions();

    ASSERT_EQ(3u, driver.boxes().size());
    EXPECT_EQ("Error", driver.boxes()[1].caption);
    EXPECT_EQ(Failed(install.path()), driver.boxes()[1].text);
    EXPECT_EQ("OK", styles.styles()[1].buttons);
    EXPECT_EQ("stop", styles.styles()[1].icon);
    EXPECT_EQ(Succeeded(kMakerKey), driver.boxes()[2].text);
}

TEST_F(ResetPermissionsTest, RefusesInstallFoldersThatMustNotBeOpenedToUsersAndStillResetsTheKey)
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

        ASSERT_EQ(1u, calls.applied.size()) << "only the key";
        EXPECT_EQ(kMakerKey, calls.applied[0].name);
        ASSERT_EQ(3u, driver.boxes().size());
        EXPECT_EQ("Error", driver.boxes()[1].caption);
        EXPECT_EQ("The install folder '" + InstallFolderAsTheToolSeesIt() + "' " + c.reason
                      + " Its permissions were not changed.",
                  driver.boxes()[1].text);
        EXPECT_EQ(Succeeded(kMakerKey), driver.boxes()[2].text);
    }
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

    EXPECT_FALSE(ResetObjectAcl(key.objectName().c_str(), SE_REGISTRY_KEY));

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
