// A serialiser for the plain subtrees that the DOM keeps as text: the bytes libxml2's xmlSaveTree
// writes for them through the save context of domcontent.cpp (no declaration, no output
// encoding, libxml2's own content escaping), without a save context and its output buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "xmlowner.h"

namespace vqdom {

// Appends the serialisation of `element` and its subtree to `out` and returns true, when the
// subtree holds only what this writer knows: elements without a namespace of their own, their
// attributes (with a prefixed namespace or none) whose values are text nodes, text nodes (a
// no-escape text as it is) and CDATA sections; a non-ASCII character of an attribute value
// must be well-formed UTF-8 of a character XML allows where the document has no encoding (which
// writes it as a character reference). Returns false, with `out` as it was, for anything else:
// the caller writes that subtree with libxml2. Throws std::bad_alloc when out of memory.
bool AppendPlainXml(const xmlNode* element, std::string& out);

// The size of the UTF-8 sequence at `at`, of at most `available` bytes, whose lead is not ASCII,
// with its character in `value`; 0 unless it is well-formed UTF-8 (no overlong or cut sequence,
// no surrogate) of a character that XML allows (not U+FFFE or U+FFFF). Reads no byte past the
// first that ends the sequence early, so `available` may be SIZE_MAX in a NUL-terminated text.
size_t NonAsciiCharacter(const xmlChar* at, size_t available, uint32_t& value);

}  // namespace vqdom
