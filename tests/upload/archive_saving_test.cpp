// Saving an archive where the user chooses: the SHA-256 against the standard's digests and
// sha256sum, the default file name, the archive and its checksum file appearing under their
// names only when whole (sha256sum -c and GNU tar read them), nothing left otherwise (a full
// and a read-only drive included), the files made as the unelevated user where there is one
// (a token the test makes, through the seam; what that user may not write is refused through
// the Windows contracts) and checked to lie in the chosen folder where there is none (links
// planted on the host), and Save Archive As of a packed archive through the real Save As
// dialog.
#include "archive_saving.h"

#include <gtest/gtest.h>

#include <commdlg.h>
#include <cpuid.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_command.h"
#include "modal_driver.h"
#include "security_fixtures.h"
#include "sha256.h"
#include "tar_writer.h"
#include "test_files.h"
#include "upload_fixtures.h"
#include "user_token.h"
#include "windows_contracts.h"

namespace {

class QuietSink : public ArchiveSink {
public:
    bool Cancelled() override { return false; }
    void Started(unsigned long long) override {}
    void Written(unsigned long long, const std::string&) override {}
};

// The sources of the user's token the tests install: none (elevated with another account's
// credentials, or consent off), the user as a non-administrator, and the administrator itself.
HANDLE NoUserToken()
{
    return nullptr;
}

HANDLE NonAdministratorToken()
{
    return NewRestrictedToken();
}

HANDLE ProcessTokenCopy()
{
    HANDLE process = nullptr;
    HANDLE copy = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &process)) {
        DuplicateTokenEx(process, TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr, SecurityImpersonation, TokenImpersonation,
                         &copy);
        CloseHandle(process);
    }
    return copy;
}

// Installs a source of the user's token for one scope.
class UserTokenFrom {
public:
    explicit UserTokenFrom(UserTokenSource source) { SetUserTokenSource(source); }
    ~UserTokenFrom() { SetUserTokenSource(nullptr); }
    UserTokenFrom(const UserTokenFrom&) = delete;
    UserTokenFrom& operator=(const UserTokenFrom&) = delete;
};

// Whether this thread impersonates a token now.
bool Impersonating()
{
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token))
        return false;
    CloseHandle(token);
    return true;
}

// The names in `folder`, sorted.
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// The processor's SHA extensions as CPUID tells them to this test, apart from the code under
// test: SHA (leaf 7, EBX bit 29) and the SSE4.1 and SSSE3 shuffles the rounds need.
struct ShaFeatures {
    bool ssse3 = false;
    bool sse41 = false;
    bool sha = false;
    bool All() const { return ssse3 && sse41 && sha; }
    std::string Text() const
    {
        return std::string("CPUID: SSSE3 ") + (ssse3 ? "yes" : "no") + ", SSE4.1 " + (sse41 ? "yes" : "no")
               + ", SHA " + (sha ? "yes" : "no");
    }
};

ShaFeatures ProcessorShaFeatures()
{
    ShaFeatures features;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        features.ssse3 = (c & (1u << 9)) != 0;
        features.sse41 = (c & (1u << 19)) != 0;
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d))
        features.sha = (b & (1u << 29)) != 0;
    return features;
}

// The standard's examples, each fed whole and in pieces that straddle the 64-byte blocks; a
// digest taken midway does not disturb the stream.
void ExpectTheStandardsDigests()
{
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
          "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1" },
        { std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (const auto& c : cases) {
        for (size_t piece : { size_t(0), size_t(1), size_t(55), size_t(63), size_t(64), size_t(65), size_t(4099) }) {
            SCOPED_TRACE(std::to_string(c.input.size()) + " bytes in pieces of " + std::to_string(piece));
            Sha256 digest;
            if (piece == 0) {
                digest.Update(c.input.data(), c.input.size());
            } else {
                for (size_t at = 0; at < c.input.size(); at += piece) {
                    digest.Update(c.input.data() + at, std::min(piece, c.input.size() - at));
                    if (at == piece)
                        digest.HexDigest();
                }
            }
            EXPECT_EQ(c.digest, digest.HexDigest());
        }
    }
}

// Puts back whichever way of compressing the program chose for itself.
struct ShaInstructionsRestored {
    bool hardware = Sha256::UsesShaInstructions();
    ~ShaInstructionsRestored() { Sha256::UseShaInstructions(hardware); }
};

