// The packing, checked by GNU tar and Python's tarfile on the host: sizes around block edges,
// long and duplicate names, times before 1970 and after 2038, modes, a sparse file of 2.5 GiB,
// sources that are locked, missing, shrink or grow while packed, Cancel at the first and a
// middle block, a full disk, an archive that would reach 4 GiB, and links planted among files
// listed from a folder users can write.
#include "tar_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host_command.h"
#include "security_fixtures.h"
#include "tar_format.h"
#include "test_files.h"
#include "upload_fixtures.h"

namespace {

const DWORD kBlock = 10240;

// Records what the packing reports; cancels, or acts on the sources, where a test says.
class TestSink : public ArchiveSink {
public:
    bool Cancelled() override
    {
        ++checks;
        return cancel;
    }
    void Started(unsigned long long blocks) override { startedBlocks = blocks; }
    void Written(unsigned long long archiveBytes, const std::string& source) override
    {
        ++writes;
        lastBytes = archiveBytes;
        if (onWritten)
            onWritten(archiveBytes, source);
    }

    bool cancel = false;
    unsigned checks = 0;
    unsigned writes = 0;
    unsigned long long startedBlocks = 0;
    unsigned long long lastBytes = 0;
    std::function<void(unsigned long long, const std::string&)> onWritten;
};

struct Source {
    std::string relative;   // below the test folder
    unsigned long long size;
    long long mtime;
    DWORD attributes;
    std::string member;     // expected member name
    std::string mode;       // expected mode, octal
    unsigned long long tarTime;
};

std::string Describe(const std::vector<SourceProblem>& problems)
{
    std::string text;
    for (const SourceProblem& p : problems)
        text += p.path + " kind " + std::to_string(static_cast<int>(p.kind)) + " error " + std::to_string(p.error) + "\n";
    return text;
}

// Checks that every 512-byte header of the archive holds a right checksum and the old GNU
// magic, walking the entries by their size fields.
void ExpectHeadersValid(const std::string& archive, unsigned expectedEntries)
{
    const std::string bytes = ReadBytes(archive);
    ASSERT_EQ(0u, bytes.size() % 10240);
    size_t at = 0;
    unsigned entries = 0;
    while (at + 512 <= bytes.size() && bytes[at] != '\0') {
        const std::string header = bytes.substr(at, 512);
        SCOPED_TRACE(header.substr(0, 100).c_str());
        EXPECT_EQ(std::string("ustar  \0", 8), header.substr(257, 8));
        unsigned long sum = 0;
        for (unsigned i = 0; i < 512; ++i)
            sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
        EXPECT_EQ(sum, strtoul(header.substr(148, 8).c_str(), nullptr, 8));
        EXPECT_EQ('\0', header[154]);
        EXPECT_EQ(' ', header[155]);
        EXPECT_EQ(' ', header[135]) << "the size field ends with a space";
        EXPECT_EQ(' ', header[147]) << "the time field ends with a space";
        const unsigned long long size = strtoull(header.substr(124, 12).c_str(), nullptr, 8);
        at += 512 + (size + 511) / 512 * 512;
        if (header[156] == '0')
            ++entries;
    }
    EXPECT_EQ(expectedEntries, entries);
    ASSERT_LE(at + 1024, bytes.size()) << "two zero blocks follow the last entry";
    EXPECT_EQ(std::string(bytes.size() - at, '\0'), bytes.substr(at));
}

class TarWriterTest : public ::testing::Test {
protected:
    std::string Path(const std::string& relative) const { return m_folder / relative; }

    std::string Make(const std::string& relative, unsigned long long size, unsigned seed = 1)
    {
        const std::string path = Path(relative);
        const size_t slash = path.find_last_of('\\');
        CreateFolders(path.substr(0, slash));
        WriteFileOfSize(path, size, seed);
        SetModificationTime(path, 981173106);
        return path;
    }

    TempFolder m_folder{ "tar writer" };
    std::string m_archive = m_folder / "out\\SupportalUpload.tar";

    void SetUp() override { CreateFolders(m_folder / "out"); }
};

} // namespace

