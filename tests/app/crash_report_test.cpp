// The crash reporter, run for real in death tests' children: a processor fault anywhere in the
// program's own code (also where the system would swallow it), a stack overflow and an exception
// that escapes a thread end with a minidump named by the box and the fault's own code; the
// minidump, read on the host by a reader of its own, holds the exception on the thread that
// faulted. The report never holds the upload's password, is made with a list of its own and
// never through a link, and the process ends within a bound whatever goes wrong meanwhile (two
// faults at once, a fault of the reporter, a fault with the loader lock held). The box is
// answered from outside the child: the reporter suspends every other thread of its process.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include <dbghelp.h>

#include "client_environment.h"
#include "crash_report.h"
#include "crash_reports.h"
#include "dialog_guard.h"
#include "dialog_template.h"
#include "host_command.h"
#include "product_registry.h"
#include "receiver.h"
#include "resource.h"
#include "test_files.h"
#include "top_level.h"
#include "upload_archive.h"
#include "wellknown_paths.h"

namespace {

// The codes the cases expect, named: what Windows raises, and what Wine raises for a memory
// fault under 32-bit user-mode emulation (no trap number: an illegal instruction).
const DWORD kAccessViolation = 0xC0000005;
const DWORD kStackOverflow = 0xC00000FD;
const DWORD kEmulatedMemoryFault = 0xC000001D;
const DWORD kEscaped = 0xE0000001;

// Says this thread's id on stderr, for the parent to check the dump against.
void SayThread()
{
    fprintf(stderr, "[thread] %lu\n", static_cast<unsigned long>(GetCurrentThreadId()));
    fflush(stderr);
}

// Read through a variable, so that the compiler cannot see the null pointer and turn the write
// into a trap of its own (or drop the call to a function it thinks does nothing).
int* volatile g_nowhere = nullptr;

__attribute__((noinline)) void Fault()
{
    *g_nowhere = 1;
}

int Faults(HINSTANCE)
{
    SayThread();
    Fault();
    return 1;
}

// A dialog whose procedure faults once it is up. It ends itself after 10 s, so that a fault
// the system swallowed fails the test instead of holding it.
INT_PTR CALLBACK FaultingDialogProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetTimer(dialog, 1, 10000, nullptr);
        PostMessageA(dialog, WM_APP, 0, 0);
        return TRUE;
    case WM_APP:
        SayThread();
        Fault();
        return TRUE;
    case WM_TIMER:
        EndDialog(dialog, 2);
        return TRUE;
    }
    return FALSE;
}

int FaultsInsideADialogProcedure(HINSTANCE instance)
{
    DialogTemplate dialog("Faulting", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 120, 40);
    DialogBoxIndirectParamA(instance, dialog.get(), nullptr, GuardedDialogProc<FaultingDialogProc>, 0);
    return 1;
}

void CALLBACK FaultingTimer(HWND, UINT, UINT_PTR, DWORD)
{
    SayThread();
    Fault();
}

// Runs a message loop for 10 s at most with a timer whose callback faults.
int FaultsInsideATimerCallback(HINSTANCE)
{
    SetTimer(nullptr, 0, 10, FaultingTimer);
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }
    return 1;
}

volatile int g_recursing = 1;

__attribute__((noinline)) int Recurse(volatile char* previous)
{
    volatile char frame[4096];
    frame[0] = previous[0];
    if (!g_recursing)
        return frame[0];
    return Recurse(frame) + frame[1];
}

int OverflowsTheStack(HINSTANCE)
{
    SayThread();
    volatile char start[1] = {0};
    Recurse(start);
    return 1;
}

int ThrowsOnAnotherThread(HINSTANCE)
{
    std::thread worker([] {
        SayThread();
        throw std::runtime_error("escaped");
    });
    worker.join();
    return 1;
}

// Whether this is the test itself, not a death test's child: a child runs its test from the
// start up to the death, so what the test sets up on disk and on the host is done only here.
bool InParent()
{
    return !::testing::internal::InDeathTestChild();
}

