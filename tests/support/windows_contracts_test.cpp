// The Windows rules of WindowsContracts: each is refused while the helper lives and accepted
// once the rule is met or the helper is gone, and Wine's own leniency is measured beside it,
// so that a rule whose leniency Wine loses shows here.
#include "windows_contracts.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "alter_acls.h"
#include "host_command.h"
#include "security_fixtures.h"
#include "test_files.h"

namespace {

// Empties the clipboard opened with `owner` and offers a text; whether it was accepted, and
// the error when not.
__attribute__((noinline)) bool OfferText(HWND owner, DWORD* error)
{
    bool opened = false;
    for (int attempt = 0; attempt < 100 && !(opened = OpenClipboard(owner) != FALSE); ++attempt)
        Sleep(20);
    if (!opened) {
        *error = GetLastError();
        return false;
    }
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 2);
    memcpy(GlobalLock(memory), "x", 2);
    GlobalUnlock(memory);
    SetLastError(0);
    const bool accepted = SetClipboardData(CF_TEXT, memory) != nullptr;
    *error = GetLastError();
    if (!accepted)
        GlobalFree(memory);
    CloseClipboard();
    return accepted;
}

// Takes turns on the clipboard with the other tests that use it.
class ClipboardTurn {
public:
    ClipboardTurn() : m_turn(CreateMutexA(nullptr, FALSE, "Local\\SupportalClipboardTests"))
    {
        const DWORD wait = m_turn ? WaitForSingleObject(m_turn, 60000) : WAIT_FAILED;
        m_owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
    ~ClipboardTurn()
    {
        if (m_owned)
            ReleaseMutex(m_turn);
        if (m_turn)
            CloseHandle(m_turn);
    }
    bool owned() const { return m_owned; }

private:
    HANDLE m_turn;
    bool m_owned = false;
};

TEST(WindowsContractsTest, ClipboardEmptiedWithoutOwnerRefusesData)
{
    ClipboardTurn turn;
    ASSERT_TRUE(turn.owned());
    DWORD error = 0;
    EXPECT_TRUE(OfferText(nullptr, &error)) << "measured: Wine accepts it (Windows does not)";
    HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    {
        WindowsContracts contracts;
        ASSERT_TRUE(contracts.Checks("SetClipboardData"));
        EXPECT_FALSE(OfferText(nullptr, &error));
        EXPECT_EQ(static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN), error);
        EXPECT_TRUE(OfferText(owner, &error)) << "with an owner";
        EXPECT_FALSE(OfferText(nullptr, &error)) << "again after a copy with an owner";
    }
    EXPECT_TRUE(OfferText(nullptr, &error)) << "the real import is back";
    DestroyWindow(owner);
}

// The checked calls go through functions of their own: the compiler may keep an import's
// address from before the patch for the rest of one function.
__attribute__((noinline)) BOOL DeleteNamed(const std::string& path)
{
    return DeleteFileA(path.c_str());
}
__attribute__((noinline)) DWORD AttributesOf(const std::string& path)
{
    return GetFileAttributesA(path.c_str());
}
__attribute__((noinline)) BOOL SetAttributesOf(const std::string& path, DWORD attributes)
{
    return SetFileAttributesA(path.c_str(), attributes);
}
__attribute__((noinline)) void ResetAccessList(const std::string& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL acl = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return;
    SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, acl, nullptr);
    LocalFree(descriptor);
}

