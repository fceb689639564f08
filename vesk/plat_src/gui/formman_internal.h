// The forms module record and the helpers the form manager's files share:
// the lifecycle and loop (formman.cpp), dispatching and focus
// (formman_dispatch.cpp) and the window's messages (formman_window.cpp).
#pragma once

#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/host/host.h"

// The forms module record, under the globals key 0xF000.
struct FormsGlobals {
    Node forms;              // open forms; the front is the top form
    Form* loading;           // the form GUI_FormLoad is running
    uint32_t nextForm;       // set by GUI_FormGoto, 0 for none
    Rect screen;             // the window's client area at the last opening
    int16_t originX, originY;
    int16_t frameWidth, frameHeight;
    int16_t scale;
    FourCC prevKind;
    int16_t prevMarginX, prevMarginY;
    int16_t depthCounter;
    uint8_t exitFlag;
    uint8_t tracking;
    int16_t penX, penY;
    uint8_t penDown;
    uint8_t windowReady;
    uint32_t capsLockCount;
    uint8_t noSound;
    uint32_t caretTick;

    // Keyboard state the window's key messages keep.
    uint8_t shiftDown, ctrlDown;
    uint8_t keyTracing;
    uint8_t suspended;
    // A pen up that arrived while a tracking loop ran, delivered at the
    // next timer tick.
    uint8_t penUpKept;
    int16_t keptPenX, keptPenY;
};

// The record, or null when the module is not started.
FormsGlobals* formman_globals();

// The top form (the front of the list), or null.
Form* formman_top(FormsGlobals* g);

// The form's handler as its typed pointer.
inline FormHandler formman_handler(const Form* form) {
    return reinterpret_cast<FormHandler>(form->handler);
}

// True when the object is neither hidden by its layout or tab page nor
// marked not usable.
inline bool formman_shown(const FormObject* o) {
    return !(o->flags & (objHiddenByLayout | objNotUsable));
}

// How the form names an object in its focus fields: its tag, else its id.
inline uint32_t formman_object_key(const FormObject* o) {
    return o->tag ? o->tag : static_cast<uint32_t>(static_cast<int32_t>(o->id));
}

// The object named by a focus field, or null for kGuiNoFocus.
FormObject* formman_object(Form* form, uint32_t key);

// Runs the window's message handler's pen-down reaction on the top form.
void formman_pen_down(FormsGlobals* g, int16_t x, int16_t y);

// The window's message handler (installed with the host).
void formman_window_message(const HostWindowMessage& msg, void* context);

// Lays every open form out again for the window's current size and marks
// each resized.
void formman_resize_all(FormsGlobals* g);

// Notification callbacks: registered by the start, removed by the stop.
void formman_notify_register();
void formman_notify_unregister();

// Ticks every 100 ms when a form sets no interval of its own.
constexpr int32_t kFormDefaultInterval = 100;

// Starts the tick timer at the interval of form (the default for none).
void formman_arm_timer(const Form* form);

// One tick of a form with an interval: the time-out countdown, then
// handler message 0 with the pen position.
void formman_tick(FormsGlobals* g, Form* form);

// Activates an object as Enter or its accelerator would (click, toggles,
// focus, handler message 8, action, modal button result).
void formman_activate(Form* form, FourCC* result, FormObject* obj);
