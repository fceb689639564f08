// The gallery of the record view: every layout form filled with entries a
// user keeps (a bank page, a card list, web logins, contacts), drawn at
// 640 x 400 and some at 1280 x 800, saved as pictures when VESK_GALLERY_DIR
// names a folder. Filled this way, every label and every single-line value
// must be readable whole and leave its ink inside its own place.
#include "tests/layouts/layouts_fixture.h"

#include "vesk/plat_src/gui/controls_internal.h"

#include <algorithm>

namespace layouttest {
namespace {

// One entry of a store as the view would show it.
struct Sample {
    // Name of the store; fill passes it through cp1252 and sets it as the form title.
    const char* store;
    // Each title becomes one row of the List control by its index, and only the first also goes to
    // the Trig control; own_store gives four titles, and the known samples give one to four.
    std::vector<const char*> titles; // the entry list; the first is shown
    // Pairs go to Lab1/Fld1, Lab2/Fld2 and so on in order, so a sample used for a layout needs at
    // least as many pairs as that layout's field count; fill indexes this vector without a bounds
    // check.
    std::vector<std::pair<const char*, const char*>> fields; // label, value
};

// Three lines joined by newlines. It serves as the bank page's last value (field 10, FldA), which
// expect_readable measures only if the control is not multi-line.
const char* const kMemo = "Filiale am Marktplatz, Ansprechpartnerin Frau Becker.\n"
                          "Online-Banking seit 2019, TAN per App.\n"
                          "Kontoauszüge monatlich per Post.";

// The stores the templates make, with entries in them.
const Sample* sample_for(const std::string& tag) {
    // Function-local statics are built on the first call and live to the end of the program, so
    // the pointers returned below stay valid across both tests. Each sample's pair count equals
    // the field count of the tag it is returned for: bank 10 for !SFA, card 3, credit 6, cards 5,
    // calling 3, flyer 3, contacts 4, logins 4, keys 2, software 4, info 1.
    static const Sample bank{"Bank Information",
                             {"Girokonto"},
                             {{"Bank:", "Sparkasse Musterstadt"},
                              {"Adresse1:", "Hauptstraße 12"},
                              {"Adresse2:", "70173 Stuttgart"},
                              {"Tel:", "0711 124-0"},
                              {"Acct #1:", "DE89 3704 0044 0532 0130 00"},
                              {"Acct #2:", "DE12 5001 0517 0648 4898 90"},
                              {"Acct #3:", "Depot 4711-0815"},
                              {"Acct #4:", "Kreditkarte 5232"},
                              {"ABA #:", "SOLADEST600"},
                              {"Notizen:", kMemo}}};
    static const Sample card{"Calling Card",
                             {"Telekom"},
                             {{"Phone:", "0800 330 1000"},
                              {"Card #:", "4930 1234 5678"},
                              {"Notizen:", "Einwahl, dann Kartennummer und PIN, dann die Rufnummer mit Vorwahl."}}};
    static const Sample credit{"Kreditkarte",
                               {"Visa"},
                               {{"Typ:", "Visa Gold"},
                                {"Nummer:", "4111 1111 1111 1111"},
                                {"Gültigkeit:", "08/27"},
                                {"Code:", "123"},
                                {"Tel:", "069 7933 1910"},
                                {"Notizen:", "Sperrnotruf 116 116, Limit 5.000 EUR."}}};
    static const Sample cards{"Kreditkartenliste",
                              {"Amex Platinum", "Lufthansa Miles & More", "Visa Gold"},
                              {{"Typ", "American Express"},
                               {"Nummer", "3714 496353 98431"},
                               {"Gültigkeit", "11/26"},
                               {"Sicherheitscode", "7342"},
                               {"Kundenservice", "069 9797 1000"}}};
    static const Sample calling{"Calling Card Liste",
                                {"Telekom", "Vodafone"},
                                {{"Tel.-Nr", "0800 330 1000"},
                                 {"Kartennr.", "4930 1234 5678"},
                                 {"Prozedur", "Nummer, PIN, Ziel"}}};
    static const Sample flyer{"Vielflieger Liste",
                              {"Lufthansa", "Swiss"},
                              {{"Airline", "Lufthansa"},
                               {"Nummer", "992 003 456 789"},
                               {"Einschränkungen", "Nur Star Alliance"}}};
    static const Sample contacts{"Kontaktliste",
                                 {"Becker, Anna", "Schmidt, Jörg", "Wagner, Lena"},
                                 {{"Name", "Anna Becker"},
                                  {"Firma", "Becker & Söhne GmbH"},
                                  {"Adresse", "Lindenallee 4\n80331 München\nDeutschland"},
                                  {"Kontakte", "Tel. 089 2345 678\nanna.becker@example.de"}}};
    static const Sample logins{"Web Logins Liste",
                               {"Bahn", "Mail", "Online-Banking", "Versandhandel"},
                               {{"URL", "https://banking.sparkasse-musterstadt.de/login"},
                                {"Login", "anna.becker"},
                                {"Passwort", "T7#qv!9zL$w2"},
                                {"Beschreibung", "Zwei-Faktor per App; Sicherheitsfrage: Geburtsort der Mutter."}}};
    static const Sample keys{"Sicherheitsschlüssel",
                             {"Backup-Server", "VPN"},
                             {{"Login", "backup@nas.example.de"},
                              {"Schlüssel", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIO3f9Kq2bV7xJm4T1r8Wc0s"
                                            "5YdP6LuA2hN9eGzR4kX backup@nas"}}};
    static const Sample software{"Software Schlüssel Liste",
                                 {"Bildbearbeitung", "Office"},
                                 {{"Programm", "Office 2021 Professional"},
                                  {"Registriert für", "Anna Becker"},
                                  {"Schlüssel 1", "KX7P9-3WQ2T-8HJ4M-R6VBD-YC2FG"},
                                  {"Schlüssel 2", "Lizenz für 1 PC, Rechnung 2023-117"}}};
    static const Sample info{"-Vaultrix Info-",
                             {"Text"},
                             {{"(Feldname)",
                               "Datenspeicher wie dieser sind nur Beispiele für die unbegrenzten "
                               "benutzerdefinierbaren Seiten und Listen, die Sie selbst erstellen "
                               "können.\n\nTippen Sie auf 'Neu' um einen neuen Datenspeicher "
                               "anzulegen oder tippen Sie auf die Dateiliste, um einen vorhandenen "
                               "Datenspeicher zu öffnen, Details anzuzeigen oder zu löschen."}}};
    // Tags are compared case-sensitively as all_layouts writes them, upper case with a leading '!'
    // for pages. The read-only lower-case forms reuse the same sample because the callers look up
    // l.tag, not the form name.
    if (tag == "!SFA") return &bank;
    if (tag == "!SF3") return &card;
    if (tag == "!SF6") return &credit;
    if (tag == "!SF1") return &info;
    if (tag == "LST5") return &cards;
    if (tag == "LST3") return &calling;
    if (tag == "MUL3") return &flyer;
    if (tag == "ADDR") return &contacts;
    if (tag == "PASS") return &logins;
    if (tag == "WID2") return &keys;
    if (tag == "MUL4") return &software;
    // Every other layout (for example !SF5, !PL4, LST2 or MUL2) gets nullptr, and the tests then
    // build one with own_store.
    return nullptr;
}

// For the layouts no template fills: a user's own store of accounts.
Sample own_store(const Layout& l) {
    // Ten pairs, as many as the largest layout (!SFA) holds. The loop below copies the first
    // l.fields of them, so a layout with more than ten fields would read past the array.
    static const std::pair<const char*, const char*> pool[] = {
        {"Benutzer:", "a.becker"},        {"Passwort:", "Frühling#2024!"},
        {"PIN:", "4711"},                 {"Server:", "mail.example.de"},
        {"Port:", "993 (IMAP, SSL)"},     {"E-Mail:", "anna.becker@example.de"},
        {"Kundennr.:", "KD-2023-004711"}, {"Vertrag:", "DSL 250, 24 Monate"},
        {"Hotline:", "0800 330 1000"},    {"Notizen:", "Router im Flur, WLAN-Schlüssel auf der Rückseite."},
    };
    // Four entry titles, so List and Trig controls get four rows.
    Sample s{"Zugangsdaten", {"E-Mail Privat", "Internet", "NAS", "Telefon"}, {}};
    for (int k = 0; k < l.fields; ++k) s.fields.push_back(pool[k]);
    // The last field of pages and of LST1 and MUL layouts takes several lines.
    const std::string tag = l.tag;
    // rfind with position 0 is a prefix test. Example: !SF5 is a Page, so its fifth pair ("Port:")
    // gets the two-line value. MUL2 matches the prefix, so its second value is long too. LST2 and
    // !PL4 keep their short last value.
    const bool lastIsLong = l.family == Family::Page || tag == "LST1" || tag.rfind("MUL", 0) == 0;
    if (lastIsLong)
        s.fields.back().second = "Router im Flur, WLAN-Schlüssel auf der Rückseite.\nZweiter Zugang für "
                             "Gäste: Netz 'Gast', gültig bis Jahresende.";
    return s;
}

class LayoutGallery : public LayoutsTest {
  protected:
    // Opens the form and fills it as the view would with the entry.
    void fill(const std::string& name, const Layout& l, const Sample& s) {
        // ASSERT in a void helper only leaves fill. The caller then goes on to expect_readable,
        // which reports on whatever the form holds.
        ASSERT_TRUE(open(name));
        // The title and every text below go through cp1252 before they reach the GUI.
        GUI_FormSetTitle(form, cp1252(s.store).c_str());
        // Fields count from 1 because numbered maps 1..9 to digits and 10 to 'A'. Example: k = 10
        // fills LabA and FldA from fields[9].
        for (int k = 1; k <= l.fields; ++k) {
            const auto& f = s.fields[static_cast<size_t>(k - 1)];
            ASSERT_EQ(GUI_ControlSetText(find(numbered("Lab", k)), 0, cp1252(f.first).c_str()), 0);
            ASSERT_EQ(GUI_ControlSetText(find(numbered("Fld", k)), 0, cp1252(f.second).c_str()), 0);
        }
        // Only list layouts have a List control. Rows are set by index, then value 0 selects the
        // first title.
        if (FormObject* list = find("List")) {
            for (size_t i = 0; i < s.titles.size(); ++i)
                ASSERT_EQ(GUI_ControlSetText(list, static_cast<int16_t>(i),
                                             cp1252(s.titles[i]).c_str()),
                          0);
            GUI_ControlSetValue(list, 0);
        }
        // A trigger shows the entry chosen in the list, here the first title.
        if (FormObject* trigger = find("Trig")) {
            ASSERT_EQ(GUI_ControlSetText(trigger, 0, cp1252(s.titles[0]).c_str()), 0);
        }
        // Drawing is what puts pixels in the window, so it must run before ink_in counts them.
        ASSERT_EQ(GUI_FormDraw(form, true), 0);
    }

