// Every file and folder the program touches, named by a fixed numeric id and resolved
// against the environment (install folder, data folders, architecture, Windows folders).
#pragma once
#include <windows.h>
#include <stdarg.h>

enum WellKnownPathId : DWORD {
    PATH_INSTALL_DIR = 0,
    PATH_WORK_FOLDER = 1,
    PATH_DATA_DIR = 2,
    PATH_COMMON_DATA_DIR = 3,
    PATH_WINDOWS_INF = 4,
    PATH_SYSTEM_DRIVERS = 5,
    PATH_APPLICATION_DIR = 6,
    PATH_TOOLS_DIR = 7,
    PATH_DRIVERS_DIR = 8,
    PATH_FDR_DIR = 9,
    PATH_LOG_DIR = 10,
    PATH_TELLERSCAN_INF = 11,
    PATH_MYVISIONX_INF = 12,
    PATH_EC6000_INF = 13,
    PATH_VELSCAN_INF = 14,
    PATH_CR55_INF = 15,
    PATH_VELSCAN_LEGACY_INF = 16,
    PATH_DPINST_EXE = 17,
    PATH_BOFD_BITMAP = 18,
    PATH_SCANNER_INI = 19,
    PATH_TELLERSCAN_FIRMWARE_DIR = 20,
    PATH_TS220_FIRMWARE = 21,
    PATH_TELLERSCAN_SYS = 22,
    PATH_TS100_MAINTENANCE = 23,
    PATH_TS240_MAINTENANCE = 24,
    PATH_TS230_MAINTENANCE = 25,
    PATH_TS220_MAINTENANCE = 26,
    PATH_DIGITALCHECK_TOOLS_DIR = 27,
    PATH_SB500_INF = 28,
    PATH_SB500_CALIBRATION = 29,
    PATH_WDREG_EXE = 30,
    PATH_WINDRVR6_INF = 31,
    PATH_MYVISIONX_DIR = 32,
    PATH_WDREG_LOG = 33,
    PATH_EC6000_SYS = 34,
    PATH_RDM_DRIVERS_DIR = 35,
    PATH_CAPTUREONE_INF = 36,
    PATH_DATABASE = 37,
    PATH_DATABASE_V4 = 38,
    PATH_MICR_RULES = 39,
    PATH_BRANDING_IMAGE = 40,
    PATH_SPLASH_IMAGE = 41,
    PATH_LOGIN_TOP_IMAGE = 42,
    PATH_LOGIN_BOTTOM_IMAGE = 43,
    PATH_STYLE_SHEET = 44,
    // 45 is not a path.
    PATH_HELP_DLL = 46,
    PATH_HELP_DLL_DATA = 47,
    PATH_HELP_DLL_BESIDE_EXE = 48,
    PATH_WORK_FILE = 49,          // + file name (const char*)
    PATH_DOCUMENTS_DIR = 50,
    PATH_CRASH_RESULT = 51,
    PATH_TIMINGS = 52,
    PATH_TEMP_HTML = 53,
    PATH_ERROR_DUMP = 54,         // + name (const char*)
    PATH_DEPOSIT_REPORT = 55,     // + a 64-bit and a 32-bit integer (long long, int)
    PATH_CRASH_REPORT_TEXT = 56,
    PATH_CRASH_REPORT_TAR = 57,
    PATH_IMAGES_DIR = 58,
    // 59 to 62 and 65 lie in the active run folder (run_folder.h), and throw without one.
    PATH_DIR_REPORT = 59,
    PATH_PROCESS_REPORT = 60,
    PATH_APPLICATION_REPORT = 61,
    PATH_PRINTER_REPORT = 62,
    PATH_SETUPAPI_LOG = 63,
    PATH_DPINST_LOG = 64,
    PATH_UPLOAD_ARCHIVE = 65,
    PATH_REMOTE_SUPPORT_EXE = 66,
    PATH_SPEC_REPORT = 67,
    PATH_FS_OUTPUT_LOG = 68,
    PATH_FS_MESSAGES_LOG = 69,
    PATH_FS_DATABASE_DIR = 70,
    PATH_APPDATA = 71,
};

// Fills `buffer` (`capacity` bytes) with the canonical path of `id` and returns it. Ids 49,
// 54 and 55 take the extra arguments named above. Any other id than 0 to 71 (and 45) throws
// std::runtime_error "Unknown ID_FILENAME value: <id>"; an id of the run folder while none is
// active throws "No run folder for ID_FILENAME value <id>". A path that does not fit in MAX_PATH
// or in `capacity` is never cut: it throws std::runtime_error "Path too long for
// ID_FILENAME value <id>: " with the base and the parts it was built from. Never creates
// anything.
char* GetWellKnownPath(DWORD id, char* buffer, DWORD capacity, ...);
char* GetWellKnownPathV(DWORD id, char* buffer, DWORD capacity, va_list args);

// Canonicalises `path` (MAX_PATH bytes) in place: long names where the path exists, "." and
// ".." resolved, every '/' turned into '\'. Returns `path`.
char* CanonicalizePath(char* path);
