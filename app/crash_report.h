// The crash reporter: a thread started with the program that waits for a fault, writes a
// minidump of the process into the client's flight-data folder (where the Send Files dialog
// offers it under "Crash Reports"), tells the user where it is and ends the process.
#pragma once
#include <windows.h>

// The exit code of a run ended because an exception escaped everything (std::terminate),
// which has no exception code of its own.
const DWORD kEscapedExceptionCode = 0xE0000001;

// Starts the reporter thread once; later calls do nothing. Everything a report needs is made
// here, before any fault: the debugging helper loaded from the system folder, the flight-data
// folder's path, the dump file's access list. False when the thread cannot be started (a fault
// is then still reported, without a minidump).
bool StartCrashReporter();

// Hands the fault to the reporter thread and waits, without pumping messages, for it to end
// the process with the exception code as exit code. Every wait is bounded: when the minidump
// is not written within its bound, or the box not answered within its own, the waiting thread
// ends the process with the code itself. A fault on the reporter thread, or a second fault on
// the thread whose fault is being reported, ends the process at once with the first fault's
// code; one on another thread while a report is under way waits for that report, bounded too.
[[noreturn]] void ReportCrash(EXCEPTION_POINTERS* pointers);

// Reports std::terminate (an exception that escaped everything) as a fault with
// kEscapedExceptionCode at the caller's place.
[[noreturn]] void ReportEscapedException();

// The bounds of a report, in milliseconds: for writing the minidump, and for the box to be
// answered. Tests shorten them; zero restores the defaults.
void SetCrashReportBounds(DWORD writeMs, DWORD boxMs);

// Tests: a function run on the thread that makes the report (the reporter thread, or the
// faulting thread where no reporter runs) as soon as a fault is handed over, before anything
// else, so that a test can fault there. Null removes it.
void SetCrashReportTestHook(void (*hook)());

// Tests: a function that writes the minidump into `file` in place of the debugging helper, so
// that a test can make the write fail (FALSE, with the last error set) or hang. Null restores
// the helper.
void SetCrashReportTestWriter(BOOL (*writer)(HANDLE file));
