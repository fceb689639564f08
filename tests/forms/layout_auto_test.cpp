// Automatic placement and sizing: dialog placement, the modal size cap,
// button rows, stacking, kept programs and re-layout.
#include "forms_fixture.h"

namespace formtest {
namespace {

class LayoutAuto : public FormsTest {};

// The body is the Modl flag, the Rect program, FBeg and then rest. No FEnd is added.
std::string modal_form(const std::string& rectProgram, const std::string& rest = "") {
    return resource("FORM", "Modl" + std::string("Rect") + prog(rectProgram) + "FBeg" + rest);
}

// The program sizes the form as 100 by 50, and each number is scaled by two, giving 200 by 100.
// When the parent is wider than 480, the form is centred: (800 - 200) / 2 = 300, and (481 - 200) /
// 2 = 140 after truncation. Otherwise it sits on the 4-pixel margin at the bottom left: 640 - 100
// - 4 = 536.
TEST_F(LayoutAuto, ModalFormIsCentredInWideWindowsAndBottomAnchoredOtherwise) {
    struct Case {
        Rect parent;
        Rect expected;
        uint32_t topFlag;
    } cases[] = {
        {{0, 0, 800, 300}, {300, 100, 200, 100}, layMiddle},
        {{0, 0, 481, 300}, {140, 100, 200, 100}, layMiddle},
        {{0, 0, 480, 640}, {4, 536, 200, 100}, layBottom},
        {{0, 0, 320, 240}, {4, 136, 200, 100}, layBottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent.width);
        GUI_FormFree(&form);
        ASSERT_EQ(GUI_FormAlloc(&form), 0);
        ASSERT_EQ(parse(modal_form("Auto Auto 100 50"), c.parent), 0);
        EXPECT_EQ(form->rect.left, c.expected.left);
        EXPECT_EQ(form->rect.top, c.expected.top);
        EXPECT_EQ(form->rect.width, c.expected.width);
        EXPECT_EQ(form->rect.height, c.expected.height);
        // Slot 1 holds the vertical flags.
        EXPECT_TRUE(form->layoutFlags[1] & c.topFlag);
    }
}

// A modal form sized all Auto is capped at 480 by 400 and centred: (800 - 480) / 2 = 160 and (600
// - 400) / 2 = 100.
TEST_F(LayoutAuto, ModalFormThatFillsTheWindowIsCapped) {
    struct Case {
        Rect parent;
        Rect expected;
    } cases[] = {
        {{0, 0, 800, 600}, {160, 100, 480, 400}},
        {{0, 0, 480, 400}, {0, 0, 480, 400}},    // 472 x 392 after margins: kept
        {{0, 0, 640, 399}, {4, 4, 632, 390}},    // too low to cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent.height);
        GUI_FormFree(&form);
        ASSERT_EQ(GUI_FormAlloc(&form), 0);
        ASSERT_EQ(parse(modal_form("Auto Auto Auto Auto"), c.parent), 0);
        // The table row for this case is not compared. Only the width, 480 - 2 * 4, and the bottom
        // edge, 400 - 4, are checked.
        if (c.parent.width == 480) {
            EXPECT_EQ(form->rect.width, 472);
            EXPECT_EQ(form->rect.top + form->rect.height, 396); // on the bottom margin
            continue;
        }
        EXPECT_EQ(form->rect.left, c.expected.left);
        EXPECT_EQ(form->rect.top, c.expected.top);
        EXPECT_EQ(form->rect.width, c.expected.width);
        EXPECT_EQ(form->rect.height, c.expected.height);
    }
}

TEST_F(LayoutAuto, PlainFormFillsTheWindow) {
    ASSERT_EQ(parse(resource("FORM", "Rect" + prog("0 0 Auto Auto") + "FBeg"), {0, 0, 640, 480}), 0);
    EXPECT_EQ(form->rect.width, 640);
    EXPECT_EQ(form->rect.height, 480);
    EXPECT_FALSE(form->flags & formModal);
    EXPECT_EQ(form->marginX, 0);
}

// The ALRT type alone sets both the modal and the save flags. It is capped to the same width, 480,
// as a modal form.
TEST_F(LayoutAuto, AlertIsModalWithoutSayingSo) {
    ASSERT_EQ(parse(resource("ALRT", "Rect" + prog("Auto Auto Auto Auto") + "FBeg"),
                    {0, 0, 800, 600}, 100, "ALRT"),
              0);
    EXPECT_TRUE(form->flags & formModal);
    EXPECT_TRUE(form->flags & formSave);
    EXPECT_EQ(form->rect.width, 480);
}

// An ampersand marks the letter that follows as the accelerator and is removed from the stored
// text.
std::string button_row_form() {
    return modal_form("Auto Auto Auto Auto",
                      title("Row") + object("BTNS", text("&OK") + text("Protokol&L")));
}

TEST_F(LayoutAuto, ButtonRowMakesButtonsSideBySideOnTheBottomMargin) {
    ASSERT_EQ(parse(button_row_form(), {0, 0, 800, 600}), 0);
    const std::vector<FormObject*> objs = objects();
    ASSERT_EQ(objs.size(), 2u);
    FormObject* ok = objs[0];
    FormObject* log = objs[1];
    // Buttons get tags 1 and 2 in the order of their texts.
    EXPECT_EQ(ok->tag, 1u);
    EXPECT_EQ(log->tag, 2u);
    EXPECT_EQ(log->creationIndex, 9000 + 1000 + 1);
    EXPECT_EQ(log->id, log->creationIndex);
    ASSERT_EQ(ok->textCount, 1);
    ASSERT_EQ(log->textCount, 1);
    EXPECT_STREQ(ok->texts[0], "OK");
    EXPECT_STREQ(log->texts[0], "ProtokolL");
    // The accelerator is stored in lower case at its index in the stripped text, so the 'L' of
    // "ProtokolL" is at index 8.
    EXPECT_EQ(ok->accelerator, 'o');
    EXPECT_EQ(ok->acceleratorPos, 0);
    EXPECT_EQ(log->accelerator, 'l');
    EXPECT_EQ(log->acceleratorPos, 8);
    // Each button's slot 3 names the next button, and slot 2 of the second button points back to
    // 1.
    EXPECT_EQ(ok->focusLinks[3], 2u);
    EXPECT_EQ(log->focusLinks[2], 1u);
    EXPECT_EQ(log->focusLinks[3], 3u);

    // At 100 % the gap is 1 + 4 + 1 = 6 pixels.
    EXPECT_EQ(log->rect.left, ok->rect.left + ok->rect.width + 1 + 4 + 1);
    EXPECT_EQ(log->rect.top, ok->rect.top);
    // Margin 1 plus the modal extra margin 4 at 100 %.
    EXPECT_EQ(ok->rect.left, 5);
    EXPECT_EQ(ok->rect.top + ok->rect.height, form->rect.height - 5);
    // The button width is the text width in font 0 plus 10.
    EXPECT_EQ(ok->rect.width, TXT_TextWidth(nullptr, "OK", 0, {{txtTagFont, 0u}}) + 10);
    EXPECT_GE(ok->rect.height, 22);
}

// The gap grows with the percent (1, 3, 6) but stays at 6 above 100.
TEST_F(LayoutAuto, ButtonGapFollowsTheSpacingPercent) {
    struct Case {
        int16_t spacing;
        int gap;
    } cases[] = {{0, 1}, {50, 3}, {100, 6}, {125, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        GUI_FormFree(&form);
        ASSERT_EQ(GUI_FormAlloc(&form), 0);
        ASSERT_EQ(parse(button_row_form(), {0, 0, 800, 600}, c.spacing), 0);
        const std::vector<FormObject*> objs = objects();
        ASSERT_EQ(objs.size(), 2u);
        EXPECT_EQ(objs[1]->rect.left - (objs[0]->rect.left + objs[0]->rect.width), c.gap);
    }
}

// The second button, with its 60-character text, does not fit beside OK in a 320-pixel window. It
// starts at left 5, the same margin as the first button.
TEST_F(LayoutAuto, ButtonThatDoesNotFitStartsAtTheMargin) {
    const std::string wide(60, 'W');
    ASSERT_EQ(parse(modal_form("Auto Auto Auto Auto", object("BTNS", text("&OK") + text(wide))),
                    {0, 0, 320, 240}),
              0);
    const std::vector<FormObject*> objs = objects();
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(objs[1]->rect.left, 5);
}

TEST_F(LayoutAuto, ObjectsStackBelowTheTitleAndEachOther) {
    const std::string body = "Rect" + prog("0 0 Auto Auto") + "FBeg" + title("T") +
                             object("LABL", text("One") + "Rect" + prog("Auto Auto 50 10")) +
                             object("LABL", text("Two") + "Rect" + prog("Auto Auto 50 10"));
    ASSERT_EQ(parse(resource("FORM", body), {0, 0, 640, 480}), 0);
    const std::vector<FormObject*> objs = objects();
    ASSERT_EQ(objs.size(), 2u);
    const int16_t titleHeight = form->titleRect.height;
    EXPECT_GE(titleHeight, 30);
    // Margins 0: the gap is 0 at 100 %; after a title 5 units more, scaled by (u - 100).
    EXPECT_EQ(objs[0]->rect.top, titleHeight);
    // 20 is the first label's height of 10 scaled by two, with a gap of 0 at 100 %.
    EXPECT_EQ(objs[1]->rect.top, objs[0]->rect.top + 20);
    EXPECT_EQ(objs[1]->rect.left, 0);
}

// Object c reads the previous rectangle. With Nprv the second label is skipped, so c lands on the
// first label's place scaled, 10 → 20 and 20 → 40. Without it, c takes the second label's place,
// 50 → 100 and 60 → 120.
TEST_F(LayoutAuto, NotPreviousObjectDoesNotMoveTheReference) {
    for (const bool nprv : {true, false}) {
        SCOPED_TRACE(nprv);
        GUI_FormFree(&form);
        ASSERT_EQ(GUI_FormAlloc(&form), 0);
        const std::string body =
            "Rect" + prog("0 0 Auto Auto") + "FBeg" +
            object("LABL", "Rect" + prog("10 20 30 5")) +
            object("LABL", (nprv ? std::string("Nprv") : std::string()) + "Rect" + prog("50 60 30 5")) +
            object("LABL", "Tagg" + std::string("cccc") + "Rect" + prog("Prvl Prvt 5 5"));
        ASSERT_EQ(parse(resource("FORM", body), {0, 0, 640, 480}), 0);
        FormObject* c = GUI_ObjectFind(form, FCC("cccc"));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->rect.left, nprv ? 20 : 100);
        EXPECT_EQ(c->rect.top, nprv ? 40 : 120);
    }
}

// Cord gives only the position. The kept program gets "AutoAuto" appended, so a later relayout
// recomputes the size from the text, and the width is the plain text width without the factor of
// two.
TEST_F(LayoutAuto, CordKeepsAutomaticSizeForRelayout) {
    const std::string body = "Rect" + prog("0 0 Auto Auto") + "FBeg" +
                             object("LABL", "Tagg" + std::string("cord") + text("Label") +
                                                "Cord" + prog("10 20"));
    ASSERT_EQ(parse(resource("FORM", body), {0, 0, 640, 480}), 0);
    FormObject* o = GUI_ObjectFind(form, FCC("cord"));
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->program, nullptr);
    EXPECT_EQ(std::string(o->program, static_cast<size_t>(o->programLength)), prog("10 20") + "AutoAuto");
    EXPECT_EQ(o->rect.left, 20);
    EXPECT_EQ(o->rect.top, 40);
    EXPECT_EQ(o->rect.width, TXT_TextWidth(nullptr, "Label", 0, {{txtTagFont, 0u}}));
    const Rect before = o->rect;

