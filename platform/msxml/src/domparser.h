// The parser of the DOM component: UTF-16 text to a libxml2 tree, with validation against the
// text's own document type declaration, the white-space rule of msxml.h, and nothing fetched.
#pragma once

#include <winerror.h>

#include <string>
#include <string_view>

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
    bool mayLoseCr = false;  // a CDATA section holds a CR that it would lose when written (LosesCr)
};

// Parses `text`; when `validate` is set and the text has a document type declaration, the
// document must also be valid against it. Throws only when out of memory: std::bad_alloc, or
// E_OUTOFMEMORY for a text longer than the UTF-8 codec takes.
ParseResult ParseDocument(std::u16string_view text, bool validate);

// The element of `text`, one element's serialisation as SubtreeWriter gives it, parsed back in
// the context of `parent`, where the element stood, and not linked. Throws std::bad_alloc when out
// of memory and fails with E_FAIL for a text that gives no single element.
XmlNodeOwner ParseElementIn(xmlNode* parent, std::string_view text);

// Gives libxml2 back the entity loader it had, before this module is unloaded: libxml2 may
// stay loaded and must not call into unloaded code.
void ReleaseLibxmlSettings();

}  // namespace vqdom
