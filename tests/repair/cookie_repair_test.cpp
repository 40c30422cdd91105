// The cookie repair: which site names are the vendor's, and the P3P history as Wine's own
// `reg query` reads it after the tool ran.
#include <gtest/gtest.h>

#include <shlwapi.h>

#include <map>
#include <sstream>
#include <string>

#include "cookie_repair.h"
#include "host_command.h"
#include "vendor_domains.h"

namespace {

// This is the full path as reg query prints it: the root name and a backslash joined to the key.
const char kHistory[] = "HKEY_CURRENT_USER\\" P3P_HISTORY_KEY;

// Case is ignored and a leading dot is accepted. A match needs a dot boundary before the domain
// and nothing after it, so a trailing dot, a bare label, an empty string and a null pointer all
// fail.
TEST(IsVendorDomainTest, MatchesTheDomainsAndHostsInsideThemOnly)
{
    struct Case {
        const char* site;
        bool vendor;
    };
    const Case cases[] = {
        {VENDOR_COMPANY_DOMAIN, true},
        {VENDOR_DEPOSIT_DOMAIN, true},
        {"VELMORA.EXAMPLE", true},
        {"www.velmora.example", true},
        {"Secure.Deposit.ZirDeposit.Example", true},
        {".velmora.example", true},
        {"notvelmora.example", false},
        {"xzirdeposit.example", false},
        {"velmora.example.evil", false},
        {"velmora.example.", false},
        {"velmora", false},
        {"example", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site ? c.site : "(null)");
        EXPECT_EQ(c.vendor, IsVendorDomain(c.site));
    }
}

// An ASSERT failure returns from this helper only; the calling test goes on.
void SetSite(const char* site, const DWORD* decision)
{
    HKEY key = nullptr;
    const std::string path = std::string(P3P_HISTORY_KEY) + "\\" + site;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // A null value name writes the key's default value. Without a decision the site has no value
    // at all.
    if (decision)
        RegSetValueExA(key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(decision), sizeof *decision);
    RegCloseKey(key);
}

// The history as `wine reg query /s` prints it: site name (as stored) -> its default value's
// type and data ("REG_DWORD 0x1"), or "" for a site without one. `found` is false when the
// key does not exist.
std::map<std::string, std::string> QueryHistory(bool* found)
{
    // Runs Wine's own reg tool through the host shell. Standard input comes from /dev/null so the
    // command cannot wait for input.
    const HostResult result = RunHostCommand("\"$SUPPORTAL_WINE\" reg query '" + std::string(kHistory)
                                             + "' /s </dev/null");
    EXPECT_TRUE(result.finished);
    *found = result.exitCode == 0;
    std::map<std::string, std::string> sites;
    std::istringstream lines(result.output);
    std::string line, site;
    const std::string prefix = std::string(kHistory) + "\\";
    while (std::getline(lines, line)) {
        // Strips the carriage return that ends each line of the tool's output.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Key header lines are full paths, and the site name is whatever follows the history path
        // and its backslash.
        if (line.compare(0, prefix.size(), prefix) == 0) {
            site = line.substr(prefix.size());
            sites[site] = "";
        } else if (!site.empty() && line.find("(Default)") != std::string::npos) {
            std::istringstream words(line);
            std::string name, type, data;
            words >> name >> type >> data;
            sites[site] = type + " " + data;
        }
    }
    return sites;
}

class CookieRepairTest : public ::testing::Test {
protected:
    // Deleting the key in both SetUp and TearDown means each test starts without any history and
    // leaves none behind.
    void SetUp() override { SHDeleteKeyA(HKEY_CURRENT_USER, P3P_HISTORY_KEY); }
    void TearDown() override { SHDeleteKeyA(HKEY_CURRENT_USER, P3P_HISTORY_KEY); }
};

TEST_F(CookieRepairTest, AcceptsTheVendorsSitesAndDomainsAndLeavesLookAlikes)
{
    // A decision of 0 is the blocking value. The value 5 marks a site the repair must leave alone.
    const DWORD block = 0, other = 5;
    SetSite("Velmora.Example", &block);               // a domain, stored in mixed case
    SetSite("SECURE.VELMORA.EXAMPLE", &block);        // a host inside it, upper case
    SetSite("www.zirdeposit.example", nullptr);       // a host without a decision yet
    SetSite("notvelmora.example", &block);            // the same letters, no dot before them
    SetSite("xzirdeposit.example", &block);
    SetSite("velmora.example.evil", &block);          // the domain inside another one
    SetSite("unrelated.example", &other);

    EXPECT_TRUE(RepairIeCookies());

    bool found = false;
    // Matching sites end with 1 whatever they held before, including a site that had no value.
    // Look-alikes keep 0 and the unrelated site keeps 5. Names keep their stored spelling, and the
    // only new key is the deposit domain.
    const std::map<std::string, std::string> expected = {
        {"Velmora.Example", "REG_DWORD 0x1"},
        {"SECURE.VELMORA.EXAMPLE", "REG_DWORD 0x1"},
        {"www.zirdeposit.example", "REG_DWORD 0x1"},
        {VENDOR_DEPOSIT_DOMAIN, "REG_DWORD 0x1"},     // created
        {"notvelmora.example", "REG_DWORD 0x0"},
        {"xzirdeposit.example", "REG_DWORD 0x0"},
        {"velmora.example.evil", "REG_DWORD 0x0"},
        {"unrelated.example", "REG_DWORD 0x5"},
    };
    EXPECT_EQ(expected, QueryHistory(&found));
    EXPECT_TRUE(found);
}

// An existing but empty history key gets both domains added, each with the value 1.
TEST_F(CookieRepairTest, CreatesBothDomainsInAnEmptyHistory)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, P3P_HISTORY_KEY, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);

    EXPECT_TRUE(RepairIeCookies());

    bool found = false;
    const std::map<std::string, std::string> expected = {
        {VENDOR_COMPANY_DOMAIN, "REG_DWORD 0x1"},
        {VENDOR_DEPOSIT_DOMAIN, "REG_DWORD 0x1"},
    };
    EXPECT_EQ(expected, QueryHistory(&found));
}

TEST_F(CookieRepairTest, WritesNothingWithoutAHistoryKey)
{
    // Without a history key, the repair reports false and creates nothing.
    EXPECT_FALSE(RepairIeCookies());

    bool found = true;
    EXPECT_TRUE(QueryHistory(&found).empty());
    EXPECT_FALSE(found) << "the history key is not created";
}

} // namespace
