#pragma once

#include <string>
#include <string_view>

namespace qorvel::os {

// The system's ANSI code page number (GetACP). The stand-in answers 1254 unless
// QORVEL_ANSI_CODEPAGE names another (e.g. 1252); 65001 means UTF-8.
unsigned ansiCodePage();

// ANSI bytes to UTF-8. Never fails: every byte maps to some character (bytes the code page
// leaves undefined become the control character of the same value, as Windows does), NUL kept.
std::string decodeAnsi(std::string_view bytes);

// UTF-8 to ANSI bytes; characters the code page lacks (and invalid UTF-8) become '?'.
std::string encodeAnsi(std::string_view utf8);

}  // namespace qorvel::os
