// The run folder on real folders: made new below the Windows folder's Temp under a name no
// one can foresee, with the access list of SYSTEM and the Administrators alone (read back on a
// handle, and what it lets a user without administrator rights do), held against renaming
// while it lives, active for the run's paths, and removed with everything in it; a file still
// held keeps it until RemoveLeftRunFolders.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "folder_tree.h"
#include "run_folder.h"
#include "security_fixtures.h"
#include "test_files.h"
#include "wellknown_paths.h"
#include "windows_contracts.h"

namespace {

std::string WindowsTemp()
{
    char windows[MAX_PATH];
    GetSystemWindowsDirectoryA(windows, sizeof windows);
    return LongFullPath((std::string(windows) + "\\Temp").c_str());
}

// The run folders in the Windows folder's Temp.
std::vector<std::string> RunFoldersThere()
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((WindowsTemp() + "\\Supportal-{*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

// The folder's owner, whether its list is protected from what the folder above passes on, and
// each entry of the list (kind, inheritance, access mask, SID), read through a handle opened on
// the folder as itself: one line each.
std::vector<std::string> SecurityReadOnHandle(const std::string& path)
{
    HANDLE folder = CreateFileA(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return {"open: error " + std::to_string(GetLastError())};
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &dacl, nullptr, &descriptor);
    CloseHandle(folder);
    if (error != ERROR_SUCCESS)
        return {"read: error " + std::to_string(error)};
    auto sidText = [](PSID sid) {
        char* text = nullptr;
        if (!sid || !ConvertSidToStringSidA(sid, &text))
            return std::string("<none>");
        const std::string result = text;
        LocalFree(text);
        return result;
    };
    std::vector<std::string> lines = {"owner " + sidText(owner)};
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    lines.push_back((control & SE_DACL_PROTECTED) ? "list protected" : "list inherits");
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) {
            lines.push_back("entry " + std::to_string(i) + ": unreadable");
            continue;
        }
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(ace);
        // Allowed and denied entries share one layout: the mask, then the SID.
        const ACCESS_ALLOWED_ACE* entry = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        char line[160];
        snprintf(line, sizeof line, "%s flags 0x%02x mask 0x%08lx ",
                 header->AceType == ACCESS_ALLOWED_ACE_TYPE ? "allow"
                 : header->AceType == ACCESS_DENIED_ACE_TYPE ? "deny" : "other",
                 header->AceFlags, static_cast<unsigned long>(entry->Mask));
        lines.push_back(line + sidText(const_cast<DWORD*>(&entry->SidStart)));
    }
    LocalFree(descriptor);
    return lines;
}

TEST(RunFolderTest, IsMadeNewUnderTheWindowsTempActiveForTheRunAndGoesWithEverythingInIt)
{
    ASSERT_EQ("", ActiveRunFolder());
    const std::vector<std::string> before = RunFoldersThere();
    std::string first;
    std::string second;
    {
        RunFolder folder;
        ASSERT_TRUE(folder.ok()) << folder.error();
        first = folder.path();
        const std::string prefix = WindowsTemp() + "\\Supportal-{";
        EXPECT_EQ(0, _strnicmp(first.c_str(), prefix.c_str(), prefix.size())) << first;
        EXPECT_EQ(prefix.size() + 37, first.size()) << "128 bits as a GUID's text: " << first;
        EXPECT_EQ(first, ActiveRunFolder());
        EXPECT_EQ(first + "\\client-HKLM.reg", RunFilePath("client-HKLM.reg"));
        char path[MAX_PATH];
        EXPECT_EQ(first + "\\SupportalUpload.tar", GetWellKnownPath(PATH_UPLOAD_ARCHIVE, path, sizeof path));
        EXPECT_EQ(first + "\\DirReport.xml", GetWellKnownPath(PATH_DIR_REPORT, path, sizeof path));

        // Held without delete sharing: no one renames it or swaps it while the run lives.
        EXPECT_FALSE(MoveFileA(first.c_str(), (first + ".moved").c_str()));
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());

        WriteTextFile(first + "\\Application.evt", "backup");
        WriteTextFile(first + "\\inner\\deeper\\file.txt", "x");
        WriteTextFile(first + "\\read-only.xml", "report");
        SetFileAttributesA((first + "\\read-only.xml").c_str(), FILE_ATTRIBUTE_READONLY);
        {
            RunFolder another;
            ASSERT_TRUE(another.ok()) << another.error();
            second = another.path();
            EXPECT_NE(first, second) << "each run has a folder of its own";
            EXPECT_EQ(before.size() + 2, RunFoldersThere().size()) << "one folder made for each";
            EXPECT_EQ(second, ActiveRunFolder());
        }
        EXPECT_FALSE(FileExists(second));
        EXPECT_EQ(first, ActiveRunFolder()) << "the one active before is active again";
    }
    EXPECT_FALSE(FileExists(first)) << "gone with its contents";
    EXPECT_EQ(before, RunFoldersThere()) << "nothing left behind";
    EXPECT_EQ("", ActiveRunFolder());
    EXPECT_TRUE(RemoveLeftRunFolders());
}

