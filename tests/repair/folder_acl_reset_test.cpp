// ResetFolderTreeAcls on real folders: what each file and folder inside gets (recorded: Wine
// keeps no file lists), links and hard-linked files left as they are, the top reached through
// a link refused, and, with the real calls, files outside reached by hard links and symbolic
// links keeping what Wine keeps of their lists (their mode bits, shared by every name of a
// file), also while a process of the user swaps folders for links during the reset. Folders
// whose lists keep the administrators out, and what the top inherits from the folder above,
// are read back on handles through the Windows contracts (Wine keeps no file lists).
#include <gtest/gtest.h>

#include <stdio.h>
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "debug_output.h"
#include "folder_acl_reset.h"
#include "host_command.h"
#include "security_fixtures.h"
#include "seeded_delays.h"
#include "test_files.h"
#include "windows_contracts.h"

namespace {

// The lists of the data folder's reset, as SDDL: the folder's own, what a folder inside and
// what a file inside inherits from it.
const char kTopSddl[] = "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1301bf;;;AU)";
const char kFolderSddl[] = "D:(A;OICIID;GA;;;SY)(A;OICIID;GA;;;BA)(A;OICIID;0x1301bf;;;AU)";
const char kFileSddl[] = "D:(A;ID;GA;;;SY)(A;ID;GA;;;BA)(A;ID;0x1301bf;;;AU)";

// Makes the folder `path` with the owner and list `sddl` given at its creation (kept and read
// back on its handles while a WindowsContracts object lives).
bool MakeFolderWithSecurity(const std::string& path, const std::string& sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES security = {sizeof security, descriptor, FALSE};
    const bool made = CreateDirectoryA(path.c_str(), &security) != FALSE;
    LocalFree(descriptor);
    return made;
}

// Acts, on this thread, with a copy of the process's token that may take ownership but has
// neither the backup nor the restore privilege enabled: an administrator whose opens a list
// that keeps administrators out refuses. Reverts at the end of scope.
class TakeOwnershipOnly {
public:
    TakeOwnershipOnly()
    {
        HANDLE process = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process))
            return;
        HANDLE copy = nullptr;
        DuplicateTokenEx(process, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation, &copy);
        CloseHandle(process);
        if (!copy)
            return;
        const struct {
            const char* name;
            DWORD attributes;
        } wanted[] = {{SE_BACKUP_NAME, 0}, {SE_RESTORE_NAME, 0}, {SE_TAKE_OWNERSHIP_NAME, SE_PRIVILEGE_ENABLED}};
        for (const auto& privilege : wanted) {
            TOKEN_PRIVILEGES change = {};
            change.PrivilegeCount = 1;
            change.Privileges[0].Attributes = privilege.attributes;
            if (LookupPrivilegeValueA(nullptr, privilege.name, &change.Privileges[0].Luid))
                AdjustTokenPrivileges(copy, FALSE, &change, sizeof change, nullptr, nullptr);
        }
        m_active = SetThreadToken(nullptr, copy) != FALSE;
        CloseHandle(copy);
    }
    ~TakeOwnershipOnly()
    {
        if (m_active)
            RevertToSelf();
    }
    TakeOwnershipOnly(const TakeOwnershipOnly&) = delete;
    TakeOwnershipOnly& operator=(const TakeOwnershipOnly&) = delete;
    bool active() const { return m_active; }

private:
    bool m_active = false;
};

class FolderAclResetTest : public ::testing::Test {
protected:
    // Links are removed on the host: Wine cannot remove a link to a folder.
    void TearDown() override { RunHostCommand("rm -rf " + ShellQuote(UnixPath(root.path()))); }

    // A folder outside the data folder: a program with a mode no reset gives, and a folder of
    // files.
    void MakeOutside()
    {
        WriteTestFile(outside + "\\program.exe", 10);
        WriteTestFile(outside + "\\files\\settings.ini", 3);
        WriteTestFile(outside + "\\files\\deeper\\d.txt", 1);
        for (const char* path : {"program.exe", "files\\settings.ini", "files\\deeper\\d.txt"})
            ASSERT_TRUE(SetHostMode(outside + "\\" + path, "604"));
    }

    TempFolder root{"acl reset"};
    const std::string outside = root / "outside";
    // Its folder above is made by each test, with a list of the test's choosing where it counts.
    const std::string parent = root / "parent";
    const std::string data = parent + "\\Data";
};

