// The "Preparing upload data..." dialog: its caption and controls, the bar's range and
// progress while the worker packs, Cancel (the result says so and no archive is left), the
// dialog destroyed under a running worker, and a finished archive.
#include "archive_dialog.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include "host_command.h"
#include "modal_driver.h"
#include "resource.h"
#include "tar_format.h"
#include "test_files.h"
#include "upload_fixtures.h"

namespace {

const char kCaption[] = "Duvozo Zurorar Idirova - Preparing upload data...";

class ArchiveDialogTest : public ::testing::Test {
protected:
    void SetUp() override { CreateFolders(m_folder / "out"); }

    // A sparse file: quick to make, long enough to pack that the dialog can be watched.
    std::string MakeSparse(const char* name, const char* size)
    {
        const std::string path = m_folder / name;
        RunHostCommand(std::string("truncate -s ") + size + " " + ShellQuote(UnixPath(path)));
        return path;
    }

    TempFolder m_folder{ "archive dialog" };
    std::string m_archive = m_folder / "out\\SupportalUpload.tar";
};

} // namespace

TEST_F(ArchiveDialogTest, ShowsTheProgressAndCancelLeavesNoArchive)
{
    const std::string big = MakeSparse("big.img", "1G");
    ModalDriver driver;
    DWORD rangeHigh = 0;
    DWORD positionSeen = 0;
    std::string text, packing, cancelling, cancel;
    driver.OnDialog(kCaption, [&](HWND dialog) {
        HWND bar = GetDlgItem(dialog, IDC_ARCHIVE_BAR);
        HWND line = GetDlgItem(dialog, IDC_ARCHIVE_TEXT);
        text = WindowText(line);
        cancel = WindowText(GetDlgItem(dialog, IDCANCEL));
        WaitUntil([&] { return SendMessageA(bar, PBM_GETPOS, 0, 0) > 0; }, 20000);
        packing = WindowText(line);
        positionSeen = static_cast<DWORD>(SendMessageA(bar, PBM_GETPOS, 0, 0));
        rangeHigh = static_cast<DWORD>(SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDCANCEL))) << "pressed once; the dialog ends when the worker stops";
        PumpMessagesFor(100);
        cancelling = WindowText(line);
    });
    const ArchiveResult result = CreateUploadArchive(m_archive.c_str(), { big });

    ASSERT_EQ(1u, driver.activations().size());
    EXPECT_EQ(kCaption, driver.activations()[0]);
    EXPECT_TRUE(text == "Packing the chosen files into one archive." || text == "Packing " + big) << text;
    EXPECT_EQ("Packing " + big, packing) << "the file being packed is named";
    EXPECT_EQ("Cancelling...", cancelling) << "and Cancel is acknowledged";
    EXPECT_EQ("Cancel", cancel);
    EXPECT_EQ(TarArchiveSize(512 + (1ULL << 30)) / 512, rangeHigh) << "the range is the archive's blocks";
    EXPECT_GT(positionSeen, 0u);
    EXPECT_EQ(ArchiveStatus::Cancelled, result.status);
    EXPECT_FALSE(FileExists(m_archive));
    EXPECT_TRUE(driver.boxes().empty());
}

// A quit message ends the modal loop while the worker packs: the dialog is destroyed under a
// running worker, which is told to stop and waited for without a deadlock.
TEST_F(ArchiveDialogTest, DestroyedWhilePackingStopsTheWorker)
{
    const std::string big = MakeSparse("big.img", "1G");
    ModalDriver driver;
    driver.OnDialog(kCaption, [&](HWND dialog) {
        WaitUntil([&] { return SendDlgItemMessageA(dialog, IDC_ARCHIVE_BAR, PBM_GETPOS, 0, 0) > 0; }, 20000);
        PostQuitMessage(7);
    });
    const ArchiveResult result = CreateUploadArchive(m_archive.c_str(), { big });
    MSG quit;
    EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit message is kept for the caller";
    EXPECT_EQ(ArchiveStatus::Cancelled, result.status);
    EXPECT_FALSE(FileExists(m_archive));
}

TEST_F(ArchiveDialogTest, ReturnsTheArchiveAndWhatCouldNotBePacked)
{
    const std::string a = m_folder / "a.txt";
    const std::string b = m_folder / "b.txt";
    WriteFileOfSize(a, 5000, 1);
    WriteFileOfSize(b, 7000, 2);
    ModalDriver driver;
    driver.OnDialog(kCaption, [](HWND) {});   // shown, and left to finish
    const ArchiveResult made = CreateUploadArchive(m_archive.c_str(), { a, b });
    EXPECT_EQ(ArchiveStatus::Created, made.status);
    EXPECT_EQ(2u, made.packedFiles);
    EXPECT_EQ(FileSize(m_archive), made.archiveSize);
    EXPECT_TRUE(driver.boxes().empty());

    const ArchiveResult partly = CreateUploadArchive(m_archive.c_str(), { a, m_folder / "gone.txt", b });
    EXPECT_EQ(ArchiveStatus::Incomplete, partly.status);
    ASSERT_EQ(1u, partly.problems.size());
    EXPECT_EQ(m_folder / "gone.txt", partly.problems[0].path);
    EXPECT_TRUE(FileExists(m_archive));

    const ArchiveResult failed = CreateUploadArchive((m_folder / "no such folder\\x.tar").c_str(), { a });
    EXPECT_EQ(ArchiveStatus::Failed, failed.status);
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), failed.error);
    EXPECT_EQ(SystemErrorText(ERROR_PATH_NOT_FOUND), failed.errorText);
}
