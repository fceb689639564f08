// What the record view's opening and its form handler share. Not for use
// outside the record view.
#pragma once

#include "source/safe/safe_view.h"
#include "vesk/plat_src/gui/formman.h"

// The view's form handler (signature of FormHandler); context is the
// SafeView.
int16_t SAFE_ViewHandler(FourCC formTag, Form* form, uintptr_t context, void* pointer,
                         int16_t message, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                         intptr_t e);

// Draws the store's icon at the form's top left, in the title bar, and
// shows it.
void SAFE_ViewDrawIcon(const SafeView* view);

// The side in pixels of the icon in the form's title bar (0: the bar is too
// low for one).
int16_t SAFE_ViewIconSide(const Form* form);

// Whether the record view must close now: it was asked to (a wake after a
// power-off), a wake-lock request is pending, or a suspend enciphered the
// stores meanwhile.
bool SAFE_ViewCloseRequested();