TEST_F(FolderAclResetTest, EveryEntryInsideGetsTheInheritedListOnItsOwnHandleAndLinksAreLeft)
{
    WindowsContracts contracts;
    ASSERT_TRUE(MakeFolderWithSecurity(parent, "D:P(A;;FA;;;SY)(A;;FA;;;BA)")) << "passes nothing on";
    MakeOutside();
    WriteTestFile(data + "\\a.db", 1);
    WriteTestFile(data + "\\logs\\b.log", 1);
    WriteTestFile(data + "\\logs\\old\\c.log", 1);
    CreateFolders(data + "\\empty");
    ASSERT_TRUE(MakeHostSymlink(data + "\\linked folder", outside + "\\files"));
    ASSERT_TRUE(MakeHostHardLink(data + "\\hard.exe", outside + "\\program.exe"));
    DebugOutputCapture trace;
    RecordingAclCalls calls;

    const FolderResetOutcome outcome = ResetFolderTreeAcls(data.c_str(), USERS_MODIFY);

    EXPECT_EQ(FOLDER_RESET_DONE, outcome.result);
    EXPECT_EQ(2u, outcome.linksLeft);
    std::map<std::string, std::string> lists;
    for (const AppliedSecurity& call : calls.applied) {
        EXPECT_TRUE(call.throughHandle) << call.name;
        EXPECT_EQ(static_cast<SECURITY_INFORMATION>(DACL_SECURITY_INFORMATION), call.what) << call.name;
        EXPECT_TRUE(lists.emplace(call.name, call.dacl).second) << call.name << " set twice";
    }
    const std::map<std::string, std::string> expected = {
        {data, kTopSddl},
        {data + "\\a.db", kFileSddl},
        {data + "\\logs", kFolderSddl},
        {data + "\\logs\\b.log", kFileSddl},
        {data + "\\logs\\old", kFolderSddl},
        {data + "\\logs\\old\\c.log", kFileSddl},
        {data + "\\empty", kFolderSddl},
    };
    EXPECT_EQ(expected, lists) << "nothing reached through the links, nothing named twice";
    EXPECT_TRUE(trace.Contains("Left " + data + "\\linked folder as it is: it is a link"));
    EXPECT_TRUE(trace.Contains("Left " + data + "\\hard.exe as it is: its file has 2 links"));
}

// A name the code page cannot spell (planted by whoever can write the folder) cannot be opened
// as itself: it keeps its list, the walk goes on past it, and the reset does not say it is done.
TEST_F(FolderAclResetTest, AnEntryTheCodePageCannotNameIsLeftAndTheResetSaysItFailed)
{
    WindowsContracts contracts;
    ASSERT_TRUE(MakeFolderWithSecurity(parent, "D:P(A;;FA;;;SY)(A;;FA;;;BA)"));
    WriteTestFile(data + "\\logs\\b.log", 1);
    WriteTestFile(data + "\\z.db", 1);
    ASSERT_TRUE(PlantUnspellableFile(data + "\\logs"));
    DebugOutputCapture trace;
    RecordingAclCalls calls;

    const FolderResetOutcome outcome = ResetFolderTreeAcls(data.c_str(), USERS_MODIFY);

    EXPECT_EQ(FOLDER_RESET_FAILED, outcome.result);
    EXPECT_EQ(0u, outcome.linksLeft) << "it is no link";
    std::map<std::string, std::string> lists;
    for (const AppliedSecurity& call : calls.applied)
        lists[call.name] = call.dacl;
    const std::map<std::string, std::string> expected = {
        {data, kTopSddl},
        {data + "\\logs", kFolderSddl},
        {data + "\\logs\\b.log", kFileSddl},
        {data + "\\z.db", kFileSddl},
    };
    EXPECT_EQ(expected, lists) << "everything that can be named is reset, the walk going on past it";
    EXPECT_TRUE(trace.Contains("Cannot name 1 entries of " + data + "\\logs in the code page"));
}

