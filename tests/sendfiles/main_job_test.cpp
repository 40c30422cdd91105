// The main job end to end: the real Supportal.exe, started here and driven from outside through
// its windows (welcome, main dialog, gathering, Send Files with ticks, Additional File(s), Logs
// by Date, Send, login, upload, Close, Cancel, Cancel, Exit), uploading to the reference
// receiver. What arrived is read back with GNU tar and Python's tarfile and compared with the
// chosen files byte for byte; failing servers, unreadable files and a full disk each end with
// their texts while the run goes on.
#include <gtest/gtest.h>

#include <shlwapi.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "crash_reports.h"
#include "gather_fixture.h"
#include "grid.h"
#include "host_command.h"
#include "product.h"
#include "product_registry.h"
#include "receiver.h"
#include "remote_ui.h"
#include "security_fixtures.h"
#include "resource.h"
#include "test_files.h"
#include "tar_writer.h"
#include "wellknown_paths.h"

namespace {

const char kWelcome[] = "Duvozo Zurorar Idirova";
const char kMain[] = "Duvozo Zurorar Idirova - Supportal";
const char kSendFiles[] = "Duvozo Zurorar Idirova - Send Files";
const char kSelectDates[] = "Duvozo Zurorar Idirova - Select Dates";
const char kUploadFiles[] = "Duvozo Zurorar Idirova - Upload Files";
const char kUserSettings[] = "Software\\" PRODUCT_BRAND_FOLDER "\\" PRODUCT_NAME;
const DWORD kGatheringMs = 90000;

void SetUserString(const char* name, const char* value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kUserSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    if (value)
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
    else
        RegDeleteValueA(key, name);
    RegCloseKey(key);
}

void DeleteProductValue(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
}

// The run folders in the Windows folder's Temp (full paths).
std::set<std::string> RunFoldersNow()
{
    char windows[MAX_PATH];
    GetSystemWindowsDirectoryA(windows, sizeof windows);
    char temp[MAX_PATH];
    if (!GetLongPathNameA((std::string(windows) + "\\Temp").c_str(), temp, sizeof temp))
        return std::set<std::string>();
    std::set<std::string> folders;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((std::string(temp) + "\\Supportal-{*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return folders;
    do
        folders.insert(std::string(temp) + "\\" + found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    return folders;
}

// What an upload dialog showed once it offered Close.
struct UploadSeen {
    bool finished = false;
    std::string status;
    std::string detail;
};

// The deposit client's files and settings as the real program finds them (its data folder in
// the prefix, the registry), the receiver it uploads to, and the program itself.
class MainJobTest : public ::testing::Test {
protected:
    MainJobTest()
    {
        m_data = PathOf(PATH_DATA_DIR);
        CreateFolders(m_data + "\\fdr");
        CreateFolders(m_data + "\\log");
        SetUserString("LastAuthUsername", "e2e.user");
        SetUserString("LastAuthLocation", "104729");
        m_runFoldersBefore = RunFoldersNow();
    }

    ~MainJobTest() override
    {
        // A symbolic link planted on the host whose target has gone is invisible to Wine's
        // DeleteFile: it is removed on the host, so the next case finds the folder empty.
        std::string dangling;
        for (const std::string& path : m_planted) {
            if (!DeleteFileA(path.c_str()))
                dangling += " " + ShellQuote(UnixPath(path));
        }
        if (!dangling.empty())
            RunHostCommand("rm -f --" + dangling);
        DeleteProductValue("WebServicesUrl");
        SetUserString("LastAuthUsername", nullptr);
        SetUserString("LastAuthLocation", nullptr);
    }

    // A client file of `size` pattern bytes, below the data folder.
    std::string Plant(const std::string& relative, size_t size, unsigned seed = 1)
    {
        const std::string path = m_data + "\\" + relative;
        WritePatternFile(path, size, seed);
        m_planted.push_back(path);
        return path;
    }

    void UseReceiver(const Receiver& receiver) { SetProductString("WebServicesUrl", receiver.Url()); }

    // Starts the program, accepts, presses "Send Files to Velmora" and waits for the Send Files
    // dialog after the gathering.
    HWND StartAndOpenSendFiles(const std::vector<std::string>& environment = std::vector<std::string>())
    {
        m_program.reset(new DrivenProgram(BinaryFolder() + "\\Supportal.exe", "", BinaryFolder(), environment));
        if (!m_program->started())
            return Stuck("the program did not start, error " + std::to_string(GetLastError()));
        HWND welcome = m_program->WaitForDialog(kWelcome, IDC_WELCOME_TEXT);
        if (!welcome)
            return Stuck("no welcome dialog");
        PostButton(welcome, IDOK);
        HWND main = m_program->WaitForDialog(kMain);
        if (!main)
            return Stuck("no main dialog");
        PostButton(main, IDC_SEND_FILES);
        HWND sendFiles = m_program->WaitForDialog(kSendFiles, 0, kGatheringMs);
        return sendFiles ? sendFiles : Stuck("no Send Files dialog after the gathering");
    }

    // Notes where the start stopped (for the failure message); null.
    HWND Stuck(const std::string& where)
    {
        DWORD code = 0;
        m_stuck = where + (m_program && m_program->WaitForExit(0, &code) ? ", the program ended with " + std::to_string(code) : "");
        return nullptr;
    }

    // In the open-file dialog: goes to `folder`, then picks `names` there (one, or several in
    // quotes). True once the dialog has closed.
    static ::testing::AssertionResult ChooseFiles(HWND open, const std::string& folder, const std::string& names)
    {
        HWND box = GetDlgItem(open, 0x47C);   // cmb13, the file name box
        if (!TypeIntoOpenDialog(open, folder))
            return ::testing::AssertionFailure() << "could not type the folder; dialog there: " << IsWindow(open);
        if (!WaitFor([&] { return RemoteText(box).empty(); }, 5000))
            return ::testing::AssertionFailure() << "the folder stayed in the box: " << RemoteText(box);
        Sleep(200);   // the list shows the new folder
        if (!TypeIntoOpenDialog(open, names))
            return ::testing::AssertionFailure() << "could not type the names; dialog there: " << IsWindow(open);
        if (!WaitFor([&] { return !IsWindow(open); }, 10000))
            return ::testing::AssertionFailure() << "the dialog stayed open with: " << RemoteText(box);
        return ::testing::AssertionSuccess();
    }

    // Ticks the row of the file `name` by a click on its Send cell.
    static bool Tick(HWND sendFiles, const std::string& name)
    {
        HWND grid = GetDlgItem(sendFiles, IDC_SENDFILES_GRID);
        const int row = FindRemoteGridRow(grid, 4, name);
        return row > 0 && ClickRemoteGridCell(grid, 1, row) && RemoteGridText(grid, 1, row) == "TRUE";
    }

    // Presses Send and logs in with `password`; once the upload dialog is up, `during` acts on
    // it (e.g. presses Cancel); returns what it showed when it offered Close, then closes it.
    // With `cancelOnStatus`, Cancel waits for that status line instead of the bar.
    UploadSeen SendAndUpload(HWND sendFiles, const char* password, bool cancel = false,
                             const char* cancelOnStatus = nullptr)
    {
        UploadSeen seen;
        PostButton(sendFiles, IDC_SENDFILES_SEND);
        HWND login = m_program->WaitForDialog(kUploadFiles, IDC_LOGIN_UPLOAD);
        if (!login)
            return seen;
        m_loginUser = RemoteText(GetDlgItem(login, IDC_LOGIN_USERNAME));
        SetRemoteText(GetDlgItem(login, IDC_LOGIN_PASSWORD), password);
        PostButton(login, IDC_LOGIN_UPLOAD);
        HWND upload = m_program->WaitForDialog(kUploadFiles, IDC_UPLOAD_BAR);
        if (!upload)
            return seen;
        HWND close = GetDlgItem(upload, IDCANCEL);
        if (cancelOnStatus) {
            WaitFor([&] { return RemoteText(GetDlgItem(upload, IDC_UPLOAD_STATUS)) == cancelOnStatus; }, 20000);
            PostButton(upload, IDCANCEL);
        } else if (cancel) {
            WaitFor([&] { return SendMessageA(GetDlgItem(upload, IDC_UPLOAD_BAR), 0x0408 /* PBM_GETPOS */, 0, 0) > 0; }, 20000);
            PostButton(upload, IDCANCEL);
        }
        seen.finished = WaitFor([&] { return RemoteText(close) == "Close"; }, 60000);
        seen.status = RemoteText(GetDlgItem(upload, IDC_UPLOAD_STATUS));
        seen.detail = RemoteText(GetDlgItem(upload, IDC_UPLOAD_DETAIL));
        PostButton(upload, IDCANCEL);
        return seen;
    }

    // After an upload: Cancel in the login dialog that comes back; returns the Send Files dialog
    // shown again (null when either does not come).
    HWND CloseLogin(HWND previousSendFiles)
    {
        HWND login = m_program->WaitForDialog(kUploadFiles, IDC_LOGIN_UPLOAD);
        if (!login)
            return nullptr;
        PostButton(login, IDCANCEL);
        return m_program->WaitForDialog(kSendFiles, 0, 30000, previousSendFiles);
    }

    // The message box `caption` of the program: its text, answered with `button`.
    std::string AnswerBox(const char* caption, int button)
    {
        HWND box = m_program->WaitForDialog(caption);
        if (!box)
            return "<no box>";
        const std::string text = RemoteMessageBoxText(box);
        PostButton(box, button);
        return text;
    }

    // Cancel in the Send Files dialog, then Exit in the main dialog: the program ends with 0.
    void EndRun(HWND sendFiles)
    {
        PostButton(sendFiles, IDCANCEL);
        HWND main = m_program->WaitForDialog(kMain);
        ASSERT_TRUE(main) << "the main dialog comes back";
        PostButton(main, IDCANCEL);
        DWORD code = 1;
        EXPECT_TRUE(m_program->WaitForExit(15000, &code));
        EXPECT_EQ(0u, code);
    }

    static std::vector<std::string> Ticks(HWND sendFiles)
    {
        HWND grid = GetDlgItem(sendFiles, IDC_SENDFILES_GRID);
        std::vector<std::string> ticked;
        for (int row = 1; row <= RemoteGridRows(grid); ++row) {
            if (RemoteGridText(grid, 1, row) == "TRUE")
                ticked.push_back(RemoteGridText(grid, 4, row));
        }
        return ticked;
    }

    std::string m_data;
    // The run folders the program made since the test began (one while a run lives).
    std::vector<std::string> NewRunFolders() const
    {
        std::vector<std::string> made;
        for (const std::string& folder : RunFoldersNow()) {
            if (!m_runFoldersBefore.count(folder))
                made.push_back(folder);
        }
        return made;
    }

    // The files and folders inside the run folders the program made since the test began. A
    // run folder whose archive an upload worker that was let go still held when the program
    // ended stays, emptied, once the program's handles are gone.
    std::vector<std::string> RunFilesLeft() const
    {
        std::vector<std::string> left;
        for (const std::string& folder : NewRunFolders()) {
            WIN32_FIND_DATAA found;
            HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
            if (find == INVALID_HANDLE_VALUE)
                continue;
            do {
                if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0)
                    left.push_back(folder + "\\" + found.cFileName);
            } while (FindNextFileA(find, &found));
            FindClose(find);
        }
        return left;
    }

    // The path of `name` in the run folder of the program's run, or empty when there is not
    // exactly one.
    std::string RunFile(const char* name) const
    {
        const std::vector<std::string> made = NewRunFolders();
        return made.size() == 1 ? made[0] + "\\" + name : std::string();
    }

    // A copy, outside the run folder, of the run's file `name`, taken while the run lives.
    std::string KeepCopy(const char* name)
    {
        const std::string copy = m_copies / name;
        const std::string file = RunFile(name);
        if (file.empty() || !CopyFileA(file.c_str(), copy.c_str(), FALSE))
            return "<no " + std::string(name) + " in a run folder>";
        return copy;
    }

    std::vector<std::string> m_planted;
    std::set<std::string> m_runFoldersBefore;
    TempFolder m_copies{"copies of the run's files"};
    std::unique_ptr<DrivenProgram> m_program;
    std::string m_loginUser;
    std::string m_stuck;
};

// The whole job: rows ticked in the grid, two files added through the open-file dialog, the log
// of one day through the calendar; the receiver gets one request whose archive holds exactly
// those files, in the grid's order, byte for byte, as GNU tar and Python's tarfile read it.
TEST_F(MainJobTest, TheChosenFilesReachTheReceiverByteForByte)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    UseReceiver(receiver);
    const std::string database = Plant("database.db3", 300000, 1);
    const std::string clientLog = Plant("log\\client.log", 12345, 2);
    const std::string scannerLog = Plant("log\\scanner.log", 0, 3);
    const std::string dayLog = Plant("fdr\\FlightData-20240315-235959.fdr", 70001, 4);
    Plant("fdr\\FlightData-20240316-000000.fdr", 500, 5);

    HWND sendFiles = StartAndOpenSendFiles();
    ASSERT_TRUE(sendFiles) << m_stuck;
    const std::string dump = KeepCopy("client-HKLM.reg");
    ASSERT_TRUE(Tick(sendFiles, "database.db3"));
    ASSERT_TRUE(Tick(sendFiles, "client-HKLM.reg"));

    PostButton(sendFiles, IDC_SENDFILES_ADDITIONAL);
    HWND open = m_program->WaitForDialog("Open");
    ASSERT_TRUE(open) << "no open-file dialog";
    ASSERT_TRUE(ChooseFiles(open, m_data + "\\log", "\"client.log\" \"scanner.log\""));

    PostButton(sendFiles, IDC_SENDFILES_LOGS_BY_DATE);
    HWND dates = m_program->WaitForDialog(kSelectDates);
    ASSERT_TRUE(dates);
    SYSTEMTIME day = {};
    day.wYear = 2024;
    day.wMonth = 3;
    day.wDay = 15;
    ASSERT_TRUE(SetRemoteCalendarRange(GetDlgItem(dates, IDC_LOGDATES_CALENDAR), day, day));
    PostButton(dates, IDOK);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dates); }, 10000));

    const std::vector<std::string> chosen = { "database.db3", "client-HKLM.reg", "client.log", "scanner.log",
                                              "FlightData-20240315-235959.fdr" };
    EXPECT_EQ(chosen, Ticks(sendFiles));
    EXPECT_EQ("5", RemoteText(GetDlgItem(sendFiles, IDC_SENDFILES_COUNT)));

    const UploadSeen upload = SendAndUpload(sendFiles, "pass word");
    EXPECT_TRUE(upload.finished);
    EXPECT_EQ("Upload complete.", upload.status);
    EXPECT_NE(std::string::npos, upload.detail.find(" bytes successfully uploaded.")) << upload.detail;
    EXPECT_EQ("e2e.user", m_loginUser) << "the client's last user name is offered";
    HWND again = CloseLogin(sendFiles);
    ASSERT_TRUE(again) << "the Send Files dialog comes back";
    EXPECT_EQ(chosen, Ticks(again)) << "with the ticks kept";
    EXPECT_FALSE(FileExists(RunFile("SupportalUpload.tar"))) << "no archive while the user chooses again";
    EndRun(again);
    EXPECT_EQ(std::vector<std::string>(), NewRunFolders()) << "the run's folder goes with the run";

    // What the receiver got: one request, as the servlet expects it.
    ASSERT_TRUE(receiver.WaitForReceipts(1)) << receiver.Log();
    EXPECT_EQ(1, receiver.Requests());
    const std::string folder = receiver.Upload(1);
    const std::string head = ReadTextFile(folder + "\\head.bin");
    EXPECT_EQ(0u, head.find("POST /SupportalServlet HTTP/1.1\r\n")) << head;
    EXPECT_NE(std::string::npos, head.find("\r\nUsername: e2e.user\r\n")) << head;
    EXPECT_NE(std::string::npos, head.find("\r\nPassword: *********\r\n")) << head;
    EXPECT_NE(std::string::npos, head.find("\r\nEntity: 104729\r\n")) << head;
    EXPECT_NE(std::string::npos, head.find("\r\nContent-Type: multipart/form-data; boundary=")) << head;
    const std::string partHead = ReadTextFile(folder + "\\part-head.bin");
    EXPECT_NE(std::string::npos, partHead.find("Content-Disposition: form-data; name=\"file\"; filename=\"")) << partHead;
    EXPECT_NE(std::string::npos, partHead.find("SupportalUpload.tar\"\r\n")) << partHead;
    EXPECT_NE(std::string::npos, partHead.find("\r\nContent-Type: application/tar\r\n")) << partHead;
    std::map<std::string, std::string> receipt = receiver.Receipt(1);
    EXPECT_EQ("true", receipt["accepted"]);
    EXPECT_EQ("file", receipt["part.name"]);
    for (size_t i = 0; i < chosen.size(); ++i)
        EXPECT_EQ(chosen[i], receipt["members." + std::to_string(i) + ".name"]) << i;
    EXPECT_EQ("", receipt["members.5.name"]);

    // Every member's bytes, as GNU tar and Python's tarfile read them, are the chosen file's.
    const std::string archive = UnixPath(folder + "\\archive.tar");
    const std::vector<std::string> sources = { database, dump, clientLog, scannerLog, dayLog };
    std::string tarScript = "set -e\ncd \"$(mktemp -d)\"\ntar -xf " + ShellQuote(archive) + "\n";
    std::string python = "import sys, tarfile\nt = tarfile.open(sys.argv[1])\nnames = t.getnames()\n"
                         "pairs = list(zip(sys.argv[2::2], sys.argv[3::2]))\n"
                         "assert names == [n for n, _ in pairs], names\n"
                         "for name, source in pairs:\n"
                         "    assert t.extractfile(name).read() == open(source, 'rb').read(), name\n"
                         "print('tarfile: all equal')\n";
    std::string pythonArguments = ShellQuote(archive);
    for (size_t i = 0; i < chosen.size(); ++i) {
        tarScript += "cmp " + ShellQuote(chosen[i]) + " " + ShellQuote(UnixPath(sources[i])) + "\n";
        pythonArguments += " " + ShellQuote(chosen[i]) + " " + ShellQuote(UnixPath(sources[i]));
    }
    tarScript += "tar -tf " + ShellQuote(archive) + "\n";
    const HostResult gnu = RunHostCommand(tarScript);
    EXPECT_EQ(0, gnu.exitCode) << gnu.output;
    EXPECT_EQ("database.db3\nclient-HKLM.reg\nclient.log\nscanner.log\nFlightData-20240315-235959.fdr\n", gnu.output);
    const HostResult tarfile = RunHostCommand(HostPython() + " - " + pythonArguments + " <<'PYTHON'\n" + python + "PYTHON\n");
    EXPECT_EQ(0, tarfile.exitCode) << tarfile.output;
    EXPECT_EQ("tarfile: all equal\n", tarfile.output);
}