TEST_F(TarWriterTest, SizesNamesTimesAndModesAreWhatGnuTarAndTarfileRead)
{
    const std::string name100 = std::string(96, 'n') + ".txt";
    const std::string name120 = std::string(116, 'L') + ".log";
    const std::vector<Source> sources = {
        { "empty.bin", 0, 981173106, 0, "empty.bin", "100666", 981173106 },
        { "a511.bin", 511, 981173106, 0, "a511.bin", "100666", 981173106 },
        { "a513.bin", 513, 981173106, 0, "a513.bin", "100666", 981173106 },
        { "a10241.bin", 10241, 981173106, 0, "a10241.bin", "100666", 981173106 },
        { name100, 700, 981173106, 0, name100, "100666", 981173106 },
        { name120, 1500, 981173106, 0, name120, "100666", 981173106 },
        { "one\\same.txt", 100, 981173106, 0, "same.txt", "100666", 981173106 },
        { "two\\same.txt", 200, 981173106, 0, "same~2.txt", "100666", 981173106 },
        { "three\\SAME.TXT", 300, 981173106, 0, "SAME~3.TXT", "100666", 981173106 },
        { "old.dat", 10, -315619200, 0, "old.dat", "100666", 0 },                        // 1960
        { "future.dat", 20, 2208988800LL, 0, "future.dat", "100666", 2208988800ULL },    // 2040
        { "readonly.txt", 30, 981173106, FILE_ATTRIBUTE_READONLY, "readonly.txt", "100444", 981173106 },
        { "tool.exe", 40, 981173106, 0, "tool.exe", "100777", 981173106 },
    };
    std::vector<std::string> paths, members;
    unsigned seed = 1;
    for (const Source& source : sources) {
        paths.push_back(Make(source.relative, source.size, seed++));
        SetModificationTime(paths.back(), source.mtime);
        if (source.attributes)
            SetFileAttributesA(paths.back().c_str(), source.attributes);
        members.push_back(source.member);
    }

    TestSink sink;
    const ArchiveResult result = WriteUploadArchive(m_archive.c_str(), paths, sink, kBlock);
    for (const std::string& path : paths)
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);

    ASSERT_EQ(ArchiveStatus::Created, result.status) << Describe(result.problems) << result.errorText;
    EXPECT_EQ(sources.size(), result.packedFiles);
    EXPECT_EQ(FileSize(m_archive), result.archiveSize);
    EXPECT_EQ(result.archiveSize / 512, sink.startedBlocks) << "the bar's range is the archive's blocks";
    EXPECT_EQ(result.archiveSize, sink.lastBytes);
    ExpectHeadersValid(m_archive, static_cast<unsigned>(sources.size()));

    const std::map<std::string, std::string> md5 = HostMd5(paths);
    const TarfileListing listing = ReadWithTarfile(m_archive);
    ASSERT_TRUE(listing.ran) << listing.output;
    EXPECT_TRUE(listing.wholeRecords);
    EXPECT_TRUE(listing.zeroTail);
    ASSERT_EQ(sources.size(), listing.members.size()) << listing.output;
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].member);
        EXPECT_EQ(sources[i].member, listing.members[i].name);
        EXPECT_EQ(sources[i].size, listing.members[i].size);
        EXPECT_EQ(sources[i].tarTime, listing.members[i].mtime);
        EXPECT_EQ(sources[i].mode, listing.members[i].mode);
        EXPECT_EQ("0", listing.members[i].type);
        EXPECT_EQ("user", listing.members[i].uname);
        EXPECT_EQ("group", listing.members[i].gname);
        EXPECT_EQ(md5.at(paths[i]), listing.members[i].md5);
    }

    GnuTarView gnu = ReadWithGnuTar(m_archive, members);
    ASSERT_TRUE(gnu.ran);
    EXPECT_EQ(0, gnu.listExitCode) << gnu.complaints;
    EXPECT_EQ("", gnu.complaints) << "no 'lone zero block', no 'unexpected EOF'";
    EXPECT_NE(std::string::npos, gnu.listing.find("-rw-rw-rw- user/group      513 2001-02-03 04:05 a513.bin"))
        << gnu.listing;
    EXPECT_NE(std::string::npos, gnu.listing.find("-r--r--r-- user/group       30 ")) << gnu.listing;
    EXPECT_NE(std::string::npos, gnu.listing.find(" 2040-01-01 ")) << gnu.listing;
    EXPECT_NE(std::string::npos, gnu.listing.find(" 1970-01-01 ")) << gnu.listing;
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(md5.at(paths[i]), gnu.md5[members[i]]) << members[i];

    // The raw bytes of a few headers and of the data padding.
    const std::string bytes = ReadBytes(m_archive);
    EXPECT_EQ("          0 ", bytes.substr(124, 12)) << "the empty file: ten spaces, 0 and a space";
    EXPECT_EQ("a511.bin", bytes.substr(512, 8)) << "the empty file has no data block";
    EXPECT_EQ(std::string(1, '\0'), bytes.substr(1024 + 511, 1)) << "511 bytes padded to one block";
    EXPECT_EQ("a513.bin", bytes.substr(1536, 8));
    EXPECT_EQ(std::string(511, '\0'), bytes.substr(2048 + 513, 511)) << "513 bytes padded to two blocks";
}

