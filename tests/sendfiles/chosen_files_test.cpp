// The selection as files: entries that name one file (the same path, or its letters in another
// case) are sent and counted once, in catalogue order, whichever rows are ticked.
#include "chosen_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SelectedFiles, AFileTickedInTwoRowsCountsOnce)
{
    const FileCatalogue catalogue = {
        { true, 100, "Databases", "C:\\Client\\database.db3" },
        { false, 7, "Client Logs", "C:\\Client\\log\\a.log" },
        { true, 50, "Client Logs", "C:\\Client\\log\\b.log" },
        { true, 100, "Additional Files", "C:\\CLIENT\\DATABASE.DB3" },
        { true, 7, "Additional Files", "C:\\Client\\log\\a.log" },
        { true, 50, "Logs by Date", "C:\\Client\\log\\..\\log\\b.log" },
    };
    const std::vector<const CatalogueEntry*> selected = SelectedFiles(catalogue);
    ASSERT_EQ(3u, selected.size());
    EXPECT_EQ(&catalogue[0], selected[0]);
    EXPECT_EQ(&catalogue[2], selected[1]);
    EXPECT_EQ(&catalogue[4], selected[2]) << "an unticked row does not hide a ticked one";
    const SelectionTotals totals = CountSelection(catalogue);
    EXPECT_EQ(3u, totals.files);
    EXPECT_EQ(157u, totals.bytes);

    EXPECT_TRUE(SelectedFiles(FileCatalogue()).empty());
    EXPECT_EQ(0u, CountSelection({ { false, 5, "x", "C:\\x" } }).files);
}

// Entries past the rows the grid can show are unticked and named, at most twelve of them with
// the rest counted; none beyond, no text.
TEST(RowsBeyondTheGrid, AreUntickedAndNamed)
{
    FileCatalogue catalogue;
    for (int i = 0; i < 20; ++i)
        catalogue.push_back({ true, 1, "Logs by Date", "C:\\logs\\" + std::to_string(i) + ".log" });
    const std::vector<std::string> beyond = UnflagRowsBeyond(catalogue, 5);
    ASSERT_EQ(15u, beyond.size());
    EXPECT_EQ("C:\\logs\\5.log", beyond[0]);
    EXPECT_EQ(5u, CountSelection(catalogue).files) << "only the rows shown stay ticked";
    const std::string text = RowsBeyondText(beyond, 5);
    EXPECT_EQ(0u, text.find("The list can show 5 files. These 15 files do not fit into it, so they cannot be chosen "
                            "and will not be sent:\n\nC:\\logs\\5.log\n    (not in the list)\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("C:\\logs\\16.log\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("C:\\logs\\17.log")) << text;
    EXPECT_NE(std::string::npos, text.find("\nand 3 more.\n")) << text;

    EXPECT_TRUE(UnflagRowsBeyond(catalogue, 20).empty());
    EXPECT_EQ("", RowsBeyondText({}, 20));
}

} // namespace
