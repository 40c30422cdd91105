// Files, folders and waiting, for tests.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

// The folder of the build's programs (where the test program itself lies).
std::string BinaryFolder();

// The program's work folder as the test expects it: the temporary folder + "VelmoraZir".
std::string ExpectedWorkFolder();

// A fresh folder under the temporary folder, deleted with its contents at the end of scope.
class TempFolder {
public:
    // `name` is part of the folder's name; may contain blanks.
    explicit TempFolder(const char* name = "supportal test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "\\" + relative; }

private:
    std::string m_path;
};

// Creates `path` and every missing folder above it.
void CreateFolders(const std::string& path);

// Deletes a folder with everything in it (a link inside is removed, never entered); false when
// something stayed.
bool DeleteTree(const std::string& path);

bool FileExists(const std::string& path);
std::string ReadTextFile(const std::string& path);
void WriteTextFile(const std::string& path, const std::string& text);

// Dispatches this thread's messages for `milliseconds`.
void PumpMessagesFor(DWORD milliseconds);

// Pumps messages until `condition` holds or `timeoutMs` pass; returns the last answer.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);
