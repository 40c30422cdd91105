// Deleting a removal list: files and key trees go, what is already gone is no failure, an
// object that refuses gets its permissions reset for the retry and, when it still survives,
// exactly its old owner and access list back; a read-only file is deleted as Windows allows;
// what fails is traced.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlwapi.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alter_acls.h"
#include "debug_trace.h"
#include "host_command.h"
#include "driver_fixtures.h"
#include "registry_snapshot.h"
#include "removal_delete.h"
#include "removal_list.h"
#include "security_fixtures.h"
#include "test_files.h"
#include "windows_contracts.h"

namespace {

const char kSet[] = "SYSTEM\\ControlSet981";

// Every key a deny-all entry shuts to everyone.
const char kDenyAll[] = "O:BAG:SYD:P(D;;KA;;;WD)";

size_t CountContaining(const std::vector<std::string>& lines, const std::string& text)
{
    size_t count = 0;
    for (const std::string& line : lines)
        count += line.find(text) != std::string::npos;
    return count;
}

class RemovalDeleteTest : public ::testing::Test {
protected:
    std::string Key(const std::string& relative) const { return std::string(kSet) + "\\" + relative; }
    RemovalList AddKey(RemovalList list, const std::string& relative)
    {
        const std::string path = Key(relative);
        const size_t slash = path.rfind('\\');
        return AddKeyRemoval(list, 1, path.substr(0, slash).c_str(), path.substr(slash + 1).c_str());
    }

    RegistryFixture registry;
    InfStoreFixture files;
    DebugOutputCapture traces;

    void SetUp() override { registry.Own(kSet); }
};

TEST_F(RemovalDeleteTest, DeletesFilesAndKeyTreesAndCountsWhatIsGoneAsDeleted)
{
    registry.SetString(Key("Services\\TS220\\Enum"), "0", "USB\\VID_08B1&PID_0008\\1");
    registry.CreateKey(Key("Services\\TS220X"));
    const std::string inf = files.Add("oem980.inf", "[Version]\r\n");
    const std::string pnf = files.Add("oem980.pnf", std::string(8, '\0'));

    RemovalList list = nullptr;
    list = AddFileRemoval(list, 1, inf.c_str());
    list = AddFileRemoval(list, 1, pnf.c_str());
    list = AddFileRemoval(list, 1, (InfFolder() + "\\oem989.inf").c_str());   // never there
    list = AddKey(list, "Services\\TS220");
    list = AddKey(list, "Services\\TSUSB2");                                 // never there
    DeleteRemovalList(list);
    EXPECT_FALSE(FileExists(inf));
    EXPECT_FALSE(FileExists(pnf));
    EXPECT_FALSE(KeyExists(Key("Services\\TS220")));
    EXPECT_TRUE(KeyExists(Key("Services\\TS220X")));
    EXPECT_TRUE(KeyExists(Key("Services")));

    DeleteRemovalList(list);   // the confirm dialog deletes twice: the second pass is quiet
    EXPECT_EQ(0u, CountContaining(traces.lines(), "Failed to delete"));
    FreeRemovalList(list);
}

TEST_F(RemovalDeleteTest, RefusingKeyIsResetForTheRetryAndDeleted)
{
    registry.CreateKey(Key("Enum\\usb\\Vid_08b1&Pid_0008\\5&1"));
    SetKeySecurity(Key("Enum\\usb\\Vid_08b1&Pid_0008"), kDenyAll);
    ASSERT_EQ(ERROR_ACCESS_DENIED,
              SHDeleteKeyA(HKEY_LOCAL_MACHINE, Key("Enum\\usb\\Vid_08b1&Pid_0008").c_str()));

    RemovalList list = AddKey(nullptr, "Enum\\usb\\Vid_08b1&Pid_0008");
    DeleteRemovalList(list);
    FreeRemovalList(list);
    EXPECT_FALSE(KeyExists(Key("Enum\\usb\\Vid_08b1&Pid_0008")));
    EXPECT_TRUE(KeyExists(Key("Enum\\usb")));
    EXPECT_TRUE(traces.Contains("Changed DACL on MACHINE\\" + Key("Enum\\usb\\Vid_08b1&Pid_0008")));
    EXPECT_EQ(0u, CountContaining(traces.lines(), "Failed to delete"));
}

TEST_F(RemovalDeleteTest, KeyThatSurvivesTheRetryGetsItsPermissionsBack)
{
    // A protected subkey shuts everyone out: the tree cannot go even after the reset.
    const std::string target = Key("Services\\TS220");
    registry.SetString(target, "ImagePath", "system32\\drivers\\ts220.sys");
    registry.CreateKey(target + "\\Locked");
    SetKeySecurity(target, "O:BAG:SYD:P(A;;KA;;;BA)(A;;KR;;;WD)");
    SetKeySecurity(target + "\\Locked", kDenyAll);
    Snapshot before;
    SnapshotKeyTree(target, before);

    RemovalList list = AddKey(nullptr, "Services\\TS220");
    DeleteRemovalList(list);
    FreeRemovalList(list);

    Snapshot after;
    SnapshotKeyTree(target, after);
    const SnapshotDiff diff = CompareSnapshots(before, after);
    EXPECT_TRUE(diff.removed.empty() && diff.added.empty() && diff.changed.empty())
        << "changed: " << (diff.changed.empty() ? "" : diff.changed[0]);
    EXPECT_TRUE(traces.Contains("Changed DACL on MACHINE\\" + target)) << "the reset was tried";
    EXPECT_TRUE(traces.Contains("Failed to delete " + target + ", error code 5.\n"));
}

TEST_F(RemovalDeleteTest, RefusingFileIsResetForTheRetryAndDeleted)
{
    const std::string inf = files.Add("oem981.inf", "[Version]\r\n");
    WindowsContracts contracts;   // the file's access list refuses the delete, as Windows enforces it
    ASSERT_TRUE(contracts.Checks("DeleteFileA") && contracts.Checks("CreateFileA"));
    contracts.DenyDelete(inf);
    ASSERT_FALSE(DeleteFileA(inf.c_str()));
    ASSERT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());

