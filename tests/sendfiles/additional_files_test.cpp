// Additional File(s): the open-file dialog's buffer read within its bounds (one path, a folder
// with names, a list the buffer could not hold), the real dialog picking one and several files,
// too many names for the buffer, and files that cannot be added named to the user.
#include <gtest/gtest.h>

#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "additional_files.h"
#include "chosen_files.h"
#include "sendfiles_fixture.h"
#include "test_files.h"
#include "wellknown_paths.h"

namespace {

TEST(ReadPickedFiles, ReadsOnePathOrAFolderWithNamesAndNothingPastTheBuffer)
{
    const struct {
        const char* name;
        std::string buffer;
        bool complete;
        std::vector<std::string> paths;
    } cases[] = {
        { "one path", std::string("C:\\data\\report.xml\0\0", 20), true, { "C:\\data\\report.xml" } },
        { "one path without extension", std::string("C:\\data\\README\0\0\0\0", 18), true, { "C:\\data\\README" } },
        { "a folder and names", std::string("C:\\dir\0a.log\0b.LOG\0c\0\0", 22), true,
          { "C:\\dir\\a.log", "C:\\dir\\b.LOG", "C:\\dir\\c" } },
        { "the root folder", std::string("C:\\\0a.log\0b.log\0\0", 17), true, { "C:\\a.log", "C:\\b.log" } },
        { "the list's end at the last byte", std::string("C:\\d\0a\0b\0\0", 10), true, { "C:\\d\\a", "C:\\d\\b" } },
        { "nothing", std::string("\0\0\0\0", 4), true, {} },
        { "cut inside a name", std::string("C:\\d\0a.log\0b.l", 14), false, {} },
        { "no empty name after the last", std::string("C:\\d\0a.log\0b.log\0", 17), false, {} },
        { "cut inside the folder", std::string("C:\\very\\long", 12), false, {} },
        { "the folder ends at the last byte", std::string("C:\\d\0", 5), false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is exactly as long as given: a read past it is a read of another object.
        std::vector<char> buffer(c.buffer.begin(), c.buffer.end());
        const PickedFiles picked = ReadPickedFiles(buffer.data(), buffer.size());
        EXPECT_EQ(c.complete, picked.complete);
        EXPECT_EQ(c.paths, picked.paths);
    }
}

class AdditionalFilesTest : public SendFilesTest {
protected:
    std::string DataFile(const std::string& name, size_t size) { return WriteSizedFile(PathOf(PATH_DATA_DIR) + "\\" + name, size); }
};

TEST_F(AdditionalFilesTest, OneOrSeveralPickedFilesAreAddedFlaggedWithTheirFullPaths)
{
    const std::string a = DataFile("a.log", 10);
    const std::string b = DataFile("b.LOG", 2000);
    const std::string c = DataFile("crash.dmp", 3);
    const std::string readme = DataFile("README", 7);
    const struct {
        const char* typed;
        std::vector<std::string> paths;
        std::vector<unsigned long long> sizes;
    } cases[] = {
        { "\"a.log\" \"b.LOG\" \"crash.dmp\"", { a, b, c }, { 10, 2000, 3 } },
        { "README", { readme }, { 7 } },
    };
    char current[MAX_PATH] = "";
    ASSERT_NE(0u, GetCurrentDirectoryA(sizeof current, current));
    for (const auto& pick : cases) {
        SCOPED_TRACE(pick.typed);
        g_fileCatalogue.clear();
        std::string folder;
        m_driver.OnDialog(kOpenCaption, [&](HWND dialog) {
            char path[MAX_PATH] = "";
            SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof path, reinterpret_cast<LPARAM>(path));
            folder = path;
            ChooseInOpenDialog(dialog, pick.typed);
        });
        EXPECT_TRUE(AddAdditionalFiles(nullptr));
        EXPECT_EQ(PathOf(PATH_DATA_DIR), folder) << "the dialog starts in the client's data folder";
        char after[MAX_PATH] = "";
        GetCurrentDirectoryA(sizeof after, after);
        EXPECT_STREQ(current, after) << "picking leaves the process's current folder where it was";
        ASSERT_EQ(pick.paths.size(), g_fileCatalogue.size());
        for (size_t i = 0; i < pick.paths.size(); ++i) {
            EXPECT_TRUE(g_fileCatalogue[i].send);
            EXPECT_EQ(pick.sizes[i], g_fileCatalogue[i].size);
            EXPECT_EQ("Additional User File", g_fileCatalogue[i].description);
            EXPECT_EQ(pick.paths[i], g_fileCatalogue[i].path);
            EXPECT_EQ(FilePlace::Rule::AsNamed, g_fileCatalogue[i].place.rule) << "read as the person chose it";
        }
    }
    EXPECT_TRUE(m_driver.boxes().empty());
}

// The dialog is set up for picking existing files to read: no read-only box, and a name that
// does not exist is refused by the dialog itself (it says so and stays).
TEST_F(AdditionalFilesTest, TheDialogTakesOnlyExistingFilesAndOffersNoReadOnlyBox)
{
    bool readOnlyBoxShown = true;
    bool stayed = false;
    m_driver.OnDialog(kOpenCaption, [&](HWND dialog) {
        HWND readOnly = GetDlgItem(dialog, 0x410);   // chx1
        readOnlyBoxShown = readOnly && IsWindowVisible(readOnly);
        ChooseInOpenDialog(dialog, "missing.log");
        PumpMessagesFor(100);
        stayed = IsWindow(dialog) && IsWindowVisible(dialog);
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(AddAdditionalFiles(nullptr));
    EXPECT_FALSE(readOnlyBoxShown);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(1u, m_driver.boxes().size()) << "the dialog's own message about the missing file";
    EXPECT_TRUE(g_fileCatalogue.empty());
}

TEST_F(AdditionalFilesTest, CancelAddsNothing)
{
    DataFile("a.log", 10);
    m_driver.OnDialog(kOpenCaption, [](HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_FALSE(AddAdditionalFiles(nullptr));
    EXPECT_TRUE(g_fileCatalogue.empty());
}

// The dialog fills a buffer too small for the names to its last byte and reports success (or
// reports the small buffer): either way nothing is added and the user is told.
TEST_F(AdditionalFilesTest, TooManyNamesForTheBufferAddNothingAndSaySo)
{
    std::string typed;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "flight-data-recorder-" + std::to_string(i) + ".log";
        DataFile(name, 5);
        typed += "\"" + name + "\" ";
    }
    m_driver.OnDialog(kOpenCaption, [&](HWND dialog) { ChooseInOpenDialog(dialog, typed); });
    EXPECT_FALSE(PickAndAddFiles(nullptr, 160));
    EXPECT_TRUE(g_fileCatalogue.empty());
    ASSERT_EQ(1u, m_driver.boxes().size());
    EXPECT_EQ("Warning", m_driver.boxes()[0].caption);
    EXPECT_NE(std::string::npos, m_driver.boxes()[0].text.find("Too many files were chosen at once"));
    EXPECT_NE(std::string::npos, m_driver.boxes()[0].text.find("Nothing was added."));
}

// Paths that cannot be added are named: one too long for the path buffers (never cut into
// another name), one spelt with a wildcard (the ANSI dialogs' stand-in for a character the
// code page lacks), one that is gone. The others are added.
TEST_F(AdditionalFilesTest, FilesThatCannotBeAddedAreNamedAndTheRestAdded)
{
    const std::string kept = DataFile("kept.log", 4);
    const std::string longPath = PathOf(PATH_DATA_DIR) + "\\" + std::string(260, 'n') + ".log";
    const std::string wildcard = PathOf(PATH_DATA_DIR) + "\\caf?.log";
    DataFile("cafe.log", 4);
    const std::string gone = PathOf(PATH_DATA_DIR) + "\\gone.log";

    ChosenFiles chosen;
    for (const std::string& path : { longPath, kept, wildcard, gone })
        AddChosenFile(path, "Additional User File", FileOrigin::PickedByUser, chosen);
    EXPECT_EQ(1u, chosen.added);
    ASSERT_EQ(1u, g_fileCatalogue.size());
    EXPECT_EQ(kept, g_fileCatalogue[0].path);

    ReportFilesNotAdded(nullptr, chosen);
    ASSERT_EQ(1u, m_driver.boxes().size());
    const std::string& text = m_driver.boxes()[0].text;
    EXPECT_EQ("Warning", m_driver.boxes()[0].caption);
    EXPECT_EQ(0u, text.find("These files were not added to the list:"));
    EXPECT_NE(std::string::npos, text.find(longPath + "\n    (the path is longer than 259 characters)"));
    EXPECT_NE(std::string::npos, text.find(wildcard + "\n    (the file cannot be found or its name cannot be used)"));
    EXPECT_NE(std::string::npos, text.find(gone + "\n"));
    EXPECT_EQ(std::string::npos, text.find(kept));

    ChosenFiles fine;
    AddChosenFile(kept, "Additional User File", FileOrigin::PickedByUser, fine);
    EXPECT_EQ("", FilesNotAddedText(fine));
}

} // namespace