// Servers that refuse or fail the upload: the upload dialog ends with the texts of the failure,
// and the run goes on (the login dialog again, then the Send Files dialog with the ticks).
struct FailureCase {
    const char* name;
    const char* options;
    bool cancel;             // press Cancel while the upload hangs
    const char* status;
    const char* detail;      // the detail line's beginning
};

void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

class MainJobFailureTest : public MainJobTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MainJobFailureTest, EndsWithTheFailuresTextsAndTheRunGoesOn)
{
    const FailureCase& c = GetParam();
    Receiver receiver(c.options);
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    UseReceiver(receiver);
    Plant("database.db3", 8 << 20);

    HWND sendFiles = StartAndOpenSendFiles();
    ASSERT_TRUE(sendFiles) << m_stuck;
    ASSERT_TRUE(Tick(sendFiles, "database.db3"));
    const UploadSeen upload = SendAndUpload(sendFiles, "secret", c.cancel);
    EXPECT_TRUE(upload.finished);
    EXPECT_EQ(c.status, upload.status);
    EXPECT_EQ(0u, upload.detail.find(c.detail)) << upload.detail;
    HWND again = CloseLogin(sendFiles);
    ASSERT_TRUE(again) << "the Send Files dialog comes back";
    EXPECT_EQ(std::vector<std::string>{ "database.db3" }, Ticks(again));
    EndRun(again);
    EXPECT_EQ(std::vector<std::string>(), RunFilesLeft());
    if (!c.cancel) {
        EXPECT_EQ(std::vector<std::string>(), NewRunFolders()) << "the run's folder goes with the run";
    }
    EXPECT_GE(receiver.Requests(), 1);
}