TEST(WindowsContractsTest, ReadOnlyFileIsNotDeletedUntilTheAttributeIsCleared)
{
    TempFolder folder;
    const std::string measured = folder / "measured.sys";
    const std::string checked = folder / "checked.sys";
    WriteTextFile(measured, "x");
    WriteTextFile(checked, "x");

    // Measured: under Wine a new access list clears the read-only attribute (it is the Unix
    // write permission), so a delete after a reset goes through; Windows keeps the attribute.
    ASSERT_TRUE(SetAttributesOf(measured, FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(DeleteNamed(measured));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError()) << "the attribute alone is enforced";
    ResetAccessList(measured);
    const bool wineCleared = !(AttributesOf(measured) & FILE_ATTRIBUTE_READONLY);
    RecordProperty("wine_clears_read_only_with_the_access_list", wineCleared ? "yes" : "no");
    printf("measured: a new access list %s the read-only attribute\n", wineCleared ? "clears" : "keeps");
    SetAttributesOf(measured, FILE_ATTRIBUTE_NORMAL);

    WindowsContracts contracts;
    ASSERT_TRUE(contracts.Checks("DeleteFileA") && contracts.Checks("SetFileAttributesA"));
    contracts.MarkReadOnly(checked);
    ResetAccessList(checked);
    EXPECT_NE(0u, AttributesOf(checked) & FILE_ATTRIBUTE_READONLY) << "kept, as on Windows";
    EXPECT_FALSE(DeleteNamed(checked));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(FileExists(checked));
    ASSERT_TRUE(SetAttributesOf(checked, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(0u, AttributesOf(checked) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(DeleteNamed(checked)) << "deleted once the attribute is cleared";

    const std::string denied = folder / "denied.sys";
    WriteTextFile(denied, "x");
    contracts.DenyDelete(denied);
    EXPECT_FALSE(DeleteNamed(denied));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_FALSE(SetAttributesOf(denied, FILE_ATTRIBUTE_NORMAL));
    ResetAccessList(denied);
    EXPECT_TRUE(DeleteNamed(denied)) << "deleted once it has a new access list";
}

// SetNamedSecurityInfoA through the test program's import as it is now (a call inlined here
// could keep the address the import held before WindowsContracts patched it).
__attribute__((noinline)) DWORD SetListByName(const std::string& path, PACL acl)
{
    std::string name = path;
    return SetNamedSecurityInfoA(&name[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
}

// Measured: Wine sets a folder's list on the folder alone. Checked: under the rule, the list
// is passed on by name to what lies inside, hard-linked files included (their mode bits are
// their file's), but not through a link to a folder; a list set on a handle stays on its
// object, as on Windows.
TEST(WindowsContractsTest, AFolderListIsPassedOnToWhatLiesInside)
{
    TempFolder folder("contracts lists");
    const std::string outside = folder / "outside";
    WriteTestFile(outside + "\\program.exe", 2);
    WriteTestFile(outside + "\\linked\\l.txt", 1);
    const std::string measured = folder / "measured";
    const std::string checked = folder / "checked";
    for (const std::string& tree : {measured, checked})
        WriteTestFile(tree + "\\sub\\inside.txt", 1);
    ASSERT_TRUE(MakeHostHardLink(checked + "\\hard.exe", outside + "\\program.exe"));
    ASSERT_TRUE(MakeHostSymlink(checked + "\\link", outside + "\\linked"));
    const HostResult modes = RunHostCommand("chmod 604 " + ShellQuote(UnixPath(measured + "\\sub\\inside.txt")) + " "
                                            + ShellQuote(UnixPath(checked + "\\sub\\inside.txt")) + " "
                                            + ShellQuote(UnixPath(outside + "\\program.exe")) + " "
                                            + ShellQuote(UnixPath(outside + "\\linked\\l.txt")));
    ASSERT_TRUE(modes.finished && modes.exitCode == 0) << modes.output;
    PACL acl = BuildResetAcl(SE_FILE_OBJECT, USERS_MODIFY);
    ASSERT_NE(nullptr, acl);

    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetListByName(measured, acl));
    const bool winePassesOn = HostModes(measured).at("sub/inside.txt") != "0604";
    RecordProperty("wine_passes_a_folder_list_on", winePassesOn ? "yes" : "no");
    printf("measured: Wine %s a folder's list on to the files inside\n", winePassesOn ? "passes" : "does not pass");

    {
        WindowsContracts contracts;
        ASSERT_TRUE(contracts.Checks("SetNamedSecurityInfoA"));
        HANDLE handle = CreateFileA(checked.c_str(), READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, handle);
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetHandleSecurity(handle, DACL_SECURITY_INFORMATION, nullptr,
                                                                       nullptr, acl));
        CloseHandle(handle);
        EXPECT_EQ("0604", HostModes(checked).at("sub/inside.txt")) << "a list set on a handle stays there";

        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetListByName(checked, acl));
        EXPECT_NE("0604", HostModes(checked).at("sub/inside.txt")) << "passed on by name";
        const auto outsideModes = HostModes(outside);
        EXPECT_NE("0604", outsideModes.at("program.exe")) << "through the hard link, as on Windows";
        EXPECT_EQ("0604", outsideModes.at("linked/l.txt")) << "not through the link to a folder";
    }
    LocalFree(acl);
    RunHostCommand("rm -f " + ShellQuote(UnixPath(checked + "\\link")));
}

// Makes `folder` with `attributes`; not inlined, so that each call reads the import entry anew
// (the compiler may keep the entry of an earlier call, from before the contracts patched it).
__attribute__((noinline)) bool MakeFolder(const std::string& folder, SECURITY_ATTRIBUTES* attributes)
{
    return CreateDirectoryA(folder.c_str(), attributes) != FALSE;
}

// Measured: Wine reads back a list made up from the mode bits a folder's list became. Checked:
// under the rule the owner and list given at creation are read back on a handle, until a new
// list is set on the folder.
TEST(WindowsContractsTest, AFolderKeepsTheSecurityItWasMadeWith)
{
    TempFolder folder("contracts creation");
    const char sddl[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes = { sizeof attributes, descriptor, FALSE };
    const std::string measured = folder / "measured";
    const std::string checked = folder / "checked";
    ASSERT_TRUE(MakeFolder(measured, &attributes));
    const std::string wineReads = ReadSecurityOnHandle(measured);
    RecordProperty("wine_reads_back", wineReads);
    printf("measured: Wine reads back %s for %s\n", wineReads.c_str(), sddl);
    {
        WindowsContracts contracts;
        ASSERT_TRUE(contracts.Checks("CreateDirectoryA"));
        ASSERT_TRUE(MakeFolder(checked, &attributes));
        EXPECT_EQ(sddl, ReadSecurityOnHandle(checked));
        PACL acl = BuildResetAcl(SE_FILE_OBJECT, USERS_MODIFY);
        ASSERT_NE(nullptr, acl);
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetListByName(checked, acl));
        EXPECT_NE(sddl, ReadSecurityOnHandle(checked)) << "a new list replaces the one given";
        LocalFree(acl);
    }
    LocalFree(descriptor);
}

// Opens `path` for its list as the tests of the lists do. Not inlined: the compiler may keep an
// import's address from before the contracts were put in place.
__attribute__((noinline)) HANDLE OpenForList(const std::string& path, DWORD* error)
{
    HANDLE handle = CreateFileA(path.c_str(), READ_CONTROL | WRITE_DAC, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    *error = GetLastError();
    return handle;
}

// Creates `path` while this thread acts with `token`; whether it was created, and the error.
__attribute__((noinline)) bool CreateActingAs(HANDLE token, const std::string& path, DWORD* error)
{
    SetThreadToken(nullptr, token);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    *error = GetLastError();
    RevertToSelf();
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// A folder whose list keeps the administrators out: Wine lets root open it for its list all
// the same (measured); the contract refuses until the backup and restore privileges are
// enabled for an open with backup semantics, or the Administrators own it, and reads back the
// owner and list set on a handle.
TEST(WindowsContractsTest, AListThatKeepsAdministratorsOutRefusesTheirOpens)
{
    TempFolder folder("contracts locked");
    const std::string locked = folder / "locked";
    CreateFolders(locked);
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              ApplySecurity(locked, SE_FILE_OBJECT, "D:P(D;OICI;FA;;;BA)", DACL_SECURITY_INFORMATION));
    DWORD error = 0;
    HANDLE wine = OpenForList(locked, &error);
    RecordProperty("wine_opens_a_list_denying_administrators", wine != INVALID_HANDLE_VALUE ? "yes" : "no");
    printf("measured: Wine %s a folder whose list denies the Administrators\n",
           wine != INVALID_HANDLE_VALUE ? "opens" : "refuses");
    if (wine != INVALID_HANDLE_VALUE)
        CloseHandle(wine);
    WindowsContracts contracts;
    ASSERT_TRUE(contracts.Checks("CreateFileA"));
    contracts.DenyAdministrators(locked, "O:S-1-5-21-7-7-7-1001D:P(D;OICI;FA;;;BA)");
    // The privileges are off in a copy of the process's token that this thread acts with.
    HANDLE process = nullptr;
    HANDLE copy = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &process));
    ASSERT_TRUE(DuplicateTokenEx(process, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation, &copy));
    CloseHandle(process);
    ASSERT_TRUE(AdjustTokenPrivileges(copy, TRUE, nullptr, 0, nullptr, nullptr));
    ASSERT_TRUE(SetThreadToken(nullptr, copy));
    HANDLE refused = OpenForList(locked, &error);
    RevertToSelf();
    CloseHandle(copy);
    EXPECT_EQ(INVALID_HANDLE_VALUE, refused);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), error);
    ASSERT_EQ("error 5", ReadSecurityOnHandle(locked));
    HANDLE privileged = INVALID_HANDLE_VALUE;
    {
        HANDLE token = nullptr;
        ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
        SetPrivilege(token, SE_BACKUP_NAME, true);
        SetPrivilege(token, SE_RESTORE_NAME, true);
        privileged = OpenForList(locked, &error);
        CloseHandle(token);
    }
    ASSERT_NE(INVALID_HANDLE_VALUE, privileged) << "backup semantics with the backup and restore privileges";
    PACL acl = BuildResetAcl(SE_FILE_OBJECT, USERS_MODIFY);
    ASSERT_NE(nullptr, acl);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), SetHandleSecurity(privileged, DACL_SECURITY_INFORMATION, nullptr,
                                                                   nullptr, acl));
    CloseHandle(privileged);
    LocalFree(acl);
    EXPECT_EQ("O:S-1-5-21-7-7-7-1001D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1301bf;;;AU)",
              ReadSecurityOnHandle(locked));
}

