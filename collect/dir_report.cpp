// The driver-file report: the scanner drivers' INF files and the system's driver folder, each
// file with its size, attributes, version and MD5 digest.
#include "xml_reports.h"

#include <shlwapi.h>
#include <stdio.h>

#include <memory>
#include <string>

#include "collection_task.h"
#include "md5.h"
#include "output_file.h"
#include "registry_views.h"
#include "scoped_handles.h"
#include "wellknown_paths.h"
#include "xml_text.h"

namespace {

struct DirScan {
    DWORD folder;
    const char* pattern;
    bool recursive;
};

const DirScan kDirScans[] = {
    {PATH_WINDOWS_INF, "ts220*.*", false},
    {PATH_WINDOWS_INF, "oem*.*", false},
    {PATH_SYSTEM_DRIVERS, "ts220*.*", false},
    {PATH_SYSTEM_DRIVERS, "ts230*.*", false},
    {PATH_SYSTEM_DRIVERS, "husb2.sys", false},
    {PATH_SYSTEM_DRIVERS, "tsusb2.sys", false},
    {PATH_SYSTEM_DRIVERS, "*.*", true},
};

// The drive and folder part of a search pattern, with its closing separator.
std::string FolderOf(const char* pattern)
{
    const char* end = pattern;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':')
            end = p + 1;
    }
    return std::string(pattern, static_cast<size_t>(end - pattern));
}

bool IsDotFolder(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

bool GetFileVersionString(const char* path, char* buffer, size_t size)
{
    StepCollectionTask();
    if (size == 0)
        return false;
    ZeroMemory(buffer, size);
    DWORD ignored = 0;
    const DWORD infoSize = GetFileVersionInfoSizeA(path, &ignored);
    if (infoSize == 0)
        return false;

    std::unique_ptr<BYTE[]> info(new BYTE[infoSize]);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (GetFileVersionInfoA(path, 0, infoSize, info.get())
        && VerQueryValueA(info.get(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize)
        && fixed && fixedSize >= sizeof *fixed) {
        snprintf(buffer, size, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                 HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    } else {
        snprintf(buffer, size, "0.0.0.0");
    }
    return true;
}

bool ScanDirectory(OutputFile& file, const char* pattern, bool recursive)
{
    StepCollectionTask();
    WIN32_FIND_DATAA found;
    ScopedFind find(FindFirstFileA(pattern, &found));
    if (!find)
        return false;

    std::string escaped;
    XmlEscape(escaped, pattern);
    file.Print("<dir name=\"%s\">", escaped.c_str());
    const std::string folder = FolderOf(pattern);
    do {
        const DWORD attributes = found.dwFileAttributes;
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            const std::string path = folder + found.cFileName;
            char version[128] = "";
            char md5[33] = "";
            GetFileVersionString(path.c_str(), version, sizeof version);
            FileMd5Hex(path.c_str(), md5);
            const unsigned long long size =
                (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
            XmlEscape(escaped, found.cFileName);
            file.Print("<file name=\"%s\" size=\"%llu\" attrib=\"%08lx\" ver=\"%s\" md5=\"%s\"/>\n",
                       escaped.c_str(), size, static_cast<unsigned long>(attributes), version, md5);
        } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || IsDotFolder(found.cFileName)) {
            // A junction or link may lead anywhere, even back up the tree: never followed.
        } else if (recursive) {
            ScanDirectory(file, (folder + found.cFileName + "\\*.*").c_str(), true);
        } else {
            XmlEscape(escaped, found.cFileName);
            file.Print("<dir name=\"%s\"/>\n", escaped.c_str());
        }
    } while (FindNextFileA(find.get(), &found));
    file.Print("</dir>\n");
    return true;
}

bool WriteDirReport()
{
    StepCollectionTask();
    char path[MAX_PATH];
    GetWellKnownPath(PATH_DIR_REPORT, path, sizeof path);
    OutputFile file(path);
    if (!file.IsOpen())
        return false;
    WriteXmlDeclaration(file);
    file.Print("<dirReport>\n");
    for (const DirScan& scan : kDirScans) {
        char pattern[MAX_PATH];
        GetWellKnownPath(scan.folder, pattern, sizeof pattern);
        if (!PathAppendA(pattern, scan.pattern))
            continue;
        if (scan.folder == PATH_SYSTEM_DRIVERS) {
            // A 32-bit program would otherwise be shown SysWOW64\drivers.
            FileSystemRedirectionOff redirectionOff;
            ScanDirectory(file, pattern, scan.recursive);
        } else {
            ScanDirectory(file, pattern, scan.recursive);
        }
    }
    file.Print("</dirReport>\n");
    return file.Close();
}
