// The program's alerts as the resource holds them: each opens under its id
// and name, has its kind, title and buttons with Dflt and Escp, carries the
// placeholders its callers fill, and fits the window without collisions.
#include "tests/alerts/alerts_fixture.h"
#include "vesk/plat_src/gui/alerts.h"

#include <cstring>
#include <initializer_list>

namespace alerttest {
namespace {

struct AlertRow {
    uint32_t id;
    const char* name;
    uint32_t kind;
    const char* title;
    std::initializer_list<const char*> buttons;
    int dflt;
    int escp;
    const char* args; // one letter per placeholder: s a text, h a number
};

const char* const kImportButtons[] = {"&Import", "&Alle", "&keine", "&Überspringen"};

const AlertRow kAlerts[] = {
    {97, "Sync", formInfo, "Karte Sync", {"&OK", "Protoko&ll"}, 0, 0, "hhhhhh"},
    {98, "Syn0", formInfo, "Sync-Resultate", {"&OK", "Protoko&ll"}, 0, 0, "h"},
    {99, "Syn1", formInfo, "Sync-Resultate", {"&OK"}, 0, 0, "h"},
    {100,
     "SynM",
     formInfo,
     "Neuer Datenspeicher gefunden",
     {kImportButtons[0], kImportButtons[1], kImportButtons[2], kImportButtons[3]},
     0,
     3,
     "sss"},
    {101,
     "SynH",
     formInfo,
     "Datenspeicher Details",
     {kImportButtons[0], kImportButtons[1], kImportButtons[2], kImportButtons[3]},
     0,
     3,
     "ss"},
    {102,
     "SynE",
     formWarn,
     "Karte Sync Problem",
     {"&Ändern", "&Nicht ändern", "&Datei überspringen"},
     0,
     1,
     "ss"},
    {103, "SynI", formConf, "Globales Passwort", {"&Import", "&Ignorieren"}, 0, 1, ""},
    {104, "SyMT", formErrr, "Sync-Resultate", {"&OK"}, 0, 0, ""},
    {107,
     "Rand",
     formConf,
     "Zufallspasswort",
     {"&Abbruch", "&5", "&6", "&7", "&8", "&9", "&10"},
     0,
     0,
     ""},
    {128, "tNew", formInfo, "Neue Vorlage", {"&OK"}, 0, 0, "s"},
    {123, "pAst", formErrr, "Ungültiges Passwort", {"&OK"}, 0, 0, ""},
    {124, "pDif", formErrr, "Passwort", {"&OK"}, 0, 0, ""},
    {125, "tSav", formErrr, "Kann neue Vorlage nicht speichern", {"&OK"}, 0, 0, ""},
    {126, "tOpn", formErrr, "Kann Vorlagen nicht öffnen", {"&OK"}, 0, 0, ""},
    {127, "tDel", formConf, "Vorlage löschen", {"&Löschen", "&Abbruch"}, 1, 1, "s"},
    {129, "tStd", formErrr, "Vorlage löschen", {"&OK"}, 0, 0, ""},
    {130, "dDef", formConf, "Keine datenspeicher", {"&Erstellen", "&Überspringen"}, 0, 1, ""},
    {131, "dRec", formErrr, "Kann keinen Eintrag erstellen", {"&OK"}, 0, 0, ""},
    {132, "dOpn", formErrr, "Kann Datei nicht anlegen", {"&OK"}, 0, 0, ""},
    {133, "dTmp", formErrr, "Keine Vorlagen gefunden", {"&OK"}, 0, 0, ""},
    {134, "dDel", formConf, "Bestätigung", {"&Löschen", "&Abbruch"}, 1, 1, "s"},
    {135, "iDel", formConf, "Bestätigung", {"&Löschen", "&Abbruch"}, 1, 1, "s"},
    {136, "fTXT", formErrr, "Kein Text zu suchen", {"&OK"}, 0, 0, ""},
    {137, "fNUN", formErrr, "Keine Suchergebnisse", {"&OK"}, 0, 0, ""},
    {144, "fDUN", formInfo, "Export abgeschlossen", {"&OK"}, 0, 0, ""},
    {138, "fITM", formConf, "Datensatz exportieren", {"&Export", "&Abbruch"}, 0, 1, ""},
    {139, "fSTO", formConf, "Datenspeicher exportieren", {"&Export", "&Abbruch"}, 0, 1, ""},
    {140, "xITM", formConf, "Datensatz exportieren", {"&Export", "&Abbruch"}, 0, 1, ""},
    {141, "xSTO", formConf, "Datenspeicher exportieren", {"&Export", "&Abbruch"}, 0, 1, ""},
    {142, "xDUN", formInfo, "Export abgeschlossen", {"&OK"}, 0, 0, ""},
    {143, "fDel", formConf, "Bestätigung", {"&Löschen", "&Abbruch"}, 0, 1, "s"},
    {147, "iExi", formConf, "Bestätigung", {"Überschreiben", "&Abbruch"}, 0, 1, "s"},
    {148, "dBad", formErrr, "Datenspeicher beschädigt", {"&OK"}, 0, 0, ""},
    {190, "InUs", formErrr, "Datenspeicher belegt", {"&OK"}, 0, 0, ""},
    {281, "fSLK", formErrr, "Kann Bildschirm n.umschalten", {"&OK"}, 0, 0, ""},
};

constexpr uint32_t kKinds = formInfo | formConf | formWarn | formErrr;

// The conversions of a format in order: 's' for %s, 'h' for %hd, '?' for
// anything else that is not %%.
std::string conversions(const std::string& format) {
    std::string out;
    for (size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (format[i + 1] == '%') {
            ++i;
        } else if (format.compare(i, 2, "%s") == 0) {
            out += 's';
        } else if (format.compare(i, 3, "%hd") == 0) {
            out += 'h';
        } else {
            out += '?';
        }
    }
    return out;
}

// The message's text wrapped to its rectangle's width takes no more than
// its height: nothing of it is cut off.
void expect_message_fits(Form* form) {
    FormObject* mess = first_of_kind(form, FCC("MESS"));
    ASSERT_NE(mess, nullptr);
    const int16_t needed = TXT_TextHeight(nullptr, mess->texts[0], 0,
                                          {{txtTagFont, mess->font},
                                           {txtTagSpacing, form->spacing > 50 ? 1 : 0},
                                           {txtTagWrapWidth, mess->rect.width}});
    EXPECT_LE(needed, mess->rect.height) << mess->texts[0];
}

// A label as the button shows it ("&" removed) and its accelerator.
void split_label(const char* label, std::string* text, char* accelerator) {
    const std::string s = cp1252(label);
    *accelerator = 0;
    text->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) {
            const char c = s[++i];
            // Capitals answer as their small letters: A-Z, and the accented
            // ones of Windows-1252 such as Ü (0xDC) as ü (0xFC).
            const uint8_t u = static_cast<uint8_t>(c);
            const bool capital = (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7);
            if (*accelerator == 0) *accelerator = capital ? static_cast<char>(u + 0x20) : c;
        }
        text->push_back(s[i]);
    }
}

