// The database removal as the user meets it, on a client's folders made for each test: the
// questions and their answers both ways, the texts, the files that go (checked on the Linux
// host against a snapshot taken before), a database held open by the client, folders named
// like the database, read-only files, the retry pass and the advanced database folder.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "database_removal.h"
#include "environment.h"
#include "fake_system.h"
#include "host_command.h"
#include "modal_driver.h"
#include "product_registry.h"
#include "security_fixtures.h"
#include "test_files.h"

namespace {

// Box texts are compared character for character, so these must match the tool's texts exactly,
// including the two spaces after "closed." in the retry question.
const char kAdvancedQuestion[] = "Do you wish to delete the zir advanced database? ";
const char kAdvancedDeleted[] = "ZIR Advanced Database Deleted.";
const char kAdvancedFailed[] = "Failed To Delete ZIR Advanced Database.";
const char kNoFiles[] = "There are no zir database files to remove.";
const char kRetryQuestion[] = "Failed to delete one or more of the database files.  Please ensure "
                              "that the check scanning application is closed.  Try again?";

// Keyed by the path relative to the snapshotted root, with forward slashes, as the *Relative
// members below spell them; two snapshots are equal only if no entry was added, removed or
// changed.
typedef std::map<std::string, std::string> Snapshot;

// `before` without the entries named in `gone` (paths relative to the snapshot's root).
Snapshot Without(Snapshot before, const std::vector<std::string>& gone)
{
    // erase returns how many entries it removed, so a path already absent or misspelled fails here
    // instead of leaving the expected snapshot silently too large.
    for (const std::string& path : gone)
        EXPECT_EQ(1u, before.erase(path)) << path << " was not there to go";
    return before;
}

// The names of a numbered confirmation, checked for its form: the heading, then one line
// "N:\tname" per file numbered from 1.
std::vector<std::string> NumberedNames(const std::string& text)
{
    const std::string heading = "Do you wish to delete these files?\n\n";
    // A missing heading is reported, but parsing still goes on, so the numbered lines are checked
    // too.
    EXPECT_EQ(0u, text.compare(0, heading.size(), heading)) << text;
    std::vector<std::string> names;
    std::istringstream lines(text.substr(heading.size()));
    std::string line;
    while (std::getline(lines, line)) {
        // The expected number comes from how many names were read so far: the third line must
        // start with "3:\t", so a gap or a repeated number fails.
        const std::string number = std::to_string(names.size() + 1) + ":\t";
        EXPECT_EQ(0u, line.compare(0, number.size(), number)) << line;
        names.push_back(line.substr(number.size()));
    }
    // getline drops each line's newline, so the newline after the last name is checked separately.
    EXPECT_EQ('\n', text.back());
    return names;
}

// The client's folders in a temporary root: the common application data (database and
// calibration file) and the roaming application data (advanced database), named through the
// system facts.
class DatabaseRemovalTest : public ::testing::Test {
protected:
    DatabaseRemovalTest()
    {
        // The folders exist before the fake system maps the common and roaming application data
        // ids to them, so the code under test finds real folders in the temporary root.
        CreateFolders(root / "ProgramData");
        CreateFolders(root / "Roaming");
        fake.folders[CSIDL_COMMON_APPDATA] = root / "ProgramData";
        fake.folders[CSIDL_APPDATA] = root / "Roaming";
        DeleteProductKey();
        CreateFolders(dataFolder);   // as the environment makes it, before any snapshot
    }

    // Builds a Windows path with a backslash; snapshot keys use dataRelative with forward slashes
    // instead.
    std::string Data(const std::string& name) const { return dataFolder + "\\" + name; }

    Snapshot Take()
    {
        bool ok = false;
        // ok tells whether the host produced the snapshot; a failure fails the test without
        // stopping it.
        Snapshot snapshot = HostSnapshot(root.path(), &ok);
        EXPECT_TRUE(ok);
        return snapshot;
    }