    // Every label and single-line value shows whole; every text left ink
    // inside its own rectangle (and the list its titles).
    void expect_readable(const Layout& l) {
        // Checks both the label and the value of every field, in the same order fill set them.
        for (int k = 1; k <= l.fields; ++k)
            for (const char* stem : {"Lab", "Fld"}) {
                const FormObject* o = find(numbered(stem, k));
                // The text is read back from the control, so the width check measures what the
                // control holds after fill.
                const char* text = GUI_ControlText(o);
                // Multi-line controls wrap, so only single-line texts must fit their width.
                if (!(o->flags & objMultiLine)) {
                    // The text is measured in the control's own font, which follows the text
                    // percent chosen by use_window.
                    const int16_t width = TXT_TextWidth(
                        nullptr, text, 0, {{txtTagFont, static_cast<uint32_t>(o->font)}});
                    // The inset counts on both sides. For a field 120 pixels wide, the text may
                    // take 120 minus twice the inset.
                    EXPECT_LE(width, o->rect.width - 2 * kCtlFieldInset)
                        << numbered(stem, k) << " cuts '" << text << "'";
                }
                // Even a text that fits must leave dark pixels inside the control's own rectangle,
                // which catches text drawn elsewhere or not drawn at all.
                EXPECT_GT(ink_in(o), 0) << numbered(stem, k) << " shows nothing";
            }
        // A list marked not usable is left out of the ink check.
        if (const FormObject* list = find("List"))
            if (!(list->flags & objNotUsable)) {
                EXPECT_GT(ink_in(list), 0) << "the entry list";
            }
    }

