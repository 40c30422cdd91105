// The file catalogue over planted client files: every category with its exact description and
// paths, the five newest flight-data files and crash dumps with equal times ordered by path,
// folders searched or not as the categories say, the run's dumps, backups and four reports from
// its run folder only, links not followed, names the code page cannot spell skipped, 64-bit sizes; adding a chosen file; and
// the steps the searches give the collection's progress task.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "file_catalogue.h"
#include "gather_fixture.h"
#include "run_folder.h"
#include "wellknown_paths.h"

namespace {

// 2024-01-01 00:00 UTC as a file time, and one minute.
const unsigned long long kBaseTime = 133485408000000000ull;
const unsigned long long kMinute = 600000000ull;

struct Planted {
    std::string description;
    std::string path;
    unsigned long long size;
};

std::string Describe(const std::vector<Planted>& entries)
{
    std::string text;
    for (const Planted& entry : entries)
        text += entry.description + " | " + entry.path + " | " + std::to_string(entry.size) + "\n";
    return text;
}

std::vector<Planted> Actual(size_t from = 0)
{
    std::vector<Planted> entries;
    for (size_t i = from; i < g_fileCatalogue.size(); ++i) {
        const CatalogueEntry& entry = g_fileCatalogue[i];
        EXPECT_FALSE(entry.send) << entry.path;
        entries.push_back({entry.description, entry.path, entry.size});
    }
    return entries;
}

// Plants files for every category, keeping what to expect; removes what it put outside the
// test's folders at the end.
class PlantedClientFiles {
public:
    PlantedClientFiles()
    {
        const std::string data = PathOf(PATH_DATA_DIR);
        const std::string fdr = PathOf(PATH_FDR_DIR);
        const std::string log = PathOf(PATH_LOG_DIR);
        const std::string work = PathOf(PATH_WORK_FOLDER);
        const std::string run = ActiveRunFolder();

        File("Client 2.0 Database", data + "\\database.db3", 100);
        File("Client 1.5 Database", data + "\\ver4.db3", 50);

        // Eight flight-data files of distinct times, two more sharing the newest time.
        for (int i = 1; i <= 8; ++i)
            Timed(fdr + "\\FlightData-" + std::to_string(i) + ".fdr", 10 + i, i);
        Timed(fdr + "\\FlightData-z.fdr", 20, 100);
        Timed(fdr + "\\FlightData-y.fdr", 21, 100);
        Timed(fdr + "\\FlightData-x.fdrx", 30, 100);   // newest, but found only by its short name
        CreateFolders(fdr + "\\folder.fdr");
        Timed(fdr + "\\folder.fdr\\inner.fdr", 1, 500);
        m_expected.push_back({"Flight Data Recorder", fdr + "\\FlightData-y.fdr", 21});
        m_expected.push_back({"Flight Data Recorder", fdr + "\\FlightData-z.fdr", 20});
        for (int i = 8; i >= 6; --i)
            m_expected.push_back({"Flight Data Recorder", fdr + "\\FlightData-" + std::to_string(i) + ".fdr",
                                  static_cast<unsigned long long>(10 + i)});

        Timed(fdr + "\\ErrorReport-1.dmp", 7, 1);
        Timed(fdr + "\\ErrorReport-2.dmp", 8, 2);
        CreateFolders(fdr + "\\crash.dmp");
        Timed(fdr + "\\crash.dmp\\inner.dmp", 9, 50);
        m_expected.push_back({"Crash Reports", fdr + "\\ErrorReport-2.dmp", 8});
        m_expected.push_back({"Crash Reports", fdr + "\\ErrorReport-1.dmp", 7});

        File("Client Logs", work + "\\a.log", 1);
        File("Client Logs", work + "\\b.LOG", 2);
        WriteTextFile(work + "\\e.logx", "found only by its short name");
        CreateFolders(work + "\\sub.log");
        File("Client Logs", work + "\\sub.log\\c.log", 3);
        CreateFolders(work + "\\old");
        WriteTextFile(work + "\\old\\d.log", "not searched");
        File("Client Logs", work + "\\min.log", 4);
        WriteWide(work, L"\\m\x0131n.log");          // best-fit spelling: min.log
        WriteWide(work, L"\\\x65e5\x672c.log");      // no spelling at all: ??.log
        CreateFolders(m_linked = PathOf(PATH_DATA_DIR) + "\\linked target");
        WriteTextFile(m_linked + "\\e.log", "behind a link");
        HostResult link = RunHostCommand("ln -s " + ShellQuote(UnixPath(m_linked)) + " "
                                         + ShellQuote(UnixPath(work) + "/linked.log"));
        EXPECT_EQ(0, link.exitCode) << link.output;
        Sparse(work + "\\big.log", 5ull << 30);
        m_expected.push_back({"Client Logs", work + "\\big.log", 5ull << 30});

        // The run's own files come from its run folder; files of those kinds that a program of
        // the user put into the work folder or the log folder are never offered as the run's.
        File("Registry Dumps", run + "\\client-HKLM.reg", 5);
        WriteTextFile(work + "\\client-HKCU.reg", "not the run's");
        WriteTextFile(log + "\\DirReport.xml", "not the run's");
        File("Misc Reports", PathOf(PATH_APPLICATION_REPORT), 6);
        File("Misc Reports", PathOf(PATH_DIR_REPORT), 7);
        File("Misc Reports", PathOf(PATH_PROCESS_REPORT), 8);
        File("Misc Reports", PathOf(PATH_PRINTER_REPORT), 9);
        WriteTextFile(log + "\\client.xml", "the client's own");
        WriteTextFile(log + "\\a.xmlold", "found by *.xml through its short name");
        WriteTextFile(work + "\\w.xml", "no report");
        File("NT Event Logs", run + "\\Application.evt", 10);
        WriteTextFile(work + "\\System.evt", "not the run's");
        File("CSV Reports", work + "\\timings.csv", 11);
        SystemFile("System Setup Log", PathOf(PATH_SETUPAPI_LOG), 12);
        SystemFile("DPINST Log", PathOf(PATH_DPINST_LOG), 13);
        CreateFolders(PathOf(PATH_FS_OUTPUT_LOG).substr(0, PathOf(PATH_FS_OUTPUT_LOG).rfind('\\')));
        File("Remdex Output Log", PathOf(PATH_FS_OUTPUT_LOG), 14);
        CreateFolders(PathOf(PATH_FS_MESSAGES_LOG).substr(0, PathOf(PATH_FS_MESSAGES_LOG).rfind('\\')));
        File("Remdex Message Log", PathOf(PATH_FS_MESSAGES_LOG), 15);
    }
    ~PlantedClientFiles()
    {
        RunHostCommand("rm -f " + ShellQuote(UnixPath(PathOf(PATH_WORK_FOLDER)) + "/linked.log"));
        for (const std::string& path : m_systemFiles)
            DeleteFileA(path.c_str());
    }

