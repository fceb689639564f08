/*
 * Binds a form's controls to caller variables for one modal run. GUI_DialogPopup checks every tag
 * and collects the run-parameter tags. walk then fills each control from its variable, GUI_FormRun
 * runs the form, and unless the result is CANC a second walk stores the controls back into the
 * variables. Integer variables are read and written at 32, 16 or 8 bits according to the tag's
 * position in its group. The same list drives both walks, so when two entries bind one variable
 * the later one writes last.
 */
#include "vesk/plat_src/gui/dialog_popup.h"

#include "vesk/common/errors.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Cap on the characters shown for a double; the buffer has 8 spare bytes beyond it, and snprintf
// cuts anything longer than the buffer anyway.
constexpr int32_t kDecimalTextMax = 20;
// Room for any int32_t as decimal text: "-2147483648" is 11 characters plus the terminator.
constexpr int32_t kNumberTextSize = 12;

// What one binding does before and after the run.
enum class Phase { fill, store };

// The width in bytes of the variable a tag binds, from its position in
// its group of three (32, 16, 8 bits).
int variable_bytes(uint32_t tag, uint32_t first) {
    // Example: popValue16 (2) minus popValue32 (1) gives index 1, so 2 bytes; tag must lie in
    // first..first+2.
    static constexpr int kBytes[3] = {4, 2, 1};
    return kBytes[tag - first];
}

// 16- and 8-bit variables are sign-extended to int32_t; any width other than 4 or 2 is read as one
// byte.
int32_t read_var(uintptr_t ptr, int bytes) {
    switch (bytes) {
    case 4:
        return *reinterpret_cast<const int32_t*>(ptr);
    case 2:
        return *reinterpret_cast<const int16_t*>(ptr);
    default:
        return *reinterpret_cast<const int8_t*>(ptr);
    }
}

// The value is truncated to the variable's width; e.g. 300 written to an 8-bit variable becomes
// 44.
void write_var(uintptr_t ptr, int bytes, int32_t value) {
    switch (bytes) {
    case 4:
        *reinterpret_cast<int32_t*>(ptr) = value;
        break;
    case 2:
        *reinterpret_cast<int16_t*>(ptr) = static_cast<int16_t>(value);
        break;
    default:
        *reinterpret_cast<int8_t*>(ptr) = static_cast<int8_t>(value);
        break;
    }
}

// The value as a variable of that width holds it.
int32_t narrow(int32_t value, int bytes) {
    // Makes a constant comparable with read_var's sign-extended result: for popEquals8 with
    // constant 255, narrow gives -1, which matches a stored byte 0xFF.
    if (bytes == 2) return static_cast<int16_t>(value);
    if (bytes == 1) return static_cast<int8_t>(value);
    return value;
}