    RemovalList list = AddFileRemoval(nullptr, 1, inf.c_str());
    DeleteRemovalList(list);
    FreeRemovalList(list);
    EXPECT_FALSE(FileExists(inf));
    EXPECT_TRUE(traces.Contains("Changed DACL on " + inf));
}

// A file whose list shuts the administrator out of even reading it: ownership is taken first,
// then its list is saved, reset and the file deleted.
TEST_F(RemovalDeleteTest, FileWhoseSecurityCannotBeReadIsTakenOverFirst)
{
    const std::string inf = files.Add("oem986.inf", "[Version]\r\n");
    WindowsContracts contracts;   // Windows enforces file access lists; Wine does not for root
    ASSERT_TRUE(contracts.Checks("GetSecurityInfo") && contracts.Checks("CreateFileA"));
    contracts.DenyDelete(inf);
    contracts.DenyReadingSecurity(inf);

    RemovalList list = AddFileRemoval(nullptr, 1, inf.c_str());
    DeleteRemovalList(list);
    FreeRemovalList(list);
    EXPECT_FALSE(FileExists(inf));
    EXPECT_EQ(0u, CountContaining(traces.lines(), "Cannot read the permissions"));
    EXPECT_TRUE(traces.Contains("Changed DACL on " + inf));
}

// Security calls that record what is applied and change nothing, so that the reset cannot
// make a read-only file deletable and the restore can be seen.
struct RecordedCall {
    std::string name;        // the name given, or the final path of the handle given
    bool throughHandle;
    SECURITY_INFORMATION what;
    std::string owner;
    std::string group;
    bool hasDacl;
    bool protectedDacl;
};
std::vector<RecordedCall> t_calls;

std::string SidText(PSID sid)
{
    char* text = nullptr;
    if (!sid || !ConvertSidToStringSidA(sid, &text))
        return "";
    std::string result = text;
    LocalFree(text);
    return result;
}

DWORD WINAPI RecordSecurity(LPSTR name, SE_OBJECT_TYPE, SECURITY_INFORMATION what, PSID owner,
                            PSID group, PACL dacl, PACL)
{
    t_calls.push_back({name, false, what, SidText(owner), SidText(group), dacl != nullptr, false});
    return ERROR_SUCCESS;
}

