// Whether this machine tells a program what a memory fault was. Windows, and Wine on a processor
// that runs the program's code itself, raise EXCEPTION_ACCESS_VIOLATION with the kind of access
// and the address. Under qemu's user-mode emulation Wine learns no trap number from the signal,
// so every memory fault is raised as EXCEPTION_ILLEGAL_INSTRUCTION with neither: a test that
// needs those facts checks this first, and the x86_64 run proves it there.
#pragma once

// True in the run that promises exact faults (SUPPORTAL_EXPECT_EXACT_FAULTS, run_promises.h), so
// that its cases assert them; elsewhere, whether a read of a reserved, uncommitted page is raised
// as an access violation naming that address, measured once per process.
bool MemoryFaultsAreReported();

// The reason a test gives when it skips for want of it.
extern const char kMemoryFaultsNotReported[];
