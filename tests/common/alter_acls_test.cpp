// AlterAcls on real registry keys, where Wine keeps and enforces access lists (the list read
// back, a denying list, a key a non-administrator cannot read),
// and through the recorded security calls for what Wine cannot do: taking ownership,
// privileges not assigned, files, and every failure with its trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alter_acls.h"
#include "modal_driver.h"
#include "security_fixtures.h"
#include "windows_contracts.h"

namespace {

// The reset list as the system writes it back: SYSTEM and Administrators full control, the
// Authenticated Users read, write and delete (query, set, create subkeys, enumerate, notify,
// delete, read control), no Everyone; inherited by subkeys.
const char kKeySddl[] = "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;CCDCLCSWRPSDRC;;;AU)";
// For files the Authenticated Users get modify: read, write, execute and delete
// (FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE), no WRITE_DAC,
// WRITE_OWNER or FILE_DELETE_CHILD.
const char kFileSddl[] = "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1301bf;;;AU)";
// Read and execute: for keys KEY_READ (query, enumerate, notify, read control); for files
// FILE_GENERIC_READ | FILE_GENERIC_EXECUTE (list, read, traverse and run, with their
// attributes), nothing that writes.
const char kKeyReadSddl[] = "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;KR;;;AU)";
const char kFileReadSddl[] = "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1200a9;;;AU)";
const char kAdministrators[] = "S-1-5-32-544";
const char kTakeOwnership[] = "SeTakeOwnershipPrivilege";

std::string Trace(const std::string& text)
{
    return "AlterAcls: " + text;
}

TEST(BuildResetAclTest, GrantsSystemAndAdministratorsFullControlAndUsersModifyOrReadOnly)
{
    struct Case {
        SE_OBJECT_TYPE type;
        UsersAccess users;
        const char* sddl;
    };
    const Case cases[] = {
        {SE_REGISTRY_KEY, USERS_MODIFY, kKeySddl},
        {SE_FILE_OBJECT, USERS_MODIFY, kFileSddl},
        {SE_REGISTRY_KEY, USERS_READ_EXECUTE, kKeyReadSddl},
        {SE_FILE_OBJECT, USERS_READ_EXECUTE, kFileReadSddl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sddl);
        PACL acl = BuildResetAcl(c.type, c.users);
        ASSERT_NE(nullptr, acl);
        EXPECT_EQ(c.sddl, AclToSddl(acl));
        LocalFree(acl);
    }
}

// A real key under HKLM for each test, with the debugger output of the test collected.
class AlterAclsKeyTest : public ::testing::Test {
protected:
    DebugOutputCapture trace;
};

TEST_F(AlterAclsKeyTest, ReplacesTheListOfAKeyAndReadsBackTheResetList)
{
    TestKey key("plain");
    ASSERT_EQ(ERROR_SUCCESS, ApplySecurity(key.objectName(), SE_REGISTRY_KEY,
                                           "D:(A;OICI;KA;;;WD)(A;;KR;;;BU)", DACL_SECURITY_INFORMATION));

    EXPECT_TRUE(AlterAcls(key.objectName().c_str(), SE_REGISTRY_KEY));
    EXPECT_EQ(kKeySddl, ReadSecurity(key.objectName(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION))
        << "the old entries, Everyone's among them, are gone";
    EXPECT_EQ(std::vector<std::string>{Trace("Changed DACL on " + key.objectName() + "\n")},
              trace.lines());
}

TEST_F(AlterAclsKeyTest, RewritesADenyingListOnTheFirstAttemptWhenTheCallerMayStillChangeIt)
{
    TestKey key("denied");
    ASSERT_EQ(ERROR_SUCCESS, ApplySecurity(key.objectName(), SE_REGISTRY_KEY, "D:P(D;OICI;KA;;;WD)",
                                           DACL_SECURITY_INFORMATION));
    ASSERT_EQ(ERROR_ACCESS_DENIED, key.Open(KEY_READ)) << "the deny entry is enforced";

    RecordingAclCalls calls;   // registry calls go through to the system
    EXPECT_TRUE(AlterAcls(key.objectName().c_str(), SE_REGISTRY_KEY));
    ASSERT_EQ(1u, calls.applied.size()) << "no ownership taken";
    EXPECT_TRUE(calls.privilegeChanges.empty());
    EXPECT_EQ(ERROR_SUCCESS, key.Open(KEY_READ));
    EXPECT_EQ(kKeySddl, ReadSecurity(key.objectName(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION));
    EXPECT_EQ(std::vector<std::string>{Trace("Changed DACL on " + key.objectName() + "\n")},
              trace.lines());
}

// A key of a registry view gets its list through a handle that may read the old list and list
// the subkeys, which Windows needs to pass the inherited entries on (WindowsContracts holds
// that rule); a key whose list refuses that but lets its owner change the list is reset too.
TEST_F(AlterAclsKeyTest, AKeyOfAViewGetsItsListThroughAHandleThatMayReadAndListIt)
{
    struct Case {
        const char* name;
        const char* sddl;
    };
    const Case cases[] = {
        {"view plain", "D:(A;OICI;KA;;;WD)"},
        {"view denied", "D:P(D;OICI;KA;;;WD)"},
    };
    WindowsContracts contracts;
    ASSERT_TRUE(contracts.Checks("SetSecurityInfo"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestKey key(c.name);
        ASSERT_EQ(ERROR_SUCCESS, ApplySecurity(key.objectName(), SE_REGISTRY_KEY, c.sddl, DACL_SECURITY_INFORMATION));

        EXPECT_TRUE(AlterKeyAclsInView(key.subkey().c_str(), KEY_WOW64_64KEY));
        EXPECT_EQ(kKeySddl, ReadSecurity(key.objectName(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION));
        EXPECT_TRUE(trace.Contains(Trace("Changed DACL on " + key.objectName() + "\n")));
    }
}

// What a non-administrator may do with a key after each reset, for real (Wine enforces key
// lists) and as UserAccessCheck answers from the list read back: the two must agree, since the
// tests of file lists, which Wine does not enforce, rely on that check alone.
TEST_F(AlterAclsKeyTest, UsersMayDoWhatTheirAccessAllowsAndNeverChangePermissions)
{
    struct Right {
        const char* name;
        REGSAM access;
        bool modify;         // granted after a reset with USERS_MODIFY
        bool readExecute;    // granted after a reset with USERS_READ_EXECUTE
    };
    const Right rights[] = {
        {"query values", KEY_QUERY_VALUE, true, true},
        {"enumerate subkeys", KEY_ENUMERATE_SUB_KEYS, true, true},
        {"read", KEY_READ, true, true},
        {"set values", KEY_SET_VALUE, true, false},
        {"create subkeys", KEY_CREATE_SUB_KEY, true, false},
        {"delete", DELETE, true, false},
        {"read and write", KEY_READ | KEY_WRITE | DELETE, true, false},
        {"change the permissions", WRITE_DAC, false, false},
        {"take the key over", WRITE_OWNER, false, false},
    };
    for (UsersAccess users : {USERS_MODIFY, USERS_READ_EXECUTE}) {
        SCOPED_TRACE(users == USERS_MODIFY ? "modify" : "read and execute");
        // Owned by SYSTEM: Wine would give the Administrators' owner rights to a token that
        // holds that group only as deny-only.
        TestKey key(users == USERS_MODIFY ? "users modify" : "users read");
        ASSERT_EQ(ERROR_SUCCESS, ApplySecurity(key.objectName(), SE_REGISTRY_KEY, "O:SYD:P(A;OICI;KA;;;BA)",
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION));
        {
            RestrictedTokenScope user;
            ASSERT_TRUE(user.active());
            EXPECT_EQ(ERROR_ACCESS_DENIED, key.Open(KEY_READ)) << "a non-administrator is locked out";
        }

        ASSERT_TRUE(AlterAcls(key.objectName().c_str(), SE_REGISTRY_KEY, users));
        const std::string list = ReadSecurity(key.objectName(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION);
        EXPECT_EQ(users == USERS_MODIFY ? kKeySddl : kKeyReadSddl, list);

        RestrictedTokenScope user;
        ASSERT_TRUE(user.active());
        for (const Right& right : rights) {
            SCOPED_TRACE(right.name);
            const bool granted = users == USERS_MODIFY ? right.modify : right.readExecute;
            EXPECT_EQ(granted ? ERROR_SUCCESS : ERROR_ACCESS_DENIED, key.Open(right.access));
            EXPECT_EQ(granted ? 1 : 0, UserAccessCheck(list, SE_REGISTRY_KEY, right.access));
        }
    }
}

TEST_F(AlterAclsKeyTest, AMissingKeyFailsAtTheFirstAttemptWithItsError)
{
    const std::string name = "MACHINE\\Software\\SupportalRepairTest\\no such key";
    EXPECT_FALSE(AlterAcls(name.c_str(), SE_REGISTRY_KEY));
    EXPECT_EQ(std::vector<std::string>{Trace("First SetNamedSecurityInfo call failed: 2, " + name + "\n")},
              trace.lines());
}

// The security calls recorded and answered by the test.
class AlterAclsSeamTest : public ::testing::Test {
protected:
    DebugOutputCapture trace;
    RecordingAclCalls calls;
};

TEST_F(AlterAclsSeamTest, AppliesTheFileListToAFileObject)
{
    const char name[] = "C:\\Program Files\\Velmora Imaging";
    EXPECT_TRUE(AlterAcls(name, SE_FILE_OBJECT));
    ASSERT_EQ(1u, calls.applied.size());
    EXPECT_EQ(name, calls.applied[0].name);
    EXPECT_EQ(SE_FILE_OBJECT, calls.applied[0].type);
    EXPECT_EQ(static_cast<SECURITY_INFORMATION>(DACL_SECURITY_INFORMATION), calls.applied[0].what)
        << "only the list: the owner stays, and the list is not protected, so inherited entries remain";
    EXPECT_EQ("", calls.applied[0].owner);
    EXPECT_EQ(kFileSddl, calls.applied[0].dacl);
    EXPECT_EQ(std::vector<std::string>{Trace(std::string("Changed DACL on ") + name + "\n")},
              trace.lines());
}

TEST_F(AlterAclsSeamTest, TakesOwnershipForTheAdministratorsWhenAccessIsDeniedThenTriesAgain)
{
    const char name[] = "C:\\Client\\locked.dll";
    calls.securityResults = {ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS};

    EXPECT_TRUE(AlterAcls(name, SE_FILE_OBJECT));

    ASSERT_EQ(3u, calls.applied.size());
    EXPECT_EQ(kFileSddl, calls.applied[0].dacl);
    EXPECT_EQ(static_cast<SECURITY_INFORMATION>(OWNER_SECURITY_INFORMATION), calls.applied[1].what);
    EXPECT_EQ(kAdministrators, calls.applied[1].owner);
    EXPECT_EQ(name, calls.applied[1].name);
    EXPECT_EQ(static_cast<SECURITY_INFORMATION>(DACL_SECURITY_INFORMATION), calls.applied[2].what);
    EXPECT_EQ(kFileSddl, calls.applied[2].dacl);
    ASSERT_EQ(2u, calls.privilegeChanges.size());
    EXPECT_EQ(kTakeOwnership, calls.privilegeChanges[0].privilege);
    EXPECT_EQ(static_cast<DWORD>(SE_PRIVILEGE_ENABLED), calls.privilegeChanges[0].attributes);
    EXPECT_EQ(kTakeOwnership, calls.privilegeChanges[1].privilege);
    EXPECT_EQ(0u, calls.privilegeChanges[1].attributes) << "switched off again";
    EXPECT_EQ(std::vector<std::string>{Trace(std::string("Changed DACL on ") + name + "\n")},
              trace.lines());
}

TEST(AlterAclsSeamTableTest, APrivilegeNotAssignedCountsAsSetAndTheOwnerChangeDecides)
{
    struct Case {
        const char* what;
        DWORD ownerResult;
        bool applied;
        std::vector<std::string> traces;
    };
    const char name[] = "MACHINE\\Software\\Velmora Imaging";
    const std::string notHeld = Trace("The token does not hold SeTakeOwnershipPrivilege.\n");
    const Case cases[] = {
        {"the owner change is allowed anyway", ERROR_SUCCESS, true,
         {notHeld, notHeld, Trace(std::string("Changed DACL on ") + name + "\n")}},
        {"the owner change is refused", ERROR_ACCESS_DENIED, false,
         {notHeld, Trace(std::string("Could not set owner. Error: 5, ") + name + "\n"), notHeld}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DebugOutputCapture trace;
        RecordingAclCalls calls;
        calls.securityResults = {ERROR_ACCESS_DENIED, c.ownerResult, ERROR_SUCCESS};
        calls.privilegeAnswers = {{TRUE, ERROR_NOT_ALL_ASSIGNED}, {TRUE, ERROR_NOT_ALL_ASSIGNED}};

        EXPECT_EQ(c.applied, AlterAcls(name, SE_REGISTRY_KEY));
        EXPECT_EQ(c.traces, trace.lines());
        EXPECT_EQ(c.applied ? 3u : 2u, calls.applied.size());
        EXPECT_EQ(2u, calls.privilegeChanges.size()) << "the privilege is switched off on both paths";
    }
}

TEST(AlterAclsSeamTableTest, EveryFailureGivesFalseWithItsTraceAndStopsWhereItShould)
{
    struct Case {
        const char* what;
        std::vector<DWORD> securityResults;
        std::vector<RecordingAclCalls::PrivilegeAnswer> privilegeAnswers;
        size_t appliedCalls;
        size_t privilegeCalls;
        std::vector<std::string> traces;   // after "AlterAcls: "; "%s" stands for the name
    };
    const Case cases[] = {
        {"first attempt fails with another error", {ERROR_FILE_NOT_FOUND}, {}, 1, 0,
         {"First SetNamedSecurityInfo call failed: 2, %s\n"}},
        {"the privilege cannot be switched on", {ERROR_ACCESS_DENIED}, {{FALSE, ERROR_INVALID_HANDLE}}, 1, 1,
         {"AdjustTokenPrivileges error: 6\n", "SetPrivilege(SE_TAKE_OWNERSHIP_NAME) failed.\n"}},
        {"the owner cannot be set", {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED}, {}, 2, 2,
         {"Could not set owner. Error: 5, %s\n"}},
        {"the privilege cannot be switched off", {ERROR_ACCESS_DENIED, ERROR_SUCCESS},
         {{TRUE, ERROR_SUCCESS}, {FALSE, ERROR_INVALID_HANDLE}}, 2, 2,
         {"AdjustTokenPrivileges error: 6\n", "Failed SetPrivilege call unexpectedly.\n"}},
        {"the second attempt fails", {ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED}, {}, 3, 2,
         {"Second SetNamedSecurityInfo call failed: 5, %s\n"}},
    };
    const std::string name = "C:\\Client\\Application\\client.exe";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DebugOutputCapture trace;
        RecordingAclCalls calls;
        calls.securityResults.assign(c.securityResults.begin(), c.securityResults.end());
        calls.privilegeAnswers.assign(c.privilegeAnswers.begin(), c.privilegeAnswers.end());

        EXPECT_FALSE(AlterAcls(name.c_str(), SE_FILE_OBJECT));

        std::vector<std::string> expected;
        for (std::string line : c.traces) {
            const size_t at = line.find("%s");
            if (at != std::string::npos)
                line.replace(at, 2, name);
            expected.push_back(Trace(line));
        }
        EXPECT_EQ(expected, trace.lines());
        EXPECT_EQ(c.appliedCalls, calls.applied.size());
        EXPECT_EQ(c.privilegeCalls, calls.privilegeChanges.size());
    }
}

TEST(SetPrivilegeTest, AnUnknownPrivilegeIsTracedAndRefused)
{
    DebugOutputCapture trace;
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    EXPECT_FALSE(SetPrivilege(token, "SeNoSuchPrivilege", true));
    EXPECT_TRUE(SetPrivilege(token, "SeTakeOwnershipPrivilege", false));
    CloseHandle(token);
    EXPECT_EQ(std::vector<std::string>{Trace("LookupPrivilegeValue error: 1313\n")}, trace.lines());
}

TEST(AclTraceTest, PrefixesAndCutsAt1024Characters)
{
    DebugOutputCapture trace;
    AclTrace("%s %d\n", "short", 7);
    AclTrace("%s", std::string(2000, 'x').c_str());
    ASSERT_EQ(2u, trace.lines().size());
    EXPECT_EQ("AlterAcls: short 7\n", trace.lines()[0]);
    EXPECT_EQ(Trace(std::string(1023 - 11, 'x')), trace.lines()[1]);
}

} // namespace
