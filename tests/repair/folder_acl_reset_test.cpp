// ResetFolderTreeAcls on real folders: what each file and folder inside gets (recorded: Wine
// keeps no file lists), links and hard-linked files left as they are, the top reached through
// a link refused, and, with the real calls, files outside reached by hard links and symbolic
// links keeping what Wine keeps of their lists (their mode bits, shared by every name of a
// file), also while a process of the user swaps folders for links during the reset.
#include <gtest/gtest.h>

#include <stdio.h>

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
    const std::string data = root / "Data";
};

TEST_F(FolderAclResetTest, EveryEntryInsideGetsTheInheritedListOnItsOwnHandleAndLinksAreLeft)
{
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
