// Running a command of the Linux machine that hosts Wine (GNU tar, md5sum, xmllint, python3,
// Wine's own regedit) from a test, so that the program's output is checked by an independent
// implementation. Wine starts Unix programs but does not let a Windows process wait for them
// or read their exit code, so the command runs inside a shell script that writes its exit
// status to a file once it has finished, and the test waits for that file.
#pragma once

#include <string>

struct HostResult {
    bool finished = false;   // false: could not be started, or still running at the timeout
    int exitCode = -1;
    std::string output;      // standard output and standard error together
};

// Runs `script` with /bin/sh (several lines allowed) and waits up to `timeoutMs`. The script
// sees the Wine session's environment: "$SUPPORTAL_WINE" is the Wine loader, so
// `"$SUPPORTAL_WINE" regedit /s file.reg` imports into the prefix the test runs in.
HostResult RunHostCommand(const std::string& script, unsigned timeoutMs = 120000);

// The Unix path of a Windows path ("C:\x" -> "/.../drive_c/x"); empty when Wine has no answer.
std::string UnixPath(const std::string& windowsPath);

// The Windows path of a Unix path ("/tmp/x" -> "Z:\tmp\x"); empty when Wine has no answer.
std::string WindowsPath(const std::string& unixPath);

// `text` quoted for the shell, as one word.
std::string ShellQuote(const std::string& text);
