// Reading back the component's own serialisation of parsed content without libxml2's parser,
// which sets up a parser context for each piece and reads it several times slower.
#pragma once

#include <string_view>

#include "xmlowner.h"

namespace vqdom {

// The nodes of `text`, the serialisations of the children of a parsed element in turn as
// ContentCompactor keeps them, made for the document of `parent` and not linked: the first of
// them, followed by its siblings. They are the nodes that libxml2's parser makes of the text in
// the element's context: elements with their attributes (in no namespace or in the XML
// namespace), texts and CDATA sections (adjacent sections joined, as the parser joins them).
// Nothing (an empty owner) for a text that holds anything else or anything the parser would
// change (a reference to an entity other than the predefined ones, a literal CR in a text, white
// space other than blanks in an attribute value, markup other than elements and sections, text
// between the elements), or when out of memory: libxml2's parser then reads it.
XmlNodeListOwner ReadOwnContent(xmlNode* parent, std::string_view text);

}  // namespace vqdom
