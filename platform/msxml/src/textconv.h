// Exact conversions between the UTF-16 text of BSTRs and the UTF-8 text that libxml2 works in,
// through the runtime's UTF-8 codec.
#pragma once

#include <wtypes.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vqdom {

// UTF-16 to UTF-8; nullopt for a lone surrogate, which has no UTF-8 form. `badUnit` receives the
// index of the first unit that could not be converted.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text, size_t* badUnit = nullptr);

// The length of the UTF-8 form of `text`, found without converting it; nullopt for a lone
// surrogate, whose index `badUnit` receives as Utf16ToUtf8 gives it.
std::optional<size_t> Utf8Length(std::u16string_view text, size_t* badUnit);

// Converts whole characters from the front of `text` into the `room` bytes at `out`, as many as
// fit, and takes them off `text`; returns the number of bytes written. A surrogate pair is
// converted as one character, so a piece never ends inside one; a lone surrogate becomes U+FFFD,
// as the runtime's codec writes it. Room for four bytes always takes at least one character.
size_t Utf16ToUtf8Piece(std::u16string_view& text, char* out, size_t room);

// The UTF-8 form of the code point (below 0x110000) at `out`, which has room for four bytes;
// returns the number of bytes written.
size_t EncodeUtf8(char32_t code, char* out);

// UTF-8 to UTF-16; a malformed sequence (libxml2 never produces one) becomes U+FFFD.
// Both directions fail with E_OUTOFMEMORY for a text past the codec's int lengths.
std::u16string Utf8ToUtf16(std::string_view text);

// The text of a BSTR argument: a NULL BSTR is the empty text.
std::u16string_view BstrView(BSTR text);

// A text for the tree: UTF-8 without NUL characters, which XML cannot carry; fails with
// E_INVALIDARG otherwise.
std::string TreeText(BSTR text);

// A new BSTR with the UTF-8 text converted; throws std::bad_alloc when out of memory.
BSTR NewBstr(std::string_view utf8);
// The same for a UTF-8 text in pieces, each ending at a character boundary; frees each piece as
// soon as it is converted.
BSTR NewBstr(std::vector<std::string>&& pieces);
BSTR NewBstr(std::u16string_view text);

}  // namespace vqdom
