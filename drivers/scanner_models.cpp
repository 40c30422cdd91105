// The model table, its dispatchers and the status texts.
#include "scanner_models.h"

#include "model_handlers.h"

// The lookups below read the row at index id, so each row must sit at the index equal to its model
// id; the last row, with id -1, lies outside the checked range. The Simulator and Canon rows have
// no handlers, so every dispatcher gives its default for them.
const ScannerModel g_scannerModels[kScannerModelCount + 1] = {
    {MODEL_SIMULATOR, nullptr, "Simulator", "simulate"},
    {MODEL_TELLER_SCAN, &g_tellerScanHandlers, "Teller Scan", "dcc"},
    {MODEL_CANON, nullptr, "Canon", "canon"},
    {MODEL_RDM, &g_rdmHandlers, "RDM", "rdm"},
    {MODEL_PANINI, &g_paniniHandlers, "Panini", "panini"},
    {MODEL_VELSCAN, &g_velscanHandlers, "Velscan", "velscan"},
    {MODEL_EPSON, &g_epsonHandlers, "Epson", "epson"},
    {MODEL_SB500, &g_sb500Handlers, "SB500", "sb500"},
    {-1, nullptr, nullptr, nullptr},
};

// The list ends with a row of -1 values.
DialogModelEntry g_dialogModels[7] = {
    {MODEL_TELLER_SCAN, -1}, {MODEL_SB500, -1}, {MODEL_VELSCAN, -1}, {MODEL_PANINI, -1},
    {MODEL_RDM, -1},         {MODEL_EPSON, -1}, {-1, -1},
};

namespace {

// The handlers of model `id`, or null for an unknown id.
const ScannerHandlers* HandlersOf(int id)
{
    // The upper bound excludes the closing row of the table.
    return id >= 0 && id < kScannerModelCount ? g_scannerModels[id].handlers : nullptr;
}

} // namespace

const char* ModelName(int id)
{
    return id >= 0 && id < kScannerModelCount ? g_scannerModels[id].name : "?";
}

RemovalList ModelCollectRemovals(int id, bool registryOnly, unsigned generations,
                                 RemovalList list)
{
    const ScannerHandlers* handlers = HandlersOf(id);
    // An unknown model or one without a collector leaves the list as it was passed in.
    return handlers && handlers->collectRemovals
               ? handlers->collectRemovals(list, registryOnly, generations)
               : list;
}

bool ModelRemoveDriver(int id, unsigned generations, DriverRun* run)
{
    const ScannerHandlers* handlers = HandlersOf(id);
    // When no run is given, the handler fills this local one, and what it records is dropped.
    DriverRun unused;
    return handlers && handlers->removeDriver && handlers->removeDriver(generations, run ? *run : unused);
}

bool ModelInstallDriver(int id, DriverRun* run)
{
    const ScannerHandlers* handlers = HandlersOf(id);
    DriverRun unused;
    return handlers && handlers->installDriver && handlers->installDriver(run ? *run : unused);
}

bool ModelIsDriverInstalled(int id, unsigned generation)
{
    const ScannerHandlers* handlers = HandlersOf(id);
    return handlers && handlers->isDriverInstalled && handlers->isDriverInstalled(generation);
}

bool ModelIsDeviceConnected(int id)
{
    const ScannerHandlers* handlers = HandlersOf(id);
    return handlers && handlers->isDeviceConnected && handlers->isDeviceConnected();
}

bool ModelUseSilentInstall(int id, int operation, unsigned osVersion)
{
    const ScannerHandlers* handlers = HandlersOf(id);
    // An unknown model, or one without this handler, installs silently.
    return !handlers || !handlers->useSilentInstall
           || handlers->useSilentInstall(operation, osVersion);
}

const char* DriverStatusText(int id)
{
    const bool legacy = ModelIsDriverInstalled(id, DRIVER_LEGACY);
    const bool current = ModelIsDriverInstalled(id, DRIVER_CURRENT);
    // Only the current driver gives "Installed", neither gives "Not Installed", and only the
    // legacy one gives "Error (old)".
    if (!legacy)
        return current ? "Installed" : "Not Installed";
    if (!current)
        return "Error (old)";
    // Both drivers present gives "Needs Re-install", except for Velscan, which counts as
    // installed.
    return id == MODEL_VELSCAN ? "Installed" : "Needs Re-install";
}

const char* DeviceStatusText(int id)
{
    return ModelIsDeviceConnected(id) ? "Connected" : "Not Connected";
}
