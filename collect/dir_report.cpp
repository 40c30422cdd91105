// The driver-file report: the scanner drivers' INF files and the system's driver folder, each
// file with its size, attributes, version and MD5 digest. Each file is opened once for both its
// version and its digest: opening is what a folder of many small files costs.
#include "xml_reports.h"

#include <shlwapi.h>
#include <stdio.h>

#include <memory>
#include <string>

#include "collection_task.h"
#include "image_version.h"
#include "md5.h"
#include "output_file.h"
#include "native_system.h"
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
std::string FolderOf(const std::string& pattern)
{
    const size_t end = pattern.find_last_of("\\/:");
    return end == std::string::npos ? std::string() : pattern.substr(0, end + 1);
}

bool IsDotFolder(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void FormatVersion(const VS_FIXEDFILEINFO* fixed, char* buffer, size_t size)
{
    if (fixed) {
        snprintf(buffer, size, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                 HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    } else {
        snprintf(buffer, size, "0.0.0.0");
    }
}

// The version through the version library, for images the reader does not understand.
bool VersionFromLibrary(const char* path, char* buffer, size_t size)
{
    DWORD ignored = 0;
    const DWORD infoSize = GetFileVersionInfoSizeA(path, &ignored);
    if (infoSize == 0)
        return false;
    std::unique_ptr<BYTE[]> info(new BYTE[infoSize]);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    const bool found = GetFileVersionInfoA(path, 0, infoSize, info.get())
        && VerQueryValueA(info.get(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed
        && fixedSize >= sizeof *fixed;
    FormatVersion(found ? fixed : nullptr, buffer, size);
    return true;
}

// GetFileVersionString's answer for the open `file` at `path`, whose first `prefixSize` bytes are
// in `prefix` (the buffer already emptied).
bool VersionOfOpenFile(HANDLE file, const unsigned char* prefix, size_t prefixSize, const char* path,
                       char* buffer, size_t size)
{
    VS_FIXEDFILEINFO fixed;
    bool hasFixed = false;
    switch (ReadImageVersion(file, prefix, prefixSize, &fixed, &hasFixed)) {
    case ImageVersion::Found:
        FormatVersion(hasFixed ? &fixed : nullptr, buffer, size);
        return true;
    case ImageVersion::Unreadable:
        return VersionFromLibrary(path, buffer, size);
    case ImageVersion::NotAnImage:
    case ImageVersion::NoResource:
        break;
    }
    return false;
}

// The version text and digest of one file (both left empty when it cannot be opened or read).
// The first read serves both; only what lies beyond it is read again.
void DescribeFile(const std::string& path, unsigned char* buffer, char (&version)[128], char (&md5)[33])
{
    StepCollectionTask();   // the version lookup's step
    ScopedHandle file(OpenFileForDigest(path.c_str()));
    DWORD first = 0;
    if (!file || !ReadFile(file.get(), buffer, kMd5ReadSize, &first, nullptr))
        return;
    VersionOfOpenFile(file.get(), buffer, first, path.c_str(), version, sizeof version);

    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, buffer, first);
    // A short first read has reached the end; otherwise go on after it (the version lookup may
    // have moved the position).
    LARGE_INTEGER next;
    next.QuadPart = first;
    if (first < kMd5ReadSize
        || (SetFilePointerEx(file.get(), next, nullptr, FILE_BEGIN)
            && Md5UpdateFromFile(&context, file.get(), buffer, kMd5ReadSize)))
        Md5FinalHex(&context, md5);
    else
        SecureZeroMemory(&context, sizeof context);
}

bool ScanFolder(OutputFile& file, const std::string& pattern, bool recursive, unsigned char* buffer)
{
    StepCollectionTask();
    WIN32_FIND_DATAA found;
    ScopedFind find(FindFirstFileA(pattern.c_str(), &found));
    if (!find)
        return false;

    std::string escaped;
    XmlEscape(escaped, pattern.c_str());
    file.Print("<dir name=\"%s\">", escaped.c_str());
    const std::string folder = FolderOf(pattern);
    do {
        const DWORD attributes = found.dwFileAttributes;
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            char version[128] = "";
            char md5[33] = "";
            DescribeFile(folder + found.cFileName, buffer, version, md5);
            const unsigned long long size =
                (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
            XmlEscape(escaped, found.cFileName);
            file.Print("<file name=\"%s\" size=\"%llu\" attrib=\"%08lx\" ver=\"%s\" md5=\"%s\"/>\n",
                       escaped.c_str(), size, static_cast<unsigned long>(attributes), version, md5);
        } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || IsDotFolder(found.cFileName)) {
            // A junction or link may lead anywhere, even back up the tree: never followed.
        } else if (recursive) {
            ScanFolder(file, folder + found.cFileName + "\\*.*", true, buffer);
        } else {
            XmlEscape(escaped, found.cFileName);
            file.Print("<dir name=\"%s\"/>\n", escaped.c_str());
        }
    } while (FindNextFileA(find.get(), &found));
    file.Print("</dir>\n");
    return true;
}

} // namespace

bool GetFileVersionString(const char* path, char* buffer, size_t size)
{
    StepCollectionTask();
    if (size == 0)
        return false;
    ZeroMemory(buffer, size);
    ScopedHandle file(OpenFileForDigest(path));
    if (!file)
        return VersionFromLibrary(path, buffer, size);
    return VersionOfOpenFile(file.get(), nullptr, 0, path, buffer, size);
}

bool ScanDirectory(OutputFile& file, const char* pattern, bool recursive)
{
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kMd5ReadSize]);
    return ScanFolder(file, pattern, recursive, buffer.get());
}

bool WriteDirReport()
{
    StepCollectionTask();
    std::unique_ptr<OutputFile> file = StartReport(PATH_DIR_REPORT, "dirReport");
    if (!file)
        return false;
    for (const DirScan& scan : kDirScans) {
        char pattern[MAX_PATH];
        // The system's drivers are in the native system folder: a 32-bit program would
        // otherwise be shown SysWOW64\drivers.
        if (scan.folder == PATH_SYSTEM_DRIVERS) {
            if (!NativeSystemPath("drivers", pattern))
                continue;
            CanonicalizePath(pattern);
        } else {
            GetWellKnownPath(scan.folder, pattern, sizeof pattern);
        }
        if (!PathAppendA(pattern, scan.pattern))
            continue;
        ScanDirectory(*file, pattern, scan.recursive);
    }
    return FinishReport(*file, "dirReport");
}