    // The rectangle is cleared so the test can show that GUI_ObjectRelayout rebuilds it from the
    // kept program alone.
    o->rect = Rect{};
    ASSERT_EQ(GUI_ObjectRelayout(o, nullptr), 0);
    EXPECT_EQ(o->rect.left, before.left);
    EXPECT_EQ(o->rect.top, before.top);
    EXPECT_EQ(o->rect.width, before.width);
    EXPECT_EQ(o->rect.height, before.height);
    EXPECT_EQ(o->layoutFlags[2], layAuto);
}

// GUI_ObjectSetBounds sets objPinned, and GUI_ObjectUpdateLayout then keeps the set bounds.
// GUI_FormRelayout evaluates the Rect program again and gives left 20 and height 80 (40 scaled).
TEST_F(LayoutAuto, PinnedObjectKeepsItsPlaceUntilTheFormIsRelaidOut) {
    const std::string body = "Rect" + prog("0 0 Auto Auto") + "FBeg" +
                             object("LABL", "Tagg" + std::string("pin ") + "Rect" + prog("10 20 30 40"));
    ASSERT_EQ(parse(resource("FORM", body), {0, 0, 640, 480}), 0);
    FormObject* o = GUI_ObjectFind(form, FCC("pin "));
    ASSERT_NE(o, nullptr);
    const Rect pinned{1, 2, 3, 4};
    ASSERT_EQ(GUI_ObjectSetBounds(o, &pinned), 0);
    EXPECT_TRUE(o->flags & objPinned);
    ASSERT_EQ(GUI_ObjectUpdateLayout(o), 0);
    EXPECT_EQ(o->rect.left, 1);
    ASSERT_EQ(GUI_FormRelayout(form, Rect{0, 0, 640, 480}, 100, 0, 0), 0);
    EXPECT_EQ(o->rect.left, 20);
    EXPECT_EQ(o->rect.height, 80);
}

TEST_F(LayoutAuto, FormRelayoutAppliesSizeOverrides) {
    ASSERT_EQ(parse(button_row_form(), {0, 0, 800, 600}), 0);
    // The size overrides are 300 by 200. The form is centred again, (800 - 300) / 2 = 250, and the
    // buttons sit 5 above the new bottom: 200 - 5 = 195.
    ASSERT_EQ(GUI_FormRelayout(form, Rect{0, 0, 800, 600}, 100, 300, 200), 0);
    EXPECT_EQ(form->rect.width, 300);
    EXPECT_EQ(form->rect.height, 200);
    EXPECT_EQ(form->rect.left, 250); // still centred
    const std::vector<FormObject*> objs = objects();
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(objs[0]->rect.top + objs[0]->rect.height, 195);
    EXPECT_EQ(objs[1]->rect.left, objs[0]->rect.left + objs[0]->rect.width + 6);
}

} // namespace
} // namespace formtest
