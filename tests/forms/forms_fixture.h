// Started memory, files (with the resource loader), graphics and text
// modules on the headless host, and builders for layout programs and
// FORM/ALRT resource bytes.
#pragma once

#include "tests/support/gui_env.h"
#include "tests/support/test_env.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace formtest {

// Writes v as four bytes with the most significant byte first, so 16 becomes 0x00 0x00 0x00 0x10.
// The object, title and resource builders below use it for their length fields.
inline std::string be32(uint32_t v) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
    return s;
}

// The tokens of a program written as words: numbers, operator characters,
// "floor" for the round-down operator, names (a Tag* name takes the next
// word as its tag).
inline std::string prog(const std::string& words) {
    // Every word becomes a four-byte token. "floor" becomes "#___". A number becomes "#_" and then
    // its value as two big-endian bytes, so "300" gives '#', '_', 0x01, 0x2C, and only its low 16
    // bits are kept. A one-character word is padded with three underscores. Any longer word is
    // copied unchanged, so a tag such as "abcd" that follows a Tag* name becomes its own token.
    std::istringstream in(words);
    std::string w, out;
    while (in >> w) {
        if (w == "floor") {
            out += "#___";
        } else if (std::isdigit(static_cast<unsigned char>(w[0]))) {
            const unsigned n = static_cast<unsigned>(std::stoul(w));
            out += "#_";
            out.push_back(static_cast<char>(n >> 8));
            out.push_back(static_cast<char>(n & 0xFF));
        } else if (w.size() == 1) {
            out += w + "___";
        } else {
            out += w;
        }
    }
    return out;
}

// The text is NUL-terminated and then padded with NULs to a multiple of four. "OK" gives
// "TextOK\0\0" (8 bytes) and "Label" gives 12 bytes.
inline std::string text(const std::string& t) {
    std::string s = "Text" + t;
    s.push_back('\0');
    while (s.size() % 4) s.push_back('\0');
    return s;
}

// Joins the tag and the value with no length field, unlike the builders below.
inline std::string fourcc_item(const char* tag, const char* value) {
    return std::string(tag) + value;
}

// Frames the attributes as the kind, then their byte count as be32, then the bytes themselves.
inline std::string object(const char* kind, const std::string& attrs) {
    return std::string(kind) + be32(static_cast<uint32_t>(attrs.size())) + attrs;
}

// The length stored after TITL is the padded size of the text block, for example 8 for "Hi".
inline std::string title(const std::string& t) {
    const std::string block = text(t);
    return "TITL" + be32(static_cast<uint32_t>(block.size())) + block;
}

inline std::string resource(const char* type, const std::string& body) {
    return std::string(type) + be32(static_cast<uint32_t>(body.size())) + body;
}

// SetUp starts the modules before it allocates the form, and TearDown frees the form before it
// stops the modules. A test that parses more than once frees and reallocates the form between
// parses, so each parse starts from an empty form.
class FormsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(modules.start(guienv::kFormsNoDebug));
        ASSERT_EQ(GUI_FormAlloc(&form), 0);
    }
    void TearDown() override {
        GUI_FormFree(&form);
        modules.stop();
    }

    // The first character of type goes into the high byte of the FourCC, so type must have at
    // least four characters. The spacing percent is passed through unchanged, and the last two
    // arguments are always 0.
    Err parse(const std::string& bytes, Rect parent, int16_t spacing = 100,
              const char* type = "FORM") {
        const FourCC t = (static_cast<FourCC>(type[0]) << 24) | (static_cast<FourCC>(type[1]) << 16) |
                         (static_cast<FourCC>(type[2]) << 8) | static_cast<FourCC>(type[3]);
        return GUI_FormParseBytes(t, form, parent, nullptr,
                                  reinterpret_cast<const uint8_t*>(bytes.data()),
                                  static_cast<uint32_t>(bytes.size()), guiPassAll, spacing, 0, 0);
    }

    std::vector<FormObject*> objects() const { return guienv::objects_of(form); }

    // Members are built in declaration order, so the temporary home exists before the modules
    // start.
    TempHome home;
    guienv::GuiModules modules;
    Form* form = nullptr;
};

} // namespace formtest
