// The category table and the two searches that fill the catalogue. The searches use the wide
// functions and keep only names the ANSI code page spells exactly, since every consumer of the
// catalogue opens its paths with ANSI calls.
#include "file_catalogue.h"

#include <windows.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include <set>

#include "collection_task.h"
#include "run_folder.h"
#include "scoped_handles.h"
#include "wellknown_paths.h"
#include "xml_text.h"

FileCatalogue g_fileCatalogue;

namespace {

struct FoundFile {
    std::string path;            // the pattern's folder and the found name
    bool folder;
    bool reparsePoint;
    unsigned long long size;
    unsigned long long written;  // last-write time as a 64-bit file time
};

// The drive and folder part of a pattern, with its closing separator.
std::string FolderOf(const std::string& pattern)
{
    const size_t end = pattern.find_last_of("\\/:");
    return end == std::string::npos ? std::string() : pattern.substr(0, end + 1);
}

// `name` in the ANSI code page, or false when it cannot be spelt there exactly or then holds a
// character no file name may hold.
bool AnsiFileName(const wchar_t* name, std::string& ansi)
{
    const UINT codePage = GetACP();
    // The no-best-fit check is refused for UTF-8, which spells every name anyway.
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = codePage == CP_UTF8 ? nullptr : &usedDefault;
    char buffer[MAX_PATH * 4];
    const int length = WideCharToMultiByte(codePage, flags, name, -1, buffer, sizeof buffer, nullptr,
                                           usedDefaultOut);
    if (length <= 1 || usedDefault)
        return false;
    for (const char* p = buffer; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || strchr("\\/:*?\"<>|", c))
            return false;
    }
    ansi.assign(buffer, static_cast<size_t>(length - 1));
    return true;
}

// Runs the directory search `pattern` and calls `visit` with each result whose name can be
// used; steps the collection's task for every result. False when nothing matched.
template <typename Visit>
bool SearchFiles(const std::string& pattern, Visit visit)
{
    const std::wstring widePattern = WidenAnsi(pattern.c_str());
    WIN32_FIND_DATAW found;
    ScopedFind find(FindFirstFileW(widePattern.c_str(), &found));
    if (!find)
        return false;
    const std::string folder = FolderOf(pattern);
    // The system also matches a wildcard against a file's short name, so "*.log" finds
    // "a.logx" (short name "A~1.LOG"): a wildcard is checked again on the long name.
    const std::wstring mask = widePattern.substr(widePattern.find_last_of(L"\\/") + 1);
    const bool wildcard = mask.find_first_of(L"*?") != std::wstring::npos
                          && mask.find(L';') == std::wstring::npos;
    do {
        StepCollectionTask();
        if (wildcard && !PathMatchSpecW(found.cFileName, mask.c_str()))
            continue;
        std::string name;
        if (!AnsiFileName(found.cFileName, name))
            continue;
        FoundFile file;
        file.path = folder + name;
        if (file.path.size() >= MAX_PATH)
            continue;   // no ANSI call could open it
        file.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        file.reparsePoint = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        file.size = (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        file.written = (static_cast<unsigned long long>(found.ftLastWriteTime.dwHighDateTime) << 32)
            | found.ftLastWriteTime.dwLowDateTime;
        const bool dotFolder = file.folder && (name == "." || name == "..");
        if (!dotFolder)
            visit(file);
    } while (FindNextFileW(find.get(), &found));
    return true;
}

// Newest first; equal times by path, bytes compared unsigned.
struct NewerFirst {
    bool operator()(const FoundFile& left, const FoundFile& right) const
    {
        if (left.written != right.written)
            return left.written > right.written;
        return left.path < right.path;
    }
};

// How a file found by the search `pattern` is to be read.
FilePlace PlaceOf(const std::string& pattern, FileOrigin origin)
{
    if (origin != FileOrigin::ListedFolder)
        return FilePlace::AsNamed();
    std::string folder = FolderOf(pattern);
    if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return FilePlace::InsideFolder(folder);
}

void AddWorkFolderFiles(const char* pattern, const char* description)
{
    char path[MAX_PATH];
    AddMatchingFiles(GetWellKnownPath(PATH_WORK_FILE, path, sizeof path, pattern), description, false,
                     FileOrigin::ListedFolder);
}

void AddNamedFile(DWORD pathId, const char* description, FileOrigin origin)
{
    char path[MAX_PATH];
    AddMatchingFiles(GetWellKnownPath(pathId, path, sizeof path), description, false, origin);
}

// The files the run wrote itself lie in its run folder, where no one else can write; outside a
// run there are none.
void AddRunFolderFiles(const char* pattern, const char* description)
{
    if (!ActiveRunFolder().empty())
        AddMatchingFiles(RunFilePath(pattern).c_str(), description, false, FileOrigin::RunFolder);
}

void AddRunFolderReport(DWORD pathId)
{
    if (!ActiveRunFolder().empty())
        AddNamedFile(pathId, "Misc Reports", FileOrigin::RunFolder);
}

void AddNewestFlightDataFiles(const char* extension, const char* description)
{
    char folder[MAX_PATH];
    char pattern[MAX_PATH];
    GetWellKnownPath(PATH_FDR_DIR, folder, sizeof folder);
    snprintf(pattern, sizeof pattern, "%s\\*.%s", folder, extension);
    AddNewestFiles(pattern, description, 5);
}

} // namespace

