// Forms and alerts from FORM/ALRT resources: the in-memory Form and
// FormObject records, the item-stream parser with its passes, button rows,
// object lookup and bounds, and the layout language that turns each
// object's small postfix rectangle program into pixels, with the automatic
// placement and sizing rules per object kind.
//
// A form's records belong to the form: GUI_FormFree releases the objects,
// their texts and kept programs, and the form's own strings. Every record
// comes from the tracking allocator. Single-threaded.
#pragma once

#include "vesk/common/vesk_types.h"
#include "vesk/vesk_src/utils/nodes.h"

// Error codes of the forms family.
constexpr Err errGuiNoResource = 0xF081; // the FORM or ALRT resource does not exist

// The display scale factor: 512 / 256, two pixels per layout unit.
constexpr int32_t kGuiDisplayScale = 512;

// Pass flags of GUI_FormParse and GUI_ObjectParse.
constexpr uint32_t guiPassCreate = 0x1;
constexpr uint32_t guiPassLayout = 0x2;
constexpr uint32_t guiPassFlags = 0x4;
constexpr uint32_t guiPassTexts = 0x8;
constexpr uint32_t guiPassAll = 0xF;

// Layout flags of the four rectangle values.
constexpr uint32_t layRight = 0x1;   // left value is the right edge
constexpr uint32_t layBottom = 0x2;  // top value is the bottom edge
constexpr uint32_t layCentre = 0x4;  // left value is the horizontal centre
constexpr uint32_t layMiddle = 0x8;  // top value is the vertical centre
constexpr uint32_t layAuto = 0x10;
constexpr uint32_t layMin = 0x20;
constexpr uint32_t layMax = 0x40;
constexpr uint32_t layStd = 0x80;

// Form flags.
constexpr uint32_t formModal = 0x1;
constexpr uint32_t formHasTitle = 0x2;
constexpr uint32_t formMessageMode = 0x4;
constexpr uint32_t formNeedsRedraw = 0x8;
constexpr uint32_t formSave = 0x10;
constexpr uint32_t formNoFX = 0x20;
constexpr uint32_t formInfo = 0x10000;
constexpr uint32_t formConf = 0x20000;
constexpr uint32_t formWarn = 0x40000;
constexpr uint32_t formErrr = 0x80000;

// Object flags.
constexpr uint32_t objOverlap = 0x1;
constexpr uint32_t objNotUsable = 0x4;
constexpr uint32_t objHiddenByLayout = 0x8;
constexpr uint32_t objNoFrame = 0x10;
constexpr uint32_t objBoldFrame = 0x20;
constexpr uint32_t objLeftAlign = 0x40;
constexpr uint32_t objRightAlign = 0x80;
constexpr uint32_t objDsze = 0x200;
constexpr uint32_t objFsze = 0x400;
constexpr uint32_t objMultiLine = 0x800;
constexpr uint32_t objNoEdit = 0x1000;
constexpr uint32_t objNumeric = 0x2000;
constexpr uint32_t objUnderline = 0x4000;
constexpr uint32_t objScrollBar = 0x8000;
constexpr uint32_t objSelectOnDown = 0x10000;
constexpr uint32_t objSelectAll = 0x20000;
constexpr uint32_t objSelected = 0x40000;
constexpr uint32_t objNoTap = 0x80000;
constexpr uint32_t objRoundFrame = 0x100000;
constexpr uint32_t objSilent = 0x200000;
constexpr uint32_t objInverted = 0x400000;
constexpr uint32_t objMasked = 0x800000;
constexpr uint32_t objUserDrawn = 0x1000000;
constexpr uint32_t objPinned = 0x40000000;
constexpr uint32_t objNotPrevious = 0x80000000;

// Transient object flag: the object is drawn because the keyboard focus
// moved onto or away from it.
constexpr uint32_t objFocusChange = 0x2000000;

// "No object" for the keyboard focus, the text focus and Dflt/Escp.
constexpr uint32_t kGuiNoFocus = 0xFFFFFFFF;