    // Members initialise in declaration order, so root exists before the paths below are joined
    // onto it.
    TempFolder root{"database removal"};
    FakeSystem fake = FakeSystem::Standard();
    ScopedFakeSystem scoped{fake};
    const std::string dataFolder = root / "ProgramData\\Velmora Imaging\\Duvozo Zurorar Idirova";
    const std::string calibration = root / "ProgramData\\DigitalCheck\\SB500\\Calibration.dat";
    const std::string advanced = root / "Roaming\\VelmoraFS\\remotedeposit\\database";
    // Relative to the root, as the snapshots name them.
    const std::string dataRelative = "ProgramData/Velmora Imaging/Duvozo Zurorar Idirova/";
    const std::string calibrationRelative = "ProgramData/DigitalCheck/SB500/Calibration.dat";
    const std::string advancedRelative = "Roaming/VelmoraFS/remotedeposit/database";
};

TEST_F(DatabaseRemovalTest, WithNothingToRemoveSaysSoAndDoesNotOfferAMissingAdvancedDatabase)
{
    ModalDriver driver;
    BoxStyleRecorder styles;

    RemoveDatabaseFiles(nullptr);

    // Asserted so that indexing the first box and style below stays in range.
    ASSERT_EQ(1u, driver.boxes().size());
    EXPECT_EQ("Warning", driver.boxes()[0].caption);
    EXPECT_EQ(kNoFiles, driver.boxes()[0].text);
    EXPECT_EQ("OK", styles.styles()[0].buttons);
}

TEST_F(DatabaseRemovalTest, TheAdvancedDatabaseQuestionComesFirstAndIsAnsweredBothWays)
{
    // answer goes to the advanced question; texts are all box texts in order; stays says whether
    // the folder must survive.
    struct Case {
        int answer;
        std::vector<std::string> texts;
        bool stays;
    };
    const Case cases[] = {
        {IDNO, {kAdvancedQuestion, kNoFiles}, true},
        {IDYES, {kAdvancedQuestion, kAdvancedDeleted, kNoFiles}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Written in each round, because the Yes round deletes the folder; the snapshot is taken
        // afterwards and so includes it.
        WriteTestFile(advanced + "\\index\\a.idx", 30);
        WriteTestFile(advanced + "\\records.dat", 40);
        const Snapshot before = Take();
        ModalDriver driver;
        BoxStyleRecorder styles;
        driver.Answer({c.answer});

        RemoveDatabaseFiles(nullptr);

        std::vector<std::string> texts;
        for (const BoxRecord& box : driver.boxes())
            texts.push_back(box.text);
        // For Yes the three texts are the question, the deletion notice and then the no-files
        // warning, since the data folder holds nothing.
        EXPECT_EQ(c.texts, texts);
        EXPECT_EQ("Warning", driver.boxes()[0].caption);
        EXPECT_EQ("YesNo", styles.styles()[0].buttons);
        if (c.stays) {
            EXPECT_EQ(before, Take());
        } else {
            EXPECT_EQ("Delete Confirmation", driver.boxes()[1].caption);
            EXPECT_EQ("OK", styles.styles()[1].buttons);
            // Four entries go: both files, the index subfolder and the folder itself.
            EXPECT_EQ(Without(before, {advancedRelative + "/index/a.idx", advancedRelative + "/index",
                                       advancedRelative + "/records.dat", advancedRelative}),
                      Take())
                << "the folder goes with everything in it, and nothing else";
        }
    }
}

TEST_F(DatabaseRemovalTest, OneFileIsAskedAboutByNameAndGoesOnlyOnYes)
{
    // Written once, before the loop: the No round must come first, or the Yes round would leave
    // nothing to ask about.
    WriteTestFile(Data("database.db3"), 4096);
    // In the data folder but not named like the database, so it must never be offered.
    WriteTestFile(Data("settings.ini"), 10);
    struct Case {
        int answer;
        bool gone;
    };
    const Case cases[] = {{IDNO, false}, {IDYES, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const Snapshot before = Take();
        ModalDriver driver;
        BoxStyleRecorder styles;
        driver.Answer({c.answer});

        RemoveDatabaseFiles(nullptr);

        ASSERT_EQ(1u, driver.boxes().size()) << "success ends the tool silently";
        EXPECT_EQ("Delete Confirmation", driver.boxes()[0].caption);
        // A single file uses this form, not the numbered list that NumberedNames parses.
        EXPECT_EQ("Do you want to delete this file?\n\n\tdatabase.db3\n", driver.boxes()[0].text);
        EXPECT_EQ("YesNo", styles.styles()[0].buttons);
        EXPECT_EQ(c.gone ? Without(before, {dataRelative + "database.db3"}) : before, Take());
    }
}

TEST_F(DatabaseRemovalTest, SeveralFilesAreNumberedAndExactlyTheConfirmedOnesGo)
{
    WriteTestFile(Data("database.db3"), 4096);
    WriteTestFile(Data("database.db3-journal"), 512);
    WriteTestFile(Data("database.db3-wal"), 1024);
    WriteTestFile(Data("database.db3.bak"), 300);
    // Read-only, yet it must still be offered and deleted.
    ASSERT_TRUE(SetFileAttributesA(Data("database.db3.bak").c_str(), FILE_ATTRIBUTE_READONLY));
    WriteTestFile(Data("database.db"), 100);           // another name: not the database's
    WriteTestFile(Data("old database.db3"), 100);
    WriteTestFile(Data("ver4.db3"), 100);
    WriteTestFile(Data("database.db3-folder\\inside.txt"), 10);   // a folder named like it
    WriteTestFile(calibration, 64);
    // Beside the calibration file but with another extension, so it must not be offered.
    WriteTestFile(root / "ProgramData\\DigitalCheck\\SB500\\Calibration.bak", 64);
    const Snapshot before = Take();
    ModalDriver driver;
    driver.Answer({IDYES});

    RemoveDatabaseFiles(nullptr);

    ASSERT_EQ(1u, driver.boxes().size());
    EXPECT_EQ("Delete Confirmation", driver.boxes()[0].caption);
    const std::vector<std::string> names = NumberedNames(driver.boxes()[0].text);
    // Compared as sets because the test fixes the order only for the calibration file, checked
    // below.
    EXPECT_EQ((std::set<std::string>{"database.db3", "database.db3-journal", "database.db3-wal",
                                     "database.db3.bak", "Calibration.dat"}),
              std::set<std::string>(names.begin(), names.end()));
    // Asserted so that back() below is defined.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ("Calibration.dat", names.back()) << "the calibration file is searched last";
    EXPECT_EQ(Without(before, {dataRelative + "database.db3", dataRelative + "database.db3-journal",
                               dataRelative + "database.db3-wal", dataRelative + "database.db3.bak",
                               calibrationRelative}),
              Take());
}

TEST_F(DatabaseRemovalTest, AFolderNamedLikeTheDatabaseIsNoFileToDelete)
{
    // The folder named database.db3 and its file are left as they are: only the journal is offered
    // and deleted.
    WriteTestFile(Data("database.db3\\inside.txt"), 10);
    WriteTestFile(Data("database.db3-journal"), 512);
    const Snapshot before = Take();
    ModalDriver driver;
    driver.Answer({IDYES});

    RemoveDatabaseFiles(nullptr);

    ASSERT_EQ(1u, driver.boxes().size()) << "no retry: every file offered was deleted";
    EXPECT_EQ("Do you want to delete this file?\n\n\tdatabase.db3-journal\n", driver.boxes()[0].text);
    EXPECT_EQ(Without(before, {dataRelative + "database.db3-journal"}), Take());
}

TEST_F(DatabaseRemovalTest, ADatabaseHeldByTheClientKeepsItsCompanionsAndNoStopsTheRetry)
{
    WriteTestFile(Data("database.db3"), 4096);
    WriteTestFile(Data("database.db3-journal"), 512);
    WriteTestFile(Data("database.db3-wal"), 1024);
    WriteTestFile(Data("database.db3-shm"), 256);
    WriteTestFile(Data("database.db3.bak"), 300);
    WriteTestFile(calibration, 64);
    HeldOpen client(Data("database.db3"));
    ASSERT_TRUE(client.held());
    const Snapshot before = Take();
    ModalDriver driver;
    BoxStyleRecorder styles;
    // Yes confirms the deletion; No answers the retry question and ends the tool.
    driver.Answer({IDYES, IDNO});

    RemoveDatabaseFiles(nullptr);

    ASSERT_EQ(2u, driver.boxes().size());
    // Five data-folder files plus the calibration file.
    EXPECT_EQ(6u, NumberedNames(driver.boxes()[0].text).size());
    EXPECT_EQ("Delete Error", driver.boxes()[1].caption);
    EXPECT_EQ(kRetryQuestion, driver.boxes()[1].text);
    EXPECT_EQ("YesNo", styles.styles()[1].buttons);
    // The journal, write-ahead log and shared memory files are not held open themselves, yet they
    // stay.
    EXPECT_EQ(Without(before, {dataRelative + "database.db3.bak", calibrationRelative}), Take())
        << "the database, its journal, write-ahead log and shared memory stay together";
}

TEST_F(DatabaseRemovalTest, TheRetryPassSearchesAgainAndAsksAboutTheAdvancedDatabaseUntilItIsGone)
{
    struct Case {
        const char* what;
        int firstAdvancedAnswer;
        std::vector<std::string> captions;
    };
    // Captions are compared in order, so each answer sequence below must line up with its box.
    const Case cases[] = {
        // Pass 1: advanced No, confirm, retry; pass 2: advanced again (No), confirm.
        {"advanced kept", IDNO,
         {"Warning", "Delete Confirmation", "Delete Error", "Warning", "Delete Confirmation"}},
        // Pass 1: advanced Yes and deleted, confirm, retry; pass 2: confirm only.
        {"advanced deleted", IDYES,
         {"Warning", "Delete Confirmation", "Delete Confirmation", "Delete Error", "Delete Confirmation"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTestFile(Data("database.db3"), 4096);
        WriteTestFile(Data("database.db3-journal"), 512);
        WriteTestFile(calibration, 64);
        WriteTestFile(advanced + "\\records.dat", 40);
        HeldOpen client(Data("database.db3"));
        ASSERT_TRUE(client.held());
        ModalDriver driver;
        BoxStyleRecorder styles;
        // The client is closed while the retry question is up.
        styles.OnBox("Delete Error", [&client] { client.Release(); });
        // No case: advanced No, confirm Yes, retry Yes, advanced No, confirm Yes. Yes case:
        // advanced Yes, OK on the deletion notice, confirm Yes, retry Yes, confirm Yes.
        if (c.firstAdvancedAnswer == IDNO)
            driver.Answer({IDNO, IDYES, IDYES, IDNO, IDYES});
        else
            driver.Answer({IDYES, IDOK, IDYES, IDYES, IDYES});

        RemoveDatabaseFiles(nullptr);

        std::vector<std::string> captions;
        for (const BoxRecord& box : driver.boxes())
            captions.push_back(box.caption);
        EXPECT_EQ(c.captions, captions);
        // The last box is the second pass's confirmation.
        const std::vector<std::string> secondPass = NumberedNames(driver.boxes().back().text);
        EXPECT_EQ((std::set<std::string>{"database.db3", "database.db3-journal"}),
                  std::set<std::string>(secondPass.begin(), secondPass.end()))
            << "searched again: the calibration file went in the first pass";
        EXPECT_FALSE(FileExists(Data("database.db3")));
        EXPECT_FALSE(FileExists(Data("database.db3-journal")));
        EXPECT_FALSE(FileExists(calibration));
        // The advanced folder stays exactly when the first answer was No, because the second pass
        // is also answered No.
        EXPECT_EQ(c.firstAdvancedAnswer == IDNO, FileExists(advanced));
        // Cleared so that the next round starts from a freshly written advanced folder.
        DeleteTree(root / "Roaming\\VelmoraFS");
    }
}

TEST_F(DatabaseRemovalTest, ALockedFileInTheAdvancedDatabaseFailsWithItsTextAndLeavesTheFolder)
{
    WriteTestFile(advanced + "\\index\\a.idx", 30);
    WriteTestFile(advanced + "\\records.dat", 40);
    HeldOpen held(advanced + "\\index\\a.idx");
    ASSERT_TRUE(held.held());
    ModalDriver driver;
    driver.Answer({IDYES});

    RemoveDatabaseFiles(nullptr);

    ASSERT_EQ(3u, driver.boxes().size());
    EXPECT_EQ("Delete Error", driver.boxes()[1].caption);
    EXPECT_EQ(kAdvancedFailed, driver.boxes()[1].text);
    EXPECT_EQ(kNoFiles, driver.boxes()[2].text);
    EXPECT_TRUE(FileExists(advanced + "\\index\\a.idx"));
}

TEST_F(DatabaseRemovalTest, TheAdvancedDatabaseIsNeverDeletedThroughALink)
{
    // A link inside the folder, the folder itself a link, and a folder above it a link: the
    // files the links lead to stay whatever the deletion could do.
    const std::string outside = root / "outside";
    struct Case {
        const char* what;
        std::string link;
        std::string target;
    };
    const Case cases[] = {
        {"inside", advanced + "\\shared", outside},
        {"the folder itself", advanced, outside},
        {"above it", root / "Roaming\\VelmoraFS", outside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written in each round, because the previous round's cleanup removed the whole outside
        // folder.
        WriteTestFile(outside + "\\keep.txt", 50);
        WriteTestFile(outside + "\\remotedeposit\\database\\records.dat", 40);
        WriteTestFile(outside + "\\sub\\keep too.txt", 60);
        // Makes the folder that holds the link, cut at the last backslash: for the inside case
        // that is the advanced folder itself.
        CreateFolders(c.link.substr(0, c.link.find_last_of('\\')));
        ASSERT_TRUE(MakeHostSymlink(c.link, c.target));
        bool ok = false;
        // Only the outside tree is snapshotted, so the test checks just that the link targets are
        // untouched.
        const Snapshot before = HostSnapshot(outside, &ok);
        ASSERT_TRUE(ok);
        ModalDriver driver;
        driver.Answer({IDYES});

        RemoveDatabaseFiles(nullptr);

        EXPECT_EQ(before, HostSnapshot(outside));
        ASSERT_EQ(3u, driver.boxes().size());
        EXPECT_EQ(kAdvancedQuestion, driver.boxes()[0].text);
        // Either text is accepted, chosen by whether the folder still exists; what counts is the
        // outside snapshot above.
        EXPECT_EQ(FileExists(advanced) ? kAdvancedFailed : kAdvancedDeleted, driver.boxes()[1].text);
        // Removes the links and the outside folder on the host, so each case starts from nothing.
        RunHostCommand("rm -rf " + ShellQuote(UnixPath(root / "Roaming\\VelmoraFS")) + " "
                       + ShellQuote(UnixPath(outside)));
    }
}

TEST_F(DatabaseRemovalTest, AFileWhosePathWouldNotFitIsNeverActedOnInItsCutForm)
{
    // The long file's full path is longer than MAX_PATH; cut to MAX_PATH - 1 characters it
    // names the short file. Only the short file may be offered and deleted.
    const size_t cutName = MAX_PATH - 1 - dataFolder.size() - 1;
    // The name is cutName + 20 characters long (12 for "database.db3" plus the x's), so its full
    // path is MAX_PATH + 19. With the example above, the name is 178 characters and the path 279.
    const std::string longName = "database.db3" + std::string(cutName + 20 - 12, 'x');
    // The long name cut to cutName characters: the short file's name is the first part of the long
    // one.
    const std::string shortName = longName.substr(0, cutName);
    WriteTestFile(Data(shortName), 10);
    // The long file is made by a host shell command on the folder's Unix path.
    const HostResult made = RunHostCommand("echo data > " + ShellQuote(UnixPath(dataFolder) + "/" + longName));
    ASSERT_TRUE(made.finished && made.exitCode == 0) << made.output;
    const Snapshot before = Take();
    ModalDriver driver;
    driver.Answer({IDYES});

    RemoveDatabaseFiles(nullptr);

    ASSERT_EQ(1u, driver.boxes().size());
    EXPECT_EQ("Do you want to delete this file?\n\n\t" + shortName + "\n", driver.boxes()[0].text);
    // Only the short file goes; the long file is still in the snapshot.
    EXPECT_EQ(Without(before, {dataRelative + shortName}), Take());
}

} // namespace
