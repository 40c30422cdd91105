// The checks of Check This Computer, each from planted states: registry values and keys, access
// lists, scanner states, a small tmpfs for free space, crash dumps of several ages. Each table
// row names the planted state and the state and words the check must give; a repair run
// afterwards turns its check "OK".
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alter_acls.h"
#include "checks.h"
#include "client_environment.h"
#include "cookie_repair.h"
#include "host_command.h"
#include "product.h"
#include "product_registry.h"
#include "restart_request.h"
#include "test_files.h"
#include "usb_power.h"
#include "wellknown_paths.h"
#include "windows_error.h"

namespace {

// One value below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER, put back as it was at the end.
class SavedValue {
public:
    // A null name is kept as an empty string, which ValueName turns back into the key's unnamed
    // default value. m_had is set only when the value can be read, and it decides whether the
    // destructor restores the value or deletes it.
    SavedValue(HKEY root, const std::string& key, const char* name) : m_root(root), m_key(key), m_name(name ? name : "")
    {
        DWORD size = 0;
        // With no buffer, RegGetValueA only reports the type and the size in bytes that it needs.
        m_had = RegGetValueA(m_root, m_key.c_str(), ValueName(), RRF_RT_ANY, &m_type, nullptr, &size) == ERROR_SUCCESS;
        if (m_had) {
            m_data.resize(size);
            // RRF_NOEXPAND keeps REG_EXPAND_SZ text as stored, so the destructor writes back the
            // same bytes.
            RegGetValueA(m_root, m_key.c_str(), ValueName(), RRF_RT_ANY | RRF_NOEXPAND, &m_type,
                         size ? &m_data[0] : nullptr, &size);
            // The size is trimmed again to what the second read actually returned.
            m_data.resize(size);
        }
    }
    // The saved type and bytes are put back, or the value is removed if it did not exist before.
    // This undoes every Set, SetDword and Delete made during the test.
    ~SavedValue()
    {
        if (m_had)
            Set(m_type, m_data);
        else
            Delete();
    }
    // The key is created when it is missing. ASSERT_EQ in a void function ends the call early if
    // the key cannot be opened.
    void Set(DWORD type, const std::string& data)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(m_root, m_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
        RegSetValueExA(key, ValueName(), 0, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
        RegCloseKey(key);
    }
    // The value's four bytes are copied in machine order, which is how REG_DWORD stores them on
    // x86.
    void SetDword(DWORD value) { Set(REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4)); }
    // If the key cannot be opened for writing, nothing is done. Only the value is removed, never
    // the key.
    void Delete()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(m_root, m_key.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, ValueName());
            RegCloseKey(key);
        }
    }

private:
    const char* ValueName() const { return m_name.empty() ? nullptr : m_name.c_str(); }
    HKEY m_root;
    std::string m_key;
    std::string m_name;
    bool m_had = false;
    DWORD m_type = REG_NONE;
    std::string m_data;
};

// A key below HKEY_LOCAL_MACHINE that the test makes and removes (only when it made it).
class PlantedKey {
public:
    // The key is created if needed. m_made is true only when RegCreateKeyExA reports a new key, so
    // a key that already existed on the machine is never deleted.
    explicit PlantedKey(const std::string& path) : m_path(path)
    {
        HKEY key = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition)
            == ERROR_SUCCESS) {
            m_made = disposition == REG_CREATED_NEW_KEY;
            RegCloseKey(key);
        }
    }
    ~PlantedKey()
    {
        // RegDeleteKeyA removes only this key; it fails if the key has gained subkeys.
        if (m_made)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, m_path.c_str());
    }

private:
    std::string m_path;
    bool m_made = false;
};

const char kUsbKey[] = "SYSTEM\\CurrentControlSet\\Services\\USB";

