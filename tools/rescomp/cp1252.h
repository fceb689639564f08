// UTF-8 source text to the program's 8-bit character set, Windows-1252.
#pragma once

#include "source.h"

#include <string>
#include <string_view>

namespace rescomp {

// Converts UTF-8 to Windows-1252. Malformed UTF-8, a character that has no
// Windows-1252 code (C1 controls included) and NUL are errors at `where`.
std::string utf8_to_cp1252(std::string_view text, const Location& where);

} // namespace rescomp
