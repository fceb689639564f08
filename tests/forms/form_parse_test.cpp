// The FORM/ALRT item stream: attributes, objects and their flags, object
// lookup, forms compiled from the resource sources, and damaged bytes.
#include "forms_fixture.h"

#include "vesk/plat_src/file/resource.h"

namespace formtest {
namespace {

class FormParse : public FormsTest {
  protected:
    // Packs the four characters big-endian into the resource id. For example, "TfDl" gives 'T' <<
    // 24 | 'f' << 16 | 'D' << 8 | 'l'.
    Err load(const char* name, Rect parent) {
        const uint32_t id = (static_cast<uint32_t>(name[0]) << 24) | (static_cast<uint32_t>(name[1]) << 16) |
                            (static_cast<uint32_t>(name[2]) << 8) | static_cast<uint32_t>(name[3]);
        // Parses with every pass and stores the title's rectangle in titleRect for the layout
        // checks.
        return GUI_FormParse(FCC("FORM"), form, parent, &titleRect, id, guiPassAll, 100, 0, 0);
    }
    Rect titleRect{};
};

TEST_F(FormParse, FormAttributesAreStored) {
    const std::string body = std::string("Iden") + prog("Auto") + "Tagg" + "frmt" + "Dflt" +
                             be32(0) + "Escp" + "CANC" + "Kmtg" + "keys" + "Tmid" + prog("2") +
                             "Tmvl" + prog("3000") + "Help" + prog("500") + "Usbl" + "Info" +
                             "NoFX" + "BGCO" + be32(16) + "Text#12abEF" + std::string(1, '\0') +
                             "Rect" + prog("0 0 Auto Auto") + "FBeg" + title("Hello");
    ASSERT_EQ(parse(resource("FORM", body), {0, 0, 640, 480}), 0);
    // An Iden of Auto makes the form's id equal to its depth.
    EXPECT_EQ(form->id, form->depth);
    EXPECT_EQ(form->tag, FCC("frmt"));
    // A Dflt of 0 is stored as control 1.
    EXPECT_EQ(form->defaultControl, 1);
    // Escp keeps the four-character tag itself as the escape control value.
    EXPECT_EQ(form->escapeControl, static_cast<int32_t>(FCC("CANC")));
    EXPECT_EQ(form->keyMapTag, FCC("keys"));
    // A Tmid program of 2 is stored as timeoutResult 3.
    EXPECT_EQ(form->timeoutResult, 3u);
    EXPECT_EQ(form->timeoutLength, 3000); // scaling is off for single values
    EXPECT_EQ(form->help, 500u);
    EXPECT_EQ(form->flags & (formInfo | formNoFX | formHasTitle), formInfo | formNoFX | formHasTitle);
    // The hex digits are read regardless of case: "#12abEF" becomes 0x12ABEF.
    EXPECT_EQ(form->colours[2], 0x12ABEFu);
    ASSERT_NE(form->title, nullptr);
    EXPECT_STREQ(form->title, "Hello");
    ASSERT_NE(form->program, nullptr);
    // The Rect program is kept byte for byte, with its length, for later layout passes.
    EXPECT_EQ(std::string(form->program, static_cast<size_t>(form->programLength)), prog("0 0 Auto Auto"));
}

TEST_F(FormParse, ObjectAttributesAndFlags) {
    const std::string attrs = "Tagg" + std::string("fld1") + "Iden" + prog("77") + "Font" + prog("2") +
                              "Maxc" + prog("31") + "TabD" + "next" + "Goto" + "TfDl" + "KDwn" +
                              prog("13") + "Mask" + "Nedt" + "Slct" + "Edit" + text("secret");
    ASSERT_EQ(parse(resource("FORM", "FBeg" + object("FELD", attrs) + object("FELD", "")),
                    {0, 0, 640, 480}),
              0);
    const std::vector<FormObject*> objs = objects();
    ASSERT_EQ(objs.size(), 2u);
    FormObject* f = objs[0];
    EXPECT_EQ(f->tag, FCC("fld1"));
    EXPECT_EQ(f->id, 77);
    // Creation indexes start at 9000 and count objects in stream order.
    EXPECT_EQ(f->creationIndex, 9000);
    EXPECT_EQ(f->font, 2);
    EXPECT_EQ(f->maximum, 31);
    EXPECT_EQ(f->focusLinks[1], FCC("next"));
    EXPECT_EQ(f->action, FCC("KDwn")); // the last action wins
    EXPECT_EQ(f->actionArg, 13u);
    // Mask, Nedt and Slct each set one flag, and Slct also sets the value to 1.
    EXPECT_EQ(f->flags, objMasked | objNoEdit | objSelected);
    EXPECT_EQ(f->value, 1);
    EXPECT_EQ(f->marginX, 0); // not editable: no frame margin
    ASSERT_EQ(f->textCount, 1);
    EXPECT_STREQ(f->texts[0], "secret");
    FormObject* g = objs[1];
    EXPECT_EQ(g->creationIndex, 9001);
    // The second field has no Iden, so its id falls back to its creation index, and its maximum to
    // 32767.
    EXPECT_EQ(g->id, 9001);
    EXPECT_EQ(g->maximum, 32767);
    // An editable field gets a frame margin of 1.
    EXPECT_EQ(g->marginX, 1);
}

TEST_F(FormParse, KindDefaults) {
    const std::string body = "FBeg" + object("FBMP", "") + object("HDRG", "") + object("MESS", "") +
                             object("BUTN", "Nfrm" + text("&&Co"));
    ASSERT_EQ(parse(resource("FORM", body), {0, 0, 640, 480}), 0);
    const std::vector<FormObject*> objs = objects();
    ASSERT_EQ(objs.size(), 4u);
    // A bitmap is given objNotPrevious and objOverlap and a width of 22 without any attributes.
    EXPECT_EQ(objs[0]->flags, objNotPrevious | objOverlap);
    EXPECT_EQ(objs[0]->rect.width, 22);
    EXPECT_EQ(objs[1]->maximum, 32767);
    EXPECT_EQ(objs[1]->knob, 32767);
    EXPECT_EQ(objs[2]->font, 1);
    EXPECT_EQ(objs[3]->marginX, 0);
    // A doubled ampersand becomes one literal '&', and the accelerator is then that character.
    EXPECT_STREQ(objs[3]->texts[0], "&Co");
    EXPECT_EQ(objs[3]->accelerator, '&');
}

// For two objects with the same tag, the second is found unless only it is hidden. So the cases
// give 2, 1, 2 and, with both hidden, 2 again.
TEST_F(FormParse, ObjectFindPrefersTheLaterVisibleObject) {
    struct Case {
        bool firstHidden, secondHidden;
        int16_t expectedId;
    } cases[] = {
        {false, false, 2},
        {false, true, 1},
        {true, false, 2},
        {true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstHidden << c.secondHidden);
        // The form is freed and allocated again so that each case parses into an empty form.
        GUI_FormFree(&form);
        ASSERT_EQ(GUI_FormAlloc(&form), 0);
        const std::string body =
            "FBeg" +
            object("LABL", "Tagg" + std::string("dupl") + "Iden" + prog("1") + (c.firstHidden ? "Nonu" : "")) +
            object("LABL", "Tagg" + std::string("dupl") + "Iden" + prog("2") + (c.secondHidden ? "Nonu" : ""));
        ASSERT_EQ(parse(resource("FORM", body), {0, 0, 640, 480}), 0);
        FormObject* found = GUI_ObjectFind(form, FCC("dupl"));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->id, c.expectedId);
        EXPECT_EQ(GUI_ObjectFind(form, 1), objects()[0]); // a unique id is found even when hidden
    }
    EXPECT_EQ(GUI_ObjectFind(form, FCC("none")), nullptr);
}

// Mode 1 adds the given flags, mode 2 removes them and mode 0 replaces all flags. Mode 3 is
// rejected. From Ovlp: adding NotUsable, then removing Overlap, then setting Masked leaves Masked
// alone.
TEST_F(FormParse, SetFlagsModes) {
    ASSERT_EQ(parse(resource("FORM", "FBeg" + object("LABL", "Ovlp")), {0, 0, 640, 480}), 0);
    FormObject* o = objects().at(0);
    ASSERT_EQ(GUI_ObjectSetFlags(o, objNotUsable, 1), 0);
    EXPECT_EQ(o->flags, objOverlap | objNotUsable);
    ASSERT_EQ(GUI_ObjectSetFlags(o, objOverlap, 2), 0);
    EXPECT_EQ(o->flags, objNotUsable);
    ASSERT_EQ(GUI_ObjectSetFlags(o, objMasked, 0), 0);
    EXPECT_EQ(o->flags, objMasked);
    EXPECT_EQ(GUI_ObjectSetFlags(o, 0, 3), errGuiBadParams);
}

TEST_F(FormParse, LaterPassesReuseTheObjects) {
    const std::string bytes = resource(
        "FORM", "Rect" + prog("0 0 Auto Auto Tagw lbl1 +") + "FBeg" +
                    object("BTNS", text("A") + text("B") + text("C")) +
                    object("LABL", "Tagg" + std::string("lbl1") + text("x")));
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    ASSERT_EQ(GUI_FormParseBytes(FCC("FORM"), form, {0, 0, 640, 480}, nullptr, data, size,
                                 guiPassCreate, 100, 0, 0),
              0);
    // The three BTNS texts become three objects and the label a fourth, and the create pass alone
    // fills in no texts.
    ASSERT_EQ(objects().size(), 4u);
    EXPECT_EQ(objects()[0]->textCount, 0);
    // The second parse reuses the created objects instead of adding new ones, so the count stays
    // 4.
    ASSERT_EQ(GUI_FormParseBytes(FCC("FORM"), form, {0, 0, 640, 480}, nullptr, data, size,
                                 guiPassLayout | guiPassFlags | guiPassTexts, 100, 0, 0),
              0);
    const std::vector<FormObject*> objs = objects();
    ASSERT_EQ(objs.size(), 4u);
    EXPECT_STREQ(objs[2]->texts[0], "C");
    // Each button takes its position in the BTNS list as its tag, so "C" gets 3.
    EXPECT_EQ(objs[2]->tag, 3u);
    // The label is the second object in the stream, so its creation index is 9001, although it is
    // fourth in the list.
    EXPECT_EQ(objs[3]->creationIndex, 9001);
    EXPECT_STREQ(objs[3]->texts[0], "x");
    EXPECT_GT(objs[2]->rect.left, objs[1]->rect.left);

    // A pass without layout steps over the form's program, which may name
    // objects, and leaves the rectangle alone.
    const Rect laidOut = form->rect;
    ASSERT_EQ(GUI_FormParseBytes(FCC("FORM"), form, {0, 0, 320, 240}, nullptr, data, size,
                                 guiPassTexts, 100, 0, 0),
              0);
    EXPECT_EQ(form->rect.width, laidOut.width);
    EXPECT_EQ(form->rect.height, laidOut.height);
    EXPECT_STREQ(objs[3]->texts[0], "x");
}

TEST_F(FormParse, MissingResourceFails) {
    // No resource with this id exists, so parsing must fail rather than build an empty form.
    EXPECT_EQ(GUI_FormParse(FCC("FORM"), form, {0, 0, 640, 480}, nullptr, 0x7FFF0000u, guiPassAll,
                            100, 0, 0),
              errGuiNoResource);
}

TEST_F(FormParse, ModalDialogFromTheSources) {
    ASSERT_EQ(load("TfDl", {0, 0, 800, 600}), 0);
    EXPECT_TRUE(form->flags & formModal);
    EXPECT_STREQ(form->title, "Test dialog");
    EXPECT_EQ(titleRect.height, form->titleRect.height);
    EXPECT_EQ(form->defaultControl, 1);
    EXPECT_EQ(form->escapeControl, 2);
    EXPECT_EQ(form->colours[2], 0xF0F0F0u);
    EXPECT_EQ(form->rect.width, 480);
    FormObject* label = GUI_ObjectFind(form, FCC("labl"));
    FormObject* field = GUI_ObjectFind(form, FCC("name"));
    FormObject* ok = GUI_ObjectFind(form, 1);
    FormObject* log = GUI_ObjectFind(form, 2);
    ASSERT_TRUE(label && field && ok && log);
    EXPECT_GE(label->rect.top, titleRect.height);
    EXPECT_GT(field->rect.top, label->rect.top + label->rect.height);
    EXPECT_EQ(field->maximum, 31);
    // The field's right edge and the OK button's bottom edge both sit 5 pixels inside the form.
    EXPECT_EQ(field->rect.left + field->rect.width, form->rect.width - 5);
    EXPECT_EQ(log->rect.top, ok->rect.top);
    EXPECT_EQ(ok->rect.top + ok->rect.height, form->rect.height - 5);
}

TEST_F(FormParse, ListScreenFromTheSources) {
    ASSERT_EQ(load("TfLs", {0, 0, 640, 480}), 0);
    EXPECT_FALSE(form->flags & formModal);
    FormObject* list = GUI_ObjectFind(form, 10);
    FormObject* trig = GUI_ObjectFind(form, FCC("trig"));
    FormObject* clst = GUI_ObjectFind(form, FCC("clst"));
    FormObject* ok = GUI_ObjectFind(form, FCC("OKAY"));
    FormObject* done = GUI_ObjectFind(form, FCC("CANC"));
    ASSERT_TRUE(list && trig && clst && ok && done);
    EXPECT_EQ(list->textCount, 3);
    // The list fills the width less 16. Its height is whole 22-pixel rows that fit in 240 with no
    // room for another row.
    EXPECT_EQ(list->rect.width, 640 - 16);
    EXPECT_EQ(list->rect.height % 22, 0);
    EXPECT_LE(list->rect.height, 240);
    EXPECT_GT(list->rect.height, 240 - 22);
    EXPECT_EQ(trig->action, FCC("Lstg"));
    EXPECT_EQ(trig->actionArg, 21u);
    EXPECT_TRUE(clst->flags & objNotUsable);
    // The hidden choice list is not previous: the buttons stack under the trigger.
    EXPECT_GT(ok->rect.top, trig->rect.top + trig->rect.height);
    EXPECT_EQ(done->rect.top, ok->rect.top);
    // The second button follows the first on the same row after a 6-pixel gap.
    EXPECT_EQ(done->rect.left, ok->rect.left + ok->rect.width + 6);
}

// At 800 wide the form shows the wide label and at 640 the narrow one, and a relayout at the other
// width must swap them.
TEST_F(FormParse, LabelPairsFollowAnotherObjectsEdge) {
    struct Case {
        int16_t width;
        bool wideShown;
    } cases[] = {{800, true}, {640, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        GUI_FormFree(&form);
        ASSERT_EQ(GUI_FormAlloc(&form), 0);
        ASSERT_EQ(load("TfLb", {0, 0, c.width, 480}), 0);
        FormObject* field = GUI_ObjectFind(form, FCC("pwid"));
        FormObject* wide = GUI_ObjectFind(form, FCC("wide"));
        FormObject* narr = GUI_ObjectFind(form, FCC("narr"));
        ASSERT_TRUE(field && wide && narr);
        EXPECT_EQ(!(wide->flags & objHiddenByLayout), c.wideShown);
        EXPECT_EQ(!(narr->flags & objHiddenByLayout), !c.wideShown);
        // The wide field keeps its label below it; the narrow one beside it.
        const Rect& f = field->rect;
        if (c.wideShown) {
            EXPECT_EQ(wide->rect.left, 0);
            // The wide label sits at the left edge, 4 pixels below the field.
            EXPECT_EQ(wide->rect.top, f.top + f.height + 4);
        } else {
            // The narrow label sits 4 pixels to the right of the field, level with its top.
            EXPECT_EQ(narr->rect.left, f.left + f.width + 4);
            EXPECT_EQ(narr->rect.top, f.top);
        }

        // Re-laying out at the other width swaps the pair.
        const int16_t other = c.width == 800 ? 640 : 800;
        ASSERT_EQ(GUI_FormRelayout(form, Rect{0, 0, other, 480}, 100, 0, 0), 0);
        EXPECT_EQ(!(wide->flags & objHiddenByLayout), !c.wideShown);
        EXPECT_EQ(!(narr->flags & objHiddenByLayout), c.wideShown);
    }
}

TEST_F(FormParse, DamagedBytesNeverReadOutside) {
    const std::string good = resource(
        "FORM", std::string("Modl") + "Iden" + prog("Auto") + "BGCO" + be32(16) + "Text#FFFFFF" +
                    std::string(1, '\0') + "Rect" + prog("Auto Auto Auto Auto") + "FBeg" +
                    title("Title") + object("PTRG", "Iden" + prog("5") + text("Pick")) +
                    object("LABL", "Cord" + prog("Tagr none Parw < Hide ? 0 : Auto") + text("x")) +
                    object("BTNS", text("&OK") + text("&No") + "FEnd") + "PLST" + be32(12) +
                    "Trig" + prog("5") + "List" + prog("6"));
    // The BTNS with two texts gives two objects, so PTRG, LABL and the two buttons make four.
    ASSERT_EQ(parse(good, {0, 0, 800, 600}), 0);
    const size_t fullCount = objects().size();
    ASSERT_EQ(fullCount, 4u);
    // The PLST block after FEnd names trigger 5, the PTRG's Iden, which gives the PTRG the Lstg
    // action.
    EXPECT_EQ(objects()[0]->action, FCC("Lstg"));

    // Every truncation, each on an exact-size copy so that the sanitizer
    // sees any read past the end.
    for (size_t n = 0; n <= good.size(); ++n) {
        SCOPED_TRACE(n);
        GUI_FormFree(&form);
        ASSERT_EQ(GUI_FormAlloc(&form), 0);
        // Parsing must succeed for every prefix, including the empty one, and must never yield
        // more objects than the whole resource.
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_EQ(GUI_FormParseBytes(FCC("FORM"), form, {0, 0, 800, 600}, nullptr, cut.data(),
                                     static_cast<uint32_t>(n), guiPassAll, 100, 0, 0),
                  0);
        EXPECT_LE(objects().size(), fullCount);
    }

    struct Case {
        const char* what;
        std::string bytes;
        size_t objectsExpected;
    };
    const size_t titleAt = good.find("TITL");
    const size_t ptrgAt = good.find("PTRG");
    const size_t bgcoAt = good.find("BGCO");
    // Overwrites the four bytes at `at`, the length word after a tag, with a big-endian value.
    // Offset 4 is the body length that follows the "FORM" type.
    auto patched = [&](size_t at, uint32_t value) {
        std::string s = good;
        s.replace(at, 4, be32(value));
        return s;
    };
    // The Text attribute runs to the end of the bytes with no terminator.
    std::string unterminated = resource("FORM", "FBeg" + object("LABL", "Textabcd"));
    const Case cases[] = {
        {"huge body length", patched(4, 0xFFFFFFFFu), 4},
        {"huge title block", patched(titleAt + 4, 0xFFFFFFF0u), 0},
        {"huge object length", patched(ptrgAt + 4, 0xFFFFFFF0u), 1},
        {"colour length 0", patched(bgcoAt + 4, 0), 4},
        {"colour length 2", patched(bgcoAt + 4, 2), 4},
        {"huge colour length", patched(bgcoAt + 4, 0xFFFFFFFFu), 0},
        {"text without its end", unterminated, 1},
        {"nothing but a type", std::string("FORM"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GUI_FormFree(&form);
        ASSERT_EQ(GUI_FormAlloc(&form), 0);
        std::vector<uint8_t> copy(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(GUI_FormParseBytes(FCC("FORM"), form, {0, 0, 800, 600}, nullptr, copy.data(),
                                     static_cast<uint32_t>(copy.size()), guiPassAll, 100, 0, 0),
                  0);
        // The object count shows how far parsing got before the damage. A huge object length at
        // PTRG still gives one object, while a huge title or colour length gives none.
        EXPECT_EQ(objects().size(), c.objectsExpected);
    }
}

} // namespace
} // namespace formtest
