// The collection run in this process: the gathering's order behind the progress dialog, the
// Send Files dialog offered afterwards, and the choose, pack, upload loop against the reference
// receiver, with the archive deleted whenever a round or the run ends; the selections refused
// before packing and the packing's failures explained with the ticks kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "collection_run.h"
#include "collection_task.h"
#include "environment.h"
#include "event_log_backup.h"
#include "gather_fixture.h"
#include "grid.h"
#include "host_command.h"
#include "modal_driver.h"
#include "receiver.h"
#include "remote_ui.h"
#include "security_fixtures.h"
#include "seeded_delays.h"
#include "resource.h"
#include "run_folder.h"
#include "sendfiles_fixture.h"
#include "tar_format.h"
#include "wellknown_paths.h"
#include "windows_contracts.h"

namespace {

const char kSendFiles[] = "Duvozo Zurorar Idirova - Send Files";
const char kUploadFiles[] = "Duvozo Zurorar Idirova - Upload Files";

// The event-log service, standing in for one that writes its backups (Wine's writes none); it
// notes whether the gathering's progress dialog was up while it was asked. The dialog's own
// thread shows it just after its initialisation, so it is given a moment to appear.
struct EventLogService {
    std::vector<std::string> backups;
    bool progressShown = true;
} g_service;

const HANDLE kFakeLog = reinterpret_cast<HANDLE>(0x4242);

HANDLE WINAPI FakeOpen(LPCSTR, LPCSTR)
{
    return kFakeLog;
}

BOOL WINAPI FakeBackup(HANDLE, LPCSTR file)
{
    g_service.backups.push_back(file);
    g_service.progressShown = g_service.progressShown
        && WaitForProcessDialog(GetCurrentProcessId(), "", IDC_PROGRESS_BAR, 5000) != nullptr;
    WriteTextFile(file, "backup");
    return TRUE;
}

BOOL WINAPI FakeClose(HANDLE)
{
    return TRUE;
}

const EventLogCalls kFakeCalls = { FakeOpen, FakeBackup, FakeClose };

unsigned long long WriteTime(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

class CollectionRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_hInstance = GetModuleHandleA(nullptr);
        RegisterGridClass(g_hInstance);
    }
    static void TearDownTestSuite() { UnregisterGridClass(g_hInstance); }

    CollectionRunTest()
    {
        g_service = EventLogService();
        SetEventLogCalls(&kFakeCalls);
        m_archive = PathOf(PATH_UPLOAD_ARCHIVE);
        // The packing's progress dialog is left to itself.
        m_driver.OnDialog("Duvozo Zurorar Idirova - Preparing upload data...", [](HWND) {});
    }
    ~CollectionRunTest() override
    {
        SetEventLogCalls(nullptr);
        g_fileCatalogue.clear();
    }

    // A file of the client's data folder with `size` bytes of a fixed pattern.
    std::string DataFile(const char* name, size_t size, unsigned seed = 1)
    {
        const std::string path = PathOf(PATH_DATA_DIR) + "\\" + name;
        WritePatternFile(path, size, seed);
        return path;
    }

    // What one whole Send round saw.
    struct Round {
        std::string runFolder;   // the run's folder
        std::string security;    // its owner and list, read on a handle while the run lived
        std::string uploadStatus;
        int sendFilesShown = 0;
        std::vector<std::string> offered;   // every path the Send Files dialog first offered
    };

    // One whole Send round of RunCollection against `receiver`: the gathering, the run's own
    // files ticked in the Send Files dialog, Send, the upload, Close, Cancel in the login
    // dialog that comes back, Cancel in the Send Files dialog.
    Round SendRound(const Receiver& receiver)
    {
        Round round;
        m_driver.OnDialog(kSendFiles, [&](HWND dialog) {
            if (++round.sendFilesShown > 1) {
                Press(dialog, IDCANCEL);
                return;
            }
            round.runFolder = ActiveRunFolder();
            round.security = ReadSecurityOnHandle(round.runFolder);
            for (const CatalogueEntry& entry : g_fileCatalogue)
                round.offered.push_back(entry.path);
            // Only the run's own files are offered, then all of them ticked.
            g_fileCatalogue.erase(std::remove_if(g_fileCatalogue.begin(), g_fileCatalogue.end(),
                                                 [&](const CatalogueEntry& entry) {
                                                     return entry.path.find(round.runFolder + "\\") != 0;
                                                 }),
                                  g_fileCatalogue.end());
            Press(dialog, IDC_SENDFILES_SELECT_ALL);
            Press(dialog, IDC_SENDFILES_SEND);
        });
        int logins = 0;
        AnswerUploadDialogs(receiver, &logins, &round.uploadStatus);
        RunCollection();
        return round;
    }

