// Exporting entries to a CSV file and importing them from one, and the
// dispatch of the six export and import commands.
#include "source/safe/safe_export.h"

#include "source/safe/safe_export_file.h"
#include "source/safe/safe_export_internal.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/alerts.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/vesk_src/gui/getfile.h"

#include <string>

namespace {

constexpr FourCC kOkay = FCC("OKAY");
constexpr FourCC kDelete = FCC("Dele");
constexpr FourCC kNameField = FCC("NAME");

// Chooser flags of the save dialog: no type-ahead (letters go into the
// name field), a draggable scroll bar.
constexpr uint32_t kSaveFlags = gfNoTypeAhead | gfDragBar;
// Of the open dialog: every key move reports the entry, so the entry under
// the selection is the one opened or deleted; a draggable scroll bar.
constexpr uint32_t kLoadFlags = gfReportMoves | gfDragBar;

// Where the chooser leaves the user's choice.
struct FileChoice {
    int16_t volume = volDocuments;
    char path[kGfPathSize] = "/";
    char name[kGfNameSize] = "";
    char file[kGfNameSize] = ""; // the file an open dialog has selected
};

// The save dialog's name field: preset when the form opens, read back when
// it closes (whatever the field's focus, the name typed or the file tapped
// last is what it shows).
int16_t save_action(FourCC, Form* form, GetFileState* state, FourCC*, int16_t code, intptr_t,
                    intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
    FileChoice* choice = reinterpret_cast<FileChoice*>(state->unused);
    FormObject* field = GUI_ObjectFind(form, kNameField);
    if (choice == nullptr || field == nullptr) return 0;
    if (code == formMsgEnterLoop) {
        GUI_ControlSetText(field, 0, choice->name);
        GUI_FormSetFocus(form, 1, kNameField);
    } else if (code == formMsgClosing) {
        STR_CopyN(choice->name, GUI_ControlText(field), kGfNameSize);
    }
    return 0;
}

// Asks for the file to export to; false when the user did not choose one.
bool choose_export_file(FileChoice* choice) {
    RES_GetString(choice->name, kGfNameSize, FCC("$Csv"));
    FourCC end = 0;
    const Err err = GUI_DialogGetFile(
        FCC("iSav"), &end, &choice->volume, choice->path, choice->name,
        {{gfTagAction, &save_action},
         {gfTagUnused, choice},
         {gfTagFlags, kSaveFlags},
         {gfTagIcon, GUI_GetFileIconPair(FCC("TEXt"), FCC("@DOC"))},
         {gfTagIcon, GUI_GetFileIconPair(FCC(".TXT"), FCC("@TXT"))},
         {gfTagPatternA, FCC(".TXT")},
         {gfTagPatternB, FCC("PUBL")}});
    return err == errNone && end == kOkay && choice->name[0] != '\0';
}

// Writes the export lines into the chosen file. 0 or the error that
// stopped it (the file is then as it was).
Err write_export(const SafeView* view, int32_t entry, const FileChoice& choice) {
    ExportFileWriter writer;
    Err err = writer.open(choice.volume, choice.path, choice.name);
    if (err != errNone) return err;
    err = SAFE_ExportLines(view, entry, [&writer](std::string_view line) { return writer.write(line); });
    return err != errNone ? err : writer.commit();
}

// FItm (the entry shown) and FSto (every entry).
void export_to_file(SafeView* view, bool wholeStore) {
    if (GUI_Alert(wholeStore ? FCC("fSTO") : FCC("fITM")) != 0) return;
    const int32_t selected = SAFE_ExportSelection(view);
    SAFE_EntryFields(view, entryWriteBack);
    FileChoice choice;
    if (!choose_export_file(&choice)) return;
    // Button 0 is "Überschreiben". The old file stays until the new one is
    // complete, and is then replaced in one step.
    if (FILE_Exists(choice.volume, choice.path, choice.name) &&
        GUI_AlertCustom(FCC("iExi"), 0, choice.name) != 0)
        return;
    const Err err = SAFE_EntryStorePlain(view->db)
                        ? write_export(view, wholeStore ? -1 : selected, choice)
                        : errFail;
    SAFE_ViewSelectAndShow(view, selected);
    if (err == errNone)
        GUI_Alert(FCC("fDUN"));
    else
        GUI_AlertCustom(FCC("fErr"), 0, choice.name);
}

// The open dialog's choice: the file under the selection, as every move
// and every tap reports it. A folder, or a new listing, leaves no file
// chosen.
int16_t load_action(FourCC, Form*, GetFileState* state, FourCC*, int16_t code, intptr_t,
                    intptr_t, intptr_t, intptr_t d, intptr_t, intptr_t) {
    FileChoice* choice = reinterpret_cast<FileChoice*>(state->unused);
    if (choice == nullptr) return 0;
    if (code == gfNoticeFile)
        STR_CopyN(choice->file, reinterpret_cast<const char*>(d), kGfNameSize);
    else if (code == gfNoticeDir || code == gfNoticeScanning)
        choice->file[0] = '\0';
    return 0;
}

// Asks for the file to import from (or to delete); its name is left in
// choice->name. The end tag, or 0 when the chooser could not run.
FourCC choose_import_file(FileChoice* choice) {
    FourCC end = 0;
    const Err err = GUI_DialogGetFile(FCC("iLod"), &end, &choice->volume, choice->path,
                                      choice->name,
                                      {{gfTagAction, &load_action},
                                       {gfTagUnused, choice},
                                       {gfTagFlags, kLoadFlags},
                                       {gfTagPatternB, FCC("PUBL")},
                                       {gfTagPatternA, FCC(".TXT")}});
    STR_CopyN(choice->name, choice->file, kGfNameSize);
    return err == errNone ? end : 0;
}

// FImp.
void import_from_file(SafeView* view) {
    FileChoice choice;
    const FourCC end = choose_import_file(&choice);
    if (choice.name[0] == '\0') return;
    if (end == kDelete) {
        // Button 0 is "&Löschen".
        if (GUI_AlertCustom(FCC("fDel"), 0, choice.name) == 0)
            FILE_Delete(choice.volume, choice.path, choice.name);
        return;
    }
    // A view-only store never changes; a page layout holds its one entry
    // and has no list to add entries to.
    if (end != kOkay || view->viewOnly || GUI_ObjectFind(view->form, FCC("List")) == nullptr)
        return;
    std::string bytes;
    const ImportRead read = SAFE_ImportFileRead(choice.volume, choice.path, choice.name, &bytes);
    if (read == ImportRead::tooLarge) {
        GUI_AlertCustom(FCC("iBig"), 0, choice.name);
        return;
    }
    if (read != ImportRead::done || !SAFE_EntryStorePlain(view->db)) return;
    const std::string_view text = SAFE_CsvText(bytes.data(), bytes.size());
    SAFE_ExportImportRows(view, text, SAFE_CsvFirstRow(text));
    SAFE_ExportWipe(&bytes);
}

} // namespace

bool SAFE_ExportCommand(SafeView* view, FourCC command) {
    switch (command) {
    case FCC("FItm"):
        export_to_file(view, false);
        return true;
    case FCC("FSto"):
        export_to_file(view, true);
        return true;
    case FCC("FImp"):
        import_from_file(view);
        return true;
    case FCC("XItm"):
        SAFE_ExportToMemo(view, false);
        return true;
    case FCC("XSto"):
        SAFE_ExportToMemo(view, true);
        return true;
    case FCC("Impo"):
        SAFE_ImportFromMemo(view);
        return true;
    default:
        return false;
    }
}