// A folder shared by the test and its death test's children (a TempFolder would be another one
// in each), emptied by the test.
std::string SharedFolder(const char* name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + name;
}

// A matcher for a death test's output that keeps it for the checks after the death.
::testing::Matcher<const std::string&> Keeps(std::string* output)
{
    return ::testing::Truly([output](const std::string& text) {
        *output = text;
        return true;
    });
}

std::string ProgramPath()
{
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    return program;
}

// The Unix permission bits the host sees on a file (Wine maps an access list onto them).
std::string HostMode(const std::string& windowsPath)
{
    const HostResult result = RunHostCommand("stat -c %a " + ShellQuote(UnixPath(windowsPath)));
    std::string mode = result.output;
    while (!mode.empty() && (mode.back() == '\n' || mode.back() == '\r'))
        mode.pop_back();
    return mode;
}

// The flight-data folder made and emptied of reports, and, in the test itself (not in a death
// test's child), the answerer of the box that the child will show; `onBox` runs while it waits.
struct ReportScene {
    std::string fdr;
    std::unique_ptr<OutsideBoxAnswerer> answerer;
};

ReportScene PrepareReportScene(std::function<void(HWND)> onBox = nullptr)
{
    ReportScene scene;
    scene.fdr = PathOf(PATH_FDR_DIR);
    CreateFolders(scene.fdr);
    DeleteCrashReportsIn(scene.fdr);
    if (InParent())
        scene.answerer.reset(new OutsideBoxAnswerer(onBox));
    return scene;
}

struct FaultCase {
    const char* label;
    int (*body)(HINSTANCE);
    DWORD native;     // what Windows raises
    DWORD emulated;   // what Wine raises under 32-bit user-mode emulation
};

// Names the case in test names and failure messages.
void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.label;
}

class CrashReportTest : public ::testing::TestWithParam<FaultCase> {};

// One test per case: a death test's child runs its test up to the death, and would otherwise
// check the reports of the cases before its own.
TEST_P(CrashReportTest, IsWrittenNamedAndEndsTheProcessWithTheCode)
{
    const FaultCase& c = GetParam();
    const DWORD code = ExpectedFaultCode(c.native, c.emulated);
    const ReportScene scene = PrepareReportScene();
    const std::string& fdr = scene.fdr;
    std::string said;
    EXPECT_EXIT(
        {
            RunGuarded(c.body, GetModuleHandleA(nullptr));
            fprintf(stderr, "[swallowed]\n");
            ExitProcess(3);
        },
        ::testing::ExitedWithCode(static_cast<int>(code)), Keeps(&said));
    const std::string box = scene.answerer->text();
    const std::vector<std::string> reports = CrashReportsIn(fdr);
    ASSERT_EQ(1u, reports.size()) << box << said;
    EXPECT_EQ("Internal error\nCrash report: " + reports[0], box);
    const std::vector<DWORD> threads = ThreadIdsSaid(said);
    ASSERT_EQ(1u, threads.size()) << said;
    const MiniDumpFacts dump = ReadMiniDump(reports[0], threads[0]);
    const std::string mode = HostMode(reports[0]);
    DeleteCrashReportsIn(fdr);
    ASSERT_TRUE(dump.read) << dump.output;
    ASSERT_TRUE(dump.hasException) << dump.output;
    EXPECT_EQ(code, dump.exceptionCode) << dump.output;
    EXPECT_TRUE(dump.onThreadAsked) << "the exception is on the thread that faulted\n" << dump.output;
    EXPECT_STRCASEEQ(ProgramPath().c_str(), dump.exceptionModule.c_str()) << dump.output;
    EXPECT_EQ(dump.streams.end(), std::find(dump.streams.begin(), dump.streams.end(), Memory64ListStream))
        << "no full memory\n" << dump.output;
    // The report's own list (only SYSTEM and the Administrators), as Wine maps it onto the
    // file's mode: nothing for others (Everyone), where a file made with the folder's list gets
    // read access for them.
    ASSERT_EQ(3u, mode.size()) << mode;
    EXPECT_EQ('0', mode[2]) << "mode " << mode;
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashReportTest,
    ::testing::Values(FaultCase{"AccessViolation", Faults, kAccessViolation, kEmulatedMemoryFault},
                      FaultCase{"FaultInADialogProcedure", FaultsInsideADialogProcedure, kAccessViolation,
                                kEmulatedMemoryFault},
                      FaultCase{"FaultInATimerCallback", FaultsInsideATimerCallback, kAccessViolation,
                                kEmulatedMemoryFault},
                      FaultCase{"StackOverflow", OverflowsTheStack, kStackOverflow, kEmulatedMemoryFault},
                      FaultCase{"ExceptionEscapingAThread", ThrowsOnAnotherThread, kEscaped, kEscaped}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.label); });

