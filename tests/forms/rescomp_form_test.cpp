// The resource compiler's form and alert blocks: the item stream it writes
// and the sources it refuses, naming the file and line.
#include "forms_fixture.h"

#include "tests/resource/container_format.h"
#include "tests/support/rescomp_run.h"

#include <cstdio>

namespace formtest {
namespace {

using rescomprun::RunResult;

// Unlike FormsTest, no modules are started here. Only the compiler runs, inside a temporary home.
class RescompForms : public ::testing::Test {
  protected:
    // The source is saved as forms.txt in the home directory before the compiler runs. The result
    // carries the exit status and the compiler's output.
    RunResult compile(const std::string& source) {
        return rescomprun::compile_in(home.path(), "forms.txt", source);
    }
    TempHome home;
};

TEST_F(RescompForms, WritesTheItemStream) {
    const RunResult r = compile("form 5 Tst1\n"
                                "Modl\n"
                                "Tagg abcd\n"
                                "Rect Auto Auto 10 floor Parw\n"
                                "BGCO 0x102030\n"
                                "TITL \"Hi\"\n"
                                "LABL\n"
                                "  Text \"x\"\n"
                                "  Cord Tagr pwid 2 +\n"
                                "end\n"
                                "BUTN\n"
                                "  Slct\n"
                                "end\n"
                                "PLST 20 to 21\n"
                                "end\n"
                                "alert 6 - \n"
                                "end\n");
    ASSERT_EQ(r.status, 0) << r.output;
    // The compiler writes its container to out.res in the same home directory.
    const auto c = restest::read_container(read_host_file(home.path() + "/out.res"));
    ASSERT_TRUE(c.has_value());

    const std::string body =
        std::string("Modl") + "Tagg" + "abcd" + "Rect" + prog("Auto Auto 10 floor Parw") + "BGCO" +
        be32(16) + "Text#102030" + std::string(1, '\0') + "FBeg" + title("Hi") +
        object("LABL", text("x") + "Cord" + prog("Tagr pwid 2 +")) + object("BUTN", "SlctFEnd") +
        "PLST" + be32(16) + "Trig" + prog("20") + "List" + prog("21");
    EXPECT_EQ(restest::body_of(*c, FCC("FORM"), 5), resource("FORM", body));
    // An alert with nothing in its block compiles to just FBeg and FEnd.
    EXPECT_EQ(restest::body_of(*c, FCC("ALRT"), 6), resource("ALRT", "FBegFEnd"));
}

// Each case gives a name, a source and the file:line prefix the diagnostic must carry. An object
// without its end is reported at the object's line, and a form without its end at the form's own
// line.
TEST_F(RescompForms, RefusesBadSources) {
    rescomprun::expect_refused(home.path(), "forms.txt", {
        {"unknown token", "form 1 -\nRect Auto Wide\nend\n", "forms.txt:2:"},
        {"number that looks like an operator", "form 1 -\nRect 24320\nend\n", "forms.txt:2:"},
        {"number too large", "form 1 -\nRect 70000\nend\n", "forms.txt:2:"},
        {"tag name without its tag", "form 1 -\nRect Tagw\nend\n", "forms.txt:2:"},
        {"flag with a value", "form 1 -\nLABL\n  Nonu 3\nend\nend\n", "forms.txt:3:"},
        {"object without end", "form 1 -\nLABL\n  Nonu\n", "forms.txt:2:"},
        {"form without end", "form 1 -\nModl\n", "forms.txt:1:"},
        {"colour out of range", "form 1 -\nBGCO 0x1000000\nend\n", "forms.txt:2:"},
        {"popup link without 'to'", "form 1 -\nPLST 3 4\nend\n", "forms.txt:2:"},
    });
}

} // namespace
} // namespace formtest