TEST_F(TarWriterTest, OneSmallFileMakesOneRecord)
{
    const std::string path = Make("hundred.txt", 100);
    TestSink sink;
    const ArchiveResult result = WriteUploadArchive(m_archive.c_str(), { path }, sink, kBlock);
    ASSERT_EQ(ArchiveStatus::Created, result.status);
    EXPECT_EQ(10240u, FileSize(m_archive));
    EXPECT_EQ(std::string(10240 - 1024, '\0'), ReadBytes(m_archive, 1024));
}

TEST_F(TarWriterTest, SourcesThatCannotBeOpenedAreLeftOutAndNamed)
{
    const std::string first = Make("first.txt", 1000, 1);
    const std::string locked = Make("locked.txt", 2000, 2);
    const std::string last = Make("last.txt", 3000, 3);
    const std::string missing = Path("missing.txt");
    HANDLE holder = CreateFileA(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);

    TestSink sink;
    const ArchiveResult result = WriteUploadArchive(m_archive.c_str(), { first, locked, missing, last }, sink, kBlock);
    CloseHandle(holder);

    ASSERT_EQ(ArchiveStatus::Incomplete, result.status);
    EXPECT_EQ(2u, result.packedFiles);
    ASSERT_EQ(2u, result.problems.size()) << Describe(result.problems);
    EXPECT_EQ(locked, result.problems[0].path);
    EXPECT_EQ(SourceProblemKind::CannotOpen, result.problems[0].kind);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), result.problems[0].error);
    EXPECT_EQ(missing, result.problems[1].path);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), result.problems[1].error);

    const TarfileListing listing = ReadWithTarfile(m_archive);
    ASSERT_EQ(2u, listing.members.size()) << listing.output;
    EXPECT_EQ("first.txt", listing.members[0].name);
    EXPECT_EQ("last.txt", listing.members[1].name);
    EXPECT_TRUE(listing.zeroTail);

    // Nothing that can be read: no archive at all.
    TestSink none;
    const ArchiveResult nothing = WriteUploadArchive(m_archive.c_str(), { missing, Path("gone.txt") }, none, kBlock);
    EXPECT_EQ(ArchiveStatus::NothingPacked, nothing.status);
    EXPECT_EQ(2u, nothing.problems.size());
    EXPECT_FALSE(FileExists(m_archive));
}