uint32_t bit_mask(uint32_t width) {
    // Shifting a 32-bit 1 by 32 or more is undefined in C++, so widths of 32 and up give the full
    // mask; width 3 gives 0x7.
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

bool known_tag(uint32_t tag) {
    // Each accepted tag range is listed here, so values such as 8-10, 58-59 or 64-67 are rejected.
    auto in = [tag](uint32_t first, uint32_t last) { return tag >= first && tag <= last; };
    return in(popValue32, popList8) || in(popEquals32, popEquals8) ||
           in(popMaskSet32, popMaskSet8) || in(popMaskClear32, popMaskClear8) ||
           in(popBits32, popBits8) || in(popText, popDecimal) || in(popHandler, popRunFlags) ||
           in(popBitSet32, popTime) || tag == popVisible;
}

void set_number_text(FormObject* obj, int32_t value) {
    char text[kNumberTextSize];
    STR_FromInt(text, value);
    GUI_ControlSetText(obj, 0, text);
}

// Selection and trigger label of a list binding.
void bind_list(Form* form, const PopupBinding& b, Phase phase) {
    // values[0] is the list, values[1] the trigger and values[2] the variable address; a null
    // variable skips both phases.
    const uintptr_t var = b.values[2];
    if (var == 0) return;
    const int bytes = variable_bytes(b.tag, popList32);
    FormObject* list = GUI_ObjectFind(form, static_cast<uint32_t>(b.values[0]));
    if (list == nullptr) return;
    if (phase == Phase::store) {
        write_var(var, bytes, GUI_ControlGetValue(list));
        return;
    }
    // The selection is set from any index, but the trigger label is copied only when the index is
    // within 0..textCount-1 and that text is non-null.
    const int32_t index = read_var(var, bytes);
    GUI_ControlSetValue(list, index);
    FormObject* trigger = GUI_ObjectFind(form, static_cast<uint32_t>(b.values[1]));
    if (trigger != nullptr && index >= 0 && index < list->textCount && list->texts[index])
        GUI_ControlSetText(trigger, 0, list->texts[index]);
}

// The check marks of a CLST from a bit set or an array of flags.
void bind_checks(FormObject* obj, const PopupBinding& b, Phase phase) {
    // For a bit set this is one word; for a flag array it is the first of textCount elements.
    const uintptr_t var = b.values[1];
    const int16_t count = obj->textCount;
    if (obj->itemFlags == nullptr || count <= 0) return;
    // Tags 68-70 are bit sets and 71-73 flag arrays; walk sends only 68-73 here.
    const bool bitSet = b.tag <= popBitSet8;
    const int bytes = variable_bytes(b.tag, bitSet ? popBitSet32 : popFlags32);
    const int32_t bits = bytes * 8;
    if (phase == Phase::fill) {
        // Last item first, as the list is walked when it is filled, then
        // one redraw for all of them.
        for (int32_t i = count - 1; i >= 0; --i) {
            bool checked;
            // Items at or past the variable's bit count come out unchecked; with an 8-bit set,
            // items 8 and up are cleared.
            if (bitSet)
                checked =
                    i < bits && ((static_cast<uint32_t>(read_var(var, bytes)) >> i) & 1u) != 0;
            else
                checked = read_var(var + static_cast<uintptr_t>(i) * bytes, bytes) != 0;
            obj->itemFlags[i] = checked ? 1 : 0;
        }
        GUI_ControlDraw(obj);
        return;
    }
    if (bitSet) {
        // Starting from the current word keeps the bits that no item covers.
        uint32_t set = static_cast<uint32_t>(read_var(var, bytes));
        for (int32_t i = 0; i < count && i < bits; ++i) {
            if (obj->itemFlags[i] != 0)
                set |= 1u << i;
            else
                set &= ~(1u << i);
        }
        write_var(var, bytes, static_cast<int32_t>(set));
    } else {
        // Exactly textCount elements are written, so the array must hold at least that many.
        for (int32_t i = 0; i < count; ++i)
            write_var(var + static_cast<uintptr_t>(i) * bytes, bytes,
                      obj->itemFlags[i] != 0 ? 1 : 0);
    }
}

// Tags 1-57 and 74-76 on a control found by id or tag.
void bind_value(FormObject* obj, const PopupBinding& b, Phase phase) {
    // values[1] is the variable address; values[2] and values[3] carry the tag's constant, mask,
    // or shift and width.
    const uintptr_t var = b.values[1];
    const uint32_t tag = b.tag;
    const bool fill = phase == Phase::fill;
    if (tag >= popValue32 && tag <= popValue8) {
        const int bytes = variable_bytes(tag, popValue32);
        if (fill)
            GUI_ControlSetValue(obj, static_cast<int16_t>(read_var(var, bytes)));
        else
            write_var(var, bytes, GUI_ControlGetValue(obj));
    } else if (tag >= popEquals32 && tag <= popEquals8) {
        const int bytes = variable_bytes(tag, popEquals32);
        const int32_t constant = narrow(static_cast<int32_t>(b.values[2]), bytes);
        if (fill)
            GUI_ControlSetValue(obj, read_var(var, bytes) == constant ? 1 : 0);
        else if (GUI_ControlGetValue(obj) != 0)
            write_var(var, bytes, constant);
    } else if ((tag >= popMaskSet32 && tag <= popMaskSet8) ||
               (tag >= popMaskClear32 && tag <= popMaskClear8)) {
        // MaskSet tags check on any bit set, MaskClear on none; whenSet flips both the test and
        // which way the store changes the bits.
        const bool whenSet = tag <= popMaskSet8;
        const int bytes = variable_bytes(tag, whenSet ? popMaskSet32 : popMaskClear32);
        const uint32_t mask = static_cast<uint32_t>(b.values[2]);
        const uint32_t value = static_cast<uint32_t>(read_var(var, bytes));
        if (fill) {
            const bool any = (value & mask) != 0;
            GUI_ControlSetValue(obj, any == whenSet ? 1 : 0);
        } else {
            const bool checked = GUI_ControlGetValue(obj) != 0;
            // Example: MaskClear with mask 0x4 and the control checked gives setBits false, so bit
            // 2 is cleared.
            const bool setBits = checked == whenSet;
            write_var(var, bytes, static_cast<int32_t>(setBits ? value | mask : value & ~mask));
        }
    } else if (tag >= popBits32 && tag <= popBits8) {
        const int bytes = variable_bytes(tag, popBits32);
        // The shift is taken mod 32. Example: shift 4, width 3, variable 0x5A: fill shows
        // (0x5A>>4)&7 = 5; storing 2 gives (0x5A & ~0x70) | 0x20 = 0x2A.
        const uint32_t shift = static_cast<uint32_t>(b.values[2]) & 31u;
        const uint32_t mask = bit_mask(static_cast<uint32_t>(b.values[3]));
        const uint32_t value = static_cast<uint32_t>(read_var(var, bytes));
        if (fill) {
            GUI_ControlSetValue(obj, static_cast<int32_t>((value >> shift) & mask));
        } else {
            const uint32_t field = static_cast<uint32_t>(GUI_ControlGetValue(obj)) & mask;
            write_var(var, bytes,
                      static_cast<int32_t>((value & ~(mask << shift)) | (field << shift)));
        }
    } else if (tag == popText) {
        char* buffer = reinterpret_cast<char*>(var);
        if (fill) {
            GUI_ControlSetText(obj, 0, buffer);
        } else {
            // The limit passed is maximum + 1, matching the buffer size the header requires; a
            // maximum of 0 or less passes 1.
            const int32_t room = obj->maximum > 0 ? obj->maximum : 0;
            STR_CopyN(buffer, GUI_ControlText(obj), room + 1);
        }
    } else if (tag >= popNumber32 && tag <= popNumber8) {
        const int bytes = variable_bytes(tag, popNumber32);
        if (fill)
            set_number_text(obj, read_var(var, bytes));
        else
            write_var(var, bytes, STR_ToInt(GUI_ControlText(obj)));
    } else if (tag == popDecimal) {
        double* number = reinterpret_cast<double*>(var);
        if (fill) {
            char text[kDecimalTextMax + 8];
            // Up to 15 significant digits; the text is then cut to at most 20 characters.
            std::snprintf(text, sizeof text, "%.15g", *number);
            text[kDecimalTextMax] = '\0';
            GUI_ControlSetText(obj, 0, text);
        } else {
            char* end = nullptr;
            const double parsed = std::strtod(GUI_ControlText(obj), &end);
            *number = end == GUI_ControlText(obj) ? 0.0 : parsed;
        }
    } else if (tag == popColour) {
        auto* colour = reinterpret_cast<uint32_t*>(var);
        if (fill)
            GUI_ControlCommand(obj, ctlSetColour, static_cast<intptr_t>(*colour & 0xFFFFFF));
        else
            *colour = static_cast<uint32_t>(GUI_ControlCommand(obj, ctlGetColour)) & 0xFFFFFF;
    } else if (tag == popDate || tag == popTime) {
        // Date and time both use a uint32_t seconds variable; only the control command differs.
        auto* seconds = reinterpret_cast<uint32_t*>(var);
        const bool date = tag == popDate;
        if (fill)
            GUI_ControlCommand(obj, date ? ctlSetDate : ctlSetTime,
                               static_cast<intptr_t>(*seconds));
        else
            *seconds =
                static_cast<uint32_t>(GUI_ControlCommand(obj, date ? ctlGetDate : ctlGetTime));
    }
}

// Fill-only tags that carry their value instead of a variable.
void fill_constant(FormObject* obj, const PopupBinding& b) {
    // Here values[1] is the value itself, not a variable address.
    switch (b.tag) {
    case popSetValue:
        GUI_ControlSetValue(obj, static_cast<int32_t>(b.values[1]));
        break;
    case popSetText:
        if (b.values[1] != 0)
            GUI_ControlSetText(obj, 0, reinterpret_cast<const char*>(b.values[1]));
        break;
    case popSetNumber:
        set_number_text(obj, static_cast<int32_t>(b.values[1]));
        break;
    case popVisible:
        GUI_ObjectSetFlags(obj, objNotUsable, b.values[1] != 0 ? 2 : 1);
        break;
    default:
        break;
    }
}

// These four carry constants and act only in the fill phase.
bool is_fill_only(uint32_t tag) {
    return tag == popSetValue || tag == popSetText || tag == popSetNumber || tag == popVisible;
}

// One walk over the bindings (the run-parameter tags are not bindings).
void walk(Form* form, PopupBindings bindings, Phase phase) {
    for (const PopupBinding& b : bindings) {
        // A tag of 0 ends the list early, in both walks.
        if (b.tag == 0) break;
        // The run parameters were already taken by GUI_DialogPopup.
        if (b.tag >= popHandler && b.tag <= popRunFlags) continue;
        // Lists are looked up inside bind_list because they use two controls.
        if (b.tag >= popList32 && b.tag <= popList8) {
            bind_list(form, b, phase);
            continue;
        }
        FormObject* obj = GUI_ObjectFind(form, static_cast<uint32_t>(b.values[0]));
        // A control that does not exist is skipped in both phases.
        if (obj == nullptr) continue;
        if (is_fill_only(b.tag)) {
            if (phase == Phase::fill) fill_constant(obj, b);
            continue;
        }
        if (b.values[1] == 0) continue;
        if (b.tag >= popBitSet32 && b.tag <= popFlags8)
            bind_checks(obj, b, phase);
        else
            bind_value(obj, b, phase);
    }
}

} // namespace