constexpr uint8_t kGuiNoAccelerator = 255;
constexpr int16_t kGuiFirstCreationIndex = 9000;

struct Surface;
struct FieldEdit;
struct FormObject;

// An open form. Created by GUI_FormAlloc (the form manager adds it to its
// list of open forms), freed by GUI_FormFree together with its objects.
struct Form {
    Node node;                 // list links and destroy callback (frees the strings)
    uintptr_t handlerContext;
    uint32_t runFlags;
    void* handler;             // the application's per-form handler
    int32_t timerInterval;     // milliseconds, -1 for the default
    int16_t depth;             // forms open below it plus one
    FourCC resourceType;       // FORM or ALRT
    char* title;               // allocated copy, or null
    Rect titleRect;            // the title bar; its height is the title height
    uint32_t flags;            // form flags
    int16_t spacing;           // spacing percent, 0-200
    int16_t id;
    FourCC tag;
    uint32_t resourceId;
    uint32_t checksum;
    Rect rect;
    int16_t marginX, marginY;
    uint32_t layoutFlags[4];
    char* program;             // kept Rect tokens (NUL-terminated), or null
    int16_t programLength;
    int16_t screenWidth, screenHeight, screenDepth;
    Node objects;              // FormObjects in resource order
    int32_t defaultControl;    // Dflt, -1 when absent
    int32_t escapeControl;     // Escp, -1 when absent
    uint32_t focus;
    uint32_t help, menu, keyMapTag;
    uint32_t timeoutResult;
    int16_t timeoutLength;
    int16_t lastTick;
    uint32_t elapsed;
    uint32_t colours[7];       // focus, title, background, foreground, frame, fill, text
    FourCC result;

    // Form manager state.
    Surface* surface;          // what the form draws on (the screen surface)
    Surface* savedBackground;  // the screen under the form, or null
    uint8_t drawn;
    uint8_t caretVisible;
    uint8_t redrawRequest;     // 0 none, 1 objects, 2 objects with frame and title
    uint8_t running;
    uint32_t savedTextFocus;   // text focus of the form below while this one is on top
    uint32_t textFocus;        // tag or id of the FELD with the caret, kGuiNoFocus for none

    // Editing state shared by the form's fields.
    char* undoText;            // tracking allocator; null when there is no undo copy
    uint32_t undoTag;
    int16_t undoStart, undoLength;
    int16_t editableCount;
    FormObject* backObjects[4]; // BACK colour objects

    // Menu state: the menu and item last shown.
    int16_t menuIndex;
    int16_t menuItem;
};

// One object of a form, owned by the form's object list.
struct FormObject {
    Node node;
    Form* owner;
    FourCC tag;
    uint32_t flags;
    Rect rect;
    uint32_t layoutFlags[4];
    int16_t marginX, marginY;
    char* program;             // kept Rect (or Cord + "AutoAuto") tokens, or null
    int16_t programLength;
    int16_t id;
    int16_t creationIndex;
    int16_t value;
    FourCC focusLinks[4];      // up, down, left, right
    char** texts;
    int16_t textCount;
    uint8_t accelerator;       // lower-cased character
    uint8_t acceleratorPos;    // 255 = none
    FourCC kind;
    int16_t font;
    FourCC action;
    uint32_t actionArg;
    uint32_t image;
    int16_t maximum;
    int16_t knob;
    FourCC tabPage;

    // Control state.
    FieldEdit* edit;           // FELD only: editing state (tracking allocator)
    uint16_t* itemFlags;       // CLST only: one check mark per item
    uint32_t extra;            // LIST/CLST: top item; HDRG/VDRG: maximum (low 16) and page
                               // size (high 16); colour controls: colour | 0x80000000;
                               // date and time controls: seconds
    int16_t knobGeometry[4];   // drag bars: knob offset and size, trough start and length
    FourCC dataTag;            // TEXT for editable fields, HAND for drag bars
    void* dataPointer;         // the application's pointer (commands 23, 24)
};

