// CheckScannerDrivers: the models the driver dialog offers, asked as its status columns ask
// them (device detection, then the model's driver generations).
#include "checks.h"

#include <string.h>

#include "scanner_models.h"

std::vector<ScannerState> ReadScannerStates()
{
    std::vector<ScannerState> states;
    for (const DialogModelEntry* entry = g_dialogModels; entry->modelId != -1; ++entry) {
        ScannerState state = {ModelName(entry->modelId), ModelIsDeviceConnected(entry->modelId), ""};
        // The driver is asked about only for a model that is attached: nothing else is judged.
        if (state.attached)
            state.driverStatus = DriverStatusText(entry->modelId);
        states.push_back(state);
    }
    return states;
}

CheckResult JudgeScannerStates(const std::vector<ScannerState>& states)
{
    std::vector<std::string> problems;
    std::vector<std::string> fine;
    for (const ScannerState& state : states) {
        if (!state.attached)
            continue;
        if (strcmp(state.driverStatus, "Installed") == 0)
            fine.push_back(state.name);
        else
            problems.push_back(std::string(state.name) + " is attached, its driver: " + state.driverStatus);
    }
    if (problems.empty() && fine.empty())
        return {CheckState::Ok, "No scanner is attached."};
    if (problems.empty()) {
        std::string finding;
        for (size_t i = 0; i < fine.size(); ++i)
            finding += (i ? ", " : "") + fine[i];
        return {CheckState::Ok, finding + (fine.size() == 1 ? " is" : " are") + " attached with the driver installed."};
    }
    std::string finding;
    for (size_t i = 0; i < problems.size(); ++i)
        finding += (i ? "; " : "") + problems[i];
    return {CheckState::NeedsRepair, finding + "."};
}

CheckResult CheckScannerDrivers()
{
    return JudgeScannerStates(ReadScannerStates());
}