TEST(RunFolderTest, WithoutARunFolderItsPathsAreRefusedNotPlacedElsewhere)
{
    ASSERT_EQ("", ActiveRunFolder());
    char path[MAX_PATH];
    for (DWORD id : {PATH_DIR_REPORT, PATH_PROCESS_REPORT, PATH_APPLICATION_REPORT, PATH_PRINTER_REPORT,
                     PATH_UPLOAD_ARCHIVE}) {
        SCOPED_TRACE(id);
        try {
            GetWellKnownPath(id, path, sizeof path);
            ADD_FAILURE() << "no exception, got " << path;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ("No run folder for ID_FILENAME value " + std::to_string(id), error.what());
        }
    }
    EXPECT_THROW(RunFilePath("system.reg"), std::runtime_error);
}

// The folder is made with its list in the same call. Windows keeps the list given and enforces
// it for every user; Wine maps file lists onto mode bits, so the windows contracts keep the list
// given at creation for reading back, and what it lets a user without administrator rights do
// is asked of the system's access check.
TEST(RunFolderTest, OnlySystemAndTheAdministratorsMayWriteRenameOrDeleteInIt)
{
    WindowsContracts contracts;
    ASSERT_TRUE(contracts.Checks("CreateDirectoryA"));
    RunFolder folder;
    ASSERT_TRUE(folder.ok()) << folder.error();
    // Owned by the Administrators; nothing inherited from the Temp folder above; full control
    // (0x001f01ff) for SYSTEM and the Administrators, passed on to files (OI, 0x01) and
    // folders (CI, 0x02) inside, and no other entry.
    EXPECT_EQ((std::vector<std::string>{
                  "owner S-1-5-32-544",
                  "list protected",
                  "allow flags 0x03 mask 0x001f01ff S-1-5-18",
                  "allow flags 0x03 mask 0x001f01ff S-1-5-32-544",
              }),
              SecurityReadOnHandle(folder.path()));
    const std::string sddl = ReadSecurityOnHandle(folder.path());
    EXPECT_EQ("O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", sddl);

    const std::string dacl = sddl.substr(sddl.find("D:"));
    const struct { const char* what; DWORD access; } refused[] = {
        {"add a file (plant a link)", FILE_ADD_FILE},
        {"add a folder (plant a junction)", FILE_ADD_SUBDIRECTORY},
        {"delete an entry inside", FILE_DELETE_CHILD},
        {"rename or delete the folder", DELETE},
        {"change its list", WRITE_DAC},
        {"list it", FILE_LIST_DIRECTORY},
    };
    for (const auto& r : refused)
        EXPECT_EQ(0, UserAccessCheck(dacl, SE_FILE_OBJECT, r.access)) << r.what;
    // The same check lets that user in where a list grants the users.
    EXPECT_EQ(1, UserAccessCheck("D:(A;OICI;FA;;;BU)", SE_FILE_OBJECT, FILE_ADD_FILE));
}