BOOL WINAPI RecordHandleSecurity(HANDLE handle, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor)
{
    PSID owner = nullptr;
    PSID group = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    GetSecurityDescriptorGroup(descriptor, &group, &defaulted);
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    char path[MAX_PATH + 8] = "";
    GetFinalPathNameByHandleA(handle, path, sizeof path, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    const std::string name = strncmp(path, "\\\\?\\", 4) == 0 ? path + 4 : path;
    t_calls.push_back({name, true, what, SidText(owner), SidText(group), present && dacl != nullptr,
                       (control & SE_DACL_PROTECTED) != 0});
    return TRUE;
}

BOOL WINAPI GrantPrivilege(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES, PDWORD)
{
    return TRUE;
}

const AclCalls kRecordingCalls = {RecordSecurity, GrantPrivilege, RecordHandleSecurity};

TEST_F(RemovalDeleteTest, FileThatSurvivesTheRetryGetsItsOwnerAndListBack)
{
    const std::string inf = files.Add("oem982.inf", "[Version]\r\n");
    WindowsContracts contracts;
    ASSERT_TRUE(contracts.Checks("CreateFileA"));
    contracts.DenyDelete(inf);   // and the recorded reset below changes nothing
    std::string name = inf;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr;
    PSID group = nullptr;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              GetNamedSecurityInfoA(&name[0], SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                                    &owner, &group, nullptr, nullptr, &descriptor));
    const std::string ownerText = SidText(owner);
    const std::string groupText = SidText(group);
    LocalFree(descriptor);

    t_calls.clear();
    SetAclCalls(&kRecordingCalls);
    RemovalList list = AddFileRemoval(nullptr, 1, inf.c_str());
    DeleteRemovalList(list);
    FreeRemovalList(list);
    SetAclCalls(nullptr);

    EXPECT_TRUE(FileExists(inf));
    ASSERT_EQ(2u, t_calls.size()) << "the reset, then the restore";
    for (const RecordedCall& call : t_calls) {
        EXPECT_EQ(0, _stricmp(inf.c_str(), call.name.c_str())) << call.name;   // as the file system spells it
        EXPECT_TRUE(call.throughHandle) << "never by name";
    }
    EXPECT_EQ(static_cast<SECURITY_INFORMATION>(DACL_SECURITY_INFORMATION), t_calls[0].what);
    EXPECT_EQ(static_cast<SECURITY_INFORMATION>(OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION
                                                | DACL_SECURITY_INFORMATION),
              t_calls[1].what);
    EXPECT_EQ(ownerText, t_calls[1].owner);
    EXPECT_EQ(groupText, t_calls[1].group);
    EXPECT_TRUE(t_calls[1].hasDacl);
    EXPECT_FALSE(t_calls[1].protectedDacl) << "its protection as it was";
    EXPECT_TRUE(traces.Contains("Failed to delete " + inf + ", error code 5.\n"));
}