// The source is changed right after its header is written: cut short or appended to. Its
// entry keeps the size in its header, the archive stays readable and the next file is whole. A
// source cut short has zeros for what is missing and is named with the count of missing bytes;
// one that grew (the client appends to its open logs) is packed as it was when packing began
// and is not named. (A read that fails part-way takes the same path as the short read; Wine
// does not let byte-range locks fail reads, so no test here can make one fail.)
TEST_F(TarWriterTest, ASourceChangedWhilePackedKeepsItsEntry)
{
    enum Change { Shrink, Grow };
    const struct {
        Change change;
        ArchiveStatus status;
        unsigned long long readable;   // bytes of the source that reach the archive
    } cases[] = {
        { Shrink, ArchiveStatus::Incomplete, 15000 },
        { Grow, ArchiveStatus::Created, 30000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.change));
        const std::string changing = Make("changing.bin", 30000, 7);
        const std::string after = Make("after.bin", 5000, 8);
        const std::string original = ReadBytes(changing);
        HANDLE other = CreateFileA(changing.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, other);
        bool changed = false;
        TestSink sink;
        sink.onWritten = [&](unsigned long long, const std::string& source) {
            if (source != changing || changed)
                return;
            changed = true;
            LARGE_INTEGER at;
            DWORD written;
            if (c.change == Shrink) {
                at.QuadPart = 15000;
                SetFilePointerEx(other, at, nullptr, FILE_BEGIN);
                SetEndOfFile(other);
            } else {
                at.QuadPart = 0;
                SetFilePointerEx(other, at, nullptr, FILE_END);
                WriteFile(other, "more", 4, &written, nullptr);
            }
        };
        const ArchiveResult result = WriteUploadArchive(m_archive.c_str(), { changing, after }, sink, kBlock);
        CloseHandle(other);

        ASSERT_EQ(c.status, result.status) << Describe(result.problems);
        EXPECT_EQ(2u, result.packedFiles);
        if (c.change == Shrink) {
            ASSERT_EQ(1u, result.problems.size()) << Describe(result.problems);
            EXPECT_EQ(changing, result.problems[0].path);
            EXPECT_EQ(SourceProblemKind::Shrank, result.problems[0].kind);
            EXPECT_EQ(15000u, result.problems[0].missingBytes);
        }

        const std::string expected = original.substr(0, c.readable) + std::string(30000 - c.readable, '\0');
        EXPECT_TRUE(ReadBytes(m_archive, 512, 30000) == expected) << "the source's bytes, then zeros";
        const TarfileListing listing = ReadWithTarfile(m_archive);
        ASSERT_EQ(2u, listing.members.size()) << listing.output;
        EXPECT_EQ(30000u, listing.members[0].size);
        EXPECT_EQ(HostMd5({ after })[after], listing.members[1].md5);
        GnuTarView gnu = ReadWithGnuTar(m_archive, { "after.bin" });
        EXPECT_EQ("", gnu.complaints);
        DeleteFileA(changing.c_str());
    }
}