const FailureCase kFailures[] = {
    { "Unauthorized", "--status 401", false, "Upload failed.  HTTP Result = '401'.",
      "Most likely your username or password was incorrect." },
    { "ServerError", "--status 500", false, "Upload failed.  HTTP Result = '500'.",
      "The server answered with status 500 (Internal Server Error)." },
    { "OkWithoutLineEnd", "--reply OK", false, "Upload failed.", "Upload failed.  Servlet response = 'OK'" },
    { "ResetMidBody", "--reset-after 100000", false, "Upload failed in operation: HttpSendRequestEx()",
      "WININET error code " },
    { "StallThenCancel", "--stall-after 100000 --stall-seconds 30", true, "Upload aborted.", "" },
};

INSTANTIATE_TEST_SUITE_P(Replies, MainJobFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Cancel while the server holds its answer (it has the whole archive), Close, Cancel in the
// login dialog, Send again: the dialog never claimed the upload did not happen, the second
// packing and upload work at once although the let-go worker still waits on the first request,
// and the program ends promptly while that request is still held.
TEST_F(MainJobTest, SendRightAfterACancelledUploadWorksAtOnce)
{
    Receiver receiver("--stall-reply --stall-count 1 --stall-seconds 90");
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    UseReceiver(receiver);
    Plant("database.db3", 300000);

    HWND sendFiles = StartAndOpenSendFiles();
    ASSERT_TRUE(sendFiles) << m_stuck;
    ASSERT_TRUE(Tick(sendFiles, "database.db3"));
    const UploadSeen cancelled = SendAndUpload(sendFiles, "secret", true, "Waiting for response.");
    EXPECT_TRUE(cancelled.finished);
    EXPECT_EQ("Upload cancelled before the server answered.", cancelled.status);
    EXPECT_EQ("The whole archive had been sent, so the server may still have received the files.", cancelled.detail);
    ASSERT_TRUE(receiver.WaitForReceipts(1)) << receiver.Log();
    EXPECT_EQ("true", receiver.Receipt(1)["accepted"]) << "the server did get it";
    HWND again = CloseLogin(sendFiles);
    ASSERT_TRUE(again) << "the Send Files dialog comes back";

    const UploadSeen second = SendAndUpload(again, "secret");
    EXPECT_EQ(nullptr, m_program->FindDialog("Error")) << "packing into the archive's name works";
    EXPECT_TRUE(second.finished);
    EXPECT_EQ("Upload complete.", second.status) << second.detail;
    HWND third = CloseLogin(again);
    ASSERT_TRUE(third);
    EndRun(third);
    ASSERT_TRUE(receiver.WaitForReceipts(2)) << receiver.Log();
    EXPECT_EQ("database.db3", receiver.Receipt(2)["members.0.name"]);
    // The worker let go still holds the first archive when the program ends: nothing of the
    // run is left once its handles are gone.
    EXPECT_EQ(std::vector<std::string>(), RunFilesLeft());
}

// A branch office's slow uplink (a throttling proxy passing 16 KB/s in front of the receiver):
// the upload of a 192 KB selection takes many seconds and completes whole. (Linux lets a
// loopback socket buffer up to 4 MiB, so under Wine the body is handed over at once and the
// bar reaches its end before the link has carried it; the wait for the answer allows for that.)
TEST_F(MainJobTest, ASlowUplinkUploadsWhole)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    ThrottlingProxy proxy(receiver.port(), 16384);
    ASSERT_TRUE(proxy.running()) << proxy.Log();
    SetProductString("WebServicesUrl", proxy.Url());
    Plant("database.db3", 192 * 1024);

    HWND sendFiles = StartAndOpenSendFiles();
    ASSERT_TRUE(sendFiles) << m_stuck;
    ASSERT_TRUE(Tick(sendFiles, "database.db3"));
    PostButton(sendFiles, IDC_SENDFILES_SEND);
    HWND login = m_program->WaitForDialog(kUploadFiles, IDC_LOGIN_UPLOAD);
    ASSERT_TRUE(login);
    SetRemoteText(GetDlgItem(login, IDC_LOGIN_PASSWORD), "secret");
    PostButton(login, IDC_LOGIN_UPLOAD);
    HWND upload = m_program->WaitForDialog(kUploadFiles, IDC_UPLOAD_BAR);
    ASSERT_TRUE(upload);
    HWND bar = GetDlgItem(upload, IDC_UPLOAD_BAR);
    LRESULT highest = 0;   // the bar's furthest position seen against its range
    LRESULT range = 0;
    bool waited = false;   // "Waiting for response." was seen while the link carried the body
    EXPECT_TRUE(WaitFor([&] {
        const LRESULT position = SendMessageA(bar, 0x0408 /* PBM_GETPOS */, 0, 0);
        const LRESULT high = SendMessageA(bar, 0x0407 /* PBM_GETRANGE */, FALSE, 0);
        if (position > highest) {
            highest = position;
            range = high;
        }
        waited = waited || RemoteText(GetDlgItem(upload, IDC_UPLOAD_STATUS)) == "Waiting for response.";
        return RemoteText(GetDlgItem(upload, IDCANCEL)) == "Close";
    }, 90000));
    EXPECT_EQ("Upload complete.", RemoteText(GetDlgItem(upload, IDC_UPLOAD_STATUS)))
        << RemoteText(GetDlgItem(upload, IDC_UPLOAD_DETAIL)) << "\n" << proxy.Log();
    EXPECT_GT(highest, 0) << "the bar moved";
    EXPECT_EQ(range, highest) << "to the end of the body";
    EXPECT_TRUE(waited);
    PostButton(upload, IDCANCEL);
    HWND again = CloseLogin(sendFiles);
    ASSERT_TRUE(again);
    EndRun(again);
    ASSERT_TRUE(receiver.WaitForReceipts(1)) << receiver.Log();
    EXPECT_EQ("true", receiver.Receipt(1)["accepted"]);
    EXPECT_EQ(std::to_string(192 * 1024), receiver.Receipt(1)["members.0.size"]);
}

