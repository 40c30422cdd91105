// The crash reporter: a thread started with the program that waits for a fault, writes a
// minidump of the process into the client's flight-data folder (where the Send Files dialog
// offers it under "Crash Reports"), tells the user where it is and ends the process.
#pragma once
#include <windows.h>

// The exit code of a run ended because an exception escaped everything (std::terminate),
// which has no exception code of its own.
const DWORD kEscapedExceptionCode = 0xE0000001;

// Starts the reporter thread once; later calls do nothing. False when it cannot be started
// (a fault is then still reported, without a minidump).
bool StartCrashReporter();

// Hands the fault to the reporter thread and waits, without pumping messages, for it to end
// the process with the exception code as exit code. A fault on the reporter thread itself ends
// the process at once; one on another thread while a report is under way waits for that report.
[[noreturn]] void ReportCrash(EXCEPTION_POINTERS* pointers);

// Reports std::terminate (an exception that escaped everything) as a fault with
// kEscapedExceptionCode at the caller's place.
[[noreturn]] void ReportEscapedException();
