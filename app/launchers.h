// Starting the outside programs the main dialog offers: the scanners' calibration programs,
// the vendor's remote-support program and the Device Manager. None of them is waited for.
#pragma once

// Starts the calibration program of main-dialog button `buttonId` (1010, 1011, 1046, 1047)
// in the Digital Check tools folder. When it cannot be started, an error box names the
// program and the system's reason, and the result is false. Other ids do nothing (true).
bool LaunchCalibrationTool(int buttonId);

// Opens the remote-support program in the install folder. False when it cannot be started;
// nothing is shown.
bool LaunchRemoteSupport();

// Opens the Device Manager in the Management Console. False when it cannot be started;
// nothing is shown.
bool LaunchDeviceManager();
