// The process-wide environment: module instance, administrator flag, shared dialog brush,
// and the folders and system facts that the well-known paths are built from. Filled once,
// kept for the life of the process.
#pragma once
#include <windows.h>

extern HINSTANCE g_hInstance;      // holds every dialog, icon and bitmap
extern bool g_isAdministrator;     // result of the start-up administrator check
extern HBRUSH g_dialogBrush;       // light grey 0xCCCCCC, painted behind the main dialog

struct Environment {
    char installFolder[MAX_PATH];
    char dataFolder[MAX_PATH];
    char commonDataFolder[MAX_PATH];
    char appDataFolder[MAX_PATH];      // roaming application data, no brand folders
    char architecture[8];              // "i386", "amd64" or "ia64"
    bool isWindows2000;
    DWORD multiUserMode;               // "MultiUserMode"; 0 when absent or not a DWORD
    SYSTEM_INFO systemInfo;
};

// Reads the client's registry settings and the system's folders into the environment and
// creates the two levels of the data folder. A shell folder that cannot be resolved is fatal:
// a stop box, then the process ends with exit code -1.
void InitializeEnvironment();

// The environment, initialised first when its install or data folder is still empty.
const Environment& GetEnvironment();

// Forgets everything InitializeEnvironment found, so that the next request asks the system
// again. Only tests need this: the program fills its environment once.
void ResetEnvironment();

// Creates g_dialogBrush when it does not exist yet.
void CreateDialogBrush();
