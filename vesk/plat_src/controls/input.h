// The input module: it restores the main window's place from the window
// preferences, shows the window, and saves the place again when it stops.
// The form manager's record joins this module when the form manager exists.
#pragma once

#include "vesk/common/vesk_types.h"

// Moves and sizes the main window from the window preferences when they are
// plausible, then shows it. 0; without a main window nothing is done.
Err GUI_InputStart();

// Writes the main window's outer rectangle to the window preferences.
void GUI_InputStop();
