// Where the run promises exact faults, that promise; elsewhere a read of a reserved page under a
// vectored handler that records what was raised and steps over the faulting instruction's page by
// committing it.
#include "memory_faults.h"

#include <windows.h>

#include "run_promises.h"

const char kMemoryFaultsNotReported[] =
    "this machine raises a memory fault without its kind or address (32-bit code under user-mode "
    "emulation); the x86_64 run proves this case";

namespace {

char* g_probePage = nullptr;
volatile LONG g_reported = -1;

LONG CALLBACK RecordFault(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (!g_probePage || (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION
                         && record->ExceptionCode != EXCEPTION_ILLEGAL_INSTRUCTION))
        return EXCEPTION_CONTINUE_SEARCH;
    const bool named = record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2
        && reinterpret_cast<char*>(record->ExceptionInformation[1]) == g_probePage;
    InterlockedExchange(&g_reported, named ? 1 : 0);
    // The read can go on once the page is there, whichever way it was raised.
    return VirtualAlloc(g_probePage, 4096, MEM_COMMIT, PAGE_READWRITE) ? EXCEPTION_CONTINUE_EXECUTION
                                                                     : EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

bool MemoryFaultsAreReported()
{
    // The run that promises exact faults takes no answer from a probe: its cases assert them.
    if (RunPromisesExactFaults())
        return true;
    static const bool reported = [] {
        g_probePage = static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS));
        if (!g_probePage)
            return true;
        PVOID handler = AddVectoredExceptionHandler(1, RecordFault);
        const volatile char* page = g_probePage;
        (void)page[0];
        RemoveVectoredExceptionHandler(handler);
        VirtualFree(g_probePage, 0, MEM_RELEASE);
        g_probePage = nullptr;
        return g_reported == 1;
    }();
    return reported;
}
