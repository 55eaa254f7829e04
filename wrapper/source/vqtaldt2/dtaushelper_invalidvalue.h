// The invalid-value error that every refused field value of both bank formats raises: string 4
// of the module's string table, "Fehler im Feld >%s< der Wert >%s< ist ungültig!", filled with the
// field id and the value, thrown as vqCOM::Error with E_INVALIDARG.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

#include <windows.h>

#include "resource.h"

// The module whose string table holds the message: the module's entry point sets it to the
// handle it received; tests set it to a binary carrying a copy of the table. NULL (the default)
// means the executable, as for LoadStringA.
void SetStringResourceModule(HMODULE module) noexcept;
HMODULE StringResourceModule() noexcept;

// The id of the message in the string table.
inline constexpr UINT kInvalidValueStringId = IDS_INVALID_VALUE;

// Raise the invalid-value error for fieldId; the value is shown unchanged up to its first NUL (8-bit),
// narrowed unit by unit up to its first NUL or unit above 255 (UTF-16), or in decimal (number).
// Values longer than 255 characters and messages longer than 299 characters are cut. The error is
// located where the call is written.
[[noreturn]] void ThrowInvalidValue(const char* fieldId, std::string_view value,
                                    const std::source_location& where = std::source_location::current());
[[noreturn]] void ThrowInvalidValue(const char* fieldId, std::u16string_view value,
                                    const std::source_location& where = std::source_location::current());
[[noreturn]] void ThrowInvalidValue(const char* fieldId, int64_t value,
                                    const std::source_location& where = std::source_location::current());
