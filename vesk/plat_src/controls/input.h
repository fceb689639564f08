// The input module: it starts the form manager's record (which takes over
// the main window's messages), restores the main window's place from the
// window preferences and shows the window; when it stops it saves the place
// again and stops the form manager's record.
#pragma once

#include "vesk/common/vesk_types.h"

// Starts the forms module record (GUI_FormsStart), then moves and sizes the
// main window from the window preferences when they are plausible and shows
// it. 0, or the error of starting the forms record; without a main window
// only the record is started.
Err GUI_InputStart();

// Writes the main window's outer rectangle to the window preferences, then
// stops the forms module record. Safe when not started.
void GUI_InputStop();