// With no flight-data folder the box says why there is no report; the exit code is the fault's.
TEST(CrashReportPathTest, AFaultWithoutAFlightDataFolderSaysWhyThereIsNoReport)
{
    const std::string fdr = PathOf(PATH_FDR_DIR);
    const std::string aside = fdr + ".aside";
    struct PutBack {
        std::string from, to;
        ~PutBack() { MoveFileA(from.c_str(), to.c_str()); }
    };
    std::unique_ptr<PutBack> putBack;
    std::unique_ptr<OutsideBoxAnswerer> answerer;
    if (InParent()) {
        DeleteTree(aside);
        CreateFolders(fdr);
        ASSERT_TRUE(MoveFileA(fdr.c_str(), aside.c_str()));
        putBack.reset(new PutBack{ aside, fdr });
        answerer.reset(new OutsideBoxAnswerer());
    }
    EXPECT_EXIT(RunGuarded(Faults, GetModuleHandleA(nullptr)),
                ::testing::ExitedWithCode(static_cast<int>(ExpectedFaultCode(kAccessViolation, kEmulatedMemoryFault))),
                "");
    EXPECT_THAT(answerer->text(), ::testing::MatchesRegex("Internal error\nNo crash report could be written: .+"));
    EXPECT_FALSE(FileExists(fdr));
}

// The flight-data folder replaced by a link (made on the host: a junction for Wine) to a folder
// elsewhere: no report is written there, and the box says why.
TEST(CrashReportPathTest, AFolderThatLeadsElsewhereGetsNoReport)
{
    const std::string fdr = PathOf(PATH_FDR_DIR);
    const std::string aside = fdr + ".aside";
    const std::string elsewhere = SharedFolder("supportal-crash-elsewhere");
    struct PutBack {
        std::string link, from, to;
        ~PutBack()
        {
            RunHostCommand("rm -f " + ShellQuote(UnixPath(link)));
            MoveFileA(from.c_str(), to.c_str());
        }
    };
    std::unique_ptr<PutBack> putBack;
    std::unique_ptr<OutsideBoxAnswerer> answerer;
    if (InParent()) {
        DeleteTree(aside);
        DeleteTree(elsewhere);
        CreateFolders(elsewhere);
        CreateFolders(fdr);
        ASSERT_TRUE(MoveFileA(fdr.c_str(), aside.c_str()));
        putBack.reset(new PutBack{ fdr, aside, fdr });
        const HostResult linked = RunHostCommand("ln -s " + ShellQuote(UnixPath(elsewhere)) + " "
                                                 + ShellQuote(UnixPath(fdr)));
        ASSERT_EQ(0, linked.exitCode) << linked.output;
        answerer.reset(new OutsideBoxAnswerer());
    }
    EXPECT_EXIT(RunGuarded(Faults, GetModuleHandleA(nullptr)),
                ::testing::ExitedWithCode(static_cast<int>(ExpectedFaultCode(kAccessViolation, kEmulatedMemoryFault))),
                "");
    EXPECT_EQ("Internal error\nNo crash report could be written: the flight-data folder leads elsewhere",
              answerer->text());
    EXPECT_TRUE(CrashReportsIn(elsewhere).empty());
    DeleteTree(elsewhere);
}