    // Answers the upload's dialogs: the first login dialog is filled in for `receiver` and sent,
    // later ones are cancelled (counted in `*logins`); the upload dialog is closed once it
    // offers Close, its status kept in `*status`.
    void AnswerUploadDialogs(const Receiver& receiver, int* logins, std::string* status)
    {
        m_driver.OnDialog(kUploadFiles, [&receiver, logins, status](HWND dialog) {
            if (GetDlgItem(dialog, IDC_LOGIN_UPLOAD)) {
                if (++*logins == 1) {
                    SetDlgItemTextA(dialog, IDC_LOGIN_SERVER, receiver.Url().c_str());
                    SetDlgItemTextA(dialog, IDC_LOGIN_USERNAME, "anna");
                    SetDlgItemTextA(dialog, IDC_LOGIN_PASSWORD, "secret");
                    SetDlgItemTextA(dialog, IDC_LOGIN_LOCATION, "104729");
                    Press(dialog, IDC_LOGIN_UPLOAD);
                } else {
                    Press(dialog, IDCANCEL);
                }
                return;
            }
            HWND close = GetDlgItem(dialog, IDCANCEL);
            WaitUntil([&] { return WindowText(close) == "Close"; }, 60000);
            *status = WindowText(GetDlgItem(dialog, IDC_UPLOAD_STATUS));
            Press(dialog, IDCANCEL);
        });
    }

    GatherEnvironment m_environment;
    ModalDriver m_driver;
    std::string m_archive;
};

// The names the run wrote, deleted or moved in folders a user can write before it had a run
// folder: its dumps, backups and archive in the work folder, its reports in the client's log
// folder.
std::vector<std::string> FormerNames()
{
    std::vector<std::string> names;
    for (const char* name : { "client-HKCU.reg", "client-HKLM.reg", "system.reg", "installed_programs.reg",
                              "Application.evt", "System.evt", "Security.evt", "SupportalUpload.tar" })
        names.push_back(PathOf(PATH_WORK_FILE, name));
    for (const char* name : { "ApplicationReport.xml", "DirReport.xml", "ProcessReport.xml", "PrinterReport.xml" })
        names.push_back(PathOf(PATH_LOG_DIR) + "\\" + name);
    return names;
}

// What the archive of a round holds, by GNU tar and by Python's tarfile: the members' names,
// sorted, one a line.
std::string MemberNames(const std::string& archive)
{
    const HostResult gnu = RunHostCommand("tar -tf " + ShellQuote(UnixPath(archive)) + " | sort");
    const HostResult python = RunHostCommand(HostPython() + " -c 'import sys, tarfile; "
                                             "print(\"\\n\".join(sorted(tarfile.open(sys.argv[1]).getnames())))' "
                                             + ShellQuote(UnixPath(archive)));
    if (gnu.exitCode != 0 || python.exitCode != 0 || gnu.output != python.output)
        return "tar: " + gnu.output + "tarfile: " + python.output;
    return gnu.output;
}

const char kRunMembers[] =
    "Application.evt\nApplicationReport.xml\nDirReport.xml\nPrinterReport.xml\nProcessReport.xml\nSecurity.evt\n"
    "System.evt\nclient-HKCU.reg\nclient-HKLM.reg\ninstalled_programs.reg\nsystem.reg\n";

