// The layout language: numbers and their scaling, operators, names, the
// show/hide choice and where evaluation stops.
#include "forms_fixture.h"

namespace formtest {
namespace {

struct EvalResult {
    int16_t v[4] = {};
    uint32_t f[4] = {};
    Err hidden = 0;
    size_t consumed = 0;
};

EvalResult eval(Form* form, const std::string& bytes, Rect parent, Rect prev = {},
                int16_t spacing = 100) {
    EvalResult r;
    int16_t* values[4] = {&r.v[0], &r.v[1], &r.v[2], &r.v[3]};
    uint32_t* flags[4] = {&r.f[0], &r.f[1], &r.f[2], &r.f[3]};
    const uint8_t* start = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* cursor = start;
    r.hidden = GUI_LayoutEval(form, values, flags, &cursor, start + bytes.size(), &parent, &prev,
                              spacing, true);
    r.consumed = static_cast<size_t>(cursor - start);
    return r;
}

struct EvalCase {
    const char* program;
    Rect parent;
    std::vector<int16_t> values; // the first slots; the rest read 0
    std::vector<uint32_t> flags; // empty: not checked
};

class LayoutEval : public FormsTest {};

TEST_F(LayoutEval, ProgramsGiveTheirValues) {
    const Rect p{0, 0, 300, 301};
    const EvalCase cases[] = {
        {"0 1 2", p, {0, 1, 4}, {}},                // 0 and 1 are never scaled
        {"8 15 *", p, {240}, {}},                   // only one factor carries the scale
        {"3 Parw *", p, {900}, {}},                 // a pixel value is not scaled again
        {"Parh 11 floor", Rect{0, 0, 300, 300}, {286}, {}}, // down to a multiple of 22
        {"10 0 / 7", p, {20, 0, 14}, {}},           // zero divisor: values shift on
        {"0 7 - 2 /", p, {-7}, {}},                 // division truncates toward zero
        {"7 3 %", p, {2}, {}},                      // 14 mod 6
        {"5 6 % 2", p, {10, 4}, {}},
        {"2 3 -", p, {-2}, {}},
        {"5 +", p, {10}, {}},                       // one slot: the operator is ignored
        {"Parw 149 >  Parw 151 <", p, {1, 1}, {}},  // compares scaled values
        {"Parh 150 > 4 ? 0 :", Rect{0, 0, 300, 301}, {8}, {}},
        {"Parh 150 > 4 ? 0 :", Rect{0, 0, 300, 300}, {0}, {}},
        {"Auto 5 +", p, {10}, {layAuto}},
        {"Cen@ Parw 2 /", p, {150}, {layCentre}},
        {"Rgt@ 4 Bot@ Auto Cntr Midl", p, {8, 0, 0, 0}, {layRight, layAuto | layBottom,
                                                         layAuto | layCentre, layAuto | layMiddle}},
        {"AMin AMax AStd Rght", p, {0, 0, 0, 0}, {0x30, 0x50, 0x90, 0x11}},
        {"Parl Part Parr Parb", Rect{5, 6, 7, 8}, {5, 6, 7, 8}, {}},
        {"Fnth", p, {22}, {}},
        {"3 Auto 2 +", p, {6, 4}, {0, layAuto}},
    };
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.program);
        const EvalResult r = eval(form, prog(c.program), c.parent);
        EXPECT_EQ(r.hidden, 0);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(r.v[i], i < c.values.size() ? c.values[i] : 0) << "slot " << i;
            if (!c.flags.empty()) {
                EXPECT_EQ(r.f[i], i < c.flags.size() ? c.flags[i] : 0u) << "slot " << i;
            }
        }
    }
}

