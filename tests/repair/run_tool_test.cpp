// The main loop's repair buttons reach their tools.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <shlwapi.h>

#include "cookie_repair.h"
#include "fake_system.h"
#include "modal_driver.h"
#include "product_registry.h"
#include "security_fixtures.h"
#include "resource.h"
#include "supportal.h"
#include "test_files.h"
#include "vendor_domains.h"

namespace {

// Answering No to the one confirmation box must stop the reset before any permission change is
// recorded.
TEST(RunToolTest, ResetPermissionsAsksFirst)
{
    ModalDriver driver;
    RecordingAclCalls calls;
    driver.Answer({IDNO});
    RunTool(IDC_RESET_PERMISSIONS);
    ASSERT_EQ(1u, driver.boxes().size());
    EXPECT_EQ("Confirmation", driver.boxes()[0].caption);
    EXPECT_TRUE(calls.applied.empty());
}

TEST(RunToolTest, RepairCookiesSetsTheVendorDomains)
{
    // The P3P history key is deleted and then recreated empty, so the only value RunTool can leave
    // under the vendor domain is its own.
    SHDeleteKeyA(HKEY_CURRENT_USER, P3P_HISTORY_KEY);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, P3P_HISTORY_KEY, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
    ModalDriver driver;

    RunTool(IDC_REPAIR_COOKIES);

    DWORD decision = 0;
    DWORD size = sizeof decision;
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_CURRENT_USER, P3P_HISTORY_KEY "\\" VENDOR_COMPANY_DOMAIN,
                                          nullptr, RRF_RT_REG_DWORD, nullptr, &decision, &size));
    // A DWORD decision of 1 under the vendor domain's subkey is what the repair is expected to
    // write.
    EXPECT_EQ(1u, decision);
    EXPECT_TRUE(driver.boxes().empty()) << "the tool shows nothing";
    // The key is removed again so later tests start without it.
    SHDeleteKeyA(HKEY_CURRENT_USER, P3P_HISTORY_KEY);
}

TEST(RunToolTest, DeleteDatabaseRunsTheRemoval)
{
    TempFolder root("run tool");
    FakeSystem fake = FakeSystem::Standard();
    // Both app-data folders point at one empty temporary folder, so no database files exist for
    // the removal to find.
    fake.folders[CSIDL_COMMON_APPDATA] = root.path();
    fake.folders[CSIDL_APPDATA] = root.path();
    DeleteProductKey();
    ScopedFakeSystem scoped(fake);
    ModalDriver driver;

    RunTool(IDC_DELETE_DATABASE);

    ASSERT_EQ(1u, driver.boxes().size());
    // With nothing to delete, the removal's single box names that fact.
    EXPECT_EQ("There are no zir database files to remove.", driver.boxes()[0].text);
}

} // namespace
