// WinINet as the upload loads it: not before its first use, then from the system folder, with
// the process-wide connection limits raised for every connection that follows.
#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>

#include <string>

#include "internet_library.h"

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(InternetLibraryTest, LoadsFromTheSystemFolderOnFirstUseWithTheConnectionLimitsRaised)
{
    ASSERT_EQ(nullptr, GetModuleHandleA("wininet.dll")) << "this test program must not import WinINet";
    std::string error = "untouched";
    const InternetCalls* calls = InternetLibrary(&error);
    ASSERT_NE(nullptr, calls) << error;
    EXPECT_EQ("untouched", error) << "no error text when it loads";
    EXPECT_EQ(calls, InternetLibrary()) << "loaded once";

    HMODULE module = GetModuleHandleA("wininet.dll");
    ASSERT_NE(nullptr, module);
    char path[MAX_PATH] = "";
    GetModuleFileNameA(module, path, MAX_PATH);
    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_EQ(Lower(std::string(system) + "\\wininet.dll"), Lower(path));

    for (DWORD option : {INTERNET_OPTION_MAX_CONNS_PER_SERVER, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER}) {
        DWORD value = 0;
        DWORD size = sizeof value;
        EXPECT_TRUE(calls->queryOption(nullptr, option, &value, &size)) << option;
        EXPECT_EQ(kConnectionsPerServer, value) << "option " << option;
    }
}

} // namespace