// A damaged form may ask for any product; the arithmetic wraps in 32 bits
// and the slot keeps the low 16 bits. The smallest 32-bit value is made
// here as 65536 (32768 scaled) times 32768.
TEST_F(LayoutEval, ArithmeticBeyondThirtyTwoBitsWrapsAround) {
    const Rect p{0, 0, 300, 301};
    const EvalCase cases[] = {
        // 60000 * 30000 * 30000 = 5.4e13, which is -623812608 in 32 bits.
        {"30000 30000 * 30000 *", p, {24576}, {}},
        {"32768 32768 * 0 1 - / 5 +", p, {10}, {}}, // the smallest value by -1 stays itself
        {"32768 32768 * 0 1 - % 5 +", p, {10}, {}}, // and leaves no remainder
        {"32768 32768 * 0 1 - floor", p, {0}, {}},
    };
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.program);
        const EvalResult r = eval(form, prog(c.program), c.parent);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(r.v[i], i < c.values.size() ? c.values[i] : 0) << "slot " << i;
    }
}

TEST_F(LayoutEval, PreviousRectangleAndSpacing) {
    const Rect prev{10, 20, 30, 40};
    EXPECT_EQ(eval(form, prog("Prvl Prvt Prvw Prvh"), {}, prev).v[3], 40);
    const EvalResult edges = eval(form, prog("Prvr Prvb"), {}, prev);
    EXPECT_EQ(edges.v[0], 40);
    EXPECT_EQ(edges.v[1], 60);
    EXPECT_EQ(eval(form, prog("Scle"), {}, {}, 100).v[0], 80);
    EXPECT_EQ(eval(form, prog("Scle"), {}, {}, 10).v[0], 0);
}

TEST_F(LayoutEval, ShowAndHideChoices) {
    struct Case {
        const char* program;
        Err hidden;
        int16_t value;
    } cases[] = {
        {"1 Hide ? 0 :", 0xFFFF, 0}, // condition met: Hide is chosen
        {"0 Hide ? 0 :", 0, 0},      // not met: no value, the alternative 0
        {"1 Show ? 0 :", 0, 0},
        {"0 Show ? 0 :", 0xFFFF, 0}, // not met with Show: the opposite, hidden
        {"1 7 ? 3 :", 0, 14},
        {"0 7 ? 3 :", 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const EvalResult r = eval(form, prog(c.program), {});
        EXPECT_EQ(r.hidden, c.hidden);
        EXPECT_EQ(r.v[0], c.value);
    }
}

TEST_F(LayoutEval, StopsAtForeignTokensAndFullStacks) {
    const std::string withText = prog("3 4") + "Text";
    const EvalResult stopped = eval(form, withText, {});
    EXPECT_EQ(stopped.consumed, 8u);
    EXPECT_EQ(stopped.v[1], 8);

    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += prog("5");
    EXPECT_EQ(eval(form, twenty, {}).consumed, 19u * 4);

    // A token cut short by the end of the data is not read.
    const std::string cut = prog("5") + "#_";
    EXPECT_EQ(eval(form, cut, {}).consumed, 4u);
    const std::string tagCut = prog("5") + "Tagw";
    EXPECT_EQ(eval(form, tagCut, {}).consumed, 4u);
}

TEST_F(LayoutEval, TagNamesReadOtherObjects) {
    const std::string bytes = resource(
        "FORM", prog("") + "Rect" + prog("0 0 200 100") + "FBeg" +
                    object("LABL", fourcc_item("Tagg", "abcd") + "Rect" + prog("10 20 30 40")));
    ASSERT_EQ(parse(bytes, Rect{0, 0, 640, 480}), 0);
    const EvalResult r = eval(form, prog("Tagl abcd Tagt abcd Tagr abcd Tagb abcd"), {});
    EXPECT_EQ(r.v[0], 20);
    EXPECT_EQ(r.v[1], 40);
    EXPECT_EQ(r.v[2], 80);
    EXPECT_EQ(r.v[3], 120);
    // A missing object pushes nothing but its tag is still taken.
    const EvalResult missing = eval(form, prog("Tagw none 5"), {});
    EXPECT_EQ(missing.consumed, 12u);
    EXPECT_EQ(missing.v[0], 10);
}

} // namespace
} // namespace formtest