// Two threads fault at the same moment: one report, on one of them, and the process ends with
// the code.
std::atomic<bool> g_go{false};

int TwoThreadsFaultAtOnce(HINSTANCE)
{
    std::thread first([] {
        SayThread();
        while (!g_go) {}
        Fault();
    });
    std::thread second([] {
        SayThread();
        while (!g_go) {}
        Fault();
    });
    Sleep(200);
    g_go = true;
    first.join();
    second.join();
    return 1;
}

TEST(CrashReportBoundTest, TwoFaultsAtOnceMakeOneReport)
{
    const DWORD code = ExpectedFaultCode(kAccessViolation, kEmulatedMemoryFault);
    const ReportScene scene = PrepareReportScene();
    const std::string& fdr = scene.fdr;
    std::string said;
    EXPECT_EXIT(RunGuarded(TwoThreadsFaultAtOnce, GetModuleHandleA(nullptr)),
                ::testing::ExitedWithCode(static_cast<int>(code)), Keeps(&said));
    const std::vector<std::string> reports = CrashReportsIn(fdr);
    ASSERT_EQ(1u, reports.size()) << scene.answerer->text();
    const MiniDumpFacts dump = ReadMiniDump(reports[0]);
    DeleteCrashReportsIn(fdr);
    const std::vector<DWORD> threads = ThreadIdsSaid(said);
    ASSERT_EQ(2u, threads.size()) << said;
    EXPECT_EQ(code, dump.exceptionCode) << dump.output;
    EXPECT_TRUE(dump.exceptionThread == threads[0] || dump.exceptionThread == threads[1]) << dump.output;
}

// The reporter itself faults once a fault is handed over: the process ends at once, with the
// first fault's code (an exception that escaped a thread), not the reporter's.
TEST(CrashReportBoundTest, AFaultOnTheReporterThreadEndsWithTheFirstCode)
{
    EXPECT_EXIT(
        {
            SetCrashReportTestHook(Fault);
            RunGuarded(ThrowsOnAnotherThread, GetModuleHandleA(nullptr));
        },
        ::testing::ExitedWithCode(static_cast<int>(kEscaped)), "");
}

LONG CALLBACK ReportEveryFault(EXCEPTION_POINTERS* pointers)
{
    ReportCrash(pointers);
}

// Without a reporter thread the box comes from the faulting thread, which may fault again
// there (after a stack overflow, say): that second fault ends the process at once with the
// first code, instead of waiting for a report that never comes.
TEST(CrashReportBoundTest, ASecondFaultOnTheFaultingThreadEndsWithTheFirstCode)
{
    EXPECT_EXIT(
        {
            AddVectoredExceptionHandler(1, ReportEveryFault);
            SetCrashReportTestHook(Fault);
            ReportEscapedException();
        },
        ::testing::ExitedWithCode(static_cast<int>(kEscaped)), "");
}

// A minidump write that fails or hangs (a writer in place of the debugging helper, which writes
// part of a report first): no report stays in the flight-data folder, not even a partial one,
// and the box names none. The hanging write is ended by the write's bound, here a short one,
// which ends the process with the fault's code.
void WritePartOfAReport(HANDLE file)
{
    char part[4096] = "MDMP";
    DWORD written = 0;
    WriteFile(file, part, sizeof part, &written, nullptr);
    FlushFileBuffers(file);
    // Straight to the handle: the reporter's thread may not take the C library's locks.
    const char said[] = "[partly written]\n";
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), said, sizeof said - 1, &written, nullptr);
}

BOOL WritesPartAndFails(HANDLE file)
{
    WritePartOfAReport(file);
    SetLastError(0x80070070);   // the helper's HRESULT for a full disk
    return FALSE;
}

BOOL WritesPartAndHangs(HANDLE file)
{
    WritePartOfAReport(file);
    Sleep(INFINITE);
    return TRUE;
}

struct WriteCase {
    const char* label;
    BOOL (*writer)(HANDLE);
    const char* box;   // empty: the bound ends the process before any box
};

