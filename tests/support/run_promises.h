// What the run that started this test program promises about the machine. The scripts set these
// for the runs that exist to prove a case (the WOW64 run, the x86_64 exact-fault run): there such
// a case asserts what it skips for anywhere else, so a broken check of the program's own cannot
// turn the proof into a skip.
#pragma once

// SUPPORTAL_EXPECT_WOW64=1: the program runs as a 32-bit process on 64-bit Windows.
bool RunPromisesWow64();

// SUPPORTAL_EXPECT_EXACT_FAULTS=1: memory faults are raised as access violations with their kind
// and address.
bool RunPromisesExactFaults();
