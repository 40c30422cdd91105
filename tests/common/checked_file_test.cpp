// The checked file acts on real files: opens refused for links, extra names and places the name
// did not lead to (links made on the host: Wine makes none), new files that never land through
// a link, reads at an offset, renames with and without replacing, and deleting a read-only file
// that has another name, whose attribute must stay.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "checked_file.h"
#include "folder_tree.h"
#include "host_command.h"
#include "security_fixtures.h"
#include "test_files.h"

namespace {

class CheckedFileTest : public ::testing::Test {
protected:
    // Links to folders are removed on the host: Wine cannot remove them.
    void TearDown() override { RunHostCommand("rm -rf " + ShellQuote(UnixPath(root.path()))); }

    TempFolder root{ "checked file" };
};

TEST(CheckedFilePathTest, InsideAFolderIsBelowItAndNotBesideIt)
{
    const struct {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        { "C:\\logs\\a.log", "C:\\logs", true },
        { "c:\\LOGS\\sub\\a.log", "C:\\logs", true },
        { "C:\\logs", "C:\\logs", false },
        { "C:\\logs\\", "C:\\logs", false },
        { "C:\\logs2\\a.log", "C:\\logs", false },
        { "C:\\log", "C:\\logs", false },
        { "C:\\a.log", "C:\\", true },
        { "C:\\a", "C:\\", true },
        { "C:\\", "C:\\", false },
        { "C:\\a.log", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(c.inside, IsInsideFolder(c.path, c.folder));
    }
}

TEST(CheckedFilePathTest, FailuresNameTheStepAndTheSystemsCodeAndText)
{
    FileFailure failure{ "Opening C:\\x.log", ERROR_FILE_NOT_FOUND };
    const std::string text = failure.Text();
    EXPECT_EQ(0u, text.find("Opening C:\\x.log\n\nError code 2: ")) << text;
    EXPECT_GT(text.size(), strlen("Opening C:\\x.log\n\nError code 2: ")) << "the system's text follows";
    EXPECT_NE('\n', text.back());
}

// Each entry is opened as a file listed from `folder` would be, and as exactly its own path.
TEST_F(CheckedFileTest, OpensOnlyTheEntryItselfWhereItWasNamed)
{
    const std::string folder = root / "logs";
    const std::string plain = folder + "\\plain.log";
    WriteTestFile(plain, 300);
    const std::string secret = root / "outside\\secret.txt";
    WriteTestFile(secret, 50);
    WriteTestFile(root / "elsewhere\\moved.log", 70);
    const std::string symlink = folder + "\\symlink.log";
    const std::string hardlink = folder + "\\hardlink.log";
    const std::string swapped = root / "swapped";
    ASSERT_TRUE(MakeHostSymlink(symlink, secret));
    ASSERT_TRUE(MakeHostHardLink(hardlink, secret));
    ASSERT_TRUE(MakeHostSymlink(swapped, root / "elsewhere"));
    CreateFolders(folder + "\\sub");

    const struct {
        std::string path;
        std::string folder;
        EntryKind kind;
        EntryRefusal refusal;
        DWORD code;
    } cases[] = {
        { plain, folder, EntryKind::File, EntryRefusal::None, ERROR_SUCCESS },
        { symlink, folder, EntryKind::File, EntryRefusal::Link, ERROR_FILE_INVALID },
        { hardlink, folder, EntryKind::File, EntryRefusal::SeveralNames, ERROR_FILE_INVALID },
        { swapped + "\\moved.log", swapped, EntryKind::File, EntryRefusal::Elsewhere, ERROR_FILE_INVALID },
        // A folder opened as a file is refused by the open itself, as on Windows.
        { folder + "\\sub", folder, EntryKind::File, EntryRefusal::None, ERROR_ACCESS_DENIED },
        { folder + "\\sub", folder, EntryKind::Folder, EntryRefusal::None, ERROR_SUCCESS },
        { folder + "\\missing.log", folder, EntryKind::File, EntryRefusal::None, ERROR_FILE_NOT_FOUND },
    };
    for (const auto& c : cases) {
        for (const FilePlace& place : { FilePlace::InsideFolder(c.folder), FilePlace::Exactly() }) {
            SCOPED_TRACE(c.path + (place.rule == FilePlace::Rule::Exactly ? " exactly" : " inside its folder"));
            CheckedEntry entry;
            OpenChecked(c.path, place, c.kind, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, entry);
            // Windows opens a symbolic link to a file as a reparse point; Wine opens the file it
            // leads to, which is refused for being elsewhere or for its extra name.
            if (c.path == symlink) {
                EXPECT_NE(EntryRefusal::None, entry.refusal);
            } else {
                EXPECT_EQ(c.refusal, entry.refusal);
            }
            EXPECT_EQ(c.code, entry.failure.code) << entry.failure.Text();
            EXPECT_EQ(c.code == ERROR_SUCCESS, static_cast<bool>(entry.handle));
            if (c.code != ERROR_SUCCESS) {
                EXPECT_NE(std::string::npos, entry.failure.step.find(c.path)) << "the step names the entry";
            }
        }
    }

    // A file the person picked is read as named: the link leads to its file.
    CheckedEntry picked;
    OpenChecked(symlink, FilePlace::AsNamed(), EntryKind::File, GENERIC_READ, FILE_SHARE_READ, 0, picked);
    ASSERT_TRUE(picked.handle) << picked.failure.Text();
    EXPECT_EQ(50u, picked.size);
}

TEST_F(CheckedFileTest, ANewFileIsNeverMadeWhereSomethingIsOrThroughALink)
{
    const std::string folder = root / "save";
    CreateFolders(folder);
    CreateFolders(root / "elsewhere");
    const std::string existing = folder + "\\existing.tar";
    WriteTestFile(existing, 10);
    const std::string planted = folder + "\\planted.tar";
    ASSERT_TRUE(MakeHostSymlink(planted, root / "elsewhere\\target.tar"));
    const std::string swapped = root / "swapped";
    ASSERT_TRUE(MakeHostSymlink(swapped, root / "elsewhere"));

    const struct {
        std::string path;
        DWORD code;
    } cases[] = {
        { folder + "\\new.tar", ERROR_SUCCESS },
        { existing, ERROR_FILE_EXISTS },
        { planted, ERROR_FILE_EXISTS },
        { swapped + "\\through.tar", ERROR_FILE_INVALID },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CheckedEntry entry;
        CreateNewChecked(c.path, GENERIC_WRITE, 0, 0, entry);
        EXPECT_EQ(c.code, entry.failure.code) << entry.failure.Text();
        EXPECT_EQ(c.code == ERROR_SUCCESS, static_cast<bool>(entry.handle));
    }
    EXPECT_EQ("", ReadTextFile(folder + "\\new.tar"));
    EXPECT_FALSE(FileExists(root / "elsewhere\\target.tar")) << "nothing made where the planted link points";
    EXPECT_FALSE(FileExists(root / "elsewhere\\through.tar")) << "what landed through the link is deleted";
    EXPECT_EQ(10u, ReadTextFile(existing).size());
}

// The allocation-free forms, which compare paths as given: the folder is opened only as itself
// at its own path, and a new file is made only where its name says, never through a link.
TEST_F(CheckedFileTest, PlainFormsOpenOnlyTheFolderItselfAndCreateOnlyWhereNamed)
{
    const std::string top = LongFullPath(root.path().c_str());
    const std::string folder = top + "\\reports";
    CreateFolders(folder);
    CreateFolders(top + "\\elsewhere");
    const std::string file = folder + "\\existing.dmp";
    WriteTestFile(file, 10);
    const std::string swapped = top + "\\swapped";
    ASSERT_TRUE(MakeHostSymlink(swapped, top + "\\elsewhere"));

    const struct {
        std::string path;
        EntryRefusal refusal;
        DWORD code;
    } folders[] = {
        { folder, EntryRefusal::None, ERROR_SUCCESS },
        // Windows opens the link itself (a reparse point); Wine its target, which is elsewhere.
        { swapped, EntryRefusal::Link, ERROR_FILE_INVALID },
        { file, EntryRefusal::WrongKind, ERROR_FILE_INVALID },
        { top + "\\missing", EntryRefusal::None, ERROR_FILE_NOT_FOUND },
    };
    for (const auto& c : folders) {
        SCOPED_TRACE("folder " + c.path);
        ScopedHandle handle;
        PlainFailure failure;
        EXPECT_EQ(c.code == ERROR_SUCCESS, OpenFolderExactly(c.path.c_str(), 0, handle, failure));
        EXPECT_EQ(c.code, failure.code);
        if (c.refusal == EntryRefusal::Link) {
            EXPECT_TRUE(failure.refusal == EntryRefusal::Link || failure.refusal == EntryRefusal::Elsewhere);
        } else {
            EXPECT_EQ(c.refusal, failure.refusal);
        }
        EXPECT_EQ(c.code == ERROR_SUCCESS, static_cast<bool>(handle));
    }

    const struct {
        std::string path;
        EntryRefusal refusal;
        DWORD code;
    } files[] = {
        { folder + "\\new.dmp", EntryRefusal::None, ERROR_SUCCESS },
        { file, EntryRefusal::None, ERROR_FILE_EXISTS },
        { swapped + "\\through.dmp", EntryRefusal::Elsewhere, ERROR_FILE_INVALID },
    };
    for (const auto& c : files) {
        SCOPED_TRACE("file " + c.path);
        ScopedHandle handle;
        PlainFailure failure;
        EXPECT_EQ(c.code == ERROR_SUCCESS, CreateNewExactly(c.path.c_str(), GENERIC_WRITE, 0, nullptr, handle, failure));
        EXPECT_EQ(c.code, failure.code);
        EXPECT_EQ(c.refusal, failure.refusal);
        EXPECT_EQ(c.code == ERROR_SUCCESS, static_cast<bool>(handle));
    }
    EXPECT_TRUE(FileExists(folder + "\\new.dmp"));
    EXPECT_EQ(10u, ReadTextFile(file).size());
    EXPECT_FALSE(FileExists(top + "\\elsewhere\\through.dmp")) << "what landed through the link is deleted";
}

TEST_F(CheckedFileTest, ReadsAtAnOffsetToTheEndAndWritesAll)
{
    const std::string path = root / "data.bin";
    {
        ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(file);
        const std::string bytes = "0123456789";
        ASSERT_TRUE(WriteAll(file.get(), bytes.data(), static_cast<DWORD>(bytes.size())));
    }
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    const struct {
        unsigned long long offset;
        DWORD count;
        std::string expected;
    } cases[] = {
        { 0, 10, "0123456789" },
        { 3, 4, "3456" },
        { 8, 5, "89" },
        { 10, 4, "" },
        { 20, 4, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        char buffer[16] = {};
        DWORD got = 99;
        ASSERT_TRUE(ReadAt(file.get(), c.offset, buffer, c.count, got));
        EXPECT_EQ(c.expected, std::string(buffer, got));
    }
}

TEST_F(CheckedFileTest, RenameReplacesOnlyWhenAskedTo)
{
    const struct {
        Replace replace;
        bool renamed;
    } cases[] = {
        { Replace::Never, false },
        { Replace::Existing, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renamed);
        const std::string from = root / "from.txt";
        const std::string to = root / "to.txt";
        WriteTextFile(from, "new");
        WriteTextFile(to, "old");
        {
            ScopedHandle file(CreateFileA(from.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(file);
            EXPECT_EQ(c.renamed, RenameThroughHandle(file.get(), to.c_str(), c.replace));
            if (!c.renamed) {
                EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
            }
        }
        EXPECT_EQ(c.renamed ? "new" : "old", ReadTextFile(to));
        EXPECT_EQ(!c.renamed, FileExists(from));
        DeleteFileA(from.c_str());
        DeleteFileA(to.c_str());
    }
}

// The read-only attribute belongs to the file, which its other names share: deleting one name
// never clears it. Where the system can delete the name with the attribute kept it does so; else
// the deletion is refused. Either way the other name keeps its file whole and read-only.
TEST_F(CheckedFileTest, DeletingOneNameOfAReadOnlyFileKeepsItsAttribute)
{
    const std::string kept = root / "kept.txt";
    const std::string other = root / "other name.txt";
    WriteTextFile(kept, "the file's bytes");
    ASSERT_TRUE(MakeHostHardLink(other, kept));
    ASSERT_TRUE(SetFileAttributesA(other.c_str(), FILE_ATTRIBUTE_READONLY));

    bool deleted = false;
    DWORD error = ERROR_SUCCESS;
    {
        ScopedHandle name(CreateFileA(other.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        ASSERT_TRUE(name);
        deleted = DeleteThroughHandle(name.get());
        error = GetLastError();
    }
    if (!deleted) {
        EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), error);
        EXPECT_TRUE(FileExists(other));
    }
    EXPECT_EQ(!deleted, FileExists(other));
    const DWORD attributes = GetFileAttributesA(kept.c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY) << "the file keeps its attribute";
    EXPECT_EQ("the file's bytes", ReadTextFile(kept));
    SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