TEST(Sha256, GivesTheStandardsDigestsInPiecesOfAnySizeWithThePlainRounds)
{
    ShaInstructionsRestored restore;
    Sha256::UseShaInstructions(false);
    ASSERT_FALSE(Sha256::UsesShaInstructions());
    ExpectTheStandardsDigests();
}

// The same with the processor's SHA instructions, which the program uses wherever the processor
// has them. Under qemu's user-mode emulation the processor is qemu's model, which may lack them.
TEST(Sha256, GivesTheStandardsDigestsInPiecesOfAnySizeWithTheShaInstructions)
{
    ShaInstructionsRestored restore;
    const ShaFeatures features = ProcessorShaFeatures();
    printf("%s\n", features.Text().c_str());
    EXPECT_EQ(features.All(), restore.hardware) << "the program uses the SHA instructions exactly where the processor has them";
    if (!features.All())
        GTEST_SKIP() << "this processor has no SHA extensions (" << features.Text()
                     << "): the case runs on a machine whose processor (or emulated processor) has them";
    Sha256::UseShaInstructions(true);
    ASSERT_TRUE(Sha256::UsesShaInstructions());
    ExpectTheStandardsDigests();
}

// Lengths around the padding's limits (55, 56, 64 bytes into a block), read by sha256sum.
TEST(Sha256, AgreesWithSha256sumAtThePaddingsLimits)
{
    TempFolder folder("sha256");
    for (unsigned long long size : { 55ULL, 56ULL, 64ULL, 119ULL, 120ULL, 1048576ULL + 7 }) {
        SCOPED_TRACE(size);
        const std::string path = folder / ("data" + std::to_string(size));
        WriteFileOfSize(path, size, static_cast<unsigned>(size));
        const std::string bytes = ReadBytes(path);
        Sha256 digest;
        digest.Update(bytes.data(), bytes.size());
        const HostResult sum = RunHostCommand("sha256sum < " + ShellQuote(UnixPath(path)));
        ASSERT_EQ(0, sum.exitCode) << sum.output;
        EXPECT_EQ(sum.output.substr(0, 64), digest.HexDigest());
    }
}

TEST(DefaultArchiveFileName, NamesTheComputerAndTheLocalTimeWithLeadingZeros)
{
    SYSTEMTIME time = {};
    time.wYear = 2026;
    time.wMonth = 3;
    time.wDay = 7;
    time.wHour = 9;
    time.wMinute = 5;
    time.wSecond = 2;
    EXPECT_EQ("Supportal-VM-20260307-090502.tar", DefaultArchiveFileName(time, "VM"));
    time.wMonth = 12;
    time.wDay = 31;
    time.wHour = 23;
    time.wMinute = 59;
    time.wSecond = 59;
    EXPECT_EQ("Supportal-BRANCH-07-20261231-235959.tar", DefaultArchiveFileName(time, "BRANCH-07"));
}

TEST(ChecksumLine, IsSha256sumsFormat)
{
    EXPECT_EQ(std::string(64, 'a') + "  Supportal-VM-20260307-090502.tar\n",
              ChecksumLine(std::string(64, 'a'), "Supportal-VM-20260307-090502.tar"));
}

class SavedArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateFolders(m_folder / "out");
        WriteFileOfSize(m_first, 300000, 1);
        WriteFileOfSize(m_second, 777, 2);
    }

    // Packs the two sources into `saved` and returns the digest of what was written.
    std::string Pack(SavedArchive& saved, ArchiveResult* result = nullptr)
    {
        QuietSink sink;
        Sha256 digest;
        const ArchiveResult packed = WriteArchive(saved.file(), { m_first, m_second }, sink, 65536, &digest);
        if (result)
            *result = packed;
        return digest.HexDigest();
    }

    // Without a user's token the folder and files are checked: the cases below run that way
    // unless they say otherwise.
    UserTokenFrom m_noUser{ NoUserToken };
    TempFolder m_folder{ "saved archive" };
    std::string m_first = m_folder / "first.log";
    std::string m_second = m_folder / "second report.xml";
    std::string m_out = m_folder / "out";
    std::string m_path = m_out + "\\Supportal-VM-20260307-090502.tar";
};