void PrintTo(const WriteCase& c, std::ostream* out)
{
    *out << c.label;
}

class CrashReportWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CrashReportWriteTest, AWriteThatDoesNotFinishLeavesNoReport)
{
    const WriteCase& c = GetParam();
    const ReportScene scene = PrepareReportScene();
    std::string said;
    EXPECT_EXIT(
        {
            SetCrashReportBounds(10000, 15000);
            SetCrashReportTestWriter(c.writer);
            RunGuarded(Faults, GetModuleHandleA(nullptr));
        },
        ::testing::ExitedWithCode(static_cast<int>(ExpectedFaultCode(kAccessViolation, kEmulatedMemoryFault))),
        Keeps(&said));
    const std::vector<std::string> left = CrashReportsIn(scene.fdr);
    DeleteCrashReportsIn(scene.fdr);
    EXPECT_NE(std::string::npos, said.find("[partly written]")) << "the report was being written\n" << said;
    EXPECT_TRUE(left.empty()) << left[0] << " stayed";
    EXPECT_EQ(c.box, scene.answerer->text());
}

INSTANTIATE_TEST_SUITE_P(Writes, CrashReportWriteTest,
    ::testing::Values(WriteCase{"Failing", WritesPartAndFails,
                                "Internal error\nNo crash report could be written: MiniDumpWriteDump failed with 0x80070070"},
                      WriteCase{"Hanging", WritesPartAndHangs, ""}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.label); });

typedef LONG(NTAPI* LockLoaderFunction)(ULONG, ULONG*, ULONG_PTR*);

int FaultsHoldingTheLoaderLock(HINSTANCE)
{
    auto lock = reinterpret_cast<LockLoaderFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "LdrLockLoaderLock")));
    ULONG_PTR cookie = 0;
    if (!lock || lock(0, nullptr, &cookie) != 0) {
        fprintf(stderr, "[no loader lock]\n");
        ExitProcess(4);
    }
    SayThread();
    Fault();
    return 1;
}

// A fault taken while the loader lock is held (as inside a DLL's entry point): nothing the
// report needs may wait for that lock, and where the system's own work does (the box), the
// bounds end the process with the fault's code.
TEST(CrashReportBoundTest, AFaultHoldingTheLoaderLockEndsWithItsCode)
{
    const ReportScene scene = PrepareReportScene();
    EXPECT_EXIT(
        {
            SetCrashReportBounds(30000, 30000);
            RunGuarded(FaultsHoldingTheLoaderLock, GetModuleHandleA(nullptr));
        },
        ::testing::ExitedWithCode(static_cast<int>(ExpectedFaultCode(kAccessViolation, kEmulatedMemoryFault))),
        "\\[thread\\]");
    DeleteCrashReportsIn(scene.fdr);
}

// While the box waits, the program's other threads do nothing: a thread of the child that
// appends to a file every few milliseconds appends nothing between the box's appearing and its
// answer.
std::string WorkFile()
{
    return SharedFolder("supportal-crash-work.txt");
}

int FaultsBesideAWorkingThread(HINSTANCE)
{
    std::thread([] {
        const std::string path = WorkFile();
        for (;;) {
            HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, 0, nullptr);
            DWORD written = 0;
            WriteFile(file, "x", 1, &written, nullptr);
            CloseHandle(file);
            Sleep(5);
        }
    }).detach();
    Sleep(300);
    SayThread();
    Fault();
    return 1;
}

// The file's size as the host sees it.
long HostSize(const std::string& windowsPath)
{
    return atol(RunHostCommand("stat -c %s " + ShellQuote(UnixPath(windowsPath))).output.c_str());
}

