// DeleteFolderTree on real folders: nested trees with read-only files, a file held open, links
// inside, on and above the folder (Unix symbolic links, which Wine shows as reparse points),
// and a path too long for MAX_PATH. What stays is read on the Linux host.
#include <gtest/gtest.h>

#include <string>

#include "folder_tree.h"
#include "host_command.h"
#include "security_fixtures.h"
#include "test_files.h"

namespace {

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
