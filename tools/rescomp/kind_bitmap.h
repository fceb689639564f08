// The bitmap block kind: XPM pictures compiled into BMAP families.
#pragma once

#include "kinds.h"

namespace rescomp {

// bitmap <id> <name> <width> <height> <variant>...
//
// Makes one BMAP family of nominal size width x height (coordinate units)
// from XPM files named relative to the source file. Each variant word is a
// file name, giving an 8-bit variant whose colours take display-palette
// indices, or "mono:" and a file name, giving a 1-bit variant (dark pixels
// set). A variant's density is its pixel width against the nominal width.
void compile_bitmap(const BlockHeader& header, Cursor& cursor, const BuildInfo& info,
                    ResourceSet& out);

// The pixels of an XPM picture as 0x00RRGGBB, rows top first; "None" reads
// as white, which the drawer leaves transparent. `clear` marks those "None"
// pixels, one flag per pixel in the same order, for readers that keep real
// transparency (the desktop icons). Throws CompileError.
struct XpmPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::vector<bool> clear;
};
XpmPicture parse_xpm(const std::string& text, const Location& where);

// The display-palette index of a colour by the built-in colour-to-index rule.
uint8_t colour_to_index(uint32_t colour);

// The BMAP body (from "BMAP") for the given id, name, nominal size and
// variants (each a picture and its depth: 8 palette indices, 1 dark pixels
// set, 2 and 4 grey levels).
struct BitmapVariant {
    XpmPicture picture;
    int depth = 8;
};
std::string build_bitmap(uint16_t id, uint32_t name, int width, int height,
                         const std::vector<BitmapVariant>& variants);

} // namespace rescomp
