// The parser of the DOM component: UTF-16 text to a libxml2 tree, with validation against the
// text's own document type declaration, the white-space rule of msxml.h, and nothing fetched.
#pragma once

#include <winerror.h>

#include <string>
#include <string_view>

#include "domtree.h"
#include "xmlowner.h"

namespace vqdom {

// What went wrong in a load, as the parse error object reports it.
struct ParseFailure {
    HRESULT code = S_OK;        // one of the XML_E_ codes of msxml.h; S_OK after success
    std::u16string reason;      // ends in CR LF
    std::u16string sourceText;  // the text of the line, without its line end
    LONG line = 0;              // 1-based
    LONG linePosition = 0;      // 1-based
};

struct ParseResult {
    XmlDocOwner document;  // NULL when the text failed
    ParseFailure failure;
    bool mayLoseCr = false;    // a CDATA section holds a CR that it would lose when written (LosesCr)
    CompactedTexts compacted;  // the content that the parser compacted (ContentCompactor)
    size_t textBytes = 0;      // the length of the text in UTF-8
};

// Parses `text`; when `validate` is set and the text has a document type declaration, the
// document must also be valid against it. The content of the elements below the document element
// is compacted as the parser closes them (ContentCompactor). Throws only when out of memory: std::bad_alloc, or
// E_OUTOFMEMORY for a text longer than the UTF-8 codec takes.
ParseResult ParseDocument(std::u16string_view text, bool validate);

// The element of `text`, one element's serialisation as SubtreeWriter gives it, parsed back in
// the context of `parent`, where the element stood, and not linked. Throws std::bad_alloc when out
// of memory and fails with E_FAIL for a text that gives no single element.
XmlNodeOwner ParseElementIn(xmlNode* parent, std::string_view text);
// The elements of `text`, the serialisations of a parsed element's children in turn as
// ContentCompactor keeps them, parsed back in the context of that element and not linked: the
// first of them, followed by its siblings. Throws std::bad_alloc when out of memory and fails with
// E_FAIL for a text that gives no elements or anything else besides.
XmlNodeListOwner ParseContentIn(xmlNode* parent, std::string_view text);

// Gives libxml2 back the entity loader it had, before this module is unloaded: libxml2 may
// stay loaded and must not call into unloaded code.
void ReleaseLibxmlSettings();

}  // namespace vqdom
