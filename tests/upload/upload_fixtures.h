// Fixtures of the upload tests: source files of given sizes, times and attributes, and the
// independent readers of an archive on the host: Python's tarfile (tar_check.py) and GNU tar.
#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <vector>

// Writes `size` bytes of a pattern that differs per `seed` (not sparse).
void WriteFileOfSize(const std::string& path, unsigned long long size, unsigned seed = 1);

// Sets the file's last-write time to `unixSeconds` (may be negative: before 1970).
void SetModificationTime(const std::string& path, long long unixSeconds);

// One member as Python's tarfile reads it.
struct ListedMember {
    std::string name;
    unsigned long long size;
    unsigned long long mtime;
    std::string mode;      // octal
    std::string type;
    std::string uname;
    std::string gname;
    std::string md5;       // of the data; "-" when not read
};

struct TarfileListing {
    bool ran = false;
    std::vector<ListedMember> members;
    bool wholeRecords = false;
    bool zeroTail = false;
    std::string output;    // everything it printed, for failure messages
};

// Reads the archive at `archivePath` with Python's tarfile; `withData` reads every member's data
// for its MD5.
TarfileListing ReadWithTarfile(const std::string& archivePath, bool withData = true);

// GNU tar's view of an archive: `tar -tvf` (its listing and whatever it said on its error
// output) and the MD5 of each named member's data as `tar -xOf` gives it.
struct GnuTarView {
    bool ran = false;
    int listExitCode = -1;
    std::string listing;
    std::string complaints;                     // tar's error output: empty for a clean archive
    std::map<std::string, std::string> md5;     // member -> MD5 of its data
};
GnuTarView ReadWithGnuTar(const std::string& archivePath, const std::vector<std::string>& members);

// MD5 sums of files (Windows paths), computed on the host by md5sum.
std::map<std::string, std::string> HostMd5(const std::vector<std::string>& paths);

// The whole content of a file (Windows path) as bytes.
std::string ReadBytes(const std::string& path, unsigned long long offset = 0, size_t count = ~size_t(0));

unsigned long long FileSize(const std::string& path);
