/*
 * Starts and stops the input layer around the form manager: starting brings up the forms record
 * first, then places and shows the main window from saved preferences; stopping saves the window's
 * rectangle before the forms record goes.
 */
#include "vesk/plat_src/controls/input.h"

#include "vesk/plat_src/controls/prefs.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/host/host.h"

Err GUI_InputStart() {
    if (Err err = GUI_FormsStart()) return err;
    Host& host = HOST();
    if (!host.has_window()) return 0;
    Rect place;
    // When no saved place is loaded, the window keeps the host's own placement.
    if (PREF_WindowLoad(&place)) host.move_window(place.left, place.top, place.width, place.height);
    host.show_window(true);
    return 0;
}

void GUI_InputStop() {
    Host& host = HOST();
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (host.has_window() && host.window_rect(&x, &y, &w, &h))
        PREF_WindowSave(Rect{static_cast<int16_t>(x), static_cast<int16_t>(y),
                             static_cast<int16_t>(w), static_cast<int16_t>(h)});
    GUI_FormsStop();
}