// The database ticked in its category and chosen again through Additional File(s): two ticked
// rows, one file in the totals and one member in what the receiver gets.
TEST_F(MainJobTest, AFileChosenTwiceIsSentAndCountedOnce)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    UseReceiver(receiver);
    Plant("database.db3", 70000);

    HWND sendFiles = StartAndOpenSendFiles();
    ASSERT_TRUE(sendFiles) << m_stuck;
    ASSERT_TRUE(Tick(sendFiles, "database.db3"));
    PostButton(sendFiles, IDC_SENDFILES_ADDITIONAL);
    HWND open = m_program->WaitForDialog("Open");
    ASSERT_TRUE(open) << "no open-file dialog";
    // The database's full path, in other letters, typed as the file name.
    ASSERT_TRUE(TypeIntoOpenDialog(open, m_data + "\\DATABASE.DB3"));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(open); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return Ticks(sendFiles).size() == 2; }, 10000));
    EXPECT_EQ("1", RemoteText(GetDlgItem(sendFiles, IDC_SENDFILES_COUNT)));

    const UploadSeen upload = SendAndUpload(sendFiles, "secret");
    EXPECT_EQ("Upload complete.", upload.status) << upload.detail;
    HWND again = CloseLogin(sendFiles);
    ASSERT_TRUE(again);
    EndRun(again);
    ASSERT_TRUE(receiver.WaitForReceipts(1)) << receiver.Log();
    std::map<std::string, std::string> receipt = receiver.Receipt(1);
    EXPECT_EQ("database.db3", receipt["members.0.name"]);
    EXPECT_EQ("70000", receipt["members.0.size"]);
    EXPECT_EQ("", receipt["members.1.name"]) << "packed once";
}

