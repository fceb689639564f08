// The menu-bar block kind: a bar of pull-down menus compiled into an MBAR
// resource, with each item's command name entered in the name table under
// the type MITM.
#pragma once

#include "kinds.h"

namespace rescomp {

// menu <id> <name>
//     pulldown "<title>"
//         item <id> <command> "<text>" [<shortcut letter>]
//         separator <id>
//     ...
// end
//
// Items belong to the pull-down above them; a separator is an item with
// the text "-" and no command. Shortcut letters are stored upper case.
// The compiler places the titles side by side along the top and each
// pull-down under its title, sized (in layout units) for the bold menu
// font: one row per item, a narrow row per separator.
void compile_menu(const BlockHeader& header, Cursor& cursor, const BuildInfo& info,
                  ResourceSet& out);

} // namespace rescomp
