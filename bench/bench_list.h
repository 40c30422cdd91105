// The packing benchmarks' input: a list file of Windows paths, one a line.
#pragma once
#include <fstream>
#include <string>
#include <vector>

// The non-empty lines of the file at `path`, line ends "\r\n" or "\n"; none when it cannot be read.
inline std::vector<std::string> ReadPathList(const char* path)
{
    std::vector<std::string> paths;
    std::ifstream list(path);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            paths.push_back(line);
    }
    return paths;
}
