// Alerts: small modal forms from ALRT resources with an icon and a sound by
// kind, a title, a message that may carry up to eight formatted arguments,
// and a row of buttons. Showing one returns the index of the button pressed.
//
// An alert exists only during its call: it is opened, run and closed by
// the form manager inside GUI_Alert. Single-threaded.
#pragma once

#include "vesk/common/vesk_types.h"

// Shows the alert (a number or a four-letter name) and waits for the user.
// Enter and SLCT press the focused button (initially the Dflt button),
// Escape and BACK the Escp button, and a button's accelerator presses it.
// Returns the index of the pressed button (0 for the first), another result
// of the form (for example STOP when the program is ending) unchanged, or -1
// when the alert cannot be opened (nothing is shown then).
int32_t GUI_Alert(uint32_t id);

// As GUI_Alert, but the text of every MESS object is first used as a format
// for the library's formatter with args (eight slots, missing ones read 0).
// Such alerts are never looked up in or stored to the layout cache. unused
// is kept for the callers' sake; they pass 0.
int32_t GUI_AlertCustomV(uint32_t id, uint32_t unused, const uintptr_t args[8]);

// The same with up to eight arguments of any integer or pointer type
// (texts for %s, numbers for %hd, %ld, ...).
template <class... A> int32_t GUI_AlertCustom(uint32_t id, uint32_t unused, A... args) {
    static_assert(sizeof...(A) <= 8, "an alert takes at most eight arguments");
    uintptr_t slots[8] = {vesk_slot(args)...};
    return GUI_AlertCustomV(id, unused, slots);
}