// The previous object as the automatic rules see it.
struct LayoutPrev {
    bool present = false;
    Rect rect;
    FourCC kind = 0;
    int16_t marginX = 0, marginY = 0;
};

// A Windows-1252 character in lower case, for matching accelerators and
// menu shortcuts whatever the Shift key: A-Z, the accented capitals
// 0xC0-0xDE (not 0xD7, the multiplication sign), and Š, Œ, Ž, Ÿ fold to
// their small letters; every other character, ß among them, stays.
constexpr uint8_t gui_fold_case(uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 0x10; // Š Œ Ž
    if (c == 0x9F) return 0xFF;                               // Ÿ
    return c;
}

// Whether the object is of the kind ("BUTN").
inline bool gui_is_kind(const FormObject* o, const char (&kind)[5]) { return o->kind == FCC(kind); }

// Allocates an empty form (depth 1, spacing 100, Dflt/Escp -1, timer -1).
// 0 or the allocator's error; the caller frees it with GUI_FormFree.
[[nodiscard]] Err GUI_FormAlloc(Form** out);

// Frees the form, every object with its texts and programs, and the
// form's strings; clears the variable. Null is allowed.
void GUI_FormFree(Form** var);

// Evaluates a layout program from *cursor up to end (see the layout
// language). values and flags point at up to four outputs each (either
// array and any entry may be null). The cursor ends on the first token not
// taken. parent and prev may be null (read as empty). Returns 0, or 0xFFFF
// when the program selected Hide.
Err GUI_LayoutEval(Form* form, int16_t* const* values, uint32_t* const* flags,
                   const uint8_t** cursor, const uint8_t* end, const Rect* parent,
                   const Rect* prev, int16_t spacing, bool scale);

// Applies the automatic placement and sizing rules to r for an object of
// the kind, given the previous object (prev may be null), the parent, the
// margins of the object, the previous object and the extra margins, the
// four layout flag words (updated: dialog placement adds anchors), the
// object's texts and font, and the spacing percent. Returns 0.
Err GUI_LayoutAuto(Form* form, FourCC kind, FourCC prevKind, Rect* r, const Rect* prev,
                   const Rect* parent, int16_t mx, int16_t my, int16_t px, int16_t py,
                   int16_t ex, int16_t ey, uint32_t* flags, char* const* texts,
                   int16_t textCount, int16_t font, int16_t spacing);

// Lays the object out again from its kept program and the automatic rules;
// the previous object is prev, else the nearest earlier object that may be
// previous, else the title bar. Returns 0.
Err GUI_ObjectRelayout(FormObject* obj, FormObject* prev);

// Lays an object out again on the application's request: nothing for a
// pinned object, otherwise GUI_ObjectRelayout without a previous object.
Err GUI_ObjectUpdateLayout(FormObject* obj);

// Lays the whole form out again at spacing percent p within the parent
// (the window's client rectangle), with width and height overrides (0 =
// the program's value). Returns 0.
Err GUI_FormRelayout(Form* form, const Rect& parent, int16_t spacing, int16_t width,
                     int16_t height);

// Same, within the main window's client area as the host reports it.
Err GUI_FormRelayout(Form* form, int16_t spacing, int16_t width, int16_t height);

// Parses the resource (type FORM or ALRT, id or four-letter name) into the
// form with the passes asked for. titleRect (may be null) receives the
// title bar. 0; errGuiNoResource when the resource does not exist; the
// allocator's error when an object could not be made (objects made so far
// stay in the form).
Err GUI_FormParse(FourCC type, Form* form, const Rect& parent, Rect* titleRect,
                  uint32_t resourceId, uint32_t passes, int16_t spacing, int16_t width,
                  int16_t height);

// The same on resource bytes already in memory. A damaged stream never
// reads outside the bytes: what cannot be read is left out.
Err GUI_FormParseBytes(FourCC type, Form* form, const Rect& parent, Rect* titleRect,
                       const uint8_t* bytes, uint32_t size, uint32_t passes, int16_t spacing,
                       int16_t width, int16_t height);

