// Helpers shared by the form parser, the re-layout operations and the
// controls.
#pragma once

#include "vesk/plat_src/gui/forms.h"

// Allocates an object, appends it to the form's list in resource order
// and sets its owner; 0 or the allocator's error.
Err gui_object_new(Form* form, FormObject** out);

// The form's object with this creation index, or null.
FormObject* gui_object_by_index(Form* form, int16_t index);

// Frees the object's texts and clears its accelerator.
void gui_object_free_texts(FormObject* obj);

// The title bar's height for the form.
int16_t gui_title_height(const Form* form);

// Shrinks a modal form that is at least 240 x 200 units to exactly that,
// centred in the parent.
void gui_modal_cap(Form* form, const Rect& parent);

// Deletes each "&" of a button label in place and makes the character
// after the last one (folded by gui_fold_case) the object's accelerator,
// at its position in the shortened label. Clears the accelerator first, so
// a label without "&" leaves the object with none.
void gui_scan_accelerator(FormObject* obj, char* text);
