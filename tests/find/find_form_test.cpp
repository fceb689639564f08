// Form Find at the window sizes and text sizes a user may choose: every
// object inside the form, none over another, the result list keeping room
// for lines; the texts as the user reads them. Saved as pictures when
// VESK_GALLERY_DIR names a folder.
#include "tests/find/find_fixture.h"

#include "vesk/plat_src/text/fonts.h"

namespace findtest {
namespace {

using FindForm = FindTest;

TEST_F(FindForm, FitsEveryWindowAndTextSizeWithoutOverlaps) {
    struct Size {
        int32_t width, height;
    };
    const Size sizes[] = {{640, 400}, {480, 320}, {1280, 900}};
    for (const int16_t percent : {75, 100, 150, 200}) {
        ASSERT_EQ(FNT_SetOption(2, percent), 0);
        for (const Size& s : sizes) {
            const std::string where = std::to_string(s.width) + "x" + std::to_string(s.height) +
                                      "_" + std::to_string(percent);
            SCOPED_TRACE(where);
            HEADLESS().resize_client(s.width, s.height);
            while (GUI_PumpMessages()) {
            }
            Form* form = nullptr;
            ASSERT_EQ(GUI_FormOpen(&form, FCC("Find"), 0, FCC("FORM")), 0);
            repo_lines().clear();
            EXPECT_EQ(GUI_FormCheckCollisions(form, false), 0) << [] {
                std::string all;
                for (const std::string& l : repo_lines()) all += l;
                return all;
            }();
            EXPECT_EQ(form->rect.width, s.width);
            EXPECT_EQ(form->rect.height, s.height);
            for (FormObject* o : guienv::objects_of(form)) {
                if (o->flags & objNotUsable) continue;
                EXPECT_GE(o->rect.left, 0) << tag_text(o->tag);
                EXPECT_GE(o->rect.top, 0) << tag_text(o->tag);
                EXPECT_LE(o->rect.left + o->rect.width, form->rect.width) << tag_text(o->tag);
                EXPECT_LE(o->rect.top + o->rect.height, form->rect.height) << tag_text(o->tag);
            }
            // The list sits between the check box and the info line and
            // has room for three lines of text; the smallest window at the
            // largest text still shows two.
            FormObject* list = GUI_ObjectFind(form, FCC("List"));
            FormObject* loco = GUI_ObjectFind(form, FCC("Loco"));
            FormObject* info = GUI_ObjectFind(form, FCC("Info"));
            ASSERT_TRUE(list && loco && info);
            EXPECT_GE(list->rect.top, loco->rect.top + loco->rect.height);
            EXPECT_LE(list->rect.top + list->rect.height, info->rect.top);
            const int32_t lines = s.width < 640 && percent == 200 ? 2 : 3;
            EXPECT_GE(list->rect.height, lines * TXT_LineHeight(0));
            const std::string png = pwtest::gallery_path("find_" + where);
            if (!png.empty()) {
                GUI_ControlSetText(list, 0, "Meine Bank: Girokonto");
                GUI_ControlSetText(list, 1, "Tresor: Alarmanlage");
                GUI_ControlSetText(info, 0, "Suche abgeschlossen.");
                GUI_FormDraw(form, true);
                EXPECT_TRUE(HEADLESS().save_png(png.c_str())) << png;
            }
            GUI_FormClose(&form);
        }
    }
    ASSERT_EQ(FNT_SetOption(2, 100), 0);
}

TEST_F(FindForm, TextsAreTheOnesTheUserIsPromised) {
    Form* form = nullptr;
    ASSERT_EQ(GUI_FormOpen(&form, FCC("Find"), 0, FCC("FORM")), 0);
    EXPECT_STREQ(GUI_FormGetTitle(form), "Text suchen");
    EXPECT_EQ(pwtest::object_text(form, "TxLb"), "Suchtext eingeben:");
    EXPECT_EQ(pwtest::object_text(form, "Loco"), cp1252("Frage nach lokalen Passwörtern"));
    EXPECT_EQ(pwtest::object_text(form, "OKAY"), "Fertig");
    EXPECT_EQ(pwtest::object_text(form, "Find"), "Suchen");
    EXPECT_EQ(pwtest::object_text(form, "Goto"), "Gehe zu");
    EXPECT_EQ(pwtest::object_text(form, "fDUN"), "Suche abgeschlossen.");
    EXPECT_EQ(pwtest::object_text(form, "Srch"), "Suche...");
    EXPECT_EQ(GUI_ObjectFind(form, FCC("Text"))->maximum, 50);
    for (const char* hidden : {"File", "Rcrd"})
        EXPECT_TRUE(GUI_ObjectFind(form, guienv::tag4(hidden))->flags & objNotUsable) << hidden;
    GUI_FormClose(&form);
}

} // namespace
} // namespace findtest