// Sample arguments for the placeholders.
void sample_args(const char* kinds, uintptr_t out[8], std::vector<std::string>& keep) {
    static const char* const kTexts[] = {"Bankkonten", "VaultrixData_3.PDB", "Büro-PC"};
    static const uintptr_t kNumbers[] = {3, 2, 1, 12, 4, 0};
    keep.clear();
    keep.reserve(8);
    for (int i = 0; i < 8; ++i)
        out[i] = 0;
    for (int i = 0; kinds[i] != '\0' && i < 8; ++i) {
        if (kinds[i] == 's') {
            keep.push_back(cp1252(kTexts[i % 3]));
            out[i] = reinterpret_cast<uintptr_t>(keep.back().c_str());
        } else {
            out[i] = kNumbers[i % 6];
        }
    }
}

// Closing the last form leaves its pixels; each picture starts afresh.
void clear_screen() {
    HostPixels px = HEADLESS().window_pixels();
    for (int32_t y = 0; y < px.height; ++y)
        std::memset(px.pixels + y * px.rowBytes, 0xFF, px.width * 3);
}

// Opens the alert of the row filled with sample arguments; `keep` holds
// the argument texts while the alert is open.
Err open_with_samples(const AlertRow& row, std::vector<std::string>& keep, Form** form) {
    uintptr_t args[8];
    sample_args(row.args, args, keep);
    return GUI_FormOpen(form, name_id(row.name), -1, FCC("ALRT"), args);
}