// The archive and "<name>.sha256" are all the folder holds; sha256sum -c passes in that folder,
// the checksum file is byte for byte what sha256sum writes, and GNU tar lists the two files.
TEST_F(SavedArchiveTest, CommitLeavesTheArchiveAndAChecksumThatSha256sumAccepts)
{
    SavedArchive saved(m_path);
    ASSERT_TRUE(saved.Create()) << saved.error();
    EXPECT_EQ(1u, Listing(m_out).size()) << "the bytes go to a temporary name meanwhile";
    ArchiveResult packed;
    const std::string digest = Pack(saved, &packed);
    ASSERT_EQ(ArchiveStatus::Created, packed.status);
    EXPECT_FALSE(FileExists(m_path));
    ASSERT_TRUE(saved.Commit(digest)) << saved.error();

    EXPECT_EQ((std::vector<std::string>{ "Supportal-VM-20260307-090502.tar", "Supportal-VM-20260307-090502.tar.sha256" }),
              Listing(m_out));
    EXPECT_EQ(packed.archiveSize, FileSize(m_path));
    const HostResult check = RunHostCommand("cd " + ShellQuote(UnixPath(m_out))
                                            + " && sha256sum -c Supportal-VM-20260307-090502.tar.sha256"
                                              " && sha256sum Supportal-VM-20260307-090502.tar | cmp - "
                                              "Supportal-VM-20260307-090502.tar.sha256 && tar -tf "
                                              "Supportal-VM-20260307-090502.tar");
    EXPECT_EQ(0, check.exitCode) << check.output;
    EXPECT_EQ("Supportal-VM-20260307-090502.tar: OK\nfirst.log\nsecond report.xml\n", check.output);
}

// Files already at both names (one of them a link to a file elsewhere, as another user could
// plant) are replaced: the link itself, never the file it points to.
TEST_F(SavedArchiveTest, ReplacesWhatIsThereAndNeverFollowsALink)
{
    const std::string outside = m_folder / "outside.txt";
    WriteTextFile(outside, "not to be touched");
    WriteTextFile(m_path, "an older archive");
    const HostResult linked = RunHostCommand("ln -s " + ShellQuote(UnixPath(outside)) + " "
                                             + ShellQuote(UnixPath(m_path + ".sha256")));
    ASSERT_EQ(0, linked.exitCode) << linked.output;

    SavedArchive saved(m_path);
    ASSERT_TRUE(saved.Create());
    const std::string digest = Pack(saved);
    ASSERT_TRUE(saved.Commit(digest)) << saved.error();

    EXPECT_EQ("not to be touched", ReadTextFile(outside));
    EXPECT_EQ(ChecksumLine(digest, "Supportal-VM-20260307-090502.tar"), ReadTextFile(m_path + ".sha256"));
    const HostResult kinds = RunHostCommand("cd " + ShellQuote(UnixPath(m_out)) + " && stat -c '%F' *");
    EXPECT_EQ("regular file\nregular file\n", kinds.output);
    EXPECT_EQ(2u, Listing(m_out).size());
}

// Every way out but Commit leaves the folder as it was: Discard, the object's end, and a
// Commit after Discard (which fails with nothing written).
TEST_F(SavedArchiveTest, NothingIsLeftWithoutCommit)
{
    {
        SavedArchive saved(m_path);
        ASSERT_TRUE(saved.Create());
        Pack(saved);
    }
    EXPECT_EQ(std::vector<std::string>(), Listing(m_out)) << "destroyed";
    SavedArchive saved(m_path);
    ASSERT_TRUE(saved.Create());
    const std::string digest = Pack(saved);
    saved.Discard();
    EXPECT_EQ(std::vector<std::string>(), Listing(m_out)) << "discarded";
    EXPECT_FALSE(saved.Commit(digest));
    EXPECT_EQ(std::vector<std::string>(), Listing(m_out)) << "committed after the discard";
}

