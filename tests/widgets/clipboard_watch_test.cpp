// The clipboard watch: a field tells it the exact text its cut or copy put
// on the clipboard, and only when something was put there.
#include "tests/widgets/widgets_fixture.h"

namespace widgettest {
namespace {

std::vector<std::string>& watched() {
    static std::vector<std::string> texts;
    return texts;
}

void watch(const char* text) { watched().push_back(text); }

// A host whose clipboard refuses every text.
class RefusingHost : public HeadlessHost {
  public:
    bool set_clipboard_text(const char*) override { return false; }
};

class ClipboardWatch : public WidgetsTest {
  protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        watched().clear();
        GUI_SetClipboardWatch(watch);
        build(object("FELD", tag("fld1") + rect(4, 4, 100, 12) + text("Konto 4711")));
        f = find("fld1");
    }
    void TearDown() override {
        GUI_SetClipboardWatch(nullptr);
        WidgetsTest::TearDown();
    }
    void select(int start, int end) {
        ASSERT_EQ(GUI_ControlCommand(f, ctlSetSelection, start, end), 0);
    }

    FormObject* f = nullptr;
};

TEST_F(ClipboardWatch, CopyAndCutReportTheSelectedText) {
    select(6, 10);
    EXPECT_EQ(GUI_ControlCommand(f, ctlCopy), 0);
    select(0, 5);
    EXPECT_EQ(GUI_ControlCommand(f, ctlCut), 0);
    EXPECT_EQ(watched(), (std::vector<std::string>{"4711", "Konto"}));
    EXPECT_EQ(HEADLESS().clipboard, "Konto");
}

TEST_F(ClipboardWatch, NothingIsReportedWhenNothingWasPut) {
    // An empty selection puts nothing.
    HEADLESS().clipboard = "alt";
    select(3, 3);
    EXPECT_EQ(GUI_ControlCommand(f, ctlCopy), 0);
    EXPECT_EQ(GUI_ControlCommand(f, ctlCut), 0);
    // Nor does a clipboard that refuses; the cut then keeps the text.
    RefusingHost refusing;
    HOST_Install(&refusing);
    select(0, 5);
    const intptr_t copied = GUI_ControlCommand(f, ctlCopy);
    const intptr_t cut = GUI_ControlCommand(f, ctlCut);
    HOST_Install(&HEADLESS());
    EXPECT_EQ(copied, -1);
    EXPECT_EQ(cut, -1);
    EXPECT_EQ(field_text(f), "Konto 4711");
    EXPECT_TRUE(watched().empty());
}

TEST_F(ClipboardWatch, ARemovedWatchHearsNothingMore) {
    select(0, 5);
    GUI_SetClipboardWatch(nullptr);
    EXPECT_EQ(GUI_ControlCommand(f, ctlCopy), 0);
    EXPECT_EQ(HEADLESS().clipboard, "Konto");
    EXPECT_TRUE(watched().empty());
}

} // namespace
} // namespace widgettest