unsigned AddMatchingFiles(const char* pattern, const char* description, bool send, FileOrigin origin)
{
    StepCollectionTask();
    const std::string patternText = pattern;
    const std::string namePart = patternText.substr(FolderOf(patternText).size());
    FilePlace place;
    bool placeKnown = false;
    unsigned count = 0;
    SearchFiles(patternText, [&](const FoundFile& file) {
        if (!file.folder) {
            if (!placeKnown) {
                place = PlaceOf(patternText, origin);
                placeKnown = true;
            }
            g_fileCatalogue.push_back({send, file.size, description, file.path, place});
            ++count;
        } else if (!file.reparsePoint) {
            // The folder matched the pattern too: search it with the same name part.
            count += AddMatchingFiles((file.path + "\\" + namePart).c_str(), description, send, origin);
        }
    });
    return count;
}

unsigned AddNewestFiles(const char* pattern, const char* description, int limit)
{
    StepCollectionTask();
    std::set<FoundFile, NewerFirst> files;
    SearchFiles(pattern, [&files](const FoundFile& file) {
        if (!file.folder)
            files.insert(file);
    });
    unsigned count = 0;
    const FilePlace place = PlaceOf(pattern, FileOrigin::ListedFolder);
    for (const FoundFile& file : files) {
        if (static_cast<int>(count) >= limit)
            break;
        g_fileCatalogue.push_back({false, file.size, description, file.path, place});
        ++count;
    }
    return count;
}

void BuildFileCatalogue()
{
    StepCollectionTask();
    g_fileCatalogue.clear();
    AddNamedFile(PATH_DATABASE, "Client 2.0 Database", FileOrigin::ListedFolder);
    AddNamedFile(PATH_DATABASE_V4, "Client 1.5 Database", FileOrigin::ListedFolder);
    AddNewestFlightDataFiles("fdr", "Flight Data Recorder");
    AddNewestFlightDataFiles("dmp", "Crash Reports");
    AddWorkFolderFiles("*.log", "Client Logs");
    // What the run wrote itself: from its run folder, never a file of that kind that a program
    // of the user left in the work folder.
    AddRunFolderFiles("*.reg", "Registry Dumps");
    AddRunFolderReport(PATH_APPLICATION_REPORT);
    AddRunFolderReport(PATH_DIR_REPORT);
    AddRunFolderReport(PATH_PROCESS_REPORT);
    AddRunFolderReport(PATH_PRINTER_REPORT);
    AddRunFolderFiles("*.evt", "NT Event Logs");
    AddWorkFolderFiles("*.csv", "CSV Reports");
    AddNamedFile(PATH_SETUPAPI_LOG, "System Setup Log", FileOrigin::ListedFolder);
    AddNamedFile(PATH_DPINST_LOG, "DPINST Log", FileOrigin::ListedFolder);
    AddNamedFile(PATH_FS_OUTPUT_LOG, "Remdex Output Log", FileOrigin::ListedFolder);
    AddNamedFile(PATH_FS_MESSAGES_LOG, "Remdex Message Log", FileOrigin::ListedFolder);
}