// With the real calls, under the rule that Windows passes a folder's list on to everything
// inside (by name, through hard links), which the old reset by name relied on: what lies
// outside keeps its mode bits, what lies inside gets new ones.
TEST_F(FolderAclResetTest, FilesOutsideReachedByLinksKeepTheirListsWhileTheInsideIsReset)
{
    MakeOutside();
    WriteTestFile(data + "\\inside.db", 1);
    WriteTestFile(data + "\\logs\\inside.log", 1);
    for (const char* path : {"inside.db", "logs\\inside.log"})
        ASSERT_TRUE(SetHostMode(data + "\\" + path, "604"));
    ASSERT_TRUE(MakeHostSymlink(data + "\\linked folder", outside + "\\files"));
    ASSERT_TRUE(MakeHostSymlink(data + "\\linked file.ini", outside + "\\files\\settings.ini"));
    ASSERT_TRUE(MakeHostHardLink(data + "\\logs\\hard.exe", outside + "\\program.exe"));
    const auto before = HostModes(outside);
    ASSERT_EQ(6u, before.size());
    WindowsContracts contracts;
    ASSERT_TRUE(contracts.Checks("SetKernelObjectSecurity"));

    const FolderResetOutcome outcome = ResetFolderTreeAcls(data.c_str(), USERS_MODIFY);

    EXPECT_EQ(FOLDER_RESET_DONE, outcome.result);
    EXPECT_EQ(3u, outcome.linksLeft) << "the two symbolic links and the hard link";
    EXPECT_EQ(before, HostModes(outside)) << "the program and the folder outside keep their lists";
    const auto inside = HostModes(data);
    EXPECT_NE("0604", inside.at("inside.db")) << "the reset reached the files inside for real";
    EXPECT_NE("0604", inside.at("logs/inside.log"));
}

TEST_F(FolderAclResetTest, AFolderReachedThroughALinkAboveIsRefusedUntouched)
{
    MakeOutside();
    ASSERT_TRUE(MakeHostSymlink(root / "above", outside));
    const auto before = HostModes(outside);
    DebugOutputCapture trace;

    const FolderResetOutcome outcome = ResetFolderTreeAcls((root / "above\\files").c_str(), USERS_MODIFY);

    EXPECT_EQ(FOLDER_RESET_ELSEWHERE, outcome.result);
    EXPECT_EQ(before, HostModes(outside));
    EXPECT_TRUE(trace.Contains("Refused " + root / "above\\files" + ": it leads to " + outside + "\\files"));
}

TEST_F(FolderAclResetTest, WhatIsNoPlainFolderIsNotReset)
{
    MakeOutside();
    ASSERT_TRUE(MakeHostSymlink(root / "link", outside));
    RecordingAclCalls calls;
    for (const std::string& path : {root / "missing", outside + "\\program.exe", root / "link"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FOLDER_RESET_NOT_A_FOLDER, ResetFolderTreeAcls(path.c_str(), USERS_MODIFY).result);
    }
    EXPECT_TRUE(calls.applied.empty());
}

// The broken case the reset exists for: a folder owned by a user, whose list denies the
// Administrators everything and carries an entry forged with the inherited mark, with a file
// inside locked the same way, below a folder whose list passes entries on. With the privileges
// the reset enables, both are opened and reset; the folder's list is the reset's own entries
// followed by what the folder above passes on to a folder (the forged entry gone), the file's
// what the new list passes on to a file. The privileges are off again afterwards.
TEST_F(FolderAclResetTest, AFolderThatLocksAdministratorsOutIsResetWithWhatTheFolderAbovePassesOn)
{
    WindowsContracts contracts;
    ASSERT_TRUE(MakeFolderWithSecurity(parent, "D:P(A;OICI;FA;;;SY)(A;CI;0x1200a9;;;AU)(A;OI;FR;;;BU)(A;OICINP;FR;;;WD)"));
    WriteTestFile(data + "\\db.dat", 3);
    contracts.DenyAdministrators(data, "O:S-1-5-21-7-7-7-1001D:P(D;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-7-7-7-1001)"
                                       "(A;OICIID;FA;;;WD)");
    contracts.DenyAdministrators(data + "\\db.dat", "O:S-1-5-21-7-7-7-1001D:P(D;;FA;;;BA)");
    ASSERT_EQ("error 5", ReadSecurityOnHandle(data)) << "the contract keeps the administrator out";
    const bool wereEnabled[] = {PrivilegeEnabled(SE_BACKUP_NAME), PrivilegeEnabled(SE_RESTORE_NAME),
                                PrivilegeEnabled(SE_TAKE_OWNERSHIP_NAME)};

    const FolderResetOutcome outcome = ResetFolderTreeAcls(data.c_str(), USERS_MODIFY);

    EXPECT_EQ(FOLDER_RESET_DONE, outcome.result);
    EXPECT_EQ("O:S-1-5-21-7-7-7-1001D:AI(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1301bf;;;AU)(A;OICIID;FA;;;SY)"
              "(A;CIID;0x1200a9;;;AU)(A;OIIOID;FR;;;BU)(A;ID;FR;;;WD)",
              ReadSecurityOnHandle(data));
    EXPECT_EQ("O:S-1-5-21-7-7-7-1001D:AI(A;ID;GA;;;SY)(A;ID;GA;;;BA)(A;ID;0x1301bf;;;AU)(A;ID;FA;;;SY)(A;ID;FR;;;BU)",
              ReadSecurityOnHandle(data + "\\db.dat"));
    const bool areEnabled[] = {PrivilegeEnabled(SE_BACKUP_NAME), PrivilegeEnabled(SE_RESTORE_NAME),
                               PrivilegeEnabled(SE_TAKE_OWNERSHIP_NAME)};
    EXPECT_TRUE(std::equal(std::begin(wereEnabled), std::end(wereEnabled), std::begin(areEnabled)));
}

