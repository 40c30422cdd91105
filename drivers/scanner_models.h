// The supported cheque-scanner models: a static table of model records, each pointing to the
// model's table of seven handler operations, the dispatchers the driver dialog and the package
// installer call by model id, and the two status texts of the dialog.
#pragma once

#include "driver_run.h"
#include "removal_list.h"

enum ScannerModelId {
    MODEL_SIMULATOR = 0,
    MODEL_TELLER_SCAN = 1,
    MODEL_CANON = 2,
    MODEL_RDM = 3,
    MODEL_PANINI = 4,
    MODEL_VELSCAN = 5,
    MODEL_EPSON = 6,
    MODEL_SB500 = 7,
};

const int kScannerModelCount = 8;

// Generation bits: which of a model's driver generations an operation concerns.
const unsigned DRIVER_LEGACY = 1;
const unsigned DRIVER_CURRENT = 2;
const unsigned DRIVER_ALL_GENERATIONS = DRIVER_LEGACY | DRIVER_CURRENT;

// The operation code the package installer passes to UseSilentInstall.
const int SILENT_INSTALL_OPERATION = 2;

// A model's operations; any may be null, and the dispatchers then give the fixed result noted.
// `run` is the caller's report of an install or removal: its reboot flag is set to 1 when the
// package tool asks for a restart (and never cleared), each step is announced as it begins,
// and the first step that fails is recorded with its cause.
struct ScannerHandlers {
    // 0: adds the model's driver traces to `list` and returns the new head; only registry keys
    //    when `registryOnly`. Absent: the list unchanged.
    RemovalList (*collectRemovals)(RemovalList list, bool registryOnly, unsigned generations);
    // 1: whether the model's package is in the INF store; only the model's own slot 4 calls it.
    bool (*findPackageInInfStore)(unsigned generations);
    // 2: uninstalls the model's driver package. Absent: false.
    bool (*removeDriver)(unsigned generations, DriverRun& run);
    // 3: installs the model's driver package. Absent: false.
    bool (*installDriver)(DriverRun& run);
    // 4: whether the driver of one generation (one bit) is installed. Absent: false.
    bool (*isDriverInstalled)(unsigned generation);
    // 5: whether a device of the model is attached. Absent: false.
    bool (*isDeviceConnected)();
    // 6: whether the package installer runs silently; `osVersion` is major * 100 + minor.
    //    Absent: true.
    bool (*useSilentInstall)(int operation, unsigned osVersion);
};

struct ScannerModel {
    int id;                            // equals the record's index; -1 ends the table
    const ScannerHandlers* handlers;   // null for models no operation is applied to
    const char* name;                  // display name
    const char* key;                   // short lower-case key
};

// The eight models in id order, then the end record {-1}.
extern const ScannerModel g_scannerModels[kScannerModelCount + 1];

// The models the driver dialog offers, in its row order (Teller Scan, SB500, Velscan, Panini,
// RDM, Epson), ended by model id -1. The dialog writes each entry's list-view row.
struct DialogModelEntry {
    int modelId;
    int row;
};
extern DialogModelEntry g_dialogModels[7];

// The display name of a model, "?" for an unknown id.
const char* ModelName(int id);

// Dispatchers: each looks the model up by id and gives the absent-slot result for an unknown
// id or an empty slot.
RemovalList ModelCollectRemovals(int id, bool registryOnly, unsigned generations,
                                 RemovalList list);
// `run` may be null when the caller needs no report.
bool ModelRemoveDriver(int id, unsigned generations, DriverRun* run);
bool ModelInstallDriver(int id, DriverRun* run);
bool ModelIsDriverInstalled(int id, unsigned generation);
bool ModelIsDeviceConnected(int id);
bool ModelUseSilentInstall(int id, int operation, unsigned osVersion);

// "Not Installed", "Installed", "Error (old)" or "Needs Re-install" from the model's answers
// for its legacy and current driver generation.
const char* DriverStatusText(int id);

// "Connected" or "Not Connected".
const char* DeviceStatusText(int id);