// Windows keeps a read-only file whatever its access list grants (Wine deletes it once the
// list is reset): the attribute goes for the delete and comes back on a file that stays.
TEST_F(RemovalDeleteTest, ReadOnlyFileLosesTheAttributeForTheDeleteAndKeepsItWhenItStays)
{
    WindowsContracts contracts;
    ASSERT_TRUE(contracts.Checks("SetFileInformationByHandle"));
    const std::string gone = files.Add("oem984.inf", "[Version]\r\n");
    const std::string held = files.Add("oem985.inf", "[Version]\r\n");
    contracts.MarkReadOnly(gone);
    contracts.MarkReadOnly(held);
    // Held open without delete sharing, so the delete fails for another reason than the attribute.
    HANDLE open = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, open);

    t_calls.clear();
    SetAclCalls(&kRecordingCalls);
    RemovalList list = AddFileRemoval(AddFileRemoval(nullptr, 1, gone.c_str()), 1, held.c_str());
    DeleteRemovalList(list);
    FreeRemovalList(list);
    SetAclCalls(nullptr);
    CloseHandle(open);

    EXPECT_FALSE(FileExists(gone)) << "deleted at the first try";
    EXPECT_TRUE(FileExists(held));
    EXPECT_NE(0u, GetFileAttributesA(held.c_str()) & FILE_ATTRIBUTE_READONLY) << "the attribute is back";
    EXPECT_TRUE(t_calls.empty()) << "no access list was touched";
    EXPECT_EQ(0u, CountContaining(traces.lines(), "Failed to delete " + gone));
    EXPECT_EQ(1u, CountContaining(traces.lines(), "Failed to delete " + held)) << "the sharing violation";
    SetFileAttributesA(held.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(RemovalDeleteTest, ObjectDeletedAtTheFirstTryKeepsItsPermissionsUntouched)
{
    registry.CreateKey(Key("Services\\TS220"));
    const std::string inf = files.Add("oem983.inf", "[Version]\r\n");
    t_calls.clear();
    SetAclCalls(&kRecordingCalls);
    RemovalList list = AddKey(AddFileRemoval(nullptr, 1, inf.c_str()), "Services\\TS220");
    DeleteRemovalList(list);
    FreeRemovalList(list);
    SetAclCalls(nullptr);
    EXPECT_TRUE(t_calls.empty());
    EXPECT_FALSE(FileExists(inf));
    EXPECT_FALSE(KeyExists(Key("Services\\TS220")));
}

TEST_F(RemovalDeleteTest, FileOutsideTheWindowsFolderIsNeverDeleted)
{
    TempFolder folder("outside");
    const std::string outside = folder / "tsusb2.sys";
    WriteTextFile(outside, "driver");
    // Only a list built by hand can hold such a path: AddFileRemoval refuses it.
    RemovalItem item{outside, REMOVAL_FILE, 1, nullptr, 0};
    RemovalItem escaping{InfFolder() + "\\..\\..\\" + outside.substr(3), REMOVAL_FILE, 1, &item, 0};
    DeleteRemovalList(&escaping);
    EXPECT_TRUE(FileExists(outside));
    EXPECT_TRUE(traces.Contains("Refused to delete " + outside));
}

// A removal item that passes the check by name but whose file has become a link to a file
// outside the Windows folder (a Unix symbolic link made on the host: Wine makes none) leaves
// the outside file alone. Windows opens the link itself and removes only it; Wine opens the
// link's target, so there only the check of the handle's final path keeps the delete off it.
TEST_F(RemovalDeleteTest, FileThatLeadsOutsideTheWindowsFolderByTheDeleteIsLeftAlone)
{
    TempFolder folder("outside");
    const std::string outside = folder / "tsusb2.sys";
    WriteTextFile(outside, "driver");
    const std::string link = InfFolder() + "\\oem987.inf";
    const std::string unixLink = UnixPath(InfFolder()) + "/oem987.inf";
    ASSERT_NE("/oem987.inf", unixLink);
    ASSERT_TRUE(MakeHostSymlink(link, outside));
    RemovalList list = AddFileRemoval(nullptr, 1, link.c_str());
    ASSERT_NE(nullptr, list) << "the name lies inside the Windows folder";

    DeleteRemovalList(list);
    FreeRemovalList(list);

    const HostResult linkStays = RunHostCommand("test -L " + ShellQuote(unixLink));
    RunHostCommand("rm -f " + ShellQuote(unixLink));
    EXPECT_TRUE(FileExists(outside));
    EXPECT_EQ("driver", ReadTextFile(outside));
    ASSERT_TRUE(linkStays.finished);
    // Refused (the link stays) or the link alone removed; never the outside file.
    EXPECT_EQ(linkStays.exitCode == 0, traces.Contains("Refused to delete " + link + ": it leads to "));
}

TEST(DebugTrace, FormatsIntoOneDebuggerLineCutAt1024Characters)
{
    DebugOutputCapture traces;
    DebugTrace("dpinst %s exit code = %08x\n", "oem1.inf", 0x40000000u);
    DebugTrace("%s", std::string(2000, 'a').c_str());
    const std::vector<std::string> lines = traces.lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("dpinst oem1.inf exit code = 40000000\n", lines[0]);
    EXPECT_EQ(std::string(1023, 'a'), lines[1]);
}

} // namespace