// Without the backup and restore privileges (a token that holds only the right to take
// ownership), a file whose list keeps the administrators out is given the Administrators as
// owner through a handle opened for that alone, and then its list as their own.
TEST_F(FolderAclResetTest, WithoutTheBackupPrivilegesALockedFileIsTakenOverThroughAHandleFirst)
{
    WindowsContracts contracts;
    ASSERT_TRUE(MakeFolderWithSecurity(parent, "D:P(A;;FA;;;SY)(A;;FA;;;BA)"));
    WriteTestFile(data + "\\db.dat", 3);
    WriteTestFile(data + "\\open.dat", 3);
    contracts.DenyAdministrators(data + "\\db.dat", "O:S-1-5-21-7-7-7-1001D:P(D;;FA;;;BA)");
    contracts.KeepSecurity(data + "\\open.dat", "O:S-1-5-21-7-7-7-1001D:(A;;FA;;;BA)");
    DebugOutputCapture trace;
    FolderResetOutcome outcome;
    {
        TakeOwnershipOnly administrator;
        ASSERT_TRUE(administrator.active());
        ASSERT_FALSE(PrivilegeEnabled(SE_BACKUP_NAME));
        outcome = ResetFolderTreeAcls(data.c_str(), USERS_MODIFY);
    }

    EXPECT_EQ(FOLDER_RESET_DONE, outcome.result);
    EXPECT_EQ("O:BAD:AI(A;ID;GA;;;SY)(A;ID;GA;;;BA)(A;ID;0x1301bf;;;AU)", ReadSecurityOnHandle(data + "\\db.dat"));
    EXPECT_EQ("O:S-1-5-21-7-7-7-1001D:AI(A;ID;GA;;;SY)(A;ID;GA;;;BA)(A;ID;0x1301bf;;;AU)",
              ReadSecurityOnHandle(data + "\\open.dat"))
        << "a file the administrators may change keeps its owner";
    EXPECT_TRUE(trace.Contains("Took ownership of " + data + "\\db.dat"));
    EXPECT_FALSE(trace.Contains("Took ownership of " + data + "\\open.dat"));
}