// A chosen file that another program holds without sharing, and one that yields fewer bytes
// than its size says (as a file that shrinks under the packer does: a link to a system file of
// the host that reports 4096 bytes and holds one line), are named before the upload starts; the
// user may send the rest, and after the upload is reminded that it was not the whole selection.
TEST_F(MainJobTest, ALockedAndAShrinkingFileAreNamedBeforeTheUpload)
{
    const char kSystemFile[] = "/sys/kernel/mm/transparent_hugepage/enabled";
    const HostResult linked = RunHostCommand(std::string("test \"$(stat -L -c %s ") + kSystemFile + ")\" = 4096 && ln -sfn "
                                             + kSystemFile + " " + ShellQuote(UnixPath(m_data + "\\log")) + "/shrinking.log");
    if (!linked.finished || linked.exitCode != 0)
        GTEST_SKIP() << "no system file that reports 4096 bytes here: " << linked.output;
    const std::string shrinking = m_data + "\\log\\shrinking.log";
    m_planted.push_back(shrinking);
    Receiver receiver;
    ASSERT_TRUE(receiver.running()) << receiver.Log();
    UseReceiver(receiver);
    const std::string database = Plant("database.db3", 5000);
    Plant("log\\client.log", 3000, 2);

    HWND sendFiles = StartAndOpenSendFiles();
    ASSERT_TRUE(sendFiles) << m_stuck;
    ASSERT_TRUE(Tick(sendFiles, "database.db3"));
    PostButton(sendFiles, IDC_SENDFILES_ADDITIONAL);
    HWND open = m_program->WaitForDialog("Open");
    ASSERT_TRUE(open);
    ASSERT_TRUE(ChooseFiles(open, m_data + "\\log", "\"client.log\" \"shrinking.log\""));
    ASSERT_TRUE(WaitFor([&] { return Ticks(sendFiles).size() == 3; }, 10000));

    HANDLE lock = CreateFileA(database.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    PostButton(sendFiles, IDC_SENDFILES_SEND);
    const std::string warning = AnswerBox("Warning", IDYES);
    CloseHandle(lock);
    EXPECT_EQ(0u, warning.find("Some of the chosen files could not be packed whole:")) << warning;
    EXPECT_NE(std::string::npos, warning.find(database + "\n    (all of it is missing: it could not be read. ")) << warning;
    EXPECT_NE(std::string::npos, warning.find(shrinking + "\n    (its last 4,0"))
        << warning;
    EXPECT_NE(std::string::npos, warning.find(" bytes are missing: it became shorter while it was packed)\n")) << warning;
    EXPECT_NE(std::string::npos, warning.find("\nUpload the archive without what is missing? ")) << warning;
    EXPECT_EQ(std::string::npos, warning.find("client.log")) << warning;

    HWND login = m_program->WaitForDialog(kUploadFiles, IDC_LOGIN_UPLOAD);
    ASSERT_TRUE(login) << "Yes goes on to the upload";
    SetRemoteText(GetDlgItem(login, IDC_LOGIN_PASSWORD), "secret");
    PostButton(login, IDC_LOGIN_UPLOAD);
    HWND upload = m_program->WaitForDialog(kUploadFiles, IDC_UPLOAD_BAR);
    ASSERT_TRUE(upload);
    // Done once its button reads Close: the status can read complete a moment before.
    EXPECT_TRUE(WaitFor([&] { return RemoteText(GetDlgItem(upload, IDCANCEL)) == "Close"; }, 60000));
    EXPECT_EQ("Upload complete.", RemoteText(GetDlgItem(upload, IDC_UPLOAD_STATUS)));
    PostButton(upload, IDCANCEL);
    login = m_program->WaitForDialog(kUploadFiles, IDC_LOGIN_UPLOAD, 30000, login);
    ASSERT_TRUE(login);
    PostButton(login, IDCANCEL);
    const std::string reminder = AnswerBox("Warning", IDOK);
    EXPECT_EQ(0u, reminder.find("The archive was uploaded, but it does not hold these chosen files whole:")) << reminder;
    EXPECT_NE(std::string::npos, reminder.find(database)) << reminder;
    HWND again = m_program->WaitForDialog(kSendFiles, 0, 30000, sendFiles);
    ASSERT_TRUE(again);
    EndRun(again);

    ASSERT_TRUE(receiver.WaitForReceipts(1)) << receiver.Log();
    std::map<std::string, std::string> receipt = receiver.Receipt(1);
    EXPECT_EQ("client.log", receipt["members.0.name"]);
    EXPECT_EQ("shrinking.log", receipt["members.1.name"]);
    EXPECT_EQ("4096", receipt["members.1.size"]) << "its entry keeps the size in its header";
    EXPECT_EQ("", receipt["members.2.name"]);
}

// Save to File in the real program: the ticked files packed into the chosen file, which GNU tar
// and Python's tarfile list with exactly those files, whole, and whose checksum file sha256sum
// accepts; the box names the file, its size and its SHA-256, and the Send Files dialog stays
// with its ticks. A second Save cancelled while packing leaves nothing in the folder; an
// archive moved aside that is found at exit is deleted then.
TEST_F(MainJobTest, SaveToFileLeavesAnArchiveThatTarAndSha256sumAccept)
{
    const std::string database = Plant("database.db3", 300000, 1);
    const std::string big = m_data + "\\log\\big.log";
    ASSERT_EQ(0, RunHostCommand("truncate -s 1G " + ShellQuote(UnixPath(big))).exitCode);
    m_planted.push_back(big);
    TempFolder destination("saved for support");
    const std::string saved = destination / "Supportal-e2e.tar";

    HWND sendFiles = StartAndOpenSendFiles();
    ASSERT_TRUE(sendFiles) << m_stuck;
    const std::string dump = KeepCopy("client-HKLM.reg");
    ASSERT_TRUE(Tick(sendFiles, "database.db3"));
    ASSERT_TRUE(Tick(sendFiles, "client-HKLM.reg"));
    const std::vector<std::string> chosen = { "database.db3", "client-HKLM.reg" };
    PostButton(sendFiles, IDC_SENDFILES_SAVE);
    HWND saveAs = m_program->WaitForDialog("Save As");
    ASSERT_TRUE(saveAs) << "no Save As dialog";
    ASSERT_TRUE(TypeIntoOpenDialog(saveAs, saved));
    const std::string text = AnswerBox("Archive saved", IDOK);
    EXPECT_EQ(chosen, Ticks(sendFiles)) << "the dialog stays with its ticks";
    EXPECT_EQ(nullptr, m_program->FindDialog(kUploadFiles)) << "no login, no upload";

    const std::string folder = UnixPath(destination.path());
    const std::string python = "import sys, tarfile\nt = tarfile.open(sys.argv[1])\n"
                               "assert t.getnames() == sys.argv[2::2], t.getnames()\n"
                               "for name, source in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                               "    assert t.extractfile(name).read() == open(source, 'rb').read(), name\n"
                               "print('tarfile: all equal')\n";
    const HostResult check = RunHostCommand(
        "set -e\ncd " + ShellQuote(folder) + "\nsha256sum -c Supportal-e2e.tar.sha256\ntar -tf Supportal-e2e.tar\n"
        + HostPython() + " - Supportal-e2e.tar database.db3 " + ShellQuote(UnixPath(database)) + " client-HKLM.reg "
        + ShellQuote(UnixPath(dump)) + " <<'PYTHON'\n" + python + "PYTHON\n"
        "ls\nstat -c %s Supportal-e2e.tar\nsha256sum Supportal-e2e.tar | cut -c1-64\n");
    ASSERT_EQ(0, check.exitCode) << check.output;
    const std::string lead = "Supportal-e2e.tar: OK\ndatabase.db3\nclient-HKLM.reg\ntarfile: all equal\n"
                             "Supportal-e2e.tar\nSupportal-e2e.tar.sha256\n";
    ASSERT_EQ(0u, check.output.find(lead)) << check.output;
    std::string rest = check.output.substr(lead.size());
    const std::string size = rest.substr(0, rest.find('\n'));
    const std::string digest = rest.substr(rest.find('\n') + 1, 64);
    EXPECT_EQ(0u, text.find("The archive was saved as\n" + saved + "\n\nSize: " + size + " bytes\nSHA-256: " + digest
                            + "\n\nPlease send this file and its checksum file Supportal-e2e.tar.sha256 to Velmora "
                              "Technical Support")) << text;

    // A 1 GiB file added, then Cancel while it is packed: nothing new in the folder.
    PostButton(sendFiles, IDC_SENDFILES_ADDITIONAL);
    HWND open = m_program->WaitForDialog("Open");
    ASSERT_TRUE(open) << "no open-file dialog";
    ASSERT_TRUE(ChooseFiles(open, m_data + "\\log", "big.log"));
    ASSERT_TRUE(WaitFor([&] { return Ticks(sendFiles).size() == 3; }, 10000));
    PostButton(sendFiles, IDC_SENDFILES_SAVE);
    saveAs = m_program->WaitForDialog("Save As", 0, 30000, saveAs);
    ASSERT_TRUE(saveAs);
    ASSERT_TRUE(TypeIntoOpenDialog(saveAs, destination / "cancelled.tar"));
    HWND packing = m_program->WaitForDialog("Duvozo Zurorar Idirova - Preparing upload data...");
    ASSERT_TRUE(packing);
    PostButton(packing, IDCANCEL);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(packing); }, 30000));
    PumpMessagesFor(500);
    EXPECT_EQ("Supportal-e2e.tar\nSupportal-e2e.tar.sha256\n", RunHostCommand("ls " + ShellQuote(folder)).output);
    EXPECT_EQ(nullptr, m_program->FindDialog("Error"));

    // A file of the run still held elsewhere when the run ends keeps its folder until the
    // program ends.
    std::unique_ptr<HeldOpen> held(new HeldOpen(RunFile("system.reg")));
    ASSERT_TRUE(held->held());
    const std::string runFolder = NewRunFolders().at(0);
    PostButton(sendFiles, IDCANCEL);
    HWND main = m_program->WaitForDialog(kMain);
    ASSERT_TRUE(main);
    EXPECT_TRUE(FileExists(runFolder + "\\system.reg")) << "held, so left for now";
    held.reset();
    PostButton(main, IDCANCEL);
    EXPECT_TRUE(m_program->WaitForExit(15000));
    EXPECT_FALSE(FileExists(runFolder)) << "removed at exit";
}