TEST(CrashReportBoundTest, NothingRunsOnWhileTheBoxWaits)
{
    long atBox = -1, atAnswer = -1;
    if (InParent())
        DeleteFileA(WorkFile().c_str());
    ReportScene scene = PrepareReportScene([&](HWND) {
        atBox = HostSize(WorkFile());
        Sleep(1000);   // many of the thread's rounds, had it gone on
        atAnswer = HostSize(WorkFile());
    });
    EXPECT_EXIT(RunGuarded(FaultsBesideAWorkingThread, GetModuleHandleA(nullptr)),
                ::testing::ExitedWithCode(static_cast<int>(ExpectedFaultCode(kAccessViolation, kEmulatedMemoryFault))),
                "");
    scene.answerer.reset();
    DeleteCrashReportsIn(scene.fdr);
    DeleteFileA(WorkFile().c_str());
    EXPECT_GT(atBox, 0) << "the thread worked before the fault";
    EXPECT_EQ(atBox, atAnswer);
}

// The upload's password in a crash report: faults while the login dialog shows it typed, while
// the upload that carries it waits for the server, and once the login is shown again after it.
// The dump is scanned on the host for the password (as ANSI and as UTF-16); a text on the
// faulting thread's stack, which the dump must hold, shows that the scan sees stacks.
enum class Moment { Typed, DuringUpload, AfterUpload };

struct PasswordCase {
    const char* label;
    Moment moment;
    const char* receiverOptions;
};

void PrintTo(const PasswordCase& c, std::ostream* out)
{
    *out << c.label;
}

std::string g_archive;

// The password, made at run time (its letters shifted by one), so that no copy of it lies in
// the program's image.
std::string Password()
{
    std::string text = "Ox6Yr.4dqdsMjqVt1Za8";   // longer than a string keeps inside itself
    for (char& c : text)
        c = static_cast<char>(c + 1);
    return text;
}

int UploadsTheArchive(HINSTANCE)
{
    const UploadArchiveResult result = UploadArchive(g_archive.c_str());
    fprintf(stderr, "[upload] status %d error %lu\n", static_cast<int>(result.status),
            static_cast<unsigned long>(result.error));
    return 1;
}

