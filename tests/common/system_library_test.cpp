// Libraries loaded on first use: from the system folder even where a file of the same name lies
// beside the program, and a readable reason for a library or entry point that is missing.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>

#include "system_library.h"
#include "test_files.h"

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string SystemPath(const char* name)
{
    char folder[MAX_PATH] = "";
    GetSystemDirectoryA(folder, MAX_PATH);
    return Lower(std::string(folder) + "\\" + name);
}

TEST(SystemLibraryTest, BindsEntryPointsAndNamesWhatIsMissing)
{
    using GetTickCountFunction = DWORD(WINAPI*)();
    const struct {
        const char* library;
        const char* entry;
        bool complete;
        DWORD code;
        const char* error;   // the reason, or its start where the system's text follows
        bool systemText;
    } cases[] = {
        {"kernel32.dll", "GetTickCount", true, ERROR_SUCCESS, "", false},
        {"kernel32.dll", "NoSuchEntryPoint", false, ERROR_PROC_NOT_FOUND,
         "kernel32.dll has no entry point NoSuchEntryPoint", false},
        {"no_such_library.dll", "GetTickCount", false, ERROR_MOD_NOT_FOUND,
         "no_such_library.dll could not be loaded from the system folder: ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.entry);
        SystemLibrary library(c.library);
        GetTickCountFunction function = reinterpret_cast<GetTickCountFunction>(1);
        library.Bind(function, c.entry);
        EXPECT_EQ(c.complete, library.Complete());
        EXPECT_EQ(c.code, library.ErrorCode());
        if (c.systemText) {
            EXPECT_EQ(0u, library.Error().find(c.error)) << library.Error();
            EXPECT_GT(library.Error().size(), strlen(c.error)) << "the system's text follows";
        } else {
            EXPECT_EQ(c.error, library.Error());
        }
        if (c.complete) {
            ASSERT_NE(nullptr, function);
            EXPECT_NE(0u, function()) << "the bound function is the real one";
        } else {
            EXPECT_EQ(nullptr, function);
        }
    }
    // The first failure is the one reported.
    SystemLibrary library("kernel32.dll");
    GetTickCountFunction first = nullptr, second = nullptr;
    library.Bind(first, "FirstMissingEntry");
    library.Bind(second, "SecondMissingEntry");
    EXPECT_EQ("kernel32.dll has no entry point FirstMissingEntry", library.Error());
}

// A library of a system library's name beside an elevated program is never loaded by it. The
// probe program is copied beside the planted file; plain LoadLibrary there shows that the plant
// would be taken by the default search order, and is not once start-up has narrowed the search.
TEST(SystemLibraryTest, AFileOfTheSameNameBesideTheProgramIsNotLoaded)
{
    TempFolder folder("planted library");
    const std::string probe = folder / "load_probe.exe";
    ASSERT_TRUE(CopyFileA((BinaryFolder() + "\\load_probe.exe").c_str(), probe.c_str(), FALSE));
    const std::string planted = folder / "oleacc.dll";
    ASSERT_TRUE(CopyFileA((BinaryFolder() + "\\planted_library.dll").c_str(), planted.c_str(), FALSE));

    const struct {
        const char* how;
        std::string expected;
    } cases[] = {
        {"default", Lower(planted)},
        {"system", SystemPath("oleacc.dll")},
        {"narrowed", SystemPath("oleacc.dll")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string result = folder / (std::string(c.how) + ".txt");
        std::string command = "\"" + probe + "\" oleacc.dll " + c.how + " \"" + result + "\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        // Started in the folder of the plant too: the current folder is not searched either.
        ASSERT_TRUE(CreateProcessA(probe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                   folder.path().c_str(), &startup, &process));
        CloseHandle(process.hThread);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 30000));
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        EXPECT_EQ(0u, code);
        EXPECT_EQ(c.expected, Lower(ReadTextFile(result)));
    }
}

} // namespace
