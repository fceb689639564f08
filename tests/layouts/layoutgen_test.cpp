// The layout generator takes exactly the tags of the known families with a
// field count the family holds, in either case, and refuses anything else
// so that a mistyped tag in the build stops the build.
#include "families.h"

#include <gtest/gtest.h>

namespace {

TEST(LayoutGenerator, FieldCountComesFromTheTagsLastCharacter) {
    const struct {
        const char* tag;
        int fields;
    } cases[] = {{"!SF1", 1}, {"!sfa", 10}, {"!SFA", 10}, {"!PL7", 7}, {"lst5", 5},
                 {"WID2", 2}, {"mul4", 4},  {"PASS", 4},  {"addr", 4}};
    for (const auto& c : cases) EXPECT_EQ(layoutgen::field_count(c.tag), c.fields) << c.tag;
}

TEST(LayoutGenerator, RefusesTagsNoFamilyHolds) {
    for (const char* tag : {"!SF0", "!SFB", "!PL1", "!PL8", "LST6", "LST0", "WID3", "MUL1",
                            "MUL5", "XYZ1", "LST", "LST12", ""}) {
        EXPECT_THROW(layoutgen::form_source(tag, true), layoutgen::LayoutError) << tag;
    }
}

} // namespace
