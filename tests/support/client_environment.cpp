// The client's folders for tests, under a temporary folder.
#include "client_environment.h"

#include <shlobj.h>

#include "system_facts.h"
#include "wellknown_paths.h"

ClientEnvironment::ClientEnvironment() : m_root("client env")
{
    SYSTEM_INFO native;
    GetNativeSystemInfo(&native);
    m_fake.architecture = native.wProcessorArchitecture;
    // WOW64 as the machine has it, so that a 32-bit test on 64-bit Windows sees its own
    // redirection: the native system folder and registry view are the real ones.
    const SystemFacts& inForce = CurrentSystemFacts();
    char nativeFolder[MAX_PATH];
    if (inForce.isWow64() && inForce.getNativeSystemFolder(nativeFolder)) {
        m_fake.wow64 = true;
        m_fake.nativeSystemFolder = nativeFolder;
        m_fake.nativeSoftwareKey = inForce.nativeSoftwareKey();
    }
    const std::string& root = m_root.path();
    m_fake.folders = {
        {CSIDL_PROGRAM_FILES, root + "\\PF"},
        {CSIDL_COMMON_APPDATA, root + "\\CAD"},
        {CSIDL_LOCAL_APPDATA, root + "\\LAD"},
        {CSIDL_APPDATA, root + "\\RAD"},
        {CSIDL_DESKTOP, root + "\\DESK"},
        {CSIDL_PERSONAL, root + "\\DOCS"},
        {CSIDL_COMMON_DOCUMENTS, root + "\\CDOCS"},
    };
    for (const auto& folder : m_fake.folders)
        CreateFolders(folder.second);
    m_scope.reset(new ScopedFakeSystem(m_fake));
    CreateFolders(PathOf(PATH_LOG_DIR));
    CreateFolders(PathOf(PATH_FDR_DIR));
    DeleteTree(PathOf(PATH_WORK_FOLDER));
    CreateFolders(PathOf(PATH_WORK_FOLDER));
    m_run.reset(new RunFolder);
}

ClientEnvironment::~ClientEnvironment()
{
    m_run.reset();
    DeleteTree(PathOf(PATH_WORK_FOLDER));
}

std::string PathOf(DWORD id, const char* fileName)
{
    char path[MAX_PATH];
    if (id == PATH_WORK_FILE)
        return GetWellKnownPath(id, path, sizeof path, fileName);
    return GetWellKnownPath(id, path, sizeof path);
}