// A program of the user plants, among the client's logs in the work folder, a symbolic link and
// a hard link, each to a file outside that it could not read itself (made on the host: Wine makes
// no links). Select All, then Save to File: the archive holds the ordinary log whole and not a
// byte of either outside file, and the box names each planted log with its reason. A link the
// person picks in Additional File(s) is theirs to pick: it is saved with what it leads to.
TEST_F(MainJobTest, LinksPlantedAmongTheClientsLogsAreNotSaved)
{
    const std::string work = PathOf(PATH_WORK_FOLDER);
    CreateFolders(work);
    TempFolder outside("outside the user's reach");
    const std::string secretA = outside / "secret-a.bin";
    const std::string secretB = outside / "secret-b.bin";
    WritePatternFile(secretA, 4000, 7);
    WritePatternFile(secretB, 5000, 8);
    const std::string ordinary = work + "\\ordinary.log";
    WritePatternFile(ordinary, 3000, 2);
    m_planted.push_back(ordinary);
    const std::string symlink = work + "\\linked.log";
    const std::string hardlink = work + "\\named-twice.log";
    ASSERT_TRUE(MakeHostSymlink(symlink, secretA));
    m_planted.push_back(symlink);
    ASSERT_TRUE(MakeHostHardLink(hardlink, secretB));
    m_planted.push_back(hardlink);
    const std::string pickedTarget = outside / "picked-target.bin";
    WritePatternFile(pickedTarget, 2500, 9);
    ASSERT_TRUE(MakeHostSymlink(outside / "picked.log", pickedTarget));
    TempFolder destination("saved for support");
    const std::string saved = destination / "Supportal-links.tar";

    HWND sendFiles = StartAndOpenSendFiles();
    ASSERT_TRUE(sendFiles) << m_stuck;
    PostButton(sendFiles, IDC_SENDFILES_ADDITIONAL);
    HWND open = m_program->WaitForDialog("Open");
    ASSERT_TRUE(open) << "no open-file dialog";
    ASSERT_TRUE(ChooseFiles(open, outside.path(), "picked.log"));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> ticks = Ticks(sendFiles);
        return std::find(ticks.begin(), ticks.end(), "picked.log") != ticks.end();
    }, 10000));
    PostButton(sendFiles, IDC_SENDFILES_SELECT_ALL);
    ASSERT_TRUE(WaitFor([&] { return !Ticks(sendFiles).empty(); }, 10000));
    PostButton(sendFiles, IDC_SENDFILES_SAVE);
    HWND saveAs = m_program->WaitForDialog("Save As");
    ASSERT_TRUE(saveAs) << "no Save As dialog";
    ASSERT_TRUE(TypeIntoOpenDialog(saveAs, saved));
    const std::string text = AnswerBox("Archive saved", IDOK);
    // Windows opens the symbolic link as a link; Wine opens the file it leads to, whose final
    // path is outside the folder.
    EXPECT_TRUE(text.find(symlink + "\n    (left out: it is a link)\n") != std::string::npos
                || text.find(symlink + "\n    (left out: it is not in the folder it was listed from)\n") != std::string::npos)
        << text;
    EXPECT_NE(std::string::npos, text.find(hardlink + "\n    (left out: it has more than one name)\n")) << text;
    EXPECT_EQ(std::string::npos, text.find(ordinary)) << text;
    EXPECT_EQ(std::string::npos, text.find("picked.log")) << text;

    const std::string python = "import sys, tarfile\nt = tarfile.open(sys.argv[1])\nnames = t.getnames()\n"
                               "assert 'ordinary.log' in names, names\n"
                               "assert 'linked.log' not in names and 'named-twice.log' not in names, names\n"
                               "assert t.extractfile('ordinary.log').read() == open(sys.argv[2], 'rb').read()\n"
                               "picked = [n for n in names if n.endswith('picked.log')]\n"
                               "assert len(picked) == 1, names\n"
                               "assert t.extractfile(picked[0]).read() == open(sys.argv[3], 'rb').read()\n"
                               "data = open(sys.argv[1], 'rb').read()\n"
                               "for secret in sys.argv[4:]:\n"
                               "    assert open(secret, 'rb').read()[:512] not in data, secret\n"
                               "print('tarfile: ordinary and picked whole, nothing of the outside files')\n";
    const HostResult check = RunHostCommand(
        "set -e\ncd " + ShellQuote(UnixPath(destination.path())) + "\nsha256sum -c Supportal-links.tar.sha256\n"
        "tar -tf Supportal-links.tar | grep -c -e '^linked.log$' -e '^named-twice.log$' || true\n"
        + HostPython() + " - Supportal-links.tar " + ShellQuote(UnixPath(ordinary)) + " "
        + ShellQuote(UnixPath(pickedTarget)) + " " + ShellQuote(UnixPath(secretA))
        + " " + ShellQuote(UnixPath(secretB)) + " <<'PYTHON'\n" + python + "PYTHON\n");
    EXPECT_EQ(0, check.exitCode) << check.output;
    EXPECT_EQ("Supportal-links.tar: OK\n0\ntarfile: ordinary and picked whole, nothing of the outside files\n",
              check.output);

    PostButton(sendFiles, IDCANCEL);
    HWND main = m_program->WaitForDialog(kMain);
    ASSERT_TRUE(main);
    PostButton(main, IDCANCEL);
    EXPECT_TRUE(m_program->WaitForExit(15000));
}

