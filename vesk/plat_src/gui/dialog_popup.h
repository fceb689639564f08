// Popup dialogs: an already opened form run as a modal dialog whose
// controls are bound to the application's variables. The controls are
// filled from the variables before the dialog runs and, unless it ends with
// CANC, the variables are filled from the controls afterwards. The bindings
// are read twice and kept nowhere. Single-threaded.
#pragma once

#include "vesk/common/vesk_types.h"
#include "vesk/plat_src/gui/forms.h"

// Binding tags. "control" is an object id or tag (GUI_ObjectFind); a null
// variable pointer skips the entry, and a control that does not exist is
// skipped when storing.
enum : uint32_t {
    popValue32 = 1,   // control; int32_t*: value (the low 16 bits shown) <-> variable
    popValue16 = 2,   // control; int16_t*
    popValue8 = 3,    // control; int8_t*
    popSetValue = 4,  // control; value: shown only
    popList32 = 5,    // list; trigger; int32_t* index: selection and trigger label
    popList16 = 6,    // list; trigger; int16_t*
    popList8 = 7,     // list; trigger; int8_t*
    popEquals32 = 11, // control; int32_t*; constant: checked when equal, stores it when checked
    popEquals16 = 12,
    popEquals8 = 13,
    popMaskSet32 = 21, // control; int32_t*; mask: checked when any mask bit is set
    popMaskSet16 = 22,
    popMaskSet8 = 23,
    popMaskClear32 = 31, // control; int32_t*; mask: checked when no mask bit is set
    popMaskClear16 = 32,
    popMaskClear8 = 33,
    popBits32 = 41, // control; int32_t*; shift; width: a bit field as the value
    popBits16 = 42,
    popBits8 = 43,
    popText = 51,     // control; char* buffer of the control's maximum length + 1
    popSetText = 52,  // control; const char*: shown only
    popNumber32 = 53, // control; int32_t*: as decimal text
    popNumber16 = 54,
    popNumber8 = 55,
    popSetNumber = 56, // control; number: shown only
    popDecimal = 57,   // control; double*: as text of at most 20 characters
    popHandler = 60,   // FormHandler of the run
    popContext = 61,   // its context
    popInterval = 62,  // tick interval in ms, used when >= 0
    popRunFlags = 63,  // run flags
    popBitSet32 = 68,  // CLST; uint32_t*: item i checked <-> bit i
    popBitSet16 = 69,
    popBitSet8 = 70,
    popFlags32 = 71, // CLST; int32_t array: item i checked <-> element i non-zero
    popFlags16 = 72,
    popFlags8 = 73,
    popColour = 74,   // control; uint32_t* 0x00RRGGBB
    popDate = 75,     // control; uint32_t* seconds
    popTime = 76,     // control; uint32_t* seconds
    popVisible = 200, // control; flag: 0 hides the control, anything else shows it
};

// One binding: a tag and up to four values.
struct PopupBinding {
    uint32_t tag;
    uintptr_t values[4];
    template <class... V>
    constexpr PopupBinding(uint32_t t, V... v) : tag(t), values{vesk_slot(v)...} {
        static_assert(sizeof...(V) <= 4, "a binding takes at most four values");
    }
};

// The bindings; a 0 tag inside the list ends it.
using PopupBindings = std::initializer_list<PopupBinding>;

// Fills the bound controls, runs the form with GUI_FormRun (run flags,
// handler, context and interval from tags 60-63) and, when the result is
// not CANC, stores every binding. Returns the form's result. A tag that is
// not one of the above writes "GUI_DialogPopup: Bad parameters
// (non-longword aligned tag?)" on REPO and returns errGuiBadParams at once,
// before anything is filled or shown; a null form returns ERR!. The caller
// keeps the form and closes it.
FourCC GUI_DialogPopup(Form* form, PopupBindings bindings);
