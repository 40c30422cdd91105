// Host commands: the exit status, the output and paths in both directions, through a folder
// with a blank in its name as the tests' temporary folders have.
#include "host_command.h"

#include <gtest/gtest.h>

#include "test_files.h"

TEST(HostCommandTest, RunsAScriptAndReportsItsStatusAndOutput)
{
    // Both streams go to one file in the order they are written, so out comes before err, and the
    // script's own exit status comes back.
    HostResult result = RunHostCommand("echo out; echo err >&2; exit 3");
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(3, result.exitCode);
    EXPECT_EQ("out\nerr\n", result.output);
}

TEST(HostCommandTest, ReadsWhatTheTestWroteThroughTheUnixPath)
{
    TempFolder folder;
    WriteTextFile(folder / "abc.txt", "abc");
    std::string unixPath = UnixPath(folder / "abc.txt");
    ASSERT_FALSE(unixPath.empty());
    // A Unix path starts at the root, unlike a drive-letter path.
    EXPECT_EQ('/', unixPath[0]);
    HostResult result = RunHostCommand("md5sum < " + ShellQuote(unixPath));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72  -\n", result.output);
    // Relies on the prefix mapping drive Z: to the Unix root.
    EXPECT_EQ("Z:\\tmp", WindowsPath("/tmp"));
}

TEST(HostCommandTest, WineCommandsRunInTheTestsPrefix)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\SupportalHostCommandTest",
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // Ten bytes: the nine characters and their terminator.
    RegSetValueExA(key, "probe", 0, REG_SZ, reinterpret_cast<const BYTE*>("it's here"), 10);
    RegCloseKey(key);
    HostResult result = RunHostCommand(
        "\"$SUPPORTAL_WINE\" reg query 'HKCU\\Software\\SupportalHostCommandTest' /v probe");
    // The key is deleted before any assertion can end the test, so a failure leaves nothing behind
    // in the prefix.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\SupportalHostCommandTest");
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("it's here")) << result.output;
}