    // Dark pixels inside the object's rectangle on the window.
    int ink_in(const FormObject* o) const {
        // Object rectangles are relative to the form, so the form's origin is added to get window
        // coordinates for screen_area.
        const Rect r{static_cast<int16_t>(form->rect.left + o->rect.left),
                     static_cast<int16_t>(form->rect.top + o->rect.top), o->rect.width,
                     o->rect.height};
        int n = 0;
        for (uint32_t px : screen_area(r)) {
            // Sums the three 8-bit channels taken from bits 16–23, 8–15 and 0–7, giving a range of
            // 0 to 765. Below 200 counts as ink. Example: 0x40 per channel sums to 192 and counts,
            // while 0x50 sums to 240 and does not. The white background that open() clears to sums
            // to 765.
            const int sum = static_cast<int>(((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF));
            n += sum < 200 ? 1 : 0;
        }
        return n;
    }

    // Saves only when gallery_path returns a non-empty path. Otherwise the call does nothing and
    // no picture is checked.
    void save(const std::string& name, bool editable, const std::string& size) {
        // Drops a leading '!' and prefixes the mode. Example: "!SFA" editable becomes "ed_SFA",
        // and "!sfa" read-only becomes "ro_sfa".
        const std::string file = (editable ? "ed_" : "ro_") + name.substr(name[0] == '!' ? 1 : 0);
        // Example: "layout_ed_SFA_640x400".
        const std::string png = gallery_path("layout_" + file + "_" + size);
        if (!png.empty()) {
            EXPECT_TRUE(HEADLESS().save_png(png.c_str())) << png;
        }
    }
};

// Runs at whatever window size and text percent are current when the test starts; this test never
// calls use_window.
TEST_F(LayoutGallery, EveryLayoutFilledWithAnEntryAt640x400) {
    // 27 layouts, each opened twice, make 54 filled forms.
    for (const Layout& l : all_layouts()) {
        const Sample* known = sample_for(l.tag);
        // Copied by value because own_store returns a fresh Sample.
        const Sample s = known ? *known : own_store(l);
        // The editable form has the upper-case tag and the read-only one the lower-case tag, as
        // form_name builds them.
        for (bool editable : {true, false}) {
            const std::string name = form_name(l.tag, editable);
            // Adds the form name to every failure reported inside this iteration.
            SCOPED_TRACE(name);
            fill(name, l, s);
            expect_readable(l);
            save(name, editable, "640x400");
        }
    }
}

TEST_F(LayoutGallery, LargeWindowAndLargeText) {
    struct Shot {
        int32_t width, height;
        int16_t textPercent;
        const char* tag;
    };
    // Nine shots. Six are at 1280 by 800 with normal text, two at 1280 by 800 with double text,
    // and one at 800 by 600 with 150 percent text.
    const Shot shots[] = {
        {1280, 800, 100, "!SFA"}, {1280, 800, 100, "LST5"}, {1280, 800, 100, "ADDR"},
        {1280, 800, 100, "PASS"}, {1280, 800, 100, "!PL4"}, {1280, 800, 100, "WID2"},
        {1280, 800, 200, "!SFA"}, {1280, 800, 200, "LST5"}, {800, 600, 150, "PASS"},
    };
    for (const Shot& shot : shots) {
        // Must come before fill, since the text size and window size apply to forms opened
        // afterwards. The fixture's TearDown sets the text size back to 100.
        use_window(shot.width, shot.height, shot.textPercent);
        // The result is dereferenced unchecked, so every shot's tag must appear in all_layouts
        // exactly as written.
        const Layout& l = *std::find_if(all_layouts().begin(), all_layouts().end(),
                                        [&](const Layout& x) { return std::string(x.tag) == shot.tag; });
        const Sample* known = sample_for(l.tag);
        const Sample s = known ? *known : own_store(l);
        for (bool editable : {true, false}) {
            const std::string name = form_name(l.tag, editable);
            SCOPED_TRACE(name + " " + std::to_string(shot.width) + " at " +
                         std::to_string(shot.textPercent));
            fill(name, l, s);
            expect_readable(l);
            // Example: the seventh shot saves "layout_ed_SFA_1280x800_200" and
            // "layout_ro_sfa_1280x800_200".
            save(name, editable, std::to_string(shot.width) + "x" + std::to_string(shot.height) + "_" +
                           std::to_string(shot.textPercent));
        }
    }
}

} // namespace
} // namespace layouttest
