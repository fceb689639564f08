// The export and import dialogs as the user meets them, at the program's
// first window size and at a large one: every control inside the dialog,
// none on top of another, their titles and buttons. Pictures go to
// VESK_GALLERY_DIR when it is set.
#include "tests/export/export_fixture.h"
#include "tests/support/db_bytes.h"

namespace exporttest {
namespace {

// The client size handed to resize_client for one run of the parameterised test.
struct Size {
    int32_t width, height;
};

// Objects that take room on the form (usable, with an area, not hidden by
// the layout).
std::vector<FormObject*> placed(Form* form) {
    std::vector<FormObject*> out;
    for (FormObject* o : guienv::objects_of(form))
        if (!(o->flags & (objNotUsable | objHiddenByLayout)) && o->rect.width > 0 && o->rect.height > 0)
            out.push_back(o);
    return out;
}

// Strict comparisons, so rectangles that only share an edge do not overlap: a at left 0 with width
// 10 and b at left 10 give 10 < 10, which is false.
bool overlap(const Rect& a, const Rect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// Writes the four bytes of the tag most significant first, to name forms and objects in failure
// messages.
std::string tag_text(FourCC tag) {
    return {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
}

// The form lies in the window, its controls in the form and apart.
void check_layout(Form* form, const Size& size, const std::string& picture) {
    SCOPED_TRACE(tag_text(form->tag) + " at " + std::to_string(size.width));
    EXPECT_GE(form->rect.left, 0);
    EXPECT_GE(form->rect.top, 0);
    // The form is checked against the window size, its objects below against the form's own width
    // and height from zero.
    EXPECT_LE(form->rect.left + form->rect.width, size.width);
    EXPECT_LE(form->rect.top + form->rect.height, size.height);
    const std::vector<FormObject*> objects = placed(form);
    for (size_t i = 0; i < objects.size(); ++i) {
        const Rect& r = objects[i]->rect;
        EXPECT_GE(r.left, 0) << tag_text(objects[i]->tag);
        EXPECT_GE(r.top, 0) << tag_text(objects[i]->tag);
        EXPECT_LE(r.left + r.width, form->rect.width) << tag_text(objects[i]->tag);
        EXPECT_LE(r.top + r.height, form->rect.height) << tag_text(objects[i]->tag);
        // Each pair is compared once, with j starting after i.
        for (size_t j = i + 1; j < objects.size(); ++j)
            EXPECT_FALSE(overlap(r, objects[j]->rect))
                << tag_text(objects[i]->tag) << " and " << tag_text(objects[j]->tag);
    }
    // The list takes most of the dialog's height.
    FormObject* list = GUI_ObjectFind(form, FCC("LIST"));
    // A dialog's list object is tagged either LIST or List, so both are tried.
    if (list == nullptr) list = GUI_ObjectFind(form, FCC("List"));
    ASSERT_NE(list, nullptr);
    // More than half the form's height: a form 300 high needs a list taller than 150.
    EXPECT_GT(list->rect.height * 2, form->rect.height);
    // The width goes into the picture's name so the two window sizes do not overwrite each other;
    // an empty path means no gallery, and nothing is saved.
    const std::string path = pwtest::gallery_path(picture + "_" + std::to_string(size.width));
    if (!path.empty()) {
        EXPECT_TRUE(HEADLESS().save_png(path.c_str()));
    }
}

class ExportFormsTest : public ExportTest, public ::testing::WithParamInterface<Size> {
  protected:
    void SetUp() override {
        ExportTest::SetUp();
        // The pump runs until it returns false, so the resize is handled before the test begins.
        HEADLESS().resize_client(GetParam().width, GetParam().height);
        while (GUI_PumpMessages()) {
        }
    }
};

TEST_P(ExportFormsTest, ChoosersAndTheMemoListFitTheWindow) {
    const Size size = GetParam();
    make(kStoreA, flyer_header(), flyer_entries());
    // A CSV file at the root of the documents volume, where the chooser starts, so the import
    // chooser has an entry to list.
    write_host_file(root_path("Liste.csv"), "\"Kopf\"\n");
    dbbytes::RawDb memos;
    memos.name = "MemoDB";
    // One memo record, made of a title line, a header line and a closing NUL, so the memo list has
    // an entry to show.
    memos.records = {{std::string("Vielflieger\n\"Kopf\"\n") + '\0', 0, 0}};
    write_host_file(app_host_path("MemoDB"), dbbytes::build_db(memos));

    // The view opens the export chooser, the import chooser and the memo list in turn; each is
    // checked and cancelled before the view is closed.
    Script script;
    script.on("LST3", [](Form* f) { menu_command(f, "FSto"); });
    script.on("fSTO", [](Form*) { pwtest::press_enter(); });
    script.on("iSav", [size](Form* f) {
        EXPECT_EQ(std::string(GUI_FormGetTitle(f)), "Export CSV");
        EXPECT_EQ(text_of(f, "OKAY"), "Speichern");
        EXPECT_EQ(text_of(f, "CANC"), "Abbruch");
        check_layout(f, size, "export_iSav");
        pwtest::click(f, "CANC");
    });
    script.on("LST3", [](Form* f) { menu_command(f, "FImp"); });
    script.on("iLod", [size](Form* f) {
        EXPECT_EQ(std::string(GUI_FormGetTitle(f)), "Import CSV");
        EXPECT_EQ(text_of(f, "OKAY"), cp1252("Öffnen"));
        EXPECT_EQ(text_of(f, "Dele"), cp1252("Löschen..."));
        check_layout(f, size, "export_iLod");
        pwtest::click(f, "CANC");
    });
    // Impo is on no menu bar, so view_command queues it from the message pump.
    script.on("LST3", [](Form* f) { view_command(f, "Impo"); });
    script.on("Impo", [size](Form* f) {
        EXPECT_EQ(std::string(GUI_FormGetTitle(f)), "Memo importieren");
        check_layout(f, size, "export_Impo");
        pwtest::click(f, "CANC");
    });
    script.on("LST3", [](Form* f) { pwtest::click(f, "OKAY"); });
    ASSERT_TRUE(run_view(kStoreA, script));
}

// Names each run by its size, such as 640x400.
INSTANTIATE_TEST_SUITE_P(WindowSizes, ExportFormsTest,
                         ::testing::Values(Size{640, 400}, Size{1600, 1000}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

} // namespace
} // namespace exporttest