FourCC GUI_DialogPopup(Form* form, PopupBindings bindings) {
    // Only the run parameters given are passed on, so that a handler the
    // form already has is kept; a later tag of the same kind wins.
    Tag given[4] = {Tag(0), Tag(0), Tag(0), Tag(0)};
    // All tags are validated before the form is touched, so a bad tag fails with nothing filled.
    for (const PopupBinding& b : bindings) {
        if (b.tag == 0) break;
        if (!known_tag(b.tag)) return TAG_BadParams("GUI_DialogPopup", errGuiBadParams);
        switch (b.tag) {
        case popHandler:
            given[0] = Tag(formTagHandler, b.values[0]);
            break;
        case popContext:
            given[1] = Tag(formTagContext, b.values[0]);
            break;
        case popInterval:
            // A negative interval is ignored, leaving the form's own.
            if (static_cast<int32_t>(b.values[0]) >= 0)
                given[2] = Tag(formTagInterval, static_cast<int32_t>(b.values[0]));
            break;
        case popRunFlags:
            given[3] = Tag(formTagRunFlags, b.values[0]);
            break;
        default:
            break;
        }
    }
    // Checked after the tags, so a bad tag is reported even when the form is null.
    if (form == nullptr) return FCC("ERR!");

    // The tags given first; the unused slots (tag 0) end the list.
    Tag run[4] = {Tag(0), Tag(0), Tag(0), Tag(0)};
    int count = 0;
    // The given entries are packed to the front because a zero tag ends the list passed to
    // GUI_FormRun; with only a context given, it becomes run[0].
    for (const Tag& t : given)
        if (t.tag != 0) run[count++] = t;

    walk(form, bindings, Phase::fill);
    const FourCC result = GUI_FormRun(form, {run[0], run[1], run[2], run[3]});
    // Any result other than CANC stores the controls back into the variables.
    if (result != FCC("CANC")) walk(form, bindings, Phase::store);
    return result;
}
