// The handler tables of the six models the driver tools work on (model_handlers.cpp).
#pragma once

#include "scanner_models.h"

extern const ScannerHandlers g_tellerScanHandlers;
extern const ScannerHandlers g_rdmHandlers;
extern const ScannerHandlers g_paniniHandlers;
extern const ScannerHandlers g_velscanHandlers;
extern const ScannerHandlers g_epsonHandlers;
extern const ScannerHandlers g_sb500Handlers;
