// The four XML reports that describe the machine for support staff, each written by one
// function into the client's log folder: installed programs, scanner driver files (with
// versions and MD5 digests), running processes and printers. Every writer steps the
// collection's progress task, never reports an error, and leaves no file when its first system
// query fails; a file that could not be written whole is deleted.
#pragma once
#include <windows.h>
#include <winspool.h>

class OutputFile;

// "ApplicationReport.xml": one <app> per display name of the uninstall entries (both registry
// views on 64-bit Windows, the 32-bit one first), the first entry of each name winning, names
// compared with ASCII letters folded. False when the uninstall key cannot be opened or the file
// cannot be written.
bool WriteApplicationReport();

// "DirReport.xml": the scanner driver files of the INF folder and of the system's driver folder
// (the real one, not a 32-bit program's redirected view), each with size, attributes, version
// and digest. False when the file cannot be written.
bool WriteDirReport();

// "ProcessReport.xml": pid, thread count, priority class and executable of every process.
bool WriteProcessReport();

// "PrinterReport.xml": every local and connected printer with its texts, attributes and numbers.
// The old report is deleted first, also when no new one can be made. A printer that does not
// answer (a connection to a server that is gone can hold the printing calls for minutes) ends
// the wait after a bounded time: each printer is then asked on its own, and those that still
// do not answer are named in the report with an <unanswered> element; threads left in a call
// end when it returns.
bool WritePrinterReport();

// The printing calls WritePrinterReport makes and how long it waits for them, so that tests
// can stand in for a printer server that does not answer.
struct PrinterCalls {
    BOOL (WINAPI* enumPrinters)(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                                LPDWORD returned);
    BOOL (WINAPI* openPrinter)(LPSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults);
    BOOL (WINAPI* getPrinter)(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
    BOOL (WINAPI* closePrinter)(HANDLE printer);
    DWORD waitMs;   // for the listing, and again for the printers asked one by one
};

// The calls in force: the system's unless a test installed others.
const PrinterCalls& CurrentPrinterCalls();
// Installs `calls` (kept by pointer, also by threads still in a call; nullptr restores the
// system's).
void SetPrinterCalls(const PrinterCalls* calls);

// Writes one <dir> element for the search `pattern` (a path with wildcards) into `file`: a
// <file> line per file, an empty <dir> per folder, or with `recursive` the folder's own element
// (pattern folder\*.*) nested inside; folders that are reparse points are left out. False, and
// nothing written, when nothing matches.
bool ScanDirectory(OutputFile& file, const char* pattern, bool recursive);

// The file version of `path` as "major.minor.build.revision" in `buffer` (emptied first), or
// "0.0.0.0" when its version resource cannot be read. False, with the buffer empty, when the
// file has no version resource.
bool GetFileVersionString(const char* path, char* buffer, size_t size);