TEST(CheckUsbSelectiveSuspendTest, TheSwitchDecidesAndTheToolsWriteMakesItOk)
{
    SavedValue saved(HKEY_LOCAL_MACHINE, kUsbKey, "DisableSelectiveSuspend");
    struct Case {
        const char* planted;
        std::function<void()> plant;
        CheckState state;
        const char* finding;
    };
    // The rows run in order against the same value, and each plant overwrites the one before.
    // "REG_SZ 1" stores the digit as text with its terminator, which the check reports as not a
    // number. Only the DWORD 1 counts as off.
    const Case cases[] = {
        {"missing", [&] { saved.Delete(); }, CheckState::NeedsRepair,
         "USB selective suspend is on: the switch that turns it off is not set."},
        {"0", [&] { saved.SetDword(0); }, CheckState::NeedsRepair, "USB selective suspend is on (the switch reads 0)."},
        {"2", [&] { saved.SetDword(2); }, CheckState::NeedsRepair, "USB selective suspend is on (the switch reads 2)."},
        {"REG_SZ 1", [&] { saved.Set(REG_SZ, std::string("1\0", 2)); }, CheckState::NeedsRepair,
         "USB selective suspend is on: the switch that turns it off is not a number."},
        {"1", [&] { saved.SetDword(1); }, CheckState::Ok, "USB selective suspend is off."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        c.plant();
        const CheckResult result = CheckUsbSelectiveSuspend();
        EXPECT_EQ(CheckStateText(c.state), std::string(CheckStateText(result.state)));
        EXPECT_EQ(c.finding, result.finding);
    }
    // The switch is first set to 0, so the OK that follows can only come from
    // WriteDisableSelectiveSuspend.
    saved.SetDword(0);
    ASSERT_TRUE(WriteDisableSelectiveSuspend(1));
    EXPECT_EQ("OK", std::string(CheckStateText(CheckUsbSelectiveSuspend().state)));
}

class CookieCheckTest : public ::testing::Test {
protected:
    // The whole history tree is removed before and after each test, so no decisions from another
    // test or user session are seen.
    CookieCheckTest() { RegDeleteTreeA(HKEY_CURRENT_USER, P3P_HISTORY_KEY); }
    ~CookieCheckTest() override { RegDeleteTreeA(HKEY_CURRENT_USER, P3P_HISTORY_KEY); }

    // With a null decision, the site key is made without its unnamed DWORD. That is what the check
    // reports as "no decision", as opposed to "no entry" for a site key that does not exist.
    static void PlantSite(const char* site, const DWORD* decision)
    {
        HKEY key = nullptr;
        const std::string path = std::string(P3P_HISTORY_KEY) + "\\" + site;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        if (decision)
            RegSetValueExA(key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(decision), sizeof *decision);
        RegCloseKey(key);
    }
};

TEST_F(CookieCheckTest, ADecisionOtherThanAcceptOrAMissingDomainNeedsTheRepairWhichFixesIt)
{
    const DWORD accept = 1, block = 2, prompt = 5;
    struct Site {
        const char* name;
        const DWORD* decision;
    };
    struct Case {
        const char* planted;
        bool history;
        std::vector<Site> sites;
        CheckState state;
        const char* finding;
    };
    // A missing history key is OK, but an existing empty one needs repair and names both vendor
    // domains as "no entry". A blocked site outside the vendor's domains is ignored, while a
    // blocked www host of a vendor domain is reported. The upper-case ZIRDEPOSIT entry is judged
    // by its decision rather than reported missing.
    const Case cases[] = {
        {"no history", false, {}, CheckState::Ok, "Internet Explorer keeps no cookie decisions for this user."},
        {"both domains accepted, another site blocked", true,
         {{"velmora.example", &accept}, {"zirdeposit.example", &accept}, {"other.example", &block}},
         CheckState::Ok, "Cookies of the vendor's sites are accepted."},
        {"a vendor host blocked", true,
         {{"velmora.example", &accept}, {"zirdeposit.example", &accept}, {"www.velmora.example", &block}},
         CheckState::NeedsRepair, "Cookies of the vendor's sites are not all accepted: www.velmora.example: decision 2."},
        {"a domain missing, one without a decision", true,
         {{"velmora.example", nullptr}},
         CheckState::NeedsRepair,
         "Cookies of the vendor's sites are not all accepted: velmora.example: no decision; zirdeposit.example: no entry."},
        {"an empty history", true, {}, CheckState::NeedsRepair,
         "Cookies of the vendor's sites are not all accepted: velmora.example: no entry; zirdeposit.example: no entry."},
        {"prompt on the deposit domain", true,
         {{"velmora.example", &accept}, {"ZIRDEPOSIT.example", &prompt}},
         CheckState::NeedsRepair, "Cookies of the vendor's sites are not all accepted: ZIRDEPOSIT.example: decision 5."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        // The tree is cleared at the start of every row, because the repair at the end of the row
        // before leaves its own entries.
        RegDeleteTreeA(HKEY_CURRENT_USER, P3P_HISTORY_KEY);
        if (c.history) {
            HKEY key = nullptr;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, P3P_HISTORY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                     nullptr, &key, nullptr));
            RegCloseKey(key);
        }
        for (const Site& site : c.sites)
            PlantSite(site.name, site.decision);
        const CheckResult result = CheckCookieDecisions();
        EXPECT_STREQ(CheckStateText(c.state), CheckStateText(result.state));
        EXPECT_EQ(c.finding, result.finding);
        // After the repair, every row must check as OK, including the rows that were already OK.
        RepairIeCookies();
        const CheckResult after = CheckCookieDecisions();
        EXPECT_STREQ("OK", CheckStateText(after.state)) << after.finding;
    }
}