// Four registry dumps, three event-log backups and the four reports, in that order, into a run
// folder of the run's own while the progress dialog shows; then the catalogue lists what was
// written, and the Send Files dialog offers it with nothing ticked. When the run ends its
// folder goes with everything in it.
TEST_F(CollectionRunTest, GathersInOrderBehindTheProgressDialogThenOffersTheCatalogue)
{
    DataFile("database.db3", 100);
    std::vector<std::string> offered;
    std::vector<bool> flags;
    bool progressGone = false;
    std::string runFolder;
    std::vector<std::string> written;
    std::vector<unsigned long long> times;
    m_driver.OnDialog(kSendFiles, [&](HWND dialog) {
        progressGone = FindProcessDialog(GetCurrentProcessId(), "", IDC_PROGRESS_BAR) == nullptr;
        runFolder = ActiveRunFolder();
        written = { RunFilePath("client-HKCU.reg"), RunFilePath("client-HKLM.reg"), RunFilePath("system.reg"),
                    RunFilePath("installed_programs.reg"), RunFilePath("Application.evt"), RunFilePath("System.evt"),
                    RunFilePath("Security.evt"), PathOf(PATH_APPLICATION_REPORT), PathOf(PATH_DIR_REPORT),
                    PathOf(PATH_PROCESS_REPORT), PathOf(PATH_PRINTER_REPORT) };
        for (const std::string& path : written)
            times.push_back(WriteTime(path));
        for (const CatalogueEntry& entry : g_fileCatalogue)
            offered.push_back(entry.path.substr(entry.path.find_last_of('\\') + 1));
        flags = Flags();
        Press(dialog, IDCANCEL);
    });
    RunCollection();

    ASSERT_EQ(11u, times.size());
    EXPECT_NE(m_environment.runFolder(), runFolder) << "a folder of the run's own";
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i]);
        EXPECT_EQ(0u, written[i].find(runFolder + "\\"));
        ASSERT_NE(0u, times[i]) << "written";
        if (i > 0) {
            EXPECT_LE(times[i - 1], times[i]) << "not before " << written[i - 1];
        }
    }
    EXPECT_EQ((std::vector<std::string>{ written[4], written[5], written[6] }), g_service.backups);
    EXPECT_TRUE(g_service.progressShown) << "the progress dialog is up while the logs are backed up";
    EXPECT_TRUE(progressGone) << "and gone before the Send Files dialog";
    EXPECT_EQ(nullptr, g_collectionTask);

    for (const char* name : { "database.db3", "client-HKCU.reg", "installed_programs.reg", "Security.evt",
                              "ApplicationReport.xml", "PrinterReport.xml" })
        EXPECT_NE(offered.end(), std::find(offered.begin(), offered.end(), name)) << name;
    EXPECT_EQ(std::vector<bool>(flags.size(), false), flags);
    EXPECT_FALSE(FileExists(runFolder)) << "the run's folder goes with everything it wrote";
    EXPECT_EQ(m_environment.runFolder(), ActiveRunFolder());
}

BOOL WINAPI FailingBackup(HANDLE, LPCSTR)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

const EventLogCalls kFailingCalls = { FakeOpen, FailingBackup, FakeClose };