// The same for folders: the data folder and a folder inside it lock the administrators out, and
// an owner may read and change a folder's list but not list it while the list denies that. Each
// is taken over through a handle opened for changing the owner alone, given its list, and only
// then opened for the walk; the file inside is reached and reset.
TEST_F(FolderAclResetTest, WithoutTheBackupPrivilegesLockedFoldersAreTakenOverThroughAHandleFirst)
{
    WindowsContracts contracts;
    ASSERT_TRUE(MakeFolderWithSecurity(parent, "D:P(A;;FA;;;SY)(A;;FA;;;BA)"));
    WriteTestFile(data + "\\logs\\a.log", 3);
    const char locked[] = "O:S-1-5-21-7-7-7-1001D:P(D;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-7-7-7-1001)";
    contracts.DenyAdministrators(data, locked);
    contracts.DenyAdministrators(data + "\\logs", locked);
    contracts.DenyAdministrators(data + "\\logs\\a.log", "O:S-1-5-21-7-7-7-1001D:P(D;;FA;;;BA)");
    DebugOutputCapture trace;
    FolderResetOutcome outcome;
    {
        TakeOwnershipOnly administrator;
        ASSERT_TRUE(administrator.active());
        ASSERT_FALSE(PrivilegeEnabled(SE_BACKUP_NAME));
        ASSERT_FALSE(PrivilegeEnabled(SE_RESTORE_NAME));
        outcome = ResetFolderTreeAcls(data.c_str(), USERS_MODIFY);
    }

    EXPECT_EQ(FOLDER_RESET_DONE, outcome.result);
    EXPECT_EQ("O:BAD:AI(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1301bf;;;AU)", ReadSecurityOnHandle(data));
    EXPECT_EQ("O:BAD:AI(A;OICIID;GA;;;SY)(A;OICIID;GA;;;BA)(A;OICIID;0x1301bf;;;AU)",
              ReadSecurityOnHandle(data + "\\logs"));
    EXPECT_EQ("O:BAD:AI(A;ID;GA;;;SY)(A;ID;GA;;;BA)(A;ID;0x1301bf;;;AU)", ReadSecurityOnHandle(data + "\\logs\\a.log"));
    for (const std::string& taken : {data, data + "\\logs", data + "\\logs\\a.log"})
        EXPECT_TRUE(trace.Contains("Took ownership of " + taken + "\n")) << taken;
}

// A folder that cannot be opened (held by another program without sharing) is reported with
// the system's code, never as missing, and nothing is changed.
TEST_F(FolderAclResetTest, AFolderThatCannotBeOpenedIsReportedWithTheSystemsCode)
{
    CreateFolders(data);
    RecordingAclCalls calls;
    HANDLE held = CreateFileA(data.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);

    const FolderResetOutcome outcome = ResetFolderTreeAcls(data.c_str(), USERS_MODIFY);
    CloseHandle(held);

    EXPECT_EQ(FOLDER_RESET_NOT_OPENED, outcome.result);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), outcome.error);
    EXPECT_TRUE(calls.applied.empty());
}