// The rule the permissions check applies, on lists written as SDDL.
TEST(AclGivesResetAccessTest, JudgesListsAgainstWhatTheResetGives)
{
    struct Case {
        const char* sddl;
        SE_OBJECT_TYPE type;
        UsersAccess users;
        bool same;
        const char* difference;
    };
    // Only the first difference found is expected as the text. Entries flagged ID (passed on from
    // above) are left out of the judgement. An inherit-only entry without ID, like the Users row,
    // still counts. A deny entry for SYSTEM placed before its allow entry makes SYSTEM lack the
    // rights.
    const Case cases[] = {
        {"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;KR;;;AU)", SE_REGISTRY_KEY, USERS_READ_EXECUTE, true, ""},
        {"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1200a9;;;AU)", SE_FILE_OBJECT, USERS_READ_EXECUTE, true, ""},
        {"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1301bf;;;AU)", SE_FILE_OBJECT, USERS_MODIFY, true, ""},
        // Specific rights equal to the generic ones, and a group that may only read.
        {"D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;FRFX;;;AU)(A;;FR;;;BU)", SE_FILE_OBJECT, USERS_READ_EXECUTE, true, ""},
        // What the folder above passes on stays through the reset.
        {"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1200a9;;;AU)(A;OICIIOID;GA;;;CO)(A;OICIID;FA;;;BU)",
         SE_FILE_OBJECT, USERS_READ_EXECUTE, true, ""},
        {"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1200a9;;;AU)(A;OICI;GA;;;WD)", SE_FILE_OBJECT,
         USERS_READ_EXECUTE, false, "Everyone has an entry"},
        {"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1301bf;;;AU)", SE_FILE_OBJECT, USERS_READ_EXECUTE, false,
         "Authenticated Users may change it"},
        {"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;KA;;;AU)", SE_REGISTRY_KEY, USERS_READ_EXECUTE, false,
         "Authenticated Users may change it"},
        {"D:(A;OICI;GA;;;SY)(A;OICI;0x1200a9;;;AU)", SE_FILE_OBJECT, USERS_READ_EXECUTE, false,
         "Administrators lack rights the reset gives"},
        {"D:(D;;GA;;;SY)(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1200a9;;;AU)", SE_FILE_OBJECT,
         USERS_READ_EXECUTE, false, "SYSTEM lack rights the reset gives"},
        {"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1200a9;;;AU)(A;OICIIO;GA;;;BU)", SE_FILE_OBJECT,
         USERS_READ_EXECUTE, false, "Users may change it"},
        {"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)", SE_FILE_OBJECT, USERS_MODIFY, false,
         "Authenticated Users lack rights the reset gives"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sddl);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // The descriptor is allocated by the call, and LocalFree below releases it. acl points
        // into that block, so it must not be used after the free.
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(c.sddl, SDDL_REVISION_1, &descriptor, nullptr));
        BOOL present = FALSE, defaulted = FALSE;
        PACL acl = nullptr;
        ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
        std::string difference;
        EXPECT_EQ(c.same, AclGivesResetAccess(acl, c.type, c.users, difference));
        EXPECT_EQ(c.difference, difference);
        LocalFree(descriptor);
    }
    std::string difference;
    // A null access list gives everyone full access, so it never matches the reset.
    EXPECT_FALSE(AclGivesResetAccess(nullptr, SE_FILE_OBJECT, USERS_MODIFY, difference));
    EXPECT_EQ("it has no access list, so everyone may change it", difference);
}

