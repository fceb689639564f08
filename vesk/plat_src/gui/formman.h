// The form manager: a stack of open forms drawn into the main window, one
// modal event loop per form, the per-form application handler, the event
// queue seen through the key map, focus movement, pen input and the main
// window's messages.
//
// GUI_FormLoad opens a form from its resource, runs its loop until the form
// has a result, closes it and returns the result; handlers may load further
// forms from inside their own loop (they nest on the one thread). The
// module's record lives under the globals key 0xF000 and is created by the
// input module's start (GUI_FormsStart). Single-threaded.
#pragma once

#include "vesk/common/vesk_types.h"
#include "vesk/plat_src/controls/event.h"
#include "vesk/plat_src/gui/forms.h"

constexpr uint32_t kFormsGlobalsKey = 0xF000;

// Error codes of the form manager.
constexpr Err errFormNoSurface = 0xF080;

// Run flag: a pen down outside the form ends it with the Escp tag, or OUTS.
constexpr uint32_t runOutsideEnds = 0x40000000;

// Tags of GUI_FormLoad and GUI_FormRun.
constexpr uint32_t formTagRunFlags = 1;  // added (bitwise or) to the run flags
constexpr uint32_t formTagHandler = 2;   // the FormHandler
constexpr uint32_t formTagContext = 3;   // the handler's context
constexpr uint32_t formTagInterval = 4;  // tick interval in ms (-1: none)

// Handler messages.
enum : int16_t {
    formMsgTick = 0,
    formMsgEnterLoop = 2,
    formMsgDrawn = 3,
    formMsgClosing = 4,
    formMsgPenDown = 5,
    formMsgPenUp = 6,
    formMsgPenMove = 7,
    formMsgControl = 8,
    formMsgEvent = 9,
    formMsgMenu = 10,
    formMsgVolumes = 11,
    formMsgResized = 12,
    formMsgDragValue = 13, // tag, control, kind, pen x, pen y
    formMsgFocusMove = 14,
    formMsgFocusNone = 15,
};

// handler(form tag, form, context, pointer, message, a, b, c, d, e): a
// non-zero result means handled (for message 4: a veto). The pointer is the
// form's result variable. Messages with more than three arguments (8, 13)
// pass the rest in d and e; unused ones are 0.
using FormHandler = int16_t (*)(FourCC formTag, Form* form, uintptr_t context, void* pointer,
                                int16_t message, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                                intptr_t e);

// Creates the module record (depth counter 1, scale 512), subscribes to the
// display, card and power notifications and takes over the main window's
// messages. Starting twice does nothing. 0 or the allocator's error.
Err GUI_FormsStart();
// Closes every open form and frees the record; the window's messages go
// back to being dropped. Safe when not started.
void GUI_FormsStop();

// Opens, runs and closes the form, then every form named by GUI_FormGoto in
// turn. id: a number or a four-letter name. Tags: formTag*. The result of
// the last form run, or STOP when the first cannot be opened.
FourCC GUI_FormLoad(uint32_t id, TagList tags = {});

// Opens a form: parses, fits (or takes from the layout cache), draws it and
// initialises its controls; it becomes the top form. argMode < 0 formats
// every MESS text with the eight arguments (null: all 0). 0; 0xFFFF when
// the resource does not exist; errFormNoSurface; the parser's or
// allocator's error; 0xF001 when the module is not started. On failure
// *out is null and nothing stays open.
Err GUI_FormOpen(Form** out, uint32_t id, int16_t argMode, FourCC type,
                 const uintptr_t args[8] = nullptr);

// Runs the form's loop until it has a result. The result; ERR! for a null
// form or when the module is not started.
FourCC GUI_FormRun(Form* form, TagList tags = {});

// Closes the form held by *var (restoring or redrawing what lies below) and
// clears the variable. Returns 0.
Err GUI_FormClose(Form** var);

// Ends the current form with STOP; GUI_FormLoad opens this one next.
// 0, or 0xF001 when the module is not started.
Err GUI_FormGoto(uint32_t id);

// Sends one event through the form's built-in processing. True when handled.
bool GUI_FormDispatchEvent(Form* form, FourCC* result, uint32_t event, bool enterActivates,
                           bool handlerFirst);

// which: 0 keyboard focus, 1 text focus, 2 key-map tag. For 0 and 1 the old
// and the new object are redrawn. kGuiNoFocus clears the focus.
void GUI_FormSetFocus(Form* form, int16_t which, uint32_t tagOrId);

// The open form with this id or tag; -1: the bottom-most drawn form; 0: the
// top form. Null when there is none.
Form* GUI_FormFind(int32_t idOrTag);

// The top form's id (its tag when the id is 0), or 0.
uint32_t GUI_FormGetActive();
// The form's rectangle and title (null: the top form).
Rect GUI_FormGetBounds(Form* form);
const char* GUI_FormGetTitle(Form* form);
// Replaces the form's title with a copy of the first length bytes of title
// (length < 0: up to its NUL); the frame is drawn again with it. Nothing
// when title is null or memory is short.
void GUI_FormSetTitle(Form* form, const char* title, int32_t length = -1);

// Queues an event. 0, 0xFA80 when the queue is full, 0xFA03 when the key
// module is not started.
Err GUI_EventPost(uint32_t type, uint32_t param1, uint32_t param2, int16_t source);
// Takes an event translated through the key map under keyMapTag (0: the top
// form's); params (optional) receives its two parameters. The pseudo tag
// $RAW reads the last posted event whole and untranslated and leaves the
// queue alone. mode is reserved (pass 0). 0; 0xFA81 when empty; 0xFA82
// when translated to nothing; 0xFA03 when the key module is not started.
Err GUI_EventGet(uint32_t* type, uint32_t* params, int16_t mode, FourCC keyMapTag);

// 5 when the application must end, else 1.
int16_t GUI_AppState();

// ---- Services the controls and dialogs build on -------------------------

// Calls the form's handler (0 without one) with the form's result variable.
int16_t GUI_FormSendMessage(Form* form, int16_t message, intptr_t a = 0, intptr_t b = 0,
                            intptr_t c = 0, intptr_t d = 0, intptr_t e = 0);

// Runs the action of a menu command (handler message 10 first).
void GUI_FormMenuCommand(Form* form, FourCC command);

// Handles every pending host message (window messages, timers) once.
// True when anything was pending.
bool GUI_PumpMessages();

// Raise and lower the tracking counter: while it is non-zero the window's
// pen messages and ticks are left to the tracking loop.
void GUI_TrackingBegin();
void GUI_TrackingEnd();

// The last pen position relative to the top form and whether it is down.
bool GUI_PenState(int16_t* x, int16_t* y);

// Plays the click unless sounds are off (silent: the control is Slnt).
void GUI_PlayClick(bool silent = false);

// Shows the surface's area in the window (form coordinates of the form).
void GUI_FormPresent(Form* form, const Rect& area);

// Redraws the visible stack: the top-most drawn form that covers the whole
// window and every drawn form above it, with frames.
void GUI_FormRedrawBelow();

// The lines a mouse-wheel event asks for: negative for "WUP1".."WUP9",
// positive for "WDN1".."WDN9", 0 for any other event.
int16_t GUI_WheelLines(uint32_t event);

// Restarts the caret blink (the caret shows at once). Returns the text-focus
// field when it was drawn with its caret, else null.
FormObject* GUI_CaretReset(Form* form);
