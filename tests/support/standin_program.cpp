// Placing the stand-in program and reading its log.
#include "standin_program.h"

#include <windows.h>

#include "test_files.h"

bool PutStandIn(const std::string& path)
{
    // Only the part before the last backslash is created as folders; the copy below then makes the
    // file itself.
    CreateFolders(path.substr(0, path.find_last_of('\\')));
    return CopyFileA((BinaryFolder() + "\\standin.exe").c_str(), path.c_str(), FALSE) != FALSE;
}

std::vector<std::string> StandInLog(const std::string& path)
{
    const std::string text = ReadTextFile(path + ".log");
    std::vector<std::string> lines;
    size_t start = 0;
    // Only lines ended by '\n' are kept: text after the last newline is dropped, and a missing log
    // gives no lines.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