// The maker's key for real (Wine keeps and enforces key lists): a list that lets every user
// change it needs the reset, and the reset's own list does not.
TEST(CheckPermissionsTest, TheMakersKeyIsReadOnItsHandleAndJudgedByTheResetsList)
{
    ClientEnvironment client;
    const char kMakerKey[] = "Software\\" PRODUCT_BRAND_FOLDER;
    HKEY key = nullptr;
    // The key is created first so that setKeyList can open it with WRITE_DAC.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kMakerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    RegCloseKey(key);
    const auto setKeyList = [&](const char* sddl) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr));
        HKEY open = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMakerKey, 0, WRITE_DAC, &open));
        EXPECT_EQ(ERROR_SUCCESS, RegSetKeySecurity(open, DACL_SECURITY_INFORMATION, descriptor));
        RegCloseKey(open);
        LocalFree(descriptor);
    };
    // This list gives Everyone full key access, which the check must report under the maker's key.
    setKeyList("D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;KR;;;AU)(A;OICI;KA;;;WD)");
    const CheckResult open = CheckPermissions();
    EXPECT_STREQ("Needs repair", CheckStateText(open.state));
    EXPECT_NE(std::string::npos, open.finding.find("the maker's key: Everyone has an entry")) << open.finding;

    // Registry objects are named from "MACHINE\\" for the security calls, rather than by an HKEY.
    ASSERT_TRUE(AlterAcls("MACHINE\\Software\\" PRODUCT_BRAND_FOLDER, SE_REGISTRY_KEY, USERS_READ_EXECUTE));
    const CheckResult reset = CheckPermissions();
    // After the reset, the maker's key must not appear anywhere in the finding.
    EXPECT_EQ(std::string::npos, reset.finding.find("maker's key")) << reset.finding;
    // The key is left with a list that gives Authenticated Users full access.
    setKeyList("D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GA;;;AU)");
}

