// DeleteFolderTree on real folders: nested trees with read-only files, a file held open, links
// inside, on and above the folder (Unix symbolic links, which Wine shows as reparse points),
// and a path too long for MAX_PATH. What stays is read on the Linux host.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "debug_output.h"
#include "folder_tree.h"
#include "host_command.h"
#include "security_fixtures.h"
#include "seeded_delays.h"
#include "test_files.h"

namespace {

// The files below `folder`, links not followed.
size_t FilesBelow(const std::string& folder)
{
    size_t files = 0;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == ".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        files += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FilesBelow(folder + "\\" + name) : 1;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return files;
}

class FolderTreeTest : public ::testing::Test {
protected:
    // A tree with files at several depths, an empty folder and a read-only file.
    void MakeTree(const std::string& tree)
    {
        WriteTestFile(tree + "\\top.txt", 10);
        WriteTestFile(tree + "\\a\\b\\c\\deep.bin", 3000);
        WriteTestFile(tree + "\\a\\read-only.txt", 20);
        ASSERT_TRUE(SetFileAttributesA((tree + "\\a\\read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY));
        WriteTestFile(tree + "\\a\\hidden.txt", 5);
        SetFileAttributesA((tree + "\\a\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
        CreateFolders(tree + "\\empty");
    }

    // Links are removed on the host: Wine cannot remove a link to a folder.
    void TearDown() override { RunHostCommand("rm -rf " + ShellQuote(UnixPath(root.path()))); }

    TempFolder root{"folder tree"};
};

TEST_F(FolderTreeTest, DeletesANestedTreeWithReadOnlyFiles)
{
    const std::string tree = root / "tree";
    MakeTree(tree);
    WriteTestFile(root / "beside.txt", 7);

    EXPECT_TRUE(DeleteFolderTree(tree.c_str()));

    EXPECT_FALSE(FileExists(tree));
    bool ok = false;
    const auto after = HostSnapshot(root.path(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(1u, after.size()) << "only what lies beside the tree stays";
    EXPECT_EQ(1u, after.count("beside.txt"));
}

TEST_F(FolderTreeTest, AFileHeldOpenStopsTheDeletionAndTheFolderStays)
{
    const std::string tree = root / "tree";
    MakeTree(tree);
    const std::string held = tree + "\\a\\b\\held.db";
    WriteTestFile(held, 100);
    HeldOpen file(held);
    ASSERT_TRUE(file.held());

    EXPECT_FALSE(DeleteFolderTree(tree.c_str()));

    EXPECT_TRUE(FileExists(tree));
    EXPECT_TRUE(FileExists(held));
    file.Release();
    EXPECT_TRUE(DeleteFolderTree(tree.c_str())) << "once released, the rest goes";
}

TEST_F(FolderTreeTest, NeverFollowsALinkInsideTheTree)
{
    const std::string outside = root / "outside";
    WriteTestFile(outside + "\\keep.txt", 50);
    WriteTestFile(outside + "\\sub\\keep too.txt", 60);
    const std::string tree = root / "tree";
    MakeTree(tree);
    ASSERT_TRUE(MakeHostSymlink(tree + "\\a\\link to outside", outside));
    ASSERT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              GetFileAttributesA((tree + "\\a\\link to outside").c_str()));
    bool ok = false;
    const auto before = HostSnapshot(outside, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(3u, before.size());

    const bool deleted = DeleteFolderTree(tree.c_str());

    EXPECT_EQ(before, HostSnapshot(outside)) << "the link's target is untouched";
    // Windows removes the link itself; Wine cannot remove a link to a folder (error 145), so
    // there the deletion stops at the link and says so.
    EXPECT_EQ(deleted, !FileExists(tree));
    EXPECT_EQ(deleted, !FileExists(tree + "\\a\\link to outside"));
}

// A process of the same user swaps a subfolder of the tree for a link to a folder outside it
// while the elevated deletion runs, at a moment chosen from the round's seed: before the walk
// reaches the subfolder, inside it, or after. Every entry is opened and checked on its handle
// before it is deleted through that handle, so no round may touch the outside folder, whose
// files carry the same names as the subfolder's. Windows lets a helper thread of the test make a
// junction; Wine makes no links from Windows (CreateSymbolicLink answers TRUE and makes
// nothing, FSCTL_SET_REPARSE_POINT gives 50), so the test's helper thread runs a process on
// the host that waits for the deletion to start, then renames the subfolder away and puts a
// symbolic link in its place. A deletion that says it is done has left nothing; and some round
// must have met the link while it ran: refused (false) with part of the tree already gone and
// the link still there (Wine cannot remove a link to a folder, so the deletion stops there).
TEST_F(FolderTreeTest, ASubfolderSwappedForALinkDuringTheDeletionNeverLeadsOutside)
{
    const unsigned seed = 20261213;
    const int rounds = 16;
    const std::string outside = root / "outside";
    for (int i = 0; i < 12; ++i)
        WriteTestFile(outside + "\\f" + std::to_string(i) + ".txt", 40 + i);
    WriteTestFile(outside + "\\deeper\\g0.txt", 30);
    std::vector<std::string> outsideFiles = {"deeper\\g0.txt"};
    for (int i = 0; i < 12; ++i)
        outsideFiles.push_back("f" + std::to_string(i) + ".txt");
    bool ok = false;
    const auto before = HostSnapshot(outside, &ok);
    ASSERT_TRUE(ok);
    static const char kSwapper[] =
        "import os, sys, time\n"
        "ready, go, tree, outside, done, delay = sys.argv[1:7]\n"
        "open(ready, 'w').close()\n"
        "end = time.time() + 20\n"
        "while not os.path.exists(go) and time.time() < end:\n"
        "    time.sleep(0.0002)\n"
        "time.sleep(int(delay) / 1e6)\n"
        "sub = os.path.join(tree, 'sub')\n"
        "for step in (lambda: os.rename(sub, sub + '.moved'), lambda: os.symlink(outside, sub)):\n"
        "    try:\n"
        "        step()\n"
        "    except OSError:\n"
        "        pass\n"
        "open(done, 'w').close()\n";
    const size_t kTreeFiles = 6 + 12 + 1 + 6;
    int refusedAtTheLink = 0;
    std::string outcomes;
    SeededDelays delays(seed);
    for (int round = 0; round < rounds; ++round) {
        const unsigned delayUs = delays.Next(15000);
        SCOPED_TRACE(delays.Trace(round, delayUs));
        const std::string tree = root / ("tree " + std::to_string(round));
        for (int i = 0; i < 6; ++i)
            WriteTestFile(tree + "\\a" + std::to_string(i) + ".txt", 10);
        for (int i = 0; i < 12; ++i)
            WriteTestFile(tree + "\\sub\\f" + std::to_string(i) + ".txt", 20);
        WriteTestFile(tree + "\\sub\\deeper\\g0.txt", 20);
        for (int i = 0; i < 6; ++i)
            WriteTestFile(tree + "\\z\\z" + std::to_string(i) + ".txt", 10);
        // Unix names of files that do not exist yet: Wine converts only existing paths.
        const std::string suffix = " " + std::to_string(round);
        const std::string ready = root / ("ready" + suffix);
        const std::string go = root / ("go" + suffix);
        const std::string done = root / ("done" + suffix);
        const std::string unixRoot = UnixPath(root.path());
        ASSERT_FALSE(unixRoot.empty());
        // The helper thread runs the swapper on the host and waits for it to end.
        const std::string command = "python3 - " + ShellQuote(unixRoot + "/ready" + suffix) + " "
                                    + ShellQuote(unixRoot + "/go" + suffix) + " " + ShellQuote(UnixPath(tree)) + " "
                                    + ShellQuote(UnixPath(outside)) + " " + ShellQuote(unixRoot + "/done" + suffix)
                                    + " " + std::to_string(delayUs) + " <<'EOF'\n" + kSwapper + "EOF\n";
        HostResult swapped;
        std::thread helper([&] { swapped = RunHostCommand(command, 60000); });
        const bool started = WaitUntil([&] { return FileExists(ready); }, 30000);
        WriteTextFile(go, "");   // the deletion starts now (and a late swapper ends at once)
        const bool deleted = started && DeleteFolderTree(tree.c_str());
        helper.join();
        ASSERT_TRUE(started) << "the swapper did not start: " << swapped.output;
        ASSERT_TRUE(swapped.finished && FileExists(done)) << swapped.output;

        for (const std::string& file : outsideFiles)
            EXPECT_TRUE(FileExists(outside + "\\" + file)) << file;
        // What the deletion left of the tree (Wine shows the host's link as a reparse point).
        const size_t filesLeft = FilesBelow(tree);
        const DWORD sub = GetFileAttributesA((tree + "\\sub").c_str());
        const bool linkLeft = sub != INVALID_FILE_ATTRIBUTES && (sub & FILE_ATTRIBUTE_REPARSE_POINT);
        if (deleted) {
            EXPECT_FALSE(FileExists(tree)) << "a deletion that says it is done left " << filesLeft << " files";
        } else if (linkLeft && filesLeft < kTreeFiles) {
            ++refusedAtTheLink;
        }
        outcomes += " " + std::string(deleted ? "deleted" : linkLeft ? "refused at the link" : "refused") + " ("
                    + std::to_string(filesLeft) + " files left)";
    }
    EXPECT_EQ(before, HostSnapshot(outside)) << "the outside folder is untouched, contents and all";
    EXPECT_LT(0, refusedAtTheLink) << "no round's swap came while the deletion ran:" << outcomes;
    printf("rounds:%s\n", outcomes.c_str());
}

// A process of the same user turns a folder above the one to delete into a link to a folder
// outside, with the same names below it, and back, over and over, from a moment chosen from
// the round's seed until the deletion has returned. The check for links above runs by name;
// the top is then opened, and whatever the open reached would become the tree: its final
// path, read on its handle, must be the folder asked for. No round may touch the outside
// folder. (The swapper runs on the host, as in the test above: Wine makes no links.) Some
// attempt must have been refused before the tree went, and a tree that no attempt deleted
// goes with one more attempt once the swapper has stopped: the refusals came from the swaps.
TEST_F(FolderTreeTest, AFolderAboveSwappedForALinkAroundTheCheckNeverLeadsOutside)
{
    const unsigned seed = 20261214;
    const int rounds = 16;
    const std::string outside = root / "outside";
    MakeTree(outside + "\\remotedeposit\\database");
    for (int i = 0; i < 6; ++i)
        WriteTestFile(outside + "\\remotedeposit\\database\\o" + std::to_string(i) + ".db", 30 + i);
    bool ok = false;
    const auto before = HostSnapshot(outside, &ok);
    ASSERT_TRUE(ok);
    static const char kSwapper[] =
        "import os, sys, time\n"
        "ready, go, stop, above, outside, done, delay = sys.argv[1:8]\n"
        "open(ready, 'w').close()\n"
        "end = time.time() + 20\n"
        "while not os.path.exists(go) and time.time() < end:\n"
        "    time.sleep(0.0002)\n"
        "time.sleep(int(delay) / 1e6)\n"
        "moved = above + '.moved'\n"
        "while not os.path.exists(stop) and time.time() < end:\n"
        "    try:\n"
        "        os.rename(above, moved)\n"
        "        os.symlink(outside, above)\n"
        "        os.unlink(above)\n"
        "        os.rename(moved, above)\n"
        "    except OSError:\n"
        "        pass\n"
        "if os.path.islink(above):\n"
        "    os.unlink(above)\n"
        "if os.path.exists(moved):\n"
        "    os.rename(moved, above)\n"
        "open(done, 'w').close()\n";
    int refusals = 0;
    SeededDelays delays(seed);
    for (int round = 0; round < rounds; ++round) {
        const unsigned delayUs = delays.Next(2000);
        SCOPED_TRACE(delays.Trace(round, delayUs));
        const std::string suffix = " " + std::to_string(round);
        const std::string above = root / ("VelmoraFS" + suffix);
        const std::string tree = above + "\\remotedeposit\\database";
        MakeTree(tree);
        const std::string unixRoot = UnixPath(root.path());
        const std::string unixAbove = UnixPath(above);
        ASSERT_FALSE(unixRoot.empty());
        ASSERT_FALSE(unixAbove.empty());
        const std::string ready = root / ("ready" + suffix);
        const std::string go = root / ("go" + suffix);
        const std::string stop = root / ("stop" + suffix);
        const std::string done = root / ("done" + suffix);
        const std::string command = "python3 - " + ShellQuote(unixRoot + "/ready" + suffix) + " "
                                    + ShellQuote(unixRoot + "/go" + suffix) + " "
                                    + ShellQuote(unixRoot + "/stop" + suffix) + " " + ShellQuote(unixAbove) + " "
                                    + ShellQuote(UnixPath(outside)) + " " + ShellQuote(unixRoot + "/done" + suffix)
                                    + " " + std::to_string(delayUs) + " <<'EOF'\n" + kSwapper + "EOF\n";
        HostResult swapped;
        std::thread helper([&] { swapped = RunHostCommand(command, 60000); });
        const bool started = WaitUntil([&] { return FileExists(ready); }, 30000);
        WriteTextFile(go, "");
        bool deleted = false;
        if (started) {
            // Several tries a round: each passes the check and the open at another moment.
            for (int attempt = 0; attempt < 8; ++attempt) {
                const bool gone = DeleteFolderTree(tree.c_str());
                refusals += !gone && !deleted;
                deleted = deleted || gone;
            }
        }
        WriteTextFile(stop, "");
        helper.join();
        ASSERT_TRUE(started) << "the swapper did not start: " << swapped.output;
        ASSERT_TRUE(swapped.finished && FileExists(done)) << swapped.output;
        ASSERT_EQ(before, HostSnapshot(outside)) << "the outside folder is untouched, contents and all";
        if (!deleted) {
            EXPECT_TRUE(DeleteFolderTree(tree.c_str())) << "with nothing swapped the tree goes";
        }
        EXPECT_FALSE(FileExists(tree));
    }
    EXPECT_LT(0, refusals) << "no attempt was refused before its tree went: no swap came while one ran";
    printf("attempts refused before their tree went: %d\n", refusals);
}

// A name the code page cannot spell (planted by whoever can write the folder) cannot be opened
// by name: it stays with the folders that hold it, the walk goes on past it to delete the
// rest, and the deletion says it did not delete the tree.
TEST_F(FolderTreeTest, AnEntryTheCodePageCannotNameStaysWithItsFoldersAndTheRestGoes)
{
    const std::string tree = root / "tree";
    MakeTree(tree);
    WriteTestFile(tree + "\\logs\\b.log", 1);
    WriteTestFile(tree + "\\z.db", 1);
    ASSERT_TRUE(PlantUnspellableFile(tree + "\\logs"));
    DebugOutputCapture trace;

    EXPECT_FALSE(DeleteFolderTree(tree.c_str()));

    bool ok = false;
    const auto left = HostSnapshot(tree, &ok);
    ASSERT_TRUE(ok);
    const std::map<std::string, std::string> expected = {
        {"logs", "dir"},
        {"logs/\xE4\xB8\xAD\xE6\x96\x87.log", "file 0 d41d8cd98f00b204e9800998ecf8427e"},
    };
    EXPECT_EQ(expected, left) << "the planted name and its folders alone stay";
    EXPECT_TRUE(trace.Contains("Cannot name 1 entries of " + tree + "\\logs in the code page"));
}

TEST_F(FolderTreeTest, AFolderThatIsALinkIsRemovedAsALinkOnly)
{
    const std::string outside = root / "outside";
    WriteTestFile(outside + "\\data\\keep.txt", 50);
    const std::string link = root / "database";
    ASSERT_TRUE(MakeHostSymlink(link, outside));
    bool ok = false;
    const auto before = HostSnapshot(outside, &ok);
    ASSERT_TRUE(ok);

    const bool deleted = DeleteFolderTree(link.c_str());

    EXPECT_EQ(before, HostSnapshot(outside));
    EXPECT_EQ(deleted, !FileExists(link));
}

TEST_F(FolderTreeTest, AFolderReachedThroughALinkIsLeftAlone)
{
    const std::string outside = root / "outside";
    MakeTree(outside + "\\remotedeposit\\database");
    ASSERT_TRUE(MakeHostSymlink(root / "VelmoraFS", outside));
    bool ok = false;
    const auto before = HostSnapshot(outside, &ok);
    ASSERT_TRUE(ok);

    EXPECT_FALSE(DeleteFolderTree((root / "VelmoraFS\\remotedeposit\\database").c_str()));

    EXPECT_EQ(before, HostSnapshot(outside));
}

TEST_F(FolderTreeTest, RefusesWhatIsNoFolder)
{
    WriteTestFile(root / "file.txt", 5);
    EXPECT_FALSE(DeleteFolderTree((root / "missing").c_str()));
    EXPECT_FALSE(DeleteFolderTree((root / "file.txt").c_str()));
    EXPECT_FALSE(DeleteFolderTree(""));
    EXPECT_FALSE(DeleteFolderTree(nullptr));
    EXPECT_TRUE(FileExists(root / "file.txt"));
}

TEST_F(FolderTreeTest, StopsAtAPathTooLongForMaxPathAndLeavesIt)
{
    // Made on the host: the program's ANSI calls cannot make such a path.
    const std::string tree = root / "tree";
    CreateFolders(tree);
    const std::string longFolder(200, 'd');
    const std::string longName(MAX_PATH - 200 - tree.size() + 10, 'f');
    const HostResult made = RunHostCommand("mkdir " + ShellQuote(UnixPath(tree) + "/" + longFolder)
                                           + " && echo data > " + ShellQuote(UnixPath(tree) + "/" + longFolder + "/" + longName));
    ASSERT_TRUE(made.finished && made.exitCode == 0) << made.output;
    bool ok = false;
    const auto before = HostSnapshot(tree, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(2u, before.size());

    EXPECT_FALSE(DeleteFolderTree(tree.c_str()));

    EXPECT_EQ(before, HostSnapshot(tree));
}

} // namespace
