// The crash reports a run of the program leaves in the flight-data folder, what an independent
// reader (minidump_check.py on the host, which parses the file format itself) finds in one, the
// exception code a fault case expects on this machine, and the "Internal Error" box of a child
// process answered from outside it.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct MiniDumpFacts {
    bool read = false;            // the file is a minidump ("MDMP")
    std::string output;           // the reader's report, for failure messages
    bool hasException = false;
    DWORD exceptionCode = 0;
    DWORD exceptionThread = 0;
    bool onThreadAsked = true;    // false when a thread was asked for and the exception is on another
    std::string exceptionModule;  // full path of the module holding the exception address
    std::vector<DWORD> threads;
    std::vector<std::string> modules;
    std::vector<int> streams;     // stream types in the directory
    std::vector<std::string> found;   // "<hex> ansi|utf16 <offset>" for each place a text was found
};

// Reads the minidump at `windowsPath` on the host. With `faultingThread`, the reader checks that
// the exception stream names that thread; each of `texts` (8-bit texts) is looked for in the
// whole file, as ANSI bytes and as UTF-16.
MiniDumpFacts ReadMiniDump(const std::string& windowsPath, DWORD faultingThread = 0,
                           const std::vector<std::string>& texts = {});

// Whether this run asserts the exact code of a processor fault: SUPPORTAL_EXPECT_EXACT_FAULTS=1
// (the x86_64 fault run), or a machine that runs the program's code itself. Under qemu's
// user-mode emulation Wine raises every memory fault as an illegal instruction.
bool FaultsAreExact();

// The code a fault case expects: `native` (what Windows raises) where faults are exact,
// `emulated` (what Wine raises under user-mode emulation) elsewhere.
DWORD ExpectedFaultCode(DWORD native, DWORD emulated);

// Full paths of the program's crash reports ("ErrorReport-*-Supportal.dmp") in `folder`.
std::vector<std::string> CrashReportsIn(const std::string& folder);

// Deletes them.
void DeleteCrashReportsIn(const std::string& folder);

// The ids a death test's child printed to stderr as "[thread] <id>", in order.
std::vector<DWORD> ThreadIdsSaid(const std::string& childOutput);

// Answers the "Internal Error" box that another process (a death test's child, the program)
// shows, from a thread of this process: the crash reporter suspends every other thread of its
// own process, so the box cannot be answered from inside. Records the box's text; `onBox`, when
// given, runs first, while the box waits. Stops at the first box answered, or when destroyed.
class OutsideBoxAnswerer {
public:
    explicit OutsideBoxAnswerer(std::function<void(HWND)> onBox = nullptr);
    ~OutsideBoxAnswerer();
    OutsideBoxAnswerer(const OutsideBoxAnswerer&) = delete;
    OutsideBoxAnswerer& operator=(const OutsideBoxAnswerer&) = delete;

    // The box's text once it was answered; empty while none was.
    std::string text();

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_answered{false};
    std::string m_text;
    std::thread m_thread;
};