TEST(JudgeScannerStatesTest, AttachedModelsWithoutAStartedDriverNeedTheManageDialog)
{
    struct Case {
        const char* planted;
        std::vector<ScannerState> states;
        CheckState state;
        const char* finding;
    };
    // Only attached models whose driver text is not "Installed" need repair. A model that is not
    // attached is ignored whatever its text. Attached models are joined with ", " when they are
    // fine and with "; " when they need repair. An installed model is left out of a repair
    // finding, as Epson is in the last row.
    const Case cases[] = {
        {"nothing attached", {{"Teller Scan", false, ""}, {"SB500", false, ""}}, CheckState::Ok, "No scanner is attached."},
        {"no models at all", {}, CheckState::Ok, "No scanner is attached."},
        {"attached and installed", {{"Teller Scan", true, "Installed"}, {"SB500", false, ""}}, CheckState::Ok,
         "Teller Scan is attached with the driver installed."},
        {"two attached and installed", {{"Teller Scan", true, "Installed"}, {"SB500", true, "Installed"}},
         CheckState::Ok, "Teller Scan, SB500 are attached with the driver installed."},
        {"attached, not installed", {{"Teller Scan", false, ""}, {"SB500", true, "Not Installed"}},
         CheckState::NeedsRepair, "SB500 is attached, its driver: Not Installed."},
        {"an old and a half-installed driver",
         {{"Panini", true, "Error (old)"}, {"RDM", true, "Needs Re-install"}, {"Epson", true, "Installed"}},
         CheckState::NeedsRepair, "Panini is attached, its driver: Error (old); RDM is attached, its driver: Needs Re-install."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        const CheckResult result = JudgeScannerStates(c.states);
        EXPECT_STREQ(CheckStateText(c.state), CheckStateText(result.state));
        EXPECT_EQ(c.finding, result.finding);
    }
}

// The test prefix has no scanner: every model the driver dialog offers is asked, none attached.
TEST(CheckScannerDriversTest, WithoutDevicesEveryModelIsAskedAndNoneIsAttached)
{
    const std::vector<ScannerState> states = ReadScannerStates();
    // The list holds six models, with Teller Scan first.
    ASSERT_EQ(6u, states.size());
    EXPECT_STREQ("Teller Scan", states[0].name);
    for (const ScannerState& state : states)
        EXPECT_FALSE(state.attached) << state.name;
    const CheckResult result = CheckScannerDrivers();
    EXPECT_STREQ("OK", CheckStateText(result.state));
    EXPECT_EQ("No scanner is attached.", result.finding);
}

TEST(CheckRestartPendingTest, WindowsMarkersAndThisProgramsRequestSinceTheLastStart)
{
    SavedValue renames(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                       "PendingFileRenameOperations");
    renames.Delete();
    DeleteProductKey();
    SetProductString("InstallDir", "C:\\nowhere");
    const std::string servicing = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending";
    const std::string update = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired";
    struct Case {
        const char* planted;
        std::function<void()> plant;
        CheckState state;
        const char* finding;
    };
    // The rows add to each other. reset(new PlantedKey) builds the update key before the servicing
    // key is destroyed and deleted, and the plain reset() in the later row removes the update key.
    // That leaves only the restart request rows to decide.
    std::unique_ptr<PlantedKey> planted;
    const Case cases[] = {
        {"nothing", [] {}, CheckState::Ok, "No restart is pending."},
        {"an empty rename list", [&] { renames.Set(REG_MULTI_SZ, std::string("\0\0", 2)); }, CheckState::Ok,
         "No restart is pending."},
        {"a rename", [&] { renames.Set(REG_MULTI_SZ, std::string("\\??\\C:\\a.dll\0\0", 15)); }, CheckState::NeedsRestart,
         "Windows should be restarted: files wait to be replaced at the next start."},
        {"servicing", [&] { renames.Delete(); planted.reset(new PlantedKey(servicing)); }, CheckState::NeedsRestart,
         "Windows should be restarted: Windows component servicing waits for a restart."},
        {"update", [&] { planted.reset(new PlantedKey(update)); }, CheckState::NeedsRestart,
         "Windows should be restarted: Windows Update waits for a restart."},
        {"a request of an earlier start",
         [&] {
             planted.reset();
             // This request is older than the last start of Windows, so the check ignores it.
             const unsigned long long old = 130000000000000000ULL;   // in 2012
             HKEY key = nullptr;
             RegOpenKeyExA(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, 0, KEY_SET_VALUE, &key);
             RegSetValueExA(key, RESTART_REQUEST_VALUE, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&old), sizeof old);
             RegCloseKey(key);
         },
         CheckState::Ok, "No restart is pending."},
        {"a request since this start", [] { ASSERT_TRUE(RememberRestartRequest()); }, CheckState::NeedsRestart,
         "Windows should be restarted: a driver install or USB power change by this program asked for one since "
         "Windows last started."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        c.plant();
        const CheckResult result = CheckRestartPending();
        EXPECT_STREQ(CheckStateText(c.state), CheckStateText(result.state));
        EXPECT_EQ(c.finding, result.finding);
    }
    // The restart request written by the last row is removed along with the product key.
    DeleteProductKey();
}

TEST(JudgeFreeSpaceTest, AVolumeWithLessThanTheRunNeedsIsNamedWithTheFigures)
{
    TempFolder folder("checkup space");
    const std::string mount = UnixPath(folder.path() + "\\small drive");
    CreateFolders(folder.path() + "\\small drive");
    // The tmpfs is mounted by the host under the folder's Unix path. Without it, the test is
    // skipped and nothing is left mounted.
    HostResult mounted = RunHostCommand("mount -t tmpfs -o size=300k supportal-test " + ShellQuote(mount));
    if (!mounted.finished || mounted.exitCode != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << mounted.output;
    const std::string small = folder.path() + "\\small drive";
    // The 300k volume holds 307200 bytes, which is 0.29 MB and prints as 0.3. The 1048576 bytes
    // needed print as 1.0. Only the short volume is named, not the larger one that holds the
    // folder.
    const CheckResult short_ = JudgeFreeSpace({folder.path(), small}, 1024 * 1024);
    // A path that does not exist yet is measured on the volume it would be made on. 102400 bytes
    // is 0.098 MB, which prints as 0.1 and fits in 0.3.
    const CheckResult fits = JudgeFreeSpace({small + "\\not made yet"}, 100 * 1024);
    RunHostCommand("umount " + ShellQuote(mount));
    EXPECT_STREQ("Too little space", CheckStateText(short_.state));
    EXPECT_EQ(small + " has 0.3 MB free, a collection run needs 1.0 MB.", short_.finding);
    EXPECT_STREQ("OK", CheckStateText(fits.state));
    EXPECT_EQ("A collection run needs 0.1 MB; the least free is 0.3 MB (" + small + "\\not made yet).", fits.finding);

    // An unreadable drive gives "Could not check". The finding starts with the fixed text, so find
    // returning 0 checks only that prefix, not the error words after it.
    const CheckResult missing = JudgeFreeSpace({"Q:\\nowhere"}, 1);
    EXPECT_STREQ("Could not check", CheckStateText(missing.state));
    EXPECT_EQ(0u, missing.finding.find("The free space of 'Q:\\nowhere' could not be read: ")) << missing.finding;
}

TEST(CollectionRunNeedsTest, TheCataloguesFilesAndTheirArchive)
{
    ClientEnvironment client;
    // The need is measured as a difference, so files already in the work folder do not affect the
    // expectation.
    const unsigned long long before = CollectionRunNeeds();
    WriteTextFile(PathOf(PATH_WORK_FILE, "a.log"), std::string(1000, 'a'));
    WriteTextFile(PathOf(PATH_WORK_FILE, "b.csv"), std::string(512, 'b'));
    // The files, 1512 bytes, and in the archive a header each and their data in 512-byte blocks.
    EXPECT_EQ(1512u + 512 + 1024 + 512 + 512, CollectionRunNeeds() - before);
}

// The files' last-write times are set back to age them. Dumps from 0 and 6 days ago count, the
// 8-day dump does not, and Flight.fdr is not counted although it is new. A folder that does not
// exist gives the "No crash reports" finding.
TEST(CountRecentCrashReportsTest, CountsTheDumpsOfTheLastSevenDays)
{
    ClientEnvironment client;
    const std::string fdr = PathOf(PATH_FDR_DIR);
    EXPECT_EQ("No crash reports of the client in the last 7 days.", CountRecentCrashReports(fdr).finding);
    const auto age = [&](const std::string& name, int days) {
        const std::string path = fdr + "\\" + name;
        WriteTextFile(path, "MDMP");
        // FILE_WRITE_ATTRIBUTES is enough for SetFileTime, and no other handle is kept open on the
        // file.
        HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER time;
        time.LowPart = now.dwLowDateTime;
        time.HighPart = now.dwHighDateTime;
        // FILETIME counts 100-nanosecond units, so 6 days is 6*86400*10^7 = 5184000000000 units
        // back.
        time.QuadPart -= static_cast<unsigned long long>(days) * 24 * 3600 * 10000000ULL;
        FILETIME then = { time.LowPart, time.HighPart };
        SetFileTime(file, nullptr, nullptr, &then);
        CloseHandle(file);
    };
    age("ErrorReport-a.dmp", 0);
    EXPECT_EQ("1 crash report of the client in the last 7 days.", CountRecentCrashReports(fdr).finding);
    age("ErrorReport-b.dmp", 6);
    age("ErrorReport-c.dmp", 8);
    age("Flight.fdr", 0);
    const CheckResult result = CountRecentCrashReports(fdr);
    EXPECT_STREQ("OK", CheckStateText(result.state));
    EXPECT_EQ("2 crash reports of the client in the last 7 days.", result.finding);
    // CheckCrashReports gives the same finding, so it reads the same PATH_FDR_DIR folder under the
    // client environment.
    EXPECT_EQ("2 crash reports of the client in the last 7 days.", CheckCrashReports().finding);
    EXPECT_EQ("No crash reports of the client in the last 7 days.", CountRecentCrashReports(fdr + "\\gone").finding);
}

} // namespace
