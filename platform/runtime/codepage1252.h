// The Windows-1252 code page, the ANSI code page of this platform: byte to UTF-16 and back.
// Bytes 0x80-0x9F carry the typographic characters of Windows-1252; its five unassigned bytes
// map to the C1 control code of the same value, as Windows maps them, so every byte round-trips.
#pragma once

#include <wtypes.h>

#include <string>

namespace vqrt {

// The UTF-16 unit of a Windows-1252 byte.
char16_t Cp1252ToUnicode(unsigned char byte);

// The Windows-1252 byte of a UTF-16 unit; false when the code page has no such character.
bool UnicodeToCp1252(char16_t unit, unsigned char& byte);

// UTF-16 text in Windows-1252 without best-fit mapping: a character the code page lacks (a
// surrogate pair counting as one) becomes `fallback`; `usedFallback`, when given, tells whether
// any did.
std::string NarrowToAnsi(const char16_t* text, size_t length, char fallback = '?', bool* usedFallback = nullptr);

}  // namespace vqrt
