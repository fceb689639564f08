// Conversion between the program's Windows-1252 text and UTF-8 at the host
// edge (window title, clipboard, fonts, message boxes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string cp1252_to_utf8(std::string_view text);
// Appends one Unicode code point (below U+10000) as UTF-8.
void utf8_append(std::string& out, uint32_t codePoint);
// Characters without a Windows-1252 code become '?'.
std::string utf8_to_cp1252(std::string_view text);