// A process of the same user swaps, at a moment chosen from the round's seed, a folder inside
// the data folder for a link to a folder outside with the same names (even rounds), or turns a
// folder above the data folder into such a link and back, over and over (odd rounds), while
// the reset runs with the real calls. Every entry is checked on its own handle before its list
// is set, so no round may change the mode bits of anything outside. (The swapper runs on the
// host: Wine makes no links.) The swaps inside must also have met a reset while it ran: in some
// round the reset reached files inside (their mode bits changed) and still said it met a link
// or could not reset everything. A folder above turned into a link refuses the whole reset, so
// those rounds change nothing to show besides their result, which is printed.
TEST_F(FolderAclResetTest, FoldersSwappedForLinksDuringTheResetNeverLeadOutside)
{
    const unsigned seed = 20261215;
    const int rounds = 16;
    for (int i = 0; i < 8; ++i)
        WriteTestFile(outside + "\\sub\\f" + std::to_string(i) + ".txt", 7);
    WriteTestFile(outside + "\\sub\\deeper\\g.txt", 7);
    const HostResult modes = RunHostCommand("find " + ShellQuote(UnixPath(outside)) + " -type f -exec chmod 604 {} +");
    ASSERT_TRUE(modes.finished && modes.exitCode == 0) << modes.output;
    // The folder above, when it is the link, leads to a copy of the data folder's shape.
    CreateFolders(outside + "\\Data");
    const auto before = HostModes(outside);
    ASSERT_FALSE(before.empty());
    static const char kSwapper[] =
        "import os, sys, time\n"
        "ready, go, stop, target, outside, done, delay, toggle = sys.argv[1:9]\n"
        "open(ready, 'w').close()\n"
        "end = time.time() + 20\n"
        "while not os.path.exists(go) and time.time() < end:\n"
        "    time.sleep(0.0002)\n"
        "time.sleep(int(delay) / 1e6)\n"
        "moved = target + '.moved'\n"
        "def swap():\n"
        "    try:\n"
        "        os.rename(target, moved)\n"
        "        os.symlink(outside, target)\n"
        "    except OSError:\n"
        "        pass\n"
        "def back():\n"
        "    try:\n"
        "        os.unlink(target)\n"
        "        os.rename(moved, target)\n"
        "    except OSError:\n"
        "        pass\n"
        "if toggle == '1':\n"
        "    while not os.path.exists(stop) and time.time() < end:\n"
        "        swap()\n"
        "        back()\n"
        "else:\n"
        "    swap()\n"
        "open(done, 'w').close()\n";
    int refusedInside = 0;   // rounds with a folder inside swapped that met the reset
    std::string outcomes;
    SeededDelays delays(seed);
    for (int round = 0; round < rounds; ++round) {
        const bool toggle = round % 2 == 1;
        const unsigned delayUs = delays.Next(toggle ? 2000 : 15000);
        SCOPED_TRACE(delays.Trace(round, delayUs) + (toggle ? ", the folder above" : ", a folder inside"));
        const std::string suffix = " " + std::to_string(round);
        const std::string above = root / ("above" + suffix);
        const std::string folder = above + "\\Data";
        for (int i = 0; i < 6; ++i)
            WriteTestFile(folder + "\\a" + std::to_string(i) + ".txt", 6);
        for (int i = 0; i < 8; ++i)
            WriteTestFile(folder + "\\sub\\f" + std::to_string(i) + ".txt", 6);
        WriteTestFile(folder + "\\sub\\deeper\\g.txt", 6);
        for (int i = 0; i < 6; ++i)
            WriteTestFile(folder + "\\z\\z" + std::to_string(i) + ".txt", 6);
        // A mode no reset gives, so that a file the reset reached shows it.
        const HostResult marked = RunHostCommand("find " + ShellQuote(UnixPath(folder)) + " -type f -exec chmod 604 {} +");
        ASSERT_TRUE(marked.finished && marked.exitCode == 0) << marked.output;
        const std::string unixRoot = UnixPath(root.path());
        const std::string target = UnixPath(toggle ? above : folder + "\\sub");
        ASSERT_FALSE(unixRoot.empty());
        ASSERT_FALSE(target.empty());
        const std::string link = toggle ? UnixPath(outside) : UnixPath(outside + "\\sub");
        const std::string ready = root / ("ready" + suffix);
        const std::string go = root / ("go" + suffix);
        const std::string stop = root / ("stop" + suffix);
        const std::string done = root / ("done" + suffix);
        const std::string command = "python3 - " + ShellQuote(unixRoot + "/ready" + suffix) + " "
                                    + ShellQuote(unixRoot + "/go" + suffix) + " "
                                    + ShellQuote(unixRoot + "/stop" + suffix) + " " + ShellQuote(target) + " "
                                    + ShellQuote(link) + " " + ShellQuote(unixRoot + "/done" + suffix) + " "
                                    + std::to_string(delayUs) + " " + (toggle ? "1" : "0") + " <<'EOF'\n" + kSwapper
                                    + "EOF\n";
        HostResult swapped;
        std::thread helper([&] { swapped = RunHostCommand(command, 60000); });
        const bool started = WaitUntil([&] { return FileExists(ready); }, 30000);
        WriteTextFile(go, "");
        bool refused = false;
        if (started) {
            for (int attempt = 0; attempt < (toggle ? 10 : 1); ++attempt) {
                const FolderResetOutcome outcome = ResetFolderTreeAcls(folder.c_str(), USERS_MODIFY);
                refused = refused || outcome.result != FOLDER_RESET_DONE || outcome.linksLeft > 0;
            }
        }
        WriteTextFile(stop, "");
        helper.join();
        ASSERT_TRUE(started) << "the swapper did not start: " << swapped.output;
        ASSERT_TRUE(swapped.finished && FileExists(done)) << swapped.output;
        ASSERT_EQ(before, HostModes(outside)) << "nothing outside got a new list";
        // The files that never left the data folder: did a refused round reach any?
        int reached = 0;
        for (const auto& entry : refused ? HostModes(folder) : std::map<std::string, std::string>()) {
            const bool inside = entry.first.compare(0, 1, "a") == 0 || entry.first.compare(0, 2, "z/") == 0;
            reached += inside && entry.second != "0604";
        }
        if (!toggle && refused && reached > 0)
            ++refusedInside;
        outcomes += std::string(" ") + (refused ? "refused" : "done") + "/" + std::to_string(reached) + " reached";
    }
    EXPECT_LT(0, refusedInside) << "no swap inside came while a reset ran:" << outcomes;
    printf("rounds (even: a folder inside, odd: the folder above):%s\n", outcomes.c_str());
}

} // namespace
