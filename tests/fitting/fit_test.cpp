// The collision check with its debug lines, the spacing and size searches.
#include "fitting_fixture.h"

#include <algorithm>

namespace fittest {
namespace {

using Fit = FittingTest;

bool any_line_starts(const char* prefix) {
    return std::any_of(repo_lines().begin(), repo_lines().end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

TEST_F(Fit, FormThatCannotFitEndsAtSpacingZeroWithCollisionsReported) {
    ASSERT_EQ(load("TfNf"), 0);
    ASSERT_EQ(GUI_FormFit(form), 0);
    EXPECT_EQ(form->spacing, 0);
    EXPECT_GT(GUI_FormCheckCollisions(form, false), 0);
    EXPECT_TRUE(any_line_starts("FORMS collision: FELD "));
}

TEST_F(Fit, FittedFormsHaveNoCollisions) {
    struct Case { const char* name; int16_t w, h; };
    for (const Case c : {Case{"TfDl", 640, 400}, Case{"TfLs", 640, 400}, Case{"TfTw", 640, 400},
                         Case{"TfTw", 1024, 768}, Case{"TfDl", 320, 480}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        window(c.w, c.h);
        ASSERT_EQ(load(c.name), 0);
        ASSERT_EQ(GUI_FormFit(form), 0);
        EXPECT_EQ(GUI_FormCheckCollisions(form, false), 0);
        EXPECT_GE(form->spacing, 0);
        EXPECT_LE(form->spacing, 200);
        EXPECT_LE(form->rect.height, c.h);
        EXPECT_LE(form->rect.width, c.w);
    }
}

// TfSp's label is 4 pixels high at top max(0, percent - 20), so it collides
// with the bottom border exactly when percent - 16 > window height. The
// expected percents follow the search step by step from 100:
//   400: 150 fits (lo 150), 175 fits (lo 175, hi 200): 25 apart, so the
//        search ends without trying 200 -> 175
//   160: the same steps; 200 would collide -> 175
//   130: 150 collides (hi 150), 125 fits (lo 125) -> 125
//   100: 150, 125 collide (hi 125), 100 fits (lo 100) -> 100
//    70: 100 collides, 50 and 75 fit (lo 75), 100 collides (hi 100) -> 75
//    20: 100, 50 collide (hi 50), 25 fits (lo 25) -> 25
//     3: 100, 50, 25 collide (hi 25, lo 0) -> re-laid out at 0, still colliding
TEST_F(Fit, SpacingSearchEndsAtTheLargestCollisionFreeStep) {
    struct Case { int16_t h; int16_t spacing; bool collides; };
    for (const Case c : {Case{400, 175, false}, Case{160, 175, false}, Case{130, 125, false},
                         Case{100, 100, false}, Case{70, 75, false}, Case{20, 25, false},
                         Case{3, 0, true}}) {
        SCOPED_TRACE("window height " + std::to_string(c.h));
        window(320, c.h);
        ASSERT_EQ(load("TfSp"), 0);
        ASSERT_EQ(form->spacing, 100);
        ASSERT_EQ(GUI_FormFit(form), 0);
        EXPECT_EQ(form->spacing, c.spacing);
        EXPECT_EQ(form->rect.height, c.h);
        const FormObject* label = GUI_ObjectFind(form, FCC("slid"));
        ASSERT_NE(label, nullptr);
        // The form was re-laid out at the percent it reports.
        EXPECT_EQ(label->rect.top, std::max(0, c.spacing - 20));
        EXPECT_EQ(label->rect.height, 4);
        EXPECT_EQ(GUI_FormCheckCollisions(form, false) != 0, c.collides);
    }
}

TEST_F(Fit, SizeSearchShrinksAnAutomaticModalDialogOnATallWindow) {
    window(1024, 768);
    ASSERT_EQ(load("TfTw"), 0);
    ASSERT_EQ(GUI_FormFit(form), 0);
    ASSERT_EQ(GUI_FormCheckCollisions(form, false), 0);
    const int16_t fitted = form->rect.height;
    // The search ends with the free and colliding heights at most six
    // pixels apart, so a height eight pixels less must collide.
    ASSERT_EQ(GUI_FormRelayout(form, client, form->spacing, form->rect.width,
                               static_cast<int16_t>(fitted - 8)),
              0);
    EXPECT_GT(GUI_FormCheckCollisions(form, true), 0);
    EXPECT_LT(fitted, 768 - 40);
}

// Two fields placed by hand on a 200 x 200 form with margins 4.
class Collisions : public FittingTest {
  protected:
    void SetUp() override {
        FittingTest::SetUp();
        ASSERT_EQ(load("TfDl"), 0);
        form->rect = Rect{0, 0, 200, 200};
        for (FormObject* o : objects()) o->flags |= objOverlap;
        a = GUI_ObjectFind(form, FCC("labl"));
        b = GUI_ObjectFind(form, FCC("name"));
        ASSERT_TRUE(a && b);
        for (FormObject* o : {a, b}) {
            o->flags &= ~(objOverlap | objNotUsable | objNotPrevious | objHiddenByLayout);
            o->marginX = o->marginY = 4;
        }
        a->rect = Rect{10, 10, 50, 20};
    }
    FormObject* a = nullptr;
    FormObject* b = nullptr;
};

TEST_F(Collisions, PairsAndBorders) {
    struct Case { Rect b; uint32_t bFlags; int16_t bMargin; int32_t expected; };
    const Case cases[] = {
        {{100, 100, 40, 20}, 0, 4, 0},               // apart
        {{63, 10, 40, 20}, 0, 4, 1},                 // within a's gap to the right
        {{64, 10, 40, 20}, 0, 4, 0},                 // exactly the gap away
        {{66, 10, 40, 20}, 0, 8, 1},                 // the larger margin is the gap
        {{10, 33, 40, 20}, 0, 4, 1},                 // within the gap below
        {{20, 15, 20, 5}, objOverlap, 4, 0},         // overlapping by design
        {{20, 15, 20, 5}, objHiddenByLayout, 4, 0},  // hidden
        {{20, 15, 20, 5}, objNotUsable | objNotPrevious, 4, 0},
        {{20, 15, 20, 5}, objNotUsable, 4, 1},       // not usable alone still counts
        {{2, 100, 40, 20}, 0, 4, 1},                 // into the left margin
        {{100, 2, 40, 20}, 0, 4, 1},                 // into the top margin
        {{157, 100, 40, 20}, 0, 4, 1},               // into the right margin
        {{156, 176, 40, 20}, 0, 4, 0},               // touching both far margins
        {{100, 177, 40, 20}, 0, 4, 1},               // into the bottom margin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.b.left) + "," + std::to_string(c.b.top) + " flags " +
                     std::to_string(c.bFlags));
        b->rect = c.b;
        b->flags = c.bFlags;
        b->marginX = b->marginY = c.bMargin;
        EXPECT_EQ(GUI_FormCheckCollisions(form, false), c.expected);
    }
}

TEST_F(Collisions, LinesNameBothObjectsAndStopAtFirstReturnsOne) {
    b->rect = Rect{20, 15, 20, 5};
    a->rect = Rect{1, 15, 50, 20};
    repo_lines().clear();
    EXPECT_EQ(GUI_FormCheckCollisions(form, false), 2);
    ASSERT_EQ(repo_lines().size(), 3u);
    EXPECT_EQ(repo_lines()[0], "FORMS collision: LABL labl (1 15 50 20) (4 4) with Border\n");
    EXPECT_EQ(repo_lines()[1], "FORMS collision: LABL labl (1 15 50 20) (4 4)...\n");
    EXPECT_EQ(repo_lines()[2], "           with: FELD name (20 15 20 5) (4 4)\n");
    repo_lines().clear();
    EXPECT_EQ(GUI_FormCheckCollisions(form, true), 1);
    EXPECT_EQ(repo_lines().size(), 1u);
}

} // namespace
} // namespace fittest