// A drive of 128 KiB: the packing fails with the disk-full code and nothing is left; the same
// drive mounted read-only: the temporary file cannot be created, and nothing is left either.
TEST_F(SavedArchiveTest, AFullOrReadOnlyDriveLeavesNothing)
{
    const std::string mount = UnixPath(m_folder / "small drive");
    const HostResult mounted = RunHostCommand("mkdir -p " + ShellQuote(mount) + " && mount -t tmpfs -o size=128k supportal-save "
                                              + ShellQuote(mount) + " && ln -sfn " + ShellQuote(mount)
                                              + " \"$WINEPREFIX/dosdevices/r:\"");
    if (!mounted.finished || mounted.exitCode != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << mounted.output;
    struct Unmount {
        std::string mount;
        ~Unmount() { RunHostCommand("rm -f \"$WINEPREFIX/dosdevices/r:\"; umount " + ShellQuote(mount)); }
    } unmount = { mount };
    // Saved as the user: the drive is a host mount inside a folder of C:, which is what the
    // final paths of its files name under Wine.
    UserTokenFrom asUser(ProcessTokenCopy);

    {
        SavedArchive saved("R:\\Supportal.tar");
        ASSERT_TRUE(saved.Create()) << saved.error();
        ArchiveResult packed;
        Pack(saved, &packed);
        EXPECT_EQ(ArchiveStatus::Failed, packed.status);
        EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), packed.error);
    }
    EXPECT_EQ(std::vector<std::string>(), Listing("R:")) << "full";

    const HostResult readOnly = RunHostCommand("mount -o remount,ro " + ShellQuote(mount));
    ASSERT_EQ(0, readOnly.exitCode) << readOnly.output;
    SavedArchive saved("R:\\Supportal.tar");
    EXPECT_FALSE(saved.Create());
    EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS), saved.error());
    EXPECT_NE(std::string::npos, ArchiveNotSavedText("R:\\Supportal.tar", saved.error()).find(
                                     "The archive could not be saved as \"R:\\Supportal.tar\", and nothing was left there."));
    EXPECT_EQ(std::vector<std::string>(), Listing("R:")) << "read-only";
}

// As the unelevated user: nothing is made in a folder that user may not write (the temporary
// file's creation is refused, nothing is left), and in one the user may write both files are
// made; the thread impersonates only while it creates and renames, so the sources are read,
// and the bytes written, as the administrator, and it acts as itself afterwards.
TEST_F(SavedArchiveTest, AsTheUserTheSaveGoesOnlyWhereTheUserMayWrite)
{
    WindowsContracts contracts;
    UserTokenFrom user(NonAdministratorToken);
    const std::string installed = m_folder / "Program";
    CreateFolders(installed);
    contracts.DenyUserWrites(installed);
    {
        SavedArchive refused(installed + "\\Supportal.tar");
        EXPECT_FALSE(refused.Create());
        EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), refused.error());
        EXPECT_TRUE(refused.asUser());
        EXPECT_FALSE(Impersonating());
    }
    EXPECT_EQ(std::vector<std::string>(), Listing(installed));

    SavedArchive saved(m_path);
    ASSERT_TRUE(saved.Create()) << saved.error();
    EXPECT_FALSE(Impersonating()) << "the packing reads as the administrator";
    const std::string digest = Pack(saved);
    ASSERT_TRUE(saved.Commit(digest)) << saved.error();
    EXPECT_FALSE(Impersonating());
    EXPECT_EQ((std::vector<std::string>{ "Supportal-VM-20260307-090502.tar", "Supportal-VM-20260307-090502.tar.sha256" }),
              Listing(m_out));
    EXPECT_EQ(ChecksumLine(digest, "Supportal-VM-20260307-090502.tar"), ReadTextFile(m_path + ".sha256"));
}

// Without a user's token, a chosen folder that is a link, or lies below one, is refused with a
// box that names it, and nothing is made where the link leads.
TEST_F(SavedArchiveTest, WithoutAUserTokenAFolderReachedThroughALinkIsRefusedAndNamed)
{
    const std::string outside = m_folder / "outside";
    CreateFolders(outside + "\\inner");
    ASSERT_TRUE(MakeHostSymlink(m_folder / "linked", outside));
    struct Case {
        std::string folder;
        std::string reached;   // what the box says it leads to
    };
    // (Opened as itself, a junction on Windows is the link, which leads to "another place";
    // Wine opens what a host link leads to, and names it.)
    const Case cases[] = {
        { m_folder / "linked", outside },
        { m_folder / "linked\\inner", outside + "\\inner" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        SavedArchive saved(c.folder + "\\Supportal.tar");
        EXPECT_FALSE(saved.Create());
        EXPECT_FALSE(saved.asUser());
        EXPECT_EQ("The archive was not saved: the folder \"" + c.folder + "\" is reached through a link (it leads to "
                      + c.reached + "), and nothing was left there.\n\nPlease choose a folder that is not reached "
                      "through a link.",
                  saved.ErrorText());
        EXPECT_EQ(std::vector<std::string>{ "inner" }, Listing(outside));
        EXPECT_EQ(std::vector<std::string>(), Listing(outside + "\\inner"));
    }
}

// The system's source of the user's token: none where the process is not elevated from a
// split token; where there is one (Wine hands out a linked token, at the identification level
// as Windows does), only a token that may be impersonated for opening files.
TEST(UserToken, TheSystemsSourceGivesNoTokenOrOneThatMayOpenFiles)
{
    HANDLE token = SystemUnelevatedUserToken();
    if (!token)
        return;
    SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
    DWORD size = 0;
    EXPECT_TRUE(GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level, &size));
    EXPECT_GE(level, SecurityImpersonation);
    {
        ImpersonationScope user(token);
        EXPECT_FALSE(user.failed()) << user.error();
        EXPECT_TRUE(Impersonating());
    }
    EXPECT_FALSE(Impersonating());
    CloseHandle(token);
}

