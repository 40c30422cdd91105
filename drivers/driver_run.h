// What one model's driver install or removal reports to whoever runs it: the restart a package
// tool asked for, the step that failed and why, and each step as it begins (for a status line);
// and the texts that say so to the user.
#pragma once
#include <windows.h>

#include <string>

// The steps of a model's install or removal.
enum DriverStep {
    STEP_NONE,
    STEP_INSTALL_PACKAGE,       // the driver package installer installs the model's package
    STEP_REMOVE_PACKAGE,        // ... or removes it
    STEP_COPY_FILES,            // driver files are copied into the system folder
    STEP_DELETE_FILES,          // driver files are deleted from the system folder
    STEP_REGISTER_WINDRIVER,    // the WinDriver registration tool installs the driver
    STEP_UNREGISTER_WINDRIVER,  // ... or uninstalls it
    STEP_REGISTER_COM,          // the model's COM servers are registered
    STEP_UNREGISTER_COM,        // ... or unregistered
};

struct DriverRun {
    int reboot = 0;                     // 1 once a package tool asked for a restart; never cleared
    DriverStep failedStep = STEP_NONE;  // the first step that failed
    bool hasExitCode = false;           // the installer ran and its exit code reports the failure
    DWORD exitCode = 0;
    DWORD error = 0;                    // otherwise the Windows error that stopped the step, or 0

    // Called as each step begins, when set.
    void (*onStep)(void* context, int modelId, DriverStep step) = nullptr;
    void* context = nullptr;

    // Announces `step` of model `modelId`.
    void Begin(int modelId, DriverStep step);
    // Records `step` as failed with Windows error `code` unless an earlier step failed; false.
    bool Fail(DriverStep step, DWORD code);
    // Records `step` as failed with the installer's `code` unless an earlier step failed; false.
    bool FailWithExitCode(DriverStep step, DWORD code);
};

// The status line while `step` of the model `modelName` runs: "Installing Teller Scan
// drivers...".
std::string DriverStepText(DriverStep step, const char* modelName);

// What became of one model: "installed" or "removed" when `ok`, otherwise what failed, as
// "failed while installing the driver package: the driver package installer ended with exit
// code 0x80010000 (1 package(s) could not be installed)"; a Windows error reads "error 2 (<the
// system's text>)", an HRESULT "error 0x80040201".
std::string DriverRunOutcome(const DriverRun& run, bool ok, bool install);

// The meaning of the driver package installer's exit code: its counts of packages that could
// not be installed (or removed), that were only copied to the driver store, and that were
// installed (or removed), as "1 package(s) could not be installed, 2 installed".
std::string DpinstExitMeaning(DWORD exitCode, bool uninstall);
