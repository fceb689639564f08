// Conversion between the program's Windows-1252 text and UTF-8 at the host
// edge (window title, clipboard, fonts, message boxes).
#pragma once

#include <string>
#include <string_view>

std::string cp1252_to_utf8(std::string_view text);
// Characters without a Windows-1252 code become '?'.
std::string utf8_to_cp1252(std::string_view text);