// Save Archive As of a packed archive through the real Save As dialog: it offers tar archives
// in the Desktop under the default name, asks before it replaces a file, keeps the current
// folder, copies the same bytes with their checksum and says where, how large and which SHA-256.
TEST_F(SavedArchiveTest, SaveArchiveCopySavesTheSameBytesThroughTheSaveAsDialog)
{
    const std::string packed = m_folder / "SupportalUpload.tar";
    QuietSink sink;
    ASSERT_EQ(ArchiveStatus::Created, WriteUploadArchive(packed.c_str(), { m_first, m_second }, sink, 65536).status);
    HANDLE archive = CreateFileA(packed.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, archive);
    char before[MAX_PATH];
    GetCurrentDirectoryA(sizeof before, before);
    WriteTextFile(m_path, "an older archive");   // replaced once the user agrees

    ModalDriver driver;
    driver.Answer({ IDYES });   // the question before the file there is replaced
    std::string offeredName, offeredFolder, filter;
    driver.OnDialog("Save As", [&](HWND dialog) {
        WaitUntil([&] { return GetDlgItem(dialog, 0x47C) != nullptr; }, 5000);
        offeredName = WindowText(GetDlgItem(dialog, 0x47C));
        char folder[MAX_PATH] = "";
        SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
        offeredFolder = folder;
        filter = WindowText(GetDlgItem(dialog, 0x470));   // cmb1, the type list
        SetDlgItemTextA(dialog, 0x47C, m_path.c_str());
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    });
    EXPECT_TRUE(SaveArchiveCopy(nullptr, archive, FileSize(packed)));
    CloseHandle(archive);

    char computer[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD length = sizeof computer;
    GetComputerNameA(computer, &length);
    EXPECT_EQ(0u, offeredName.find(std::string("Supportal-") + computer + "-")) << offeredName;
    EXPECT_EQ(std::string("Supportal-VM-20260307-090502.tar").size() - 2 + strlen(computer), offeredName.size()) << offeredName;
    char desktop[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    EXPECT_EQ(0, lstrcmpiA(desktop, offeredFolder.c_str())) << offeredFolder;
    EXPECT_EQ("Tar archives (*.tar)", filter);
    char after[MAX_PATH];
    GetCurrentDirectoryA(sizeof after, after);
    EXPECT_STREQ(before, after) << "the current folder stays";

    EXPECT_EQ(ReadBytes(packed), ReadBytes(m_path));
    const HostResult check = RunHostCommand("cd " + ShellQuote(UnixPath(m_out)) + " && sha256sum -c *.sha256 && sha256sum *.tar");
    EXPECT_EQ(0, check.exitCode) << check.output;
    ASSERT_EQ(2u, driver.boxes().size());
    // (Its caption is the dialog's on Windows; Wine's dialog gives it none, so it reads "Error".)
    EXPECT_NE(std::string::npos, driver.boxes()[0].text.find("already exists")) << "asked before replacing the file: "
                                                                                  << driver.boxes()[0].text;
    EXPECT_EQ("Archive saved", driver.boxes()[1].caption) << driver.boxes()[1].text;
    EXPECT_EQ(ArchiveSavedText(m_path, FileSize(packed), check.output.substr(check.output.find('\n') + 1, 64)),
              driver.boxes()[1].text);
    EXPECT_NE(std::string::npos, driver.boxes()[1].text.find(m_path)) << driver.boxes()[1].text;
    EXPECT_NE(std::string::npos, driver.boxes()[1].text.find("Size: " + std::to_string(FileSize(packed)) + " bytes"));
}

} // namespace