HWND FindOwnDialog(int control)
{
    for (int attempt = 0; attempt < 3000; ++attempt) {
        HWND dialog = nullptr;
        while ((dialog = FindWindowExA(nullptr, dialog, "#32770", nullptr)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(dialog, &owner);
            if (owner == GetCurrentProcessId() && IsWindowVisible(dialog) && GetDlgItem(dialog, control))
                return dialog;
        }
        Sleep(20);
    }
    fprintf(stderr, "[helper] no dialog with control %d\n", control);
    ExitProcess(4);
}

bool WaitForText(HWND window, const char* text)
{
    for (int attempt = 0; attempt < 3000; ++attempt) {
        char seen[256] = "";
        GetWindowTextA(window, seen, sizeof seen);
        if (strcmp(seen, text) == 0)
            return true;
        Sleep(20);
    }
    fprintf(stderr, "[helper] no \"%s\"\n", text);
    return false;
}

// Plays the user: types the password key by key as the keyboard would, logs in, and faults at
// the case's moment, with a known text on its own stack.
void PlayTheUserAndFault(Moment moment)
{
    volatile char canary[24];
    const char marker[] = "StackCanary-5150";
    for (size_t i = 0; i < sizeof marker; ++i)
        canary[i] = static_cast<char>(marker[i] ^ 0x20 ^ 0x20);
    HWND login = FindOwnDialog(IDC_LOGIN_PASSWORD);
    HWND edit = GetDlgItem(login, IDC_LOGIN_PASSWORD);
    const std::string password = Password();
    for (char c : password)
        PostMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
    for (int attempt = 0; attempt < 3000 && SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0) != LRESULT(password.size()); ++attempt)
        Sleep(20);
    if (moment != Moment::Typed) {
        SetDlgItemTextA(login, IDC_LOGIN_USERNAME, "anna");
        SetDlgItemTextA(login, IDC_LOGIN_LOCATION, "4711");
        PostMessageA(login, WM_COMMAND, MAKEWPARAM(IDC_LOGIN_UPLOAD, BN_CLICKED), 0);
        HWND upload = FindOwnDialog(IDC_UPLOAD_BAR);
        const char* awaited = moment == Moment::DuringUpload ? "Waiting for response." : "Upload complete.";
        if (!WaitForText(GetDlgItem(upload, IDC_UPLOAD_STATUS), awaited))
            ExitProcess(4);
        if (moment == Moment::AfterUpload) {
            PostMessageA(upload, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            for (int attempt = 0; attempt < 3000 && IsWindow(upload); ++attempt)
                Sleep(20);
            FindOwnDialog(IDC_LOGIN_PASSWORD);
        }
    }
    SayThread();
    Fault();
    (void)canary[0];
}

class CrashReportPasswordTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(CrashReportPasswordTest, TheReportHoldsNoPassword)
{
    const PasswordCase& c = GetParam();
    const ReportScene scene = PrepareReportScene();
    const std::string& fdr = scene.fdr;
    const std::string files = SharedFolder("supportal-crash-upload");
    g_archive = files + "\\upload.tar";
    std::unique_ptr<Receiver> receiver;
    if (InParent()) {
        DeleteTree(files);
        CreateFolders(files);
        const HostResult packed = RunHostCommand("cd " + ShellQuote(UnixPath(files))
                                                 + " && printf 'some log' > a.log && tar -cf upload.tar a.log"
                                                 + " && printf %s " + ShellQuote(Password()) + " | sha256sum | cut -c1-64");
        ASSERT_EQ(0, packed.exitCode) << packed.output;
        receiver.reset(new Receiver(std::string(c.receiverOptions) + " --password-sha256 " + packed.output.substr(0, 64)));
        ASSERT_TRUE(receiver->running()) << receiver->Log();
        SetProductString("WebServicesUrl", receiver->Url());
    }
    std::string said;
    const Moment moment = c.moment;
    EXPECT_EXIT(
        {
            // The box is not what this case is about: a short bound for it keeps a box that the
            // suspended window thread holds up from outlasting the case.
            SetCrashReportBounds(60000, 15000);
            std::thread([moment] { PlayTheUserAndFault(moment); }).detach();
            RunGuarded(UploadsTheArchive, GetModuleHandleA(nullptr));
            fprintf(stderr, "[login closed]\n");
            ExitProcess(3);
        },
        ::testing::ExitedWithCode(static_cast<int>(ExpectedFaultCode(kAccessViolation, kEmulatedMemoryFault))),
        Keeps(&said));
    const std::vector<std::string> reports = CrashReportsIn(fdr);
    ASSERT_EQ(1u, reports.size()) << said << scene.answerer->text();
    const std::vector<DWORD> threads = ThreadIdsSaid(said);
    ASSERT_EQ(1u, threads.size()) << said;
    const MiniDumpFacts dump = ReadMiniDump(reports[0], threads[0], { Password(), "StackCanary-5150" });
    DeleteCrashReportsIn(fdr);
    DeleteTree(files);
    ASSERT_TRUE(dump.read) << dump.output;
    EXPECT_TRUE(dump.onThreadAsked) << dump.output;
    std::vector<std::string> passwordFound, canaryFound;
    for (const std::string& place : dump.found)
        (place.compare(0, 32, "537461636b43616e6172792d35313530") == 0 ? canaryFound : passwordFound).push_back(place);
    EXPECT_FALSE(canaryFound.empty()) << "the faulting thread's stack is in the dump\n" << dump.output;
    EXPECT_TRUE(passwordFound.empty()) << "the password is in the dump\n" << dump.output;
    if (c.moment == Moment::AfterUpload) {
        ASSERT_TRUE(receiver->WaitForReceipts(1));
        EXPECT_EQ("true", receiver->Receipt(1)["password_checked"]) << "the upload carried the password";
    }
}

INSTANTIATE_TEST_SUITE_P(Login, CrashReportPasswordTest,
    ::testing::Values(PasswordCase{"Typed", Moment::Typed, ""},
                      PasswordCase{"DuringUpload", Moment::DuringUpload, "--stall-reply"},
                      PasswordCase{"AfterUpload", Moment::AfterUpload, ""}),
    [](const ::testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.label); });

} // namespace