using AlertTable = AlertsTest;

TEST_F(AlertTable, EveryAlertOpensWithItsListedKindTitleAndButtons) {
    for (const AlertRow& row : kAlerts) {
        SCOPED_TRACE(row.name);
        Form* form = nullptr;
        ASSERT_EQ(GUI_FormOpen(&form, name_id(row.name), 0, FCC("ALRT")), 0);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(static_cast<uint32_t>(form->id), row.id);
        EXPECT_EQ(form->tag, name_id(row.name));
        EXPECT_EQ(form->flags & kKinds, row.kind);
        EXPECT_NE(form->flags & formModal, 0u);
        ASSERT_NE(form->title, nullptr);
        EXPECT_EQ(std::string(form->title), cp1252(row.title));
        EXPECT_EQ(form->defaultControl, row.dflt + 1);
        EXPECT_EQ(form->escapeControl, row.escp + 1);

        FormObject* mess = first_of_kind(form, FCC("MESS"));
        ASSERT_NE(mess, nullptr);
        ASSERT_GT(mess->textCount, 0);
        EXPECT_EQ(conversions(mess->texts[0]), row.args) << mess->texts[0];

        std::vector<FormObject*> buttons;
        for (FormObject* o : objects_of(form))
            if (o->kind == FCC("BTNS")) buttons.push_back(o);
        ASSERT_EQ(buttons.size(), row.buttons.size());
        size_t i = 0;
        for (const char* label : row.buttons) {
            std::string text;
            char accelerator = 0;
            split_label(label, &text, &accelerator);
            FormObject* b = buttons[i];
            EXPECT_EQ(b->tag, i + 1);
            ASSERT_GT(b->textCount, 0);
            EXPECT_EQ(std::string(b->texts[0]), text);
            if (accelerator != 0) {
                EXPECT_EQ(static_cast<char>(b->accelerator), accelerator) << text;
            }
            ++i;
        }

        EXPECT_EQ(GUI_FormCheckCollisions(form, false), 0);
        expect_message_fits(form);
        const Rect r = form->rect;
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top - form->titleRect.height, 0) << "the title bar is cut off";
        EXPECT_LE(r.left + r.width, kWindowWidth);
        EXPECT_LE(r.top + r.height, kWindowHeight);
        for (FormObject* o : objects_of(form)) {
            EXPECT_GE(o->rect.left, 0) << o->tag;
            EXPECT_LE(o->rect.left + o->rect.width, r.width) << o->tag;
            EXPECT_LE(o->rect.top + o->rect.height, r.height) << o->tag;
        }
        GUI_FormClose(&form);
    }
}

// The alerts filled with sample arguments, as the user sees them; also
// saved as pictures when VESK_GALLERY_DIR names a folder.
TEST_F(AlertTable, FormattedAlertsStillFitTheWindow) {
    std::vector<std::string> keep;
    for (const AlertRow& row : kAlerts) {
        SCOPED_TRACE(row.name);
        clear_screen();
        Form* form = nullptr;
        ASSERT_EQ(open_with_samples(row, keep, &form), 0);
        FormObject* mess = first_of_kind(form, FCC("MESS"));
        ASSERT_NE(mess, nullptr);
        EXPECT_EQ(std::string(mess->texts[0]).find('%'), std::string::npos) << mess->texts[0];
        EXPECT_EQ(GUI_FormCheckCollisions(form, false), 0);
        EXPECT_LE(form->rect.top + form->rect.height, kWindowHeight);
        const std::string png = gallery_path(std::string("alert_") + row.name);
        if (!png.empty()) {
            EXPECT_TRUE(HEADLESS().save_png(png.c_str())) << png;
        }
        GUI_FormClose(&form);
    }
}

// A formatted message is longer than its format: the alert must be laid out
// for the formatted text, or the end of the message is cut.
TEST_F(AlertTable, FormattedMessagesAreFittedToTheirText) {
    std::vector<std::string> keep;
    for (const AlertRow& row : kAlerts) {
        SCOPED_TRACE(row.name);
        Form* form = nullptr;
        ASSERT_EQ(open_with_samples(row, keep, &form), 0);
        expect_message_fits(form);
        GUI_FormClose(&form);
    }
}

} // namespace
} // namespace alerttest