    // In category order; within a category in the order given, except where the test sorts.
    const std::vector<Planted>& expected() const { return m_expected; }

private:
    void File(const char* description, const std::string& path, unsigned long long size)
    {
        WritePatternFile(path, static_cast<size_t>(size));
        m_expected.push_back({description, path, size});
    }
    void SystemFile(const char* description, const std::string& path, unsigned long long size)
    {
        if (FileExists(path)) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
            m_expected.push_back({description, path, (static_cast<unsigned long long>(data.nFileSizeHigh) << 32)
                                  | data.nFileSizeLow});
            return;
        }
        m_systemFiles.push_back(path);
        File(description, path, size);
    }
    static void Timed(const std::string& path, size_t size, int minutes)
    {
        WritePatternFile(path, size);
        SetWriteTime(path, kBaseTime + static_cast<unsigned long long>(minutes) * kMinute);
    }
    static void WriteWide(const std::string& folder, const wchar_t* name)
    {
        const std::wstring path = Wide(folder) + name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, file);
        CloseHandle(file);
    }
    static void Sparse(const std::string& path, unsigned long long size)
    {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        CloseHandle(file);
    }

    std::vector<Planted> m_expected;
    std::vector<std::string> m_systemFiles;
    std::string m_linked;
};

int CategoryRank(const std::string& description)
{
    static const char* const kCategories[] = {
        "Client 2.0 Database", "Client 1.5 Database", "Flight Data Recorder", "Crash Reports", "Client Logs",
        "Registry Dumps", "Misc Reports", "NT Event Logs", "CSV Reports", "System Setup Log", "DPINST Log",
        "Remdex Output Log", "Remdex Message Log",
    };
    for (int i = 0; i < 13; ++i) {
        if (description == kCategories[i])
            return i;
    }
    return -1;
}

