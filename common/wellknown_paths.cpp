// Builds the well-known paths: a table of compositions (a base, then parts appended in turn),
// plus the few ids that are formatted from the caller's arguments.
#include "wellknown_paths.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <stdio.h>
#include <time.h>

#include <stdexcept>
#include <string>

#include "environment.h"
#include "run_folder.h"
#include "system_facts.h"

namespace {

// Bases that are not another id.
enum : int {
    BASE_NONE = -1,          // not a path of its own (45, and the ids built from arguments)
    BASE_INSTALL = -2,
    BASE_DATA = -3,
    BASE_COMMON_DATA = -4,
    BASE_APPDATA = -5,
    BASE_WINDOWS = -6,
    BASE_SYSTEM = -7,
    BASE_TEMP = -8,
    BASE_EXE_FOLDER = -9,
    BASE_SHELL_COMMON_APPDATA = -10,  // the shell folder itself, without brand folders
    BASE_DOCUMENTS = -11,
    BASE_RUN = -12,          // the active run folder (run_folder.h): what a run writes itself
};

// Parts that depend on the system; recognised by address.
const char kArch[] = "<arch>";
const char kArchOrW2k[] = "<arch or w2k>";
const char kVelscanInf[] = "<velscan inf>";
const char kCaptureOneInf[] = "<captureone inf>";

struct Composition {
    int base;                 // another path id, or one of the BASE_ values
    const char* parts[4];     // appended in turn; '/' is allowed inside a part
};

const Composition kPaths[] = {
    /*  0 */ {BASE_INSTALL, {}},
    /*  1 */ {BASE_TEMP, {"VelmoraZir"}},
    /*  2 */ {BASE_DATA, {}},
    /*  3 */ {BASE_COMMON_DATA, {}},
    /*  4 */ {BASE_WINDOWS, {"inf"}},
    /*  5 */ {BASE_SYSTEM, {"Drivers"}},
    /*  6 */ {PATH_INSTALL_DIR, {"Application"}},
    /*  7 */ {PATH_INSTALL_DIR, {"Tools"}},
    /*  8 */ {PATH_INSTALL_DIR, {"Drivers"}},
    /*  9 */ {PATH_DATA_DIR, {"fdr"}},
    /* 10 */ {PATH_DATA_DIR, {"log"}},
    /* 11 */ {PATH_DRIVERS_DIR, {"Digital Check/Teller Scan", kArchOrW2k, "tsusb2.inf"}},
    /* 12 */ {PATH_DRIVERS_DIR, {"Panini/MyVisionX", kArch, "mvx.inf"}},
    /* 13 */ {PATH_DRIVERS_DIR, {"RDM/EC6000", kArch, "ustp2.inf"}},
    /* 14 */ {PATH_DRIVERS_DIR, {"Velmora/Velscan", kArch, kVelscanInf}},
    /* 15 */ {PATH_DRIVERS_DIR, {"Canon/CR-55", kArch, "canocr55.inf"}},
    /* 16 */ {PATH_DRIVERS_DIR, {"Velmora/Velscan", kArch, "legacy", "pertechmcro.inf"}},
    /* 17 */ {PATH_TOOLS_DIR, {"Microsoft", kArch, "dpinst.exe"}},
    /* 18 */ {PATH_WORK_FOLDER, {"VelmoraBOFD.bmp"}},
    /* 19 */ {PATH_APPLICATION_DIR, {"zorezaze.ini"}},
    /* 20 */ {PATH_DRIVERS_DIR, {"Digital Check/Teller Scan/firmware"}},
    /* 21 */ {PATH_TELLERSCAN_FIRMWARE_DIR, {"TS220Firmware.bin"}},
    /* 22 */ {PATH_DRIVERS_DIR, {"Digital Check/Teller Scan", kArch, "tsusb2.sys"}},
    /* 23 */ {PATH_DIGITALCHECK_TOOLS_DIR, {"Ts100_Maintenance.exe"}},
    /* 24 */ {PATH_DIGITALCHECK_TOOLS_DIR, {"Ts240_Maintenance.exe"}},
    /* 25 */ {PATH_DIGITALCHECK_TOOLS_DIR, {"Ts230_Maintenance.exe"}},
    /* 26 */ {PATH_DIGITALCHECK_TOOLS_DIR, {"Ts220_Maintenance.exe"}},
    /* 27 */ {PATH_TOOLS_DIR, {"Digital Check"}},
    /* 28 */ {PATH_DRIVERS_DIR, {"Digital Check/SB500", kArch, "dcsb500.inf"}},
    /* 29 */ {BASE_SHELL_COMMON_APPDATA, {"DigitalCheck", "SB500", "Calibration.dat"}},
    /* 30 */ {PATH_DRIVERS_DIR, {"Panini/MyVisionX", kArch, "wdreg.exe"}},
    /* 31 */ {PATH_DRIVERS_DIR, {"Panini/MyVisionX", kArch, "windrvr6.inf"}},
    /* 32 */ {PATH_DRIVERS_DIR, {"Panini/MyVisionX", kArch}},
    /* 33 */ {PATH_WORK_FOLDER, {"wdreg.log"}},
    /* 34 */ {PATH_DRIVERS_DIR, {"RDM/EC6000", kArch, "ustp2.sys"}},
    /* 35 */ {PATH_DRIVERS_DIR, {"RDM"}},
    /* 36 */ {PATH_DRIVERS_DIR, {"Epson/CaptureOne", kArch, kCaptureOneInf}},
    /* 37 */ {PATH_DATA_DIR, {"database.db3"}},
    /* 38 */ {PATH_DATA_DIR, {"ver4.db3"}},
    /* 39 */ {PATH_DATA_DIR, {"micr_rules.dat"}},
    /* 40 */ {PATH_COMMON_DATA_DIR, {"branding.img"}},
    /* 41 */ {PATH_COMMON_DATA_DIR, {"splash.img"}},
    /* 42 */ {PATH_COMMON_DATA_DIR, {"login_top.img"}},
    /* 43 */ {PATH_COMMON_DATA_DIR, {"login_bottom.img"}},
    /* 44 */ {PATH_COMMON_DATA_DIR, {"style.css"}},
    /* 45 */ {BASE_NONE, {}},
    /* 46 */ {PATH_APPLICATION_DIR, {"HelpResources.dll"}},
    /* 47 */ {PATH_DATA_DIR, {"HelpResources.dll"}},
    /* 48 */ {BASE_EXE_FOLDER, {"HelpResources.dll"}},
    /* 49 */ {BASE_NONE, {}},    // built from its argument
    /* 50 */ {BASE_DOCUMENTS, {}},
    /* 51 */ {PATH_WORK_FOLDER, {"crash_report_result.txt"}},
    /* 52 */ {PATH_DATA_DIR, {"timings.csv"}},
    /* 53 */ {PATH_WORK_FOLDER, {"Velmora_temp.html"}},
    /* 54 */ {BASE_NONE, {}},    // built from its argument
    /* 55 */ {BASE_NONE, {}},    // built from its arguments
    /* 56 */ {PATH_WORK_FOLDER, {"CrashReport.txt"}},
    /* 57 */ {PATH_WORK_FOLDER, {"CrashReport.tar"}},
    /* 58 */ {PATH_WORK_FOLDER, {"images"}},
    /* 59 */ {BASE_RUN, {"DirReport.xml"}},
    /* 60 */ {BASE_RUN, {"ProcessReport.xml"}},
    /* 61 */ {BASE_RUN, {"ApplicationReport.xml"}},
    /* 62 */ {BASE_RUN, {"PrinterReport.xml"}},
    /* 63 */ {BASE_WINDOWS, {"setupapi.log"}},
    /* 64 */ {BASE_WINDOWS, {"dpinst.log"}},
    /* 65 */ {BASE_RUN, {"SupportalUpload.tar"}},
    /* 66 */ {PATH_APPLICATION_DIR, {"VelmoraRemoteSupport.exe"}},
    /* 67 */ {PATH_WORK_FOLDER, {"vSpecReport.html"}},
    /* 68 */ {PATH_APPDATA, {"\\VelmoraFS\\remotedeposit\\output.log"}},
    /* 69 */ {PATH_APPDATA, {"\\.remotedeposit\\dev\\var\\log\\messages.log"}},
    /* 70 */ {PATH_APPDATA, {"\\VelmoraFS\\remotedeposit\\database"}},
    /* 71 */ {BASE_APPDATA, {}},
};
const DWORD kPathCount = sizeof kPaths / sizeof kPaths[0];

[[noreturn]] void ThrowUnknownId(DWORD id)
{
    char text[MAX_PATH];
    snprintf(text, sizeof text, "Unknown ID_FILENAME value: %lu", static_cast<unsigned long>(id));
    OutputDebugStringA(text);
    throw std::runtime_error(text);
}

// The files a run writes itself have no place outside its run folder.
[[noreturn]] void ThrowNoRunFolder(DWORD id)
{
    char text[MAX_PATH];
    snprintf(text, sizeof text, "No run folder for ID_FILENAME value %lu", static_cast<unsigned long>(id));
    OutputDebugStringA(text);
    throw std::runtime_error(text);
}

// The id being built and what it was built from so far, for the message when it overflows.
struct PathTrail {
    DWORD id;
    std::string parts;
};

// A path longer than MAX_PATH is never cut or left half built: PathAppend empties its buffer
// on overflow, and what the later parts made of that would be a relative path.
[[noreturn]] void ThrowTooLong(const PathTrail& trail)
{
    const std::string text = "Path too long for ID_FILENAME value " + std::to_string(trail.id) + ": "
                             + trail.parts;
    OutputDebugStringA(text.c_str());
    throw std::runtime_error(text);
}

// Appends `part` to `path` (MAX_PATH bytes) as PathAppend does, or throws when it does not fit.
void AppendPart(char* path, const char* part, PathTrail* trail)
{
    trail->parts += trail->parts.empty() ? "" : " + ";
    trail->parts += part;
    const size_t needed = strlen(path) + 1 + strlen(part) + 1;
    if (needed > MAX_PATH || !PathAppendA(path, part))
        ThrowTooLong(*trail);
}

// Checks the answer of a system call that writes a folder into MAX_PATH bytes: 0 is a
// failure, MAX_PATH or more the size it would have needed.
void CheckBase(UINT length, const char* what, PathTrail* trail)
{
    if (length >= MAX_PATH) {
        trail->parts = what;
        ThrowTooLong(*trail);
    }
}

bool Is64BitArchitecture(WORD architecture)
{
    return architecture == PROCESSOR_ARCHITECTURE_AMD64
        || architecture == PROCESSOR_ARCHITECTURE_IA32_ON_WIN64;
}

const char* ResolvePart(const char* part, const Environment& env)
{
    const WORD architecture = env.systemInfo.wProcessorArchitecture;
    if (part == kArch)
        return env.architecture;
    if (part == kArchOrW2k)
        return env.isWindows2000 ? "w2k" : env.architecture;
    if (part == kVelscanInf) {
        if (architecture == PROCESSOR_ARCHITECTURE_IA64)
            return "priusbd_ia64.inf";
        return Is64BitArchitecture(architecture) ? "priusbd_x64.inf" : "priusbd.inf";
    }
    if (part == kCaptureOneInf) {
        if (architecture == PROCESSOR_ARCHITECTURE_IA64)
            return "tmusbXX.inf";
        return Is64BitArchitecture(architecture) ? "tmusb64.inf" : "tmusb90.inf";
    }
    return part;
}

void GetDocumentsFolder(char* path)
{
    static const int kCandidates[] = { CSIDL_DESKTOP, CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS };
    for (int csidl : kCandidates) {
        if (SUCCEEDED(CurrentSystemFacts().getShellFolder(csidl, SHGFP_TYPE_CURRENT, path)))
            return;
    }
    // None resolves: the temporary folder is still a place the caller can use.
    GetTempPathA(MAX_PATH, path);
}

// Writes the path of table id `id` into `path` (MAX_PATH bytes), not yet canonicalised;
// `trail` collects the base and parts for the message when the path does not fit.
void BuildPath(DWORD id, char* path, PathTrail* trail)
{
    if (id >= kPathCount || kPaths[id].base == BASE_NONE)
        ThrowUnknownId(id);

    const Environment& env = GetEnvironment();
    const Composition& entry = kPaths[id];
    path[0] = '\0';
    switch (entry.base) {
    case BASE_INSTALL:      lstrcpynA(path, env.installFolder, MAX_PATH); break;
    case BASE_DATA:         lstrcpynA(path, env.dataFolder, MAX_PATH); break;
    case BASE_COMMON_DATA:  lstrcpynA(path, env.commonDataFolder, MAX_PATH); break;
    case BASE_APPDATA:      lstrcpynA(path, env.appDataFolder, MAX_PATH); break;
    case BASE_WINDOWS:      CheckBase(GetSystemWindowsDirectoryA(path, MAX_PATH), "the Windows folder", trail); break;
    case BASE_SYSTEM:       CheckBase(GetSystemDirectoryA(path, MAX_PATH), "the system folder", trail); break;
    case BASE_TEMP:         CheckBase(GetTempPathA(MAX_PATH, path), "the temporary folder", trail); break;
    case BASE_DOCUMENTS:    GetDocumentsFolder(path); break;
    case BASE_RUN: {
        const std::string run = ActiveRunFolder();
        if (run.empty())
            ThrowNoRunFolder(id);
        lstrcpynA(path, run.c_str(), MAX_PATH);
        break;
    }
    case BASE_EXE_FOLDER:
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        PathRemoveFileSpecA(path);
        break;
    case BASE_SHELL_COMMON_APPDATA:
        // Failure leaves the folder empty; the parts still name the file.
        CurrentSystemFacts().getShellFolder(CSIDL_COMMON_APPDATA, SHGFP_TYPE_CURRENT, path);
        break;
    default:
        BuildPath(static_cast<DWORD>(entry.base), path, trail);
        break;
    }
    if (entry.base < 0)
        trail->parts = path;
    for (const char* part : entry.parts) {
        if (part)
            AppendPart(path, ResolvePart(part, env), trail);
    }
}

void AppendFormatted(char* path, PathTrail* trail, const char* format, ...)
{
    char name[MAX_PATH];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(name, sizeof name, format, args);
    va_end(args);
    if (length < 0 || length >= static_cast<int>(sizeof name)) {
        trail->parts += " + " + std::string(name) + "...";
        ThrowTooLong(*trail);
    }
    AppendPart(path, name, trail);
}

} // namespace