TEST(RunFolderTest, AFolderAFileInsideIsStillHeldByIsRemovedOnceItIsLetGo)
{
    std::string path;
    std::unique_ptr<HeldOpen> held;
    {
        RunFolder folder;
        ASSERT_TRUE(folder.ok()) << folder.error();
        path = folder.path();
        WriteTextFile(path + "\\SupportalUpload.tar", "held by an upload that was let go");
        WriteTextFile(path + "\\system.reg", "dump");
        held.reset(new HeldOpen(path + "\\SupportalUpload.tar"));
        ASSERT_TRUE(held->held());
    }
    EXPECT_TRUE(FileExists(path + "\\SupportalUpload.tar"));
    EXPECT_FALSE(RemoveLeftRunFolders()) << "still held";
    held.reset();
    EXPECT_TRUE(RemoveLeftRunFolders());
    EXPECT_FALSE(FileExists(path));
}

// Run by a user without administrator rights the folder could not be given to the
// Administrators, nor written by that user without an entry of its own: it lets that user in,
// besides SYSTEM and the Administrators, and is owned by the user as made.
TEST(RunFolderTest, ARunWithoutAdministratorRightsLetsItsUserIn)
{
    WindowsContracts contracts;
    std::unique_ptr<RunFolder> folder;
    {
        RestrictedTokenScope user;
        ASSERT_TRUE(user.active());
        folder.reset(new RunFolder);
    }
    ASSERT_TRUE(folder->ok()) << folder->error();
    const std::string sddl = ReadSecurityOnHandle(folder->path());
    EXPECT_EQ(std::string::npos, sddl.find("O:BA")) << sddl;
    ASSERT_EQ(0u, sddl.find("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-")) << sddl;
    EXPECT_EQ(1, UserAccessCheck(sddl.substr(sddl.find("D:")), SE_FILE_OBJECT, FILE_ADD_FILE));
}

// At start-up the run folders of instances that are gone (nobody holds them) are removed with
// what is in them; a folder still held without delete sharing, as a live run holds its own, stays,
// and so does the live run's; a name only like a run folder's is not touched.
TEST(RunFolderTest, FoldersOfRunsThatAreGoneAreRemovedAndHeldOnesStay)
{
    const std::string gone = WindowsTemp() + "\\Supportal-{0123ABCD-0000-1111-2222-333344445555}";
    WriteTestFile(gone + "\\dumps\\client-HKLM.reg", 100);
    const std::string held = WindowsTemp() + "\\Supportal-{FEDCBA98-7654-3210-FEDC-BA9876543210}";
    WriteTestFile(held + "\\report.xml", 10);
    const std::string lookalike = WindowsTemp() + "\\Supportal-{not a run folder}";
    WriteTestFile(lookalike + "\\kept.txt", 5);
    RunFolder live;
    ASSERT_TRUE(live.ok()) << live.error();
    WriteTestFile(live.path() + "\\process.xml", 20);

    unsigned removed = 0;
    {
        HANDLE holder = CreateFileA(held.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, holder);
        removed = RemoveGoneRunFolders();
        CloseHandle(holder);
    }

    EXPECT_EQ(1u, removed);
    EXPECT_FALSE(FileExists(gone));
    EXPECT_TRUE(FileExists(held + "\\report.xml"));
    EXPECT_TRUE(FileExists(live.path() + "\\process.xml"));
    EXPECT_TRUE(FileExists(lookalike + "\\kept.txt"));
    EXPECT_TRUE(DeleteFolderTree(held.c_str()));
    EXPECT_TRUE(DeleteFolderTree(lookalike.c_str()));
}

} // namespace