// A source cut to nothing right after its header: the zeros that stand for its 4 MiB are
// written a block at a time, and Cancel is honoured at the next block, not after all of them.
TEST_F(TarWriterTest, CancelWhileAShrunkSourceIsPaddedStopsAtTheNextBlock)
{
    const std::string shrinking = Make("shrinking.bin", 4 << 20, 3);
    HANDLE other = CreateFileA(shrinking.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    TestSink sink;
    unsigned sourceWrites = 0;
    unsigned writesAfterCancel = 0;
    sink.onWritten = [&](unsigned long long, const std::string& source) {
        if (sink.cancel)
            ++writesAfterCancel;
        if (source != shrinking)
            return;
        if (++sourceWrites == 1) {
            SetEndOfFile(other);   // at 0: the header is written, no data is left
        } else if (sourceWrites == 3) {
            sink.cancel = true;
        }
    };
    const ArchiveResult result = WriteUploadArchive(m_archive.c_str(), { shrinking }, sink, kBlock);
    CloseHandle(other);
    EXPECT_EQ(ArchiveStatus::Cancelled, result.status);
    EXPECT_EQ(0u, writesAfterCancel) << "no block is written once Cancel has been seen";
    EXPECT_FALSE(FileExists(m_archive));
}

// The deposit client opens a chosen file without sharing while the files before it are
// packed: it is left out and named, and the archive holds the others.
TEST_F(TarWriterTest, ASourceLockedWhilePackingIsLeftOutAndNamed)
{
    const std::string first = Make("first.log", 20000, 1);
    const std::string locked = Make("locked.log", 20000, 2);
    const std::string last = Make("last.log", 20000, 3);
    HANDLE holder = INVALID_HANDLE_VALUE;
    TestSink sink;
    sink.onWritten = [&](unsigned long long, const std::string& source) {
        if (source == first && holder == INVALID_HANDLE_VALUE)
            holder = CreateFileA(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    const ArchiveResult result = WriteUploadArchive(m_archive.c_str(), { first, locked, last }, sink, kBlock);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    CloseHandle(holder);

    ASSERT_EQ(ArchiveStatus::Incomplete, result.status);
    ASSERT_EQ(1u, result.problems.size()) << Describe(result.problems);
    EXPECT_EQ(locked, result.problems[0].path);
    EXPECT_EQ(SourceProblemKind::CannotOpen, result.problems[0].kind);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), result.problems[0].error);
    EXPECT_EQ(FileSize(m_archive), result.archiveSize);
    GnuTarView gnu = ReadWithGnuTar(m_archive, { "first.log", "last.log" });
    EXPECT_EQ("", gnu.complaints);
    const std::map<std::string, std::string> md5 = HostMd5({ first, last });
    EXPECT_EQ(md5.at(first), gnu.md5["first.log"]);
    EXPECT_EQ(md5.at(last), gnu.md5["last.log"]);
    EXPECT_EQ(std::string::npos, gnu.listing.find("locked.log"));
}

TEST_F(TarWriterTest, CancelAtTheFirstOrAMiddleBlockLeavesNoArchive)
{
    const std::string a = Make("a.bin", 50000, 1);
    const std::string b = Make("b.bin", 50000, 2);
    const std::string third = Make("c.bin", 50000, 3);
    const struct {
        const char* name;
        unsigned cancelAtWrite;   // writes reported before Cancel is pressed
    } cases[] = {
        { "after the first header", 1 },
        { "at a middle data block of the middle file", 10 },
        { "after the last file's data, before the closing blocks", 21 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTextFile(m_archive, "an older archive");
        TestSink sink;
        sink.onWritten = [&](unsigned long long, const std::string&) {
            if (sink.writes == c.cancelAtWrite)
                sink.cancel = true;
        };
        const ArchiveResult result = WriteUploadArchive(m_archive.c_str(), { a, b, third }, sink, kBlock);
        EXPECT_EQ(ArchiveStatus::Cancelled, result.status);
        EXPECT_FALSE(FileExists(m_archive));
        EXPECT_EQ(c.cancelAtWrite, sink.writes) << "stopped at the next check";
    }
}

// A drive mapped to a folder that holds only 128 KiB: the write fails with the system's
// message, and the partial archive is deleted.
TEST_F(TarWriterTest, AFullDiskFailsWithTheSystemsMessageAndLeavesNoArchive)
{
    const std::string mount = UnixPath(m_folder / "small drive");
    CreateFolders(m_folder / "small drive");
    HostResult mounted = RunHostCommand("mount -t tmpfs -o size=128k supportal-test " + ShellQuote(mount)
                                        + " && ln -sfn " + ShellQuote(mount) + " \"$WINEPREFIX/dosdevices/q:\"");
    if (!mounted.finished || mounted.exitCode != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << mounted.output;
    const std::string source = Make("big.bin", 300000);

    TestSink sink;
    const ArchiveResult result = WriteUploadArchive("Q:\\SupportalUpload.tar", { source }, sink, kBlock);
    const bool left = FileExists("Q:\\SupportalUpload.tar");
    RunHostCommand("rm -f \"$WINEPREFIX/dosdevices/q:\"; umount " + ShellQuote(mount));

    EXPECT_EQ(ArchiveStatus::Failed, result.status);
    EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), result.error);
    EXPECT_EQ(SystemErrorText(ERROR_DISK_FULL), result.errorText);
    EXPECT_FALSE(result.errorText.empty());
    EXPECT_FALSE(left);
    EXPECT_GT(sink.lastBytes, 0u);
}

// The size and time come from the handle: 2.5 GiB is right in the header (the runtime's
// 32-bit status query would make it negative), and the data arrives whole.
TEST_F(TarWriterTest, ASparseFileOfTwoAndAHalfGibibytesIsPackedWhole)
{
    const std::string big = Path("big.img");
    HostResult made = RunHostCommand("f=" + ShellQuote(UnixPath(big)) + "\ntruncate -s 2684354557 \"$f\""
                                     " && printf END >> \"$f\" && touch -d @981173106 \"$f\"");
    ASSERT_EQ(0, made.exitCode) << made.output;

    TestSink sink;
    const ArchiveResult result = WriteUploadArchive(m_archive.c_str(), { big }, sink, 1 << 20);
    DeleteFileA(big.c_str());
    ASSERT_EQ(ArchiveStatus::Created, result.status) << result.errorText;
    EXPECT_EQ(TarArchiveSize(512 + 2684354560ULL), result.archiveSize);
    EXPECT_EQ("24000000000 ", ReadBytes(m_archive, 124, 12));

    const TarfileListing listing = ReadWithTarfile(m_archive, false);
    ASSERT_EQ(1u, listing.members.size()) << listing.output;
    EXPECT_EQ(2684354560ULL, listing.members[0].size);
    EXPECT_EQ(981173106u, listing.members[0].mtime);
    EXPECT_TRUE(listing.zeroTail);
    HostResult tail = RunHostCommand("tar -xOf " + ShellQuote(UnixPath(m_archive)) + " big.img | tail -c 3");
    EXPECT_EQ("END", tail.output);
    DeleteFileA(m_archive.c_str());
}

TEST_F(TarWriterTest, AnArchiveThatWouldReachFourGibibytesIsRefusedBeforeWriting)
{
    const std::string a = Path("a.img");
    const std::string b = Path("b.img");
    HostResult made = RunHostCommand("truncate -s 3G " + ShellQuote(UnixPath(a)) + " && truncate -s 1G "
                                     + ShellQuote(UnixPath(b)));
    ASSERT_EQ(0, made.exitCode) << made.output;
    WriteTextFile(m_archive, "an older archive");

    TestSink sink;
    const ArchiveResult result = WriteUploadArchive(m_archive.c_str(), { a, b }, sink, kBlock);
    DeleteFileA(a.c_str());
    DeleteFileA(b.c_str());
    EXPECT_EQ(ArchiveStatus::TooLarge, result.status);
    EXPECT_EQ(TarArchiveSize(2 * 512 + (4ULL << 30)), result.archiveSize);
    EXPECT_EQ(0u, sink.writes);
    EXPECT_FALSE(FileExists(m_archive));
}

// A program of the user can put links among the files listed from a folder it can write, or
// swap the folder for a link: a symbolic link and a hard link to a file outside, and a folder
// swapped for a link to an outside folder (all made on the host: Wine makes none). Each is left
// out and named with its reason; the ordinary file is packed whole and no byte of the outside
// files reaches the archive. The same symbolic link picked by the person at the keyboard is
// theirs to pick, and is read as chosen.
TEST_F(TarWriterTest, LinksAmongListedFilesAreLeftOutAndNamed)
{
    const std::string listed = Path("logs");
    const std::string plain = Make("logs\\plain.log", 3000, 1);
    const std::string secret = Make("outside\\secret.txt", 2000, 7);
    const std::string elsewhere = Make("outside2\\swapped.log", 1500, 9);
    const std::string symlink = Path("logs\\symlink.log");
    const std::string hardlink = Path("logs\\hardlink.log");
    const std::string swapped = Path("swapped");
    ASSERT_TRUE(MakeHostSymlink(symlink, secret));
    ASSERT_TRUE(MakeHostHardLink(hardlink, secret));
    ASSERT_TRUE(MakeHostSymlink(swapped, Path("outside2")));
    // Wine cannot remove a link to a folder: the host does, on every way out.
    struct HostRemoval {
        std::string path;
        ~HostRemoval() { RunHostCommand("rm -f " + ShellQuote(UnixPath(path))); }
    } removeSwapped{ swapped };
    const std::string throughSwapped = swapped + "\\swapped.log";

    const std::vector<ArchiveSource> sources = {
        { symlink, FilePlace::InsideFolder(listed) },
        { plain, FilePlace::InsideFolder(listed) },
        { hardlink, FilePlace::InsideFolder(listed) },
        { throughSwapped, FilePlace::InsideFolder(swapped) },
    };
    TestSink sink;
    const ArchiveResult result = WriteUploadArchive(m_archive.c_str(), sources, sink, kBlock);

    ASSERT_EQ(ArchiveStatus::Incomplete, result.status) << Describe(result.problems);
    EXPECT_EQ(1u, result.packedFiles);
    const struct {
        std::string path;
        EntryRefusal refusal;
        const char* text;
    } expected[] = {
        { symlink, EntryRefusal::Link, "it is a link" },
        { hardlink, EntryRefusal::SeveralNames, "it has more than one name" },
        { throughSwapped, EntryRefusal::Elsewhere, "it is not in the folder it was listed from" },
    };
    ASSERT_EQ(3u, result.problems.size()) << Describe(result.problems);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(expected[i].path, result.problems[i].path);
        EXPECT_EQ(SourceProblemKind::Refused, result.problems[i].kind);
        // Windows opens a symbolic link to a file as a reparse point; Wine opens the file it leads
        // to, whose final path is elsewhere (and which has a second name here).
        if (i == 0) {
            EXPECT_NE(EntryRefusal::None, result.problems[i].refusal);
        } else {
            EXPECT_EQ(expected[i].refusal, result.problems[i].refusal);
            EXPECT_STREQ(expected[i].text, RefusalText(result.problems[i].refusal));
        }
    }

    const std::map<std::string, std::string> sums = HostMd5({ plain });
    const TarfileListing listing = ReadWithTarfile(m_archive);
    ASSERT_EQ(1u, listing.members.size()) << listing.output;
    EXPECT_EQ("plain.log", listing.members[0].name);
    EXPECT_EQ(sums.at(plain), listing.members[0].md5) << "packed whole";
    const GnuTarView tar = ReadWithGnuTar(m_archive, { "plain.log" });
    EXPECT_EQ(0, tar.listExitCode) << tar.complaints;
    EXPECT_EQ("", tar.complaints);
    EXPECT_EQ(sums.at(plain), tar.md5.at("plain.log"));
    const std::string archive = ReadBytes(m_archive);
    EXPECT_EQ(std::string::npos, archive.find(ReadBytes(secret).substr(0, 512))) << "nothing of the outside file";
    EXPECT_EQ(std::string::npos, archive.find(ReadBytes(elsewhere).substr(0, 512)))
        << "nothing of the folder the link leads to";

    TestSink picked;
    const ArchiveResult chosen = WriteUploadArchive(m_archive.c_str(), { { symlink, FilePlace::AsNamed() } }, picked, kBlock);
    ASSERT_EQ(ArchiveStatus::Created, chosen.status) << Describe(chosen.problems);
    const TarfileListing chosenListing = ReadWithTarfile(m_archive);
    ASSERT_EQ(1u, chosenListing.members.size()) << chosenListing.output;
    EXPECT_EQ(HostMd5({ secret }).at(secret), chosenListing.members[0].md5) << "a picked link is read as chosen";
}

// A bare path is read as exactly the file it names: a link there is left out too.
TEST_F(TarWriterTest, ABarePathIsReadOnlyAsTheFileItNames)
{
    const std::string plain = Make("plain.txt", 700, 1);
    const std::string secret = Make("outside\\secret.txt", 900, 5);
    const std::string symlink = Path("link.txt");
    ASSERT_TRUE(MakeHostSymlink(symlink, secret));

    TestSink sink;
    const ArchiveResult result = WriteUploadArchive(m_archive.c_str(), { plain, symlink }, sink, kBlock);
    ASSERT_EQ(ArchiveStatus::Incomplete, result.status) << Describe(result.problems);
    ASSERT_EQ(1u, result.problems.size());
    EXPECT_EQ(symlink, result.problems[0].path);
    EXPECT_EQ(SourceProblemKind::Refused, result.problems[0].kind) << "a link, or (under Wine) a file elsewhere";
    EXPECT_EQ(std::string::npos, ReadBytes(m_archive).find(ReadBytes(secret).substr(0, 512)));
}