char* GetWellKnownPathV(DWORD id, char* buffer, DWORD capacity, va_list args)
{
    char path[MAX_PATH];
    PathTrail trail = {id, std::string()};
    switch (id) {
    case PATH_WORK_FILE:
        BuildPath(PATH_WORK_FOLDER, path, &trail);
        AppendPart(path, va_arg(args, const char*), &trail);
        break;
    case PATH_ERROR_DUMP: {
        BuildPath(PATH_FDR_DIR, path, &trail);
        SYSTEMTIME now;
        GetLocalTime(&now);
        const char* name = va_arg(args, const char*);
        AppendFormatted(path, &trail, "ErrorReport-%04d%02d%02d-%02d%02d%02d-%s.dmp",
                        now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, name);
        break;
    }
    case PATH_DEPOSIT_REPORT: {
        BuildPath(PATH_WORK_FOLDER, path, &trail);
        long long first = va_arg(args, long long);
        int second = va_arg(args, int);
        AppendFormatted(path, &trail, "deposit_report-%lld-%d.emf", first, second);
        break;
    }
    default:
        BuildPath(id, path, &trail);
        break;
    }
    CanonicalizePath(path);
    if (strlen(path) + 1 > capacity) {
        trail.parts = std::string(path) + " (for a buffer of " + std::to_string(capacity) + " characters)";
        ThrowTooLong(trail);
    }
    lstrcpyA(buffer, path);
    return buffer;
}

char* GetWellKnownPath(DWORD id, char* buffer, DWORD capacity, ...)
{
    va_list args;
    va_start(args, capacity);
    try {
        GetWellKnownPathV(id, buffer, capacity, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return buffer;
}

char* CanonicalizePath(char* path)
{
    char scratch[MAX_PATH];
    DWORD length = GetLongPathNameA(path, scratch, sizeof scratch);
    if (length > 0 && length < sizeof scratch)
        lstrcpynA(path, scratch, MAX_PATH);
    if (PathCanonicalizeA(scratch, path))
        lstrcpynA(path, scratch, MAX_PATH);
    for (char* p = path; *p; ++p) {
        if (*p == '/')
            *p = '\\';
    }
    return path;
}