// Dumps, backups and reports of an earlier program (read-only, holding a marker) in the work
// folder and the client's log folder are neither offered as this run's nor touched: the run
// writes, deletes and moves nothing there. The event-log service now fails, and the backups
// are simply missing.
TEST_F(CollectionRunTest, FilesOfTheRunsNamesInTheUsersFoldersAreNeitherOfferedNorTouched)
{
    const char kMarker[] = "gathered by an earlier run";
    std::vector<std::string> stale;
    for (const char* name : { "client-HKCU.reg", "client-HKLM.reg", "system.reg", "installed_programs.reg",
                              "Application.evt", "System.evt", "Security.evt", "SupportalUpload.tar" })
        stale.push_back(PathOf(PATH_WORK_FILE, name));
    for (const char* name : { "ApplicationReport.xml", "DirReport.xml", "ProcessReport.xml", "PrinterReport.xml" })
        stale.push_back(PathOf(PATH_LOG_DIR) + "\\" + name);
    for (const std::string& path : stale) {
        WriteTextFile(path, kMarker);
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    SetEventLogCalls(&kFailingCalls);
    std::vector<std::string> offered;
    std::vector<bool> backupsThere;
    m_driver.OnDialog(kSendFiles, [&](HWND dialog) {
        for (const CatalogueEntry& entry : g_fileCatalogue)
            offered.push_back(entry.path);
        for (const char* log : { "Application.evt", "System.evt", "Security.evt" })
            backupsThere.push_back(FileExists(RunFilePath(log)));
        Press(dialog, IDCANCEL);
    });
    RunCollection();

    ASSERT_FALSE(offered.empty());
    for (const std::string& path : offered) {
        SCOPED_TRACE(path);
        EXPECT_EQ(std::string::npos, ReadTextFile(path).find(kMarker));
    }
    EXPECT_EQ((std::vector<bool>{ false, false, false }), backupsThere);
    for (const std::string& path : stale) {
        EXPECT_EQ(kMarker, ReadTextFile(path)) << path;
        EXPECT_NE(0u, GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY) << path;
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
}

// Cancel in the first Send Files dialog ends the run: its folder goes with what the run wrote
// and whatever was put into it meanwhile (an archive moved aside), with no message.
TEST_F(CollectionRunTest, CancelInTheFirstDialogRemovesTheRunsFolder)
{
    std::string runFolder;
    m_driver.OnDialog(kSendFiles, [&](HWND dialog) {
        runFolder = ActiveRunFolder();
        WriteTextFile(PathOf(PATH_UPLOAD_ARCHIVE), "an archive");
        WriteTextFile(PathOf(PATH_UPLOAD_ARCHIVE) + ".4242-1.removed", "an archive moved aside");
        Press(dialog, IDCANCEL);
    });
    RunCollection();
    ASSERT_FALSE(runFolder.empty());
    EXPECT_FALSE(FileExists(runFolder));
    EXPECT_TRUE(m_driver.boxes().empty());
    EXPECT_TRUE(RemoveLeftRunFolders());
}

// Archives an earlier removal moved aside and could not delete (held, read-only) are deleted
// when a round starts; a folder or another file of a like name stays.
TEST_F(CollectionRunTest, ArchivesMovedAsideAreDeletedAtARoundsStart)
{
    const std::vector<std::string> left = { m_archive + ".4242-1.removed", m_archive + ".4242-2.removed" };
    for (const std::string& path : left)
        WriteTextFile(path, "an archive moved aside");
    SetFileAttributesA(left[1].c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string folder = m_archive + ".4242-3.removed";
    const std::string other = m_archive + ".keep";
    const std::string otherArchive = RunFilePath("Other.tar.4242-4.removed");
    CreateDirectoryA(folder.c_str(), nullptr);
    WriteTextFile(other, "kept");
    WriteTextFile(otherArchive, "kept");
    std::vector<bool> leftAtFirstDialog;
    m_driver.OnDialog(kSendFiles, [&](HWND dialog) {
        for (const std::string& path : left)
            leftAtFirstDialog.push_back(FileExists(path));
        Press(dialog, IDCANCEL);
    });
    ChooseAndSend(m_archive.c_str());

    EXPECT_EQ((std::vector<bool>{ false, false }), leftAtFirstDialog);
    EXPECT_TRUE(FileExists(folder));
    EXPECT_TRUE(FileExists(other));
    EXPECT_TRUE(FileExists(otherArchive));
}

// Send (the loop after the gathering) packs the ticked entries in catalogue order and uploads them;
// after the login dialog is closed the Send Files dialog comes back with the ticks as they
// were, and the archive is gone; Cancel there ends the run.
TEST_F(CollectionRunTest, SendPacksUploadsAndComesBackWithTheTicksKept)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    const std::string first = DataFile("first.log", 3000, 1);
    const std::string second = DataFile("second.log", 70000, 2);
    g_fileCatalogue = {
        { true, 70000, "Client Logs", second },
        { false, 3000, "Client Logs", first },
        { true, 3000, "Client Logs", first },
    };
    int sendFilesShown = 0;
    std::vector<bool> flagsShownAgain;
    bool archiveGoneBetween = false;
    std::string uploadStatus;
    int logins = 0;
    m_driver.OnDialog(kSendFiles, [&](HWND dialog) {
        if (++sendFilesShown == 1) {
            Press(dialog, IDC_SENDFILES_SEND);
            return;
        }
        flagsShownAgain = Flags();
        archiveGoneBetween = !FileExists(m_archive);
        Press(dialog, IDCANCEL);
    });
    AnswerUploadDialogs(receiver, &logins, &uploadStatus);
    ChooseAndSend(m_archive.c_str());

    EXPECT_EQ(2, sendFilesShown);
    EXPECT_EQ(2, logins);
    EXPECT_EQ("Upload complete.", uploadStatus);
    EXPECT_EQ((std::vector<bool>{ true, false, true }), flagsShownAgain);
    EXPECT_TRUE(archiveGoneBetween);
    EXPECT_FALSE(FileExists(m_archive));
    EXPECT_TRUE(m_driver.boxes().empty());

    ASSERT_TRUE(receiver.WaitForReceipts(1)) << receiver.Log();
    std::map<std::string, std::string> receipt = receiver.Receipt(1);
    EXPECT_EQ("anna", receipt["username"]);
    EXPECT_EQ("104729", receipt["location"]);
    EXPECT_EQ("second.log", receipt["members.0.name"]);
    EXPECT_EQ("70000", receipt["members.0.size"]);
    EXPECT_EQ("first.log", receipt["members.1.name"]);
    EXPECT_EQ("", receipt["members.2.name"]) << "two members";
}

// A selection whose archive would reach 4 GiB is refused at Send with the limit and the size,
// before anything is packed; the dialog stays with the ticks.
TEST_F(CollectionRunTest, ASelectionOfFourGibibytesIsRefusedBeforePacking)
{
    g_fileCatalogue = {
        { true, 3221225472ULL, "Client 2.0 Database", "C:\\no\\database.db3" },
        { true, 1073741824ULL, "Client Logs", "C:\\no\\big.log" },
    };
    bool stayed = false;
    m_driver.OnDialog(kSendFiles, [&](HWND dialog) {
        Press(dialog, IDC_SENDFILES_SEND);
        stayed = IsWindowVisible(dialog) != FALSE;
        Press(dialog, IDCANCEL);
    });
    ChooseAndSend(m_archive.c_str());
    EXPECT_TRUE(stayed);
    ASSERT_EQ(1u, m_driver.boxes().size());
    EXPECT_EQ("Warning", m_driver.boxes()[0].caption);
    EXPECT_EQ(SelectionTooLargeText(4294967296ULL), m_driver.boxes()[0].text);
    EXPECT_NE(std::string::npos, m_driver.boxes()[0].text.find("4,294,967,296 bytes, and an upload can carry less than 4 GiB"));
    EXPECT_EQ(std::count(m_driver.activations().begin(), m_driver.activations().end(),
                         std::string("Duvozo Zurorar Idirova - Preparing upload data...")), 0);
    EXPECT_EQ((std::vector<bool>{ true, true }), Flags());

    unsigned long long selected = 0;
    EXPECT_EQ(TarArchiveSize(512 + 3221225472ULL + 512 + 1073741824ULL), SelectionArchiveSize(g_fileCatalogue, &selected));
    EXPECT_EQ(4294967296ULL, selected);
    g_fileCatalogue[1].size = 1073741824ULL - 20480;
    EXPECT_LE(SelectionArchiveSize(g_fileCatalogue, nullptr), kMaxArchiveSize) << "just below the limit is allowed";
}

// Packing that cannot read the chosen files, or that reads some of them only in part, is
// explained, and No (or OK) returns to the Send Files dialog with the ticks kept and no archive.
TEST_F(CollectionRunTest, FilesThatCannotBePackedAreNamedAndTheTicksKept)
{
    const std::string readable = DataFile("readable.log", 5000);
    const std::string locked = DataFile("locked.log", 5000);
    const std::string missing = PathOf(PATH_DATA_DIR) + "\\missing.log";
    HANDLE lock = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    g_fileCatalogue = {
        { true, 5000, "Client Logs", missing },
        { false, 5000, "Client Logs", readable },
        { true, 5000, "Client Logs", locked },
    };
    int shown = 0;
    std::vector<std::vector<bool>> flags;
    std::vector<bool> archiveLeft;
    m_driver.OnDialog(kSendFiles, [&](HWND dialog) {
        flags.push_back(Flags());
        archiveLeft.push_back(FileExists(m_archive));
        if (++shown == 2)
            Press(dialog, IDC_SENDFILES_SELECT_ALL);   // now with a readable file too
        Press(dialog, shown < 3 ? IDC_SENDFILES_SEND : IDCANCEL);
    });
    m_driver.Answer({ IDOK, IDNO });
    ChooseAndSend(m_archive.c_str());
    CloseHandle(lock);

    EXPECT_EQ(3, shown);
    EXPECT_EQ((std::vector<std::vector<bool>>{ { true, false, true }, { true, false, true }, { true, true, true } }), flags);
    EXPECT_EQ((std::vector<bool>{ false, false, false }), archiveLeft);
    ASSERT_EQ(2u, m_driver.boxes().size());
    EXPECT_EQ("Error", m_driver.boxes()[0].caption);
    EXPECT_EQ(0u, m_driver.boxes()[0].text.find("None of the chosen files could be read, so nothing was packed:"));
    EXPECT_NE(std::string::npos, m_driver.boxes()[0].text.find(missing + "\n    (all of it is missing: it could not be read. "));
    EXPECT_NE(std::string::npos, m_driver.boxes()[0].text.find(locked + "\n    (all of it is missing: it could not be read. "));
    EXPECT_EQ("Warning", m_driver.boxes()[1].caption);
    EXPECT_EQ(0u, m_driver.boxes()[1].text.find("Some of the chosen files could not be packed whole:"));
    EXPECT_NE(std::string::npos, m_driver.boxes()[1].text.find(locked));
    EXPECT_EQ(std::string::npos, m_driver.boxes()[1].text.find(readable));
    EXPECT_NE(std::string::npos, m_driver.boxes()[1].text.find("Upload the archive without what is missing?"));
    EXPECT_FALSE(FileExists(m_archive));
}

// A program of the user plants a link at every name the run used to write, delete or move in
// the work folder and the client's log folder, each to a file of its own outside. A whole Send
// round writes nothing through any of them: everything goes into the run's folder (SYSTEM and
// the Administrators alone, read back on its handle), which is gone afterwards; the archive's
// members keep their names; the outside files and the links are as they were.
TEST_F(CollectionRunTest, LinksAtEveryNameTheRunUsedLeadNothingOutside)
{
    WindowsContracts contracts;
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    TempFolder outside("outside the run");
    const std::vector<std::string> names = FormerNames();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string target = outside / ("target " + std::to_string(i) + ".dat");
        WriteTextFile(target, "a file the user may not change, number " + std::to_string(i));
        ASSERT_TRUE(MakeHostSymlink(names[i], target)) << names[i];
    }
    bool ok = false;
    const auto before = HostSnapshot(outside.path(), &ok);
    ASSERT_TRUE(ok);
    const auto workBefore = HostSnapshot(PathOf(PATH_WORK_FOLDER));
    const auto logBefore = HostSnapshot(PathOf(PATH_LOG_DIR));

    const Round round = SendRound(receiver);

    EXPECT_EQ("Upload complete.", round.uploadStatus);
    EXPECT_EQ(before, HostSnapshot(outside.path())) << "nothing outside changed";
    EXPECT_EQ(workBefore, HostSnapshot(PathOf(PATH_WORK_FOLDER))) << "the links stay as they were";
    EXPECT_EQ(logBefore, HostSnapshot(PathOf(PATH_LOG_DIR)));
    EXPECT_EQ("O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", round.security) << "SYSTEM and the Administrators alone";
    EXPECT_FALSE(round.runFolder.empty());
    EXPECT_FALSE(FileExists(round.runFolder)) << "gone after the round";
    ASSERT_TRUE(receiver.WaitForReceipts(1)) << receiver.Log();
    EXPECT_EQ(kRunMembers, MemberNames(receiver.Upload(1) + "\\archive.tar"));
    for (const std::string& name : names)
        RunHostCommand("rm -f " + ShellQuote(UnixPath(name)));
}

// A program of the user turns the work folder and the client's log folder into links to a
// folder outside holding files of the names the run used there, and back, over and over, from
// a moment chosen from the round's seed until a whole Send round has ended. No round may change
// anything outside. (The swapper runs on the host: Wine makes no links.) The run writes,
// deletes and moves nothing in either folder any more, so no round can show a refusal or a
// link left there: the log folder it no longer touches at all, and the work folder it only
// lists for the client's logs. That listing is what the swaps can meet, and some round must
// show it did: the Send Files dialog offered the log that only the link leads to. The swapper
// leaves both folders swapped far longer than in place, so that most moments meet a link.
TEST_F(CollectionRunTest, TheUsersFoldersSwappedForLinksDuringSendRoundsNeverLeadOutside)
{
    const unsigned seed = 20261215;
    const int rounds = 5;
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    TempFolder outside("outside the run");
    for (const std::string& name : FormerNames())
        WriteTextFile(outside / name.substr(name.find_last_of('\\') + 1), "a file the user may not change");
    const std::string ownLog = PathOf(PATH_WORK_FILE, "client.log");
    const std::string linkedLog = PathOf(PATH_WORK_FILE, "swapped-in.log");
    WriteTextFile(ownLog, "the client's own log");
    WriteTextFile(outside / "swapped-in.log", "a log only the link leads to");
    bool ok = false;
    const auto before = HostSnapshot(outside.path(), &ok);
    ASSERT_TRUE(ok);
    static const char kSwapper[] =
        "import os, sys, time\n"
        "ready, go, stop, done, outside, delay = sys.argv[1:7]\n"
        "folders = sys.argv[7:]\n"
        "open(ready, 'w').close()\n"
        "end = time.time() + 100\n"
        "while not os.path.exists(go) and time.time() < end:\n"
        "    time.sleep(0.0002)\n"
        "time.sleep(int(delay) / 1e6)\n"
        "while not os.path.exists(stop) and time.time() < end:\n"
        "    for folder in folders:\n"
        "        try:\n"
        "            os.rename(folder, folder + '.moved')\n"
        "            os.symlink(outside, folder)\n"
        "        except OSError:\n"
        "            pass\n"
        "    time.sleep(0.008)\n"
        "    for folder in folders:\n"
        "        try:\n"
        "            os.unlink(folder)\n"
        "            os.rename(folder + '.moved', folder)\n"
        "        except OSError:\n"
        "            pass\n"
        "    time.sleep(0.001)\n"
        "for folder in folders:\n"
        "    if os.path.islink(folder):\n"
        "        os.unlink(folder)\n"
        "    if os.path.exists(folder + '.moved'):\n"
        "        os.rename(folder + '.moved', folder)\n"
        "open(done, 'w').close()\n";
    const std::string unixRoot = UnixPath(outside.path());
    const std::string work = UnixPath(PathOf(PATH_WORK_FOLDER));
    const std::string log = UnixPath(PathOf(PATH_LOG_DIR));
    ASSERT_FALSE(unixRoot.empty() || work.empty() || log.empty());
    TempFolder signals("swap signals");
    const std::string unixSignals = UnixPath(signals.path());
    int listingsMet = 0;
    std::string outcomes;
    SeededDelays delays(seed);
    for (int round = 0; round < rounds; ++round) {
        const unsigned delayUs = delays.Next(200000);
        SCOPED_TRACE(delays.Trace(round, delayUs));
        const std::string suffix = std::to_string(round);
        const std::string command = "python3 - " + ShellQuote(unixSignals + "/ready" + suffix) + " "
                                    + ShellQuote(unixSignals + "/go" + suffix) + " "
                                    + ShellQuote(unixSignals + "/stop" + suffix) + " "
                                    + ShellQuote(unixSignals + "/done" + suffix) + " " + ShellQuote(unixRoot) + " "
                                    + std::to_string(delayUs) + " " + ShellQuote(work) + " " + ShellQuote(log)
                                    + " <<'EOF'\n" + kSwapper + "EOF\n";
        HostResult swapped;
        std::thread helper([&] { swapped = RunHostCommand(command, 110000); });
        const bool started = WaitUntil([&] { return FileExists(signals / ("ready" + suffix)); }, 30000);
        WriteTextFile(signals / ("go" + suffix), "");
        Round seen;
        if (started)
            seen = SendRound(receiver);
        WriteTextFile(signals / ("stop" + suffix), "");
        helper.join();
        ASSERT_TRUE(started) << "the swapper did not start: " << swapped.output;
        ASSERT_TRUE(swapped.finished && FileExists(signals / ("done" + suffix))) << swapped.output;
        EXPECT_EQ("Upload complete.", seen.uploadStatus);
        EXPECT_FALSE(FileExists(seen.runFolder));
        ASSERT_EQ(before, HostSnapshot(outside.path())) << "nothing outside changed";
        const bool ownOffered = std::count(seen.offered.begin(), seen.offered.end(), ownLog) > 0;
        const bool linkedOffered = std::count(seen.offered.begin(), seen.offered.end(), linkedLog) > 0;
        listingsMet += linkedOffered;
        outcomes += std::string(" ") + (linkedOffered ? "through the link" : ownOffered ? "the folder" : "nothing");
    }
    EXPECT_LT(0, listingsMet) << "no round's listing of the work folder met a swap; its logs came from:" << outcomes;
    printf("the work folder's logs came from:%s\n", outcomes.c_str());
    ASSERT_TRUE(receiver.WaitForReceipts(rounds)) << receiver.Log();
    EXPECT_EQ(kRunMembers, MemberNames(receiver.Upload(rounds) + "\\archive.tar"));
}

unsigned long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Presses OK in the Save As dialog with `path` typed as the file name.
void SaveAs(HWND dialog, const std::string& path)
{
    WaitUntil([&] { return GetDlgItem(dialog, 0x47C) != nullptr; }, 5000);   // cmb13, the file name box
    SetDlgItemTextA(dialog, 0x47C, path.c_str());
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

// Save to File packs the ticked files (each once, in catalogue order) into the chosen file
// with no login and no upload, puts the checksum beside it, and says where; a file that could
// not be read is named in the same box. The Send Files dialog stays with its ticks.
TEST_F(CollectionRunTest, SaveToFilePacksTheTicksIntoTheChosenFileWithItsChecksum)
{
    const std::string first = DataFile("first.log", 3000, 1);
    const std::string second = DataFile("second.log", 70000, 2);
    const std::string locked = DataFile("locked.log", 500, 3);
    HANDLE lock = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    g_fileCatalogue = {
        { true, 70000, "Client Logs", second },
        { false, 3000, "Client Logs", first },
        { true, 3000, "Client Logs", first },
        { true, 500, "Client Logs", locked },
    };
    TempFolder destination("save to file");
    const std::string saved = destination / "for support.tar";
    std::vector<bool> flagsAfter;
    bool stayed = false;
    m_driver.OnDialog(kSendFiles, [&](HWND dialog) {
        Press(dialog, IDC_SENDFILES_SAVE);
        stayed = IsWindowVisible(dialog) && IsWindowEnabled(dialog);
        flagsAfter = Flags();
        Press(dialog, IDCANCEL);
    });
    m_driver.OnDialog("Save As", [&](HWND dialog) { SaveAs(dialog, saved); });
    ChooseAndSend(m_archive.c_str());
    CloseHandle(lock);

    EXPECT_TRUE(stayed);
    EXPECT_EQ((std::vector<bool>{ true, false, true, true }), flagsAfter);
    EXPECT_FALSE(FileExists(m_archive)) << "the upload archive is not made";
    EXPECT_EQ(std::count(m_driver.activations().begin(), m_driver.activations().end(), std::string(kUploadFiles)), 0);
    const HostResult check = RunHostCommand("cd " + ShellQuote(UnixPath(destination.path()))
                                            + " && sha256sum -c 'for support.tar.sha256' && tar -tf 'for support.tar'"
                                              " && ls && sha256sum 'for support.tar' | cut -c1-64");
    EXPECT_EQ(0, check.exitCode) << check.output;
    const std::string digest = check.output.substr(check.output.size() - 65, 64);
    EXPECT_EQ("for support.tar: OK\nsecond.log\nfirst.log\nfor support.tar\nfor support.tar.sha256\n" + digest + "\n",
              check.output);
    ASSERT_EQ(1u, m_driver.boxes().size());
    EXPECT_EQ("Archive saved", m_driver.boxes()[0].caption);
    const std::string& text = m_driver.boxes()[0].text;
    EXPECT_EQ(0u, text.find("The archive was saved as\n" + saved + "\n\nSize: " + std::to_string(FileSize(saved))
                            + " bytes\nSHA-256: " + digest + "\n\n")) << text;
    EXPECT_NE(std::string::npos, text.find("These chosen files are not in the archive whole:\n\n" + locked
                                           + "\n    (all of it is missing: it could not be read. ")) << text;
}

// What saves nothing: a selection too large for one archive is refused before the Save As
// dialog, Cancel in the Save As dialog and Cancel in the packing dialog say nothing, and no
// file is left in the chosen folder, the temporary one included.
TEST_F(CollectionRunTest, SaveToFileThatIsRefusedOrCancelledLeavesNothing)
{
    // Sparse: made at once, and long enough to pack that Cancel comes first.
    const std::string big = PathOf(PATH_DATA_DIR) + "\\big.log";
    ASSERT_EQ(0, RunHostCommand("truncate -s 1G " + ShellQuote(UnixPath(big))).exitCode);
    g_fileCatalogue = {
        { true, 3221225472ULL, "Client 2.0 Database", "C:\\no\\database.db3" },
        { true, 1073741824ULL, "Client Logs", "C:\\no\\big.log" },
    };
    TempFolder destination("save to file");
    int saveAsShown = 0;
    m_driver.OnDialog(kSendFiles, [&](HWND dialog) {
        Press(dialog, IDC_SENDFILES_SAVE);   // too large
        EXPECT_EQ(0, saveAsShown);
        g_fileCatalogue = { { true, 1ULL << 30, "Client Logs", big } };
        Press(dialog, IDC_SENDFILES_SAVE);   // Save As cancelled
        Press(dialog, IDC_SENDFILES_SAVE);   // packing cancelled
        Press(dialog, IDCANCEL);
    });
    m_driver.OnDialog("Save As", [&](HWND dialog) {
        if (++saveAsShown == 1)
            SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        else
            SaveAs(dialog, destination / "cancelled.tar");
    });
    m_driver.OnDialog("Duvozo Zurorar Idirova - Preparing upload data...", [](HWND dialog) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    ChooseAndSend(m_archive.c_str());

    EXPECT_EQ(2, saveAsShown);
    ASSERT_EQ(1u, m_driver.boxes().size());
    EXPECT_EQ("Warning", m_driver.boxes()[0].caption);
    EXPECT_EQ(SelectionTooLargeText(4294967296ULL), m_driver.boxes()[0].text);
    const HostResult listing = RunHostCommand("ls -A " + ShellQuote(UnixPath(destination.path())));
    EXPECT_EQ("", listing.output);
}

// The upload's own ends that are not the login dialog's Cancel each have their message.
TEST(UploadProblemText, EachOutcomeHasItsOwnMessage)
{
    const char archive[] = "C:\\t\\SupportalUpload.tar";
    UploadArchiveResult result;
    EXPECT_EQ("", UploadProblemText(archive, result));
    result.status = UploadArchiveStatus::TooLarge;
    result.archiveSize = 5000000000ULL;
    EXPECT_EQ(SelectionTooLargeText(5000000000ULL), UploadProblemText(archive, result));
    result.status = UploadArchiveStatus::CannotRead;
    result.error = ERROR_FILE_NOT_FOUND;
    EXPECT_EQ("The archive \"C:\\t\\SupportalUpload.tar\" could not be read for the upload, so nothing was sent.\n\n"
              "Error code 2: " + SystemErrorText(ERROR_FILE_NOT_FOUND),
              UploadProblemText(archive, result));
    result.status = UploadArchiveStatus::DialogFailed;
    result.error = ERROR_NOT_ENOUGH_MEMORY;
    EXPECT_EQ("The upload could not be shown, so nothing was sent.\n\nError code 8: " + SystemErrorText(ERROR_NOT_ENOUGH_MEMORY),
              UploadProblemText(archive, result));
}

} // namespace