// The chosen folder on a drive of 1 MiB, then the same drive read-only: Save to File of a
// 2 MiB file says it failed and why, and nothing is left on the drive either time.
TEST_F(MainJobTest, SaveToFileOnAFullOrReadOnlyDriveSaysSoAndLeavesNothing)
{
    TempFolder small("small drive");
    const std::string mount = UnixPath(small.path());
    const HostResult mounted = RunHostCommand("mount -t tmpfs -o size=1m supportal-save " + ShellQuote(mount)
                                              + " && ln -sfn " + ShellQuote(mount) + " \"$WINEPREFIX/dosdevices/r:\"");
    if (!mounted.finished || mounted.exitCode != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << mounted.output;
    struct Unmount {
        std::string mount;
        ~Unmount() { RunHostCommand("rm -f \"$WINEPREFIX/dosdevices/r:\"; umount " + ShellQuote(mount)); }
    } unmount = { mount };
    Plant("database.db3", 2 << 20);

    HWND sendFiles = StartAndOpenSendFiles();
    ASSERT_TRUE(sendFiles) << m_stuck;
    ASSERT_TRUE(Tick(sendFiles, "database.db3"));
    const struct {
        const char* name;
        const char* remount;
        const char* path;
        const char* text;   // the box's beginning
    } cases[] = {
        { "full", nullptr, "R:\\full.tar",
          "The archive could not be saved as \"R:\\full.tar\", and nothing was left there.\n\nError code 112: " },
        { "read-only", "ro", "R:\\read-only.tar",
          "The archive could not be saved as \"R:\\read-only.tar\", and nothing was left there.\n\nError code " },
    };
    HWND saveAs = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.remount) {
            ASSERT_EQ(0, RunHostCommand(std::string("mount -o remount,") + c.remount + " " + ShellQuote(mount)).exitCode);
        }
        PostButton(sendFiles, IDC_SENDFILES_SAVE);
        saveAs = m_program->WaitForDialog("Save As", 0, 30000, saveAs);
        ASSERT_TRUE(saveAs);
        ASSERT_TRUE(TypeIntoOpenDialog(saveAs, c.path));
        const std::string error = AnswerBox("Error", IDOK);
        EXPECT_EQ(0u, error.find(c.text)) << error;
        EXPECT_EQ("", RunHostCommand("ls -A " + ShellQuote(mount)).output);
        EXPECT_EQ(std::vector<std::string>{ "database.db3" }, Ticks(sendFiles));
    }
    EndRun(sendFiles);
}

