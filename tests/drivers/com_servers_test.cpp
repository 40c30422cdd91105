// COM server registration checks against class and ProgID keys written by hand: the ProgID
// must match exactly and the registered DLL must load.
#include <gtest/gtest.h>

#include <string>

#include "com_servers.h"
#include "driver_fixtures.h"

namespace {

// Tests IsComServerRegistered and AreComServersRegistered against class keys that
// RegisterFakeComServer writes into a RegistryFixture. A server counts as registered only when its
// ProgID equals the expected one exactly, case included, and its DLL value, with surrounding
// quotes removed, names a file that loads. The registered DLL is shlwapi.dll from the system
// folder, a file that loads. The table form must pass every entry of RdmComServers.
const char kClsid[] = "{7E57C0DE-0001-4000-8000-00000000C0DE}";
// The same CLSID as wide text, the form IsComServerRegistered takes; kClsid is the form used to
// build registry paths.
const wchar_t kWideClsid[] = L"{7E57C0DE-0001-4000-8000-00000000C0DE}";

std::string Narrow(const wchar_t* text)
{
    // 64 bytes hold a 38-character braced CLSID and its NUL.
    char narrow[64];
    // Length -1 converts through the terminating NUL, so narrow ends in a NUL when the text fits.
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

TEST(ComServers, RegisteredWhenTheProgIdMatchesAndTheDllLoads)
{
    const std::string dll = SystemFolder() + "\\shlwapi.dll";
    struct Case {
        const char* registeredProgId;
        std::string dllValue;
        bool registered;
    } cases[] = {
        {"Supportal.Test.1", dll, true},
        {"Supportal.Test.1", "\"" + dll + "\"", true},       // quotes are removed
        {"Supportal.Test.2", dll, false},                     // another ProgID
        {"supportal.test.1", dll, false},                     // compared exactly
        {"Supportal.Test.1", SystemFolder() + "\\no such server.dll", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.registeredProgId) + " " + c.dllValue);
        // A new fixture per case, so no registration reaches the next case.
        RegistryFixture registry;
        RegisterFakeComServer(registry, kClsid, c.registeredProgId, c.dllValue);
        EXPECT_EQ(c.registered, IsComServerRegistered(kWideClsid, "Supportal.Test.1"));
    }
    // Each fixture is destroyed at the end of its iteration, so nothing is registered here.
    EXPECT_FALSE(IsComServerRegistered(kWideClsid, "Supportal.Test.1")) << "not registered at all";
    // A text that is not a CLSID must give false.
    EXPECT_FALSE(IsComServerRegistered(L"not a clsid", "Supportal.Test.1"));
}

TEST(ComServers, TableIsRegisteredOnlyWhenEveryServerIs)
{
    const std::string dll = SystemFolder() + "\\shlwapi.dll";
    RegistryFixture registry;
    // RdmComServers ends at an entry whose clsid is null; every entry gets the same loadable DLL.
    for (const ComServer* server = RdmComServers; server->clsid; ++server)
        RegisterFakeComServer(registry, Narrow(server->clsid), server->progId, dll);
    EXPECT_TRUE(AreComServersRegistered(RdmComServers));

    // Changing only the fifth entry's ProgID must make the whole table count as unregistered.
    registry.SetString("SOFTWARE\\Classes\\CLSID\\" + Narrow(RdmComServers[4].clsid) + "\\ProgID",
                       nullptr, "RDMSO.RDMOPOS.2");
    EXPECT_FALSE(AreComServersRegistered(RdmComServers));
}

} // namespace