// Entries of the work folder's searches in a stable order: the search order is the file
// system's, the catalogue's order among them is only that of the search.
std::vector<Planted> Normalised(std::vector<Planted> entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const Planted& a, const Planted& b) {
        const int ra = CategoryRank(a.description), rb = CategoryRank(b.description);
        if (ra != rb)
            return ra < rb;
        const bool searched = a.description == "Client Logs";
        return searched && a.path < b.path;
    });
    return entries;
}

} // namespace

TEST(FileCatalogueTest, EveryCategoryFindsItsPlantedFiles)
{
    GatherEnvironment environment;
    PlantedClientFiles planted;
    g_fileCatalogue.push_back({true, 1, "left from an earlier run", "C:\\old"});

    BuildFileCatalogue();

    const std::vector<Planted> actual = Actual();
    for (size_t i = 1; i < actual.size(); ++i)
        EXPECT_LE(CategoryRank(actual[i - 1].description), CategoryRank(actual[i].description)) << actual[i].path;
    EXPECT_EQ(Describe(Normalised(planted.expected())), Describe(Normalised(actual)));
}

TEST(FileCatalogueTest, AFolderMatchingThePatternIsSearchedInItsPlace)
{
    TempFolder folder("catalogue order");
    WriteTextFile(folder / "a.log", "a");
    CreateFolders(folder / "b.log");
    WriteTextFile(folder / "b.log\\inner.log", "inner");
    WriteTextFile(folder / "b.log\\skip.txt", "not a log");
    WriteTextFile(folder / "c.log", "c");
    g_fileCatalogue.clear();

    // The search order is the file system's; the folder's entries stand where the folder came.
    std::vector<std::string> searchOrder;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder / "*.log").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    do {
        const std::string name = found.cFileName;
        searchOrder.push_back(name == "b.log" ? folder / "b.log\\inner.log" : folder / name);
    } while (FindNextFileA(find, &found));
    FindClose(find);

    EXPECT_EQ(3u, AddMatchingFiles((folder / "*.log").c_str(), "Client Logs", false, FileOrigin::ListedFolder));
    std::vector<std::string> paths;
    for (const CatalogueEntry& entry : g_fileCatalogue)
        paths.push_back(entry.path);
    EXPECT_EQ(searchOrder, paths);
}

TEST(FileCatalogueTest, AChosenFileIsAppendedWithItsSendFlag)
{
    TempFolder folder("catalogue add");
    WriteTextFile(folder / "chosen file", "12345");
    g_fileCatalogue.assign(1, {false, 3, "Client Logs", "C:\\x.log"});

    EXPECT_EQ(1u, AddMatchingFiles((folder / "chosen file").c_str(), "Additional User File", true, FileOrigin::PickedByUser));
    EXPECT_EQ(0u, AddMatchingFiles((folder / "missing file").c_str(), "Additional User File", true, FileOrigin::PickedByUser));
    ASSERT_EQ(2u, g_fileCatalogue.size());
    const CatalogueEntry& added = g_fileCatalogue[1];
    EXPECT_TRUE(added.send);
    EXPECT_EQ(5u, added.size);
    EXPECT_EQ("Additional User File", added.description);
    EXPECT_EQ(folder / "chosen file", added.path);
    g_fileCatalogue.clear();
}

TEST(FileCatalogueTest, SearchesStepTheCollectionTaskOncePerResult)
{
    TempFolder folder("catalogue steps");
    WriteTextFile(folder / "a.log", "a");
    WriteTextFile(folder / "b.log", "b");
    CreateFolders(folder / "sub.log");
    WriteTextFile(folder / "sub.log\\c.log", "c");
    const struct { const char* what; std::function<void()> work; unsigned steps; } cases[] = {
        // Start, three results; then the folder's own search: start, one result.
        {"matching", [&] { AddMatchingFiles((folder / "*.log").c_str(), "Client Logs", false, FileOrigin::ListedFolder); }, 6},
        // Start, three results (the folder counts, though it is not searched).
        {"newest", [&] { AddNewestFiles((folder / "*.log").c_str(), "Client Logs", 1); }, 4},
        {"no match", [&] { AddMatchingFiles((folder / "*.none").c_str(), "Client Logs", false, FileOrigin::ListedFolder); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.steps, CountCollectionSteps(c.work));
    }
    g_fileCatalogue.clear();
}
