// Source files for archives and the host's readers of the archives made from them.
#include "upload_fixtures.h"

#include <stdio.h>
#include <stdlib.h>

#include <sstream>

#include "host_command.h"
#include "receiver.h"
#include "test_files.h"

namespace {

std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream stream(line);
    while (std::getline(stream, field, separator))
        fields.push_back(field);
    return fields;
}

} // namespace

void WriteFileOfSize(const std::string& path, unsigned long long size, unsigned seed)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::string block(64 * 1024, '\0');
    unsigned long long written = 0;
    unsigned state = seed * 2654435761u + 1;
    while (written < size) {
        for (char& c : block) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 23);
        }
        const DWORD part = static_cast<DWORD>(size - written < block.size() ? size - written : block.size());
        DWORD done = 0;
        WriteFile(file, block.data(), part, &done, nullptr);
        written += part;
    }
    CloseHandle(file);
}

void SetModificationTime(const std::string& path, long long unixSeconds)
{
    const long long ticks = (unixSeconds + 11644473600LL) * 10000000LL;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32);
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

TarfileListing ReadWithTarfile(const std::string& archivePath, bool withData)
{
    TarfileListing listing;
    HostResult result = RunHostCommand(HostPython() + " " + ShellQuote(UPLOAD_TEST_SOURCE_DIR "/tar_check.py") + " "
                                       + ShellQuote(UnixPath(archivePath)) + (withData ? "" : " --no-data"));
    listing.output = result.output;
    listing.ran = result.finished && result.exitCode == 0;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 4, "end ") == 0) {
            listing.wholeRecords = line.find("records=1") != std::string::npos;
            listing.zeroTail = line.find("zeros=1") != std::string::npos;
            continue;
        }
        const std::vector<std::string> fields = Split(line, '\t');
        if (fields.size() != 8)
            continue;
        listing.members.push_back({ fields[0], strtoull(fields[1].c_str(), nullptr, 10),
                                    strtoull(fields[2].c_str(), nullptr, 10), fields[3], fields[4], fields[5],
                                    fields[6], fields[7] });
    }
    return listing;
}

GnuTarView ReadWithGnuTar(const std::string& archivePath, const std::vector<std::string>& members)
{
    GnuTarView view;
    const std::string archive = ShellQuote(UnixPath(archivePath));
    std::string script = "TZ=UTC tar -tvf " + archive + " >list.txt 2>complaints.txt; echo \"list $?\"\n";
    for (const std::string& member : members)
        script += "printf '%s\\t' " + ShellQuote(member) + "; tar -xOf " + archive + " -- " + ShellQuote(member)
                  + " 2>>complaints.txt | md5sum | cut -c1-32\n";
    script += "echo ==; cat list.txt; echo ==; cat complaints.txt";
    HostResult result = RunHostCommand(script);
    view.ran = result.finished;
    const size_t first = result.output.find("==\n");
    const size_t second = result.output.find("==\n", first == std::string::npos ? 0 : first + 3);
    if (first == std::string::npos || second == std::string::npos)
        return view;
    std::istringstream lines(result.output.substr(0, first));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 5, "list ") == 0) {
            view.listExitCode = atoi(line.c_str() + 5);
            continue;
        }
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            view.md5[line.substr(0, tab)] = line.substr(tab + 1);
    }
    view.listing = result.output.substr(first + 3, second - first - 3);
    view.complaints = result.output.substr(second + 3);
    return view;
}

std::map<std::string, std::string> HostMd5(const std::vector<std::string>& paths)
{
    std::string script;
    for (const std::string& path : paths)
        script += "md5sum < " + ShellQuote(UnixPath(path)) + " | cut -c1-32\n";
    HostResult result = RunHostCommand(script);
    std::map<std::string, std::string> sums;
    std::istringstream lines(result.output);
    for (const std::string& path : paths) {
        std::string line;
        if (!std::getline(lines, line))
            break;
        sums[path] = line;
    }
    return sums;
}

std::string ReadBytes(const std::string& path, unsigned long long offset, size_t count)
{
    std::string bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    char buffer[65536];
    DWORD got = 0;
    while (bytes.size() < count && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got < count - bytes.size() ? got : count - bytes.size());
    CloseHandle(file);
    return bytes;
}

unsigned long long FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