// A thread that acts as a non-administrator: Wine creates files for it wherever root may
// (measured); the contract refuses the creation in a folder such a user may not write. A
// thread impersonating an identification token opens nothing.
TEST(WindowsContractsTest, AThreadActingAsAUserCreatesOnlyWhatThatUserMay)
{
    TempFolder folder("contracts user");
    const std::string program = folder / "Program";
    CreateFolders(program);
    HANDLE user = NewRestrictedToken();
    ASSERT_NE(nullptr, user);
    auto createAsUser = [&](const std::string& path, DWORD* error) { return CreateActingAs(user, path, error); };
    DWORD error = 0;
    const bool wineCreates = createAsUser(program + "\\measured.txt", &error);
    RecordProperty("wine_creates_as_a_restricted_user", wineCreates ? "yes" : "no");
    printf("measured: Wine %s a file for a thread acting as a non-administrator\n", wineCreates ? "creates" : "refuses");
    {
        WindowsContracts contracts;
        contracts.DenyUserWrites(program);
        EXPECT_FALSE(createAsUser(program + "\\checked.txt", &error));
        EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), error);
        EXPECT_TRUE(createAsUser(folder / "mine.txt", &error)) << "elsewhere the user may";
        HANDLE identification = nullptr;
        ASSERT_TRUE(DuplicateToken(user, SecurityIdentification, &identification));
        EXPECT_FALSE(CreateActingAs(identification, folder / "identified.txt", &error));
        CloseHandle(identification);
        EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_IMPERSONATION_LEVEL), error);
    }
    EXPECT_FALSE(FileExists(program + "\\checked.txt"));
    CloseHandle(user);
}

} // namespace