// Parses one object's attribute items. prev is the previous object (in/out:
// the object, and each button of a row, becomes it when it may be previous).
Err GUI_ObjectParse(FormObject* obj, Form* form, const Rect& parent, LayoutPrev* prev,
                    const uint8_t* bytes, uint32_t length, uint32_t passes, int16_t spacing);

// The object whose id or tag equals idOrTag; with duplicates the later one
// in resource order wins unless it is hidden and an earlier one is not.
// Null when there is none.
FormObject* GUI_ObjectFind(Form* form, uint32_t idOrTag);

// With a rectangle, places the object there and pins it (automatic layout
// leaves it alone from then on). Null leaves it as it is. Returns 0.
Err GUI_ObjectSetBounds(FormObject* obj, const Rect* r);

// Replaces (mode 0), adds (1) or removes (2) object flags. Returns 0, or
// errGuiBadParams for another mode.
Err GUI_ObjectSetFlags(FormObject* obj, uint32_t flags, int16_t mode);

// True when the object may be the previous object of the next one.
bool GUI_ObjectMayBePrevious(const FormObject* obj);

// k layout units in pixels (0 and 1 included, unlike in programs).
inline int32_t gui_scaled(int32_t k) { return (k * kGuiDisplayScale) >> 8; }

// ---- Fitting, the layout cache and drawing ----------------------------

// The number of objects colliding with the form's margins or with each
// other (1 at most when stopping at the first); each collision is written
// to the REPO and text debug channels. Objects that overlap by design,
// hidden ones, and ones neither previous nor usable take no part.
int32_t GUI_FormCheckCollisions(Form* form, bool stopAtFirst);

// Searches the spacing percent (and, for alerts and modal forms of
// automatic height, the dialog size) at which nothing collides, within the
// main window's client area. A form that cannot be fitted is left at the
// best state found. 0 or the error of a re-layout.
Err GUI_FormFit(Form* form);

// The layout cache's checksum of a form resource's bytes.
uint32_t GUI_FormChecksum(const uint8_t* bytes, uint32_t size);

// Looks the form (its resource id, checksum and type) up in the layout
// cache for the window size. True with the spacing, height and width found;
// false on a miss or when the file cannot be read.
bool GUI_FormCacheLookup(const Form* form, int16_t winW, int16_t winH, int16_t* spacing,
                         int16_t* height, int16_t* width);

// Stores the form's current spacing, height and width for the window size,
// replacing the record of the same form, type and window size. Errors are
// ignored: the form is simply fitted again next time.
void GUI_FormCacheStore(const Form* form, int16_t winW, int16_t winH);

// Lays the form out again for the main window's current size: with the
// cached spacing, width and height when the cache has them, else at 100 %
// followed by GUI_FormFit and a cache store (no store in message-formatting
// mode). Takes the new window size and depth into the form. 0 or the
// error of a re-layout.
Err GUI_FormRefit(Form* form);

struct Surface;

// The seven default form colours (focus, title, background, foreground,
// frame, fill, text) from the desktop's colour scheme.
void GUI_FormDefaultColours(uint32_t colours[7]);

// Draws one object with its top left corner at (x, y) of the surface.
using GuiObjectDrawer = void (*)(Surface* surface, FormObject* obj, int16_t x, int16_t y);

// Installs the drawer of objects (null: a plain frame and text).
void GUI_SetObjectDrawer(GuiObjectDrawer drawer);

// Draws the form on the surface: the frame and title when asked, the
// background, then every visible and usable object. 0, or errGuiBadParams
// for a null surface or form.
Err GUI_FormDrawOn(Surface* surface, Form* form, bool withFrame);

// GUI_FormDrawOn on the main window, then presents the form's area.
// 0, errGuiBadParams for a null form, or the error of getting the screen.
Err GUI_FormDraw(Form* form, bool withFrame);
