// The four XML reports that describe the machine for support staff, each written by one
// function into the client's log folder: installed programs, scanner driver files (with
// versions and MD5 digests), running processes and printers. Every writer steps the
// collection's progress task, never reports an error, and leaves no file when its first system
// query fails; a file that could not be written whole is deleted.
#pragma once
#include <windows.h>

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
// The old report is deleted first, also when no new one can be made.
bool WritePrinterReport();

// Writes one <dir> element for the search `pattern` (a path with wildcards) into `file`: a
// <file> line per file, an empty <dir> per folder, or with `recursive` the folder's own element
// (pattern folder\*.*) nested inside; folders that are reparse points are left out. False, and
// nothing written, when nothing matches.
bool ScanDirectory(OutputFile& file, const char* pattern, bool recursive);

// The file version of `path` as "major.minor.build.revision" in `buffer` (emptied first), or
// "0.0.0.0" when its version resource cannot be read. False, with the buffer empty, when the
// file has no version resource.
bool GetFileVersionString(const char* path, char* buffer, size_t size);
