// The progress dialog: a small box in the middle of the main window with an
// optional title bar, a line of text, a progress bar and an optional abort
// button. It is not a form: it is drawn straight onto the screen over
// whatever is there, the covered area is saved first and put back when it
// closes, and it has no event loop of its own. The caller drives it (open,
// update as often as it likes, close); only an update looks at the pen.
//
// While a box is open it is registered as the current progress dialog
// under the globals key 0xF601 unless another one already is.
// Single-threaded.
#pragma once

#include "vesk/common/strings.h"
#include "vesk/common/vesk_types.h"

struct Surface;
struct SyncProgressOps;

// Tags of GUI_DialogProgressOpen.
enum : uint32_t {
    progTagFlags = 1,          // progFlag* bits
    progTagTitle = 2,          // const char*: title text
    progTagButton = 3,         // const char*: the abort button's label
    progTagTitleId = 4,        // FourCC: the title as a tSTR name
    progTagButtonId = 5,       // FourCC: the label as a tSTR name
    progTagFont = 6,           // font of the texts; default 1
    progTagBackground = 7,     // 0x00RRGGBB; default: the forms' focus colour
    progTagTitleColour = 8,    // title bar and frames; default: the title colour
    progTagButtonColour = 9,   // button frame; default: the fill colour
    progTagPressedColour = 10, // pressed button; default: the text colour
    progTagTextColour = 11,    // text; default: the foreground colour
};

// Flags (tag 1).
constexpr uint32_t progFlagTextFlag = 0x1; // passed on to the text drawing as its flag 0x1
constexpr uint32_t progFlagCentre = 0x2;   // centre the text line over the bar
constexpr uint32_t progFlagKeepText = 0x4; // an update without a format keeps the line

// The result of an update whose abort button was pressed.
constexpr int32_t kProgressAbort = static_cast<int32_t>(FCC("ABRT"));

// One open box, allocated zero-filled from the tracking allocator by
// GUI_DialogProgressOpen and freed by GUI_DialogProgressClose.
struct ProgressDialog {
    Surface* savedBackground; // the screen under savedArea
    Surface* screen;          // the surface drawn on
    Rect box;
    Rect savedArea;         // the box and, with a title, the bar above it
    Rect button;            // width 0 without a button
    int16_t textFont;       // tag 6
    uint32_t flags;         // tag 1
    const char* titleText;  // tag 2 (the caller's text)
    FourCC titleId;         // tag 4
    const char* buttonText; // tag 3 (the caller's text)
    FourCC buttonId;        // tag 5
    uint32_t colours[5];    // background, title, button frame, pressed, text
    int16_t lineHeight;     // of the text font
    uint8_t registered;     // this box is the current progress dialog
    char buttonLabel[64];   // the label as drawn
};

// Opens and draws a box. Results: 0; 0xFFFF when the forms module is not
// started; 0xF000 when memory or the screen surface is not available;
// 0xF001 for an unknown tag (with "GUI_DialogProgressOpen: Bad parameters
// (non-longword aligned tag?)" on REPO) or a null out. On failure *out is
// null. The caller closes it with GUI_DialogProgressClose.
Err GUI_DialogProgressOpen(ProgressDialog** out, TagList tags = {});

// Shows done of total on the bar (when done >= 0 and total != 0; done
// beyond total fills the bar), the formatted line of text (at most 100
// characters; null: the line is cleared unless progFlagKeepText) and, when
// the abort button is pressed, shows it pressed until the pen is released.
// 0; kProgressAbort when the button was pressed; -1 without a dialog or
// without the forms module.
int32_t GUI_DialogProgressUpdateV(ProgressDialog* dialog, int32_t total, int32_t done,
                                  const char* format, FmtArgs args);

template <class... A>
int32_t GUI_DialogProgressUpdate(ProgressDialog* dialog, int32_t total, int32_t done,
                                 const char* format, A... args) {
    static_assert(sizeof...(A) <= 8, "a progress line takes at most eight arguments");
    const uintptr_t slots[sizeof...(A) + 1] = {vesk_slot(args)..., 0};
    return GUI_DialogProgressUpdateV(dialog, total, done, format, FmtArgs(slots, sizeof...(A)));
}

// Puts the saved screen back, frees the box, ends its registration and
// clears the variable. A null variable or box does nothing.
void GUI_DialogProgressClose(ProgressDialog** var);

// The registered current progress dialog, or null.
ProgressDialog* GUI_DialogProgressCurrent();

// Operations for SYNC_SetProgressOps that show the engine's progress in a
// box of this kind (no title, no button, the engine's text centred).
const SyncProgressOps* GUI_DialogProgressSyncOps();