// The receiver stopped (its port closed): Send fails, and Save Archive As in the upload dialog
// saves the very archive that was packed for it, byte for byte, with its checksum.
TEST_F(MainJobTest, WhenTheUploadFailsTheArchiveCanBeSavedAs)
{
    std::unique_ptr<Receiver> receiver(new Receiver);
    ASSERT_TRUE(receiver->running()) << receiver->Log();
    UseReceiver(*receiver);
    receiver.reset();
    Plant("database.db3", 300000);
    TempFolder destination("saved after a failed upload");
    const std::string saved = destination / "after-failure.tar";

    HWND sendFiles = StartAndOpenSendFiles();
    ASSERT_TRUE(sendFiles) << m_stuck;
    ASSERT_TRUE(Tick(sendFiles, "database.db3"));
    PostButton(sendFiles, IDC_SENDFILES_SEND);
    HWND login = m_program->WaitForDialog(kUploadFiles, IDC_LOGIN_UPLOAD);
    ASSERT_TRUE(login);
    SetRemoteText(GetDlgItem(login, IDC_LOGIN_PASSWORD), "secret");
    PostButton(login, IDC_LOGIN_UPLOAD);
    HWND upload = m_program->WaitForDialog(kUploadFiles, IDC_UPLOAD_BAR);
    ASSERT_TRUE(upload);
    ASSERT_TRUE(WaitFor([&] { return RemoteText(GetDlgItem(upload, IDCANCEL)) == "Close"; }, 60000));
    EXPECT_EQ("Upload failed in operation: HttpSendRequestEx()", RemoteText(GetDlgItem(upload, IDC_UPLOAD_STATUS)));
    HWND save = GetDlgItem(upload, IDC_UPLOAD_SAVE);
    ASSERT_TRUE(IsWindowVisible(save)) << "Save Archive As is offered";
    EXPECT_EQ("Save Archive As...", RemoteText(save));
    PostButton(upload, IDC_UPLOAD_SAVE);
    HWND saveAs = m_program->WaitForDialog("Save As");
    ASSERT_TRUE(saveAs);
    ASSERT_TRUE(TypeIntoOpenDialog(saveAs, saved));
    const std::string text = AnswerBox("Archive saved", IDOK);
    EXPECT_EQ(0u, text.find("The archive was saved as\n" + saved + "\n")) << text;
    const HostResult same = RunHostCommand("cmp " + ShellQuote(UnixPath(RunFile("SupportalUpload.tar"))) + " "
                                           + ShellQuote(UnixPath(saved)) + " && cd " + ShellQuote(UnixPath(destination.path()))
                                           + " && sha256sum -c after-failure.tar.sha256 && tar -tf after-failure.tar");
    EXPECT_EQ(0, same.exitCode) << same.output;
    EXPECT_EQ("after-failure.tar: OK\ndatabase.db3\n", same.output);
    PostButton(upload, IDCANCEL);
    HWND again = CloseLogin(sendFiles);
    ASSERT_TRUE(again);
    EndRun(again);
    EXPECT_EQ(std::vector<std::string>(), NewRunFolders());
    EXPECT_TRUE(FileExists(saved)) << "the saved copy stays";
}

// The Windows folder's Temp, where the run folder is made, on a drive of 1 MiB: packing a 2 MiB
// file fails; the message quotes the packing's own error, no archive is left, and the Send Files
// dialog comes back with the ticks.
TEST_F(MainJobTest, AFullDiskWhilePackingEndsWithTheMessageAndNoArchive)
{
    const HostResult mounted = RunHostCommand("mount -t tmpfs -o size=1m supportal-e2e \"$WINEPREFIX/drive_c/windows/temp\"");
    if (!mounted.finished || mounted.exitCode != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << mounted.output;
    struct Unmount {
        ~Unmount() { RunHostCommand("umount \"$WINEPREFIX/drive_c/windows/temp\""); }
    } unmount;
    m_runFoldersBefore = RunFoldersNow();
    Receiver receiver;
    UseReceiver(receiver);
    Plant("database.db3", 2 << 20);

    HWND sendFiles = StartAndOpenSendFiles();
    ASSERT_TRUE(sendFiles) << m_stuck;
    const std::string archive = RunFile("SupportalUpload.tar");
    ASSERT_FALSE(archive.empty());
    ASSERT_TRUE(Tick(sendFiles, "database.db3"));
    PostButton(sendFiles, IDC_SENDFILES_SEND);
    const std::string error = AnswerBox("Error", IDOK);
    EXPECT_EQ("Failed to create the tar file: \"" + archive + "\".  Error code 112\n\n" + SystemErrorText(ERROR_DISK_FULL),
              error);
    HWND again = m_program->WaitForDialog(kSendFiles, 0, 30000, sendFiles);
    ASSERT_TRUE(again) << "the Send Files dialog comes back";
    EXPECT_EQ(std::vector<std::string>{ "database.db3" }, Ticks(again));
    EXPECT_FALSE(FileExists(archive));
    EXPECT_EQ(nullptr, m_program->FindDialog(kUploadFiles)) << "nothing is uploaded";
    EndRun(again);
    EXPECT_EQ(0, receiver.Requests());
    // The run folder itself stays on that drive: Wine shows the mount point as a link above it,
    // which the removal refuses to go through. Unmounting discards it.
}

// A real access violation inside the program (a grid message whose cell reference points into
// the unmapped first page, posted from outside, faults in the grid's window procedure): the box
// names the minidump, the program ends with the fault's code, the minidump holds the fault in
// Supportal.exe, and the next run's Send Files dialog offers it under "Crash Reports".
TEST_F(MainJobTest, AFaultInTheProgramIsReportedAndOfferedOnTheNextRun)
{
    const std::string fdr = m_data + "\\fdr";
    DeleteCrashReportsIn(fdr);
    // An access violation; under 32-bit user-mode emulation Wine raises it as an illegal instruction.
    const DWORD code = ExpectedFaultCode(0xC0000005, 0xC000001D);
    HWND sendFiles = StartAndOpenSendFiles();
    ASSERT_TRUE(sendFiles) << m_stuck;
    PostMessageA(GetDlgItem(sendFiles, IDC_SENDFILES_GRID), GRID_SET_CELL_TEXT, 0x10, 0);
    // Found by its caption alone: asking the windows of the faulted thread for their texts
    // would wait for a thread that never answers again.
    HWND boxWindow = nullptr;
    WaitFor([&] {
        boxWindow = FindWindowA("#32770", "Internal Error");
        DWORD owner = 0;
        GetWindowThreadProcessId(boxWindow, &owner);
        return boxWindow && owner == m_program->processId() && IsWindowVisible(boxWindow);
    }, 60000);
    ASSERT_TRUE(boxWindow) << "no Internal Error box";
    const std::string box = RemoteMessageBoxText(boxWindow);
    PostButton(boxWindow, IDOK);
    DWORD exitCode = 0;
    ASSERT_TRUE(m_program->WaitForExit(30000, &exitCode)) << "still running after the box: " << box;
    EXPECT_EQ(code, exitCode);
    const std::vector<std::string> reports = CrashReportsIn(fdr);
    ASSERT_EQ(1u, reports.size()) << box;
    m_planted.push_back(reports[0]);
    EXPECT_EQ("Internal error\nCrash report: " + reports[0], box);
    const MiniDumpFacts dump = ReadMiniDump(reports[0]);
    ASSERT_TRUE(dump.read) << dump.output;
    EXPECT_EQ(code, dump.exceptionCode) << dump.output;
    EXPECT_STRCASEEQ((BinaryFolder() + "\\Supportal.exe").c_str(), dump.exceptionModule.c_str()) << dump.output;

    sendFiles = StartAndOpenSendFiles();
    ASSERT_TRUE(sendFiles) << m_stuck;
    HWND grid = GetDlgItem(sendFiles, IDC_SENDFILES_GRID);
    const std::string name = reports[0].substr(reports[0].rfind('\\') + 1);
    const int row = FindRemoteGridRow(grid, 4, name);
    ASSERT_GT(row, 0) << name << " is offered";
    EXPECT_EQ("Crash Reports", RemoteGridText(grid, 3, row));
    EndRun(sendFiles);
}

} // namespace
