#include "domparser.h"

#include <libxml/catalog.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "comobject.h"
#include "contentreader.h"
#include "domcontent.h"
#include "textconv.h"
#include <msxml.h>

namespace vqdom {

namespace {

// The first error of one parse, and the first external resource that the parse asked for.
struct ErrorCapture {
    bool hasError = false;
    int domain = 0;
    int code = 0;
    int line = 0;
    int column = 0;
    std::string message;
    bool refused = false;
    std::string refusedResource;
    int refusedLine = 1;
    int refusedColumn = 1;
    // Whether any error (not only the first) came from elsewhere than the validity checks.
    bool otherThanValidity = false;
};

thread_local ErrorCapture* currentCapture = nullptr;

void CollectError(void* context, xmlErrorPtr error) {
    auto* capture = static_cast<ErrorCapture*>(context);
    if (capture == nullptr || error == nullptr || error->level < XML_ERR_ERROR) return;
    if (error->domain != XML_FROM_VALID) capture->otherThanValidity = true;
    if (capture->hasError) return;
    capture->hasError = true;
    capture->domain = error->domain;
    capture->code = error->code;
    capture->line = error->line;
    capture->column = error->int2;
    capture->message = error->message != nullptr ? error->message : "";
    while (!capture->message.empty() && (capture->message.back() == '\n' || capture->message.back() == '\r')) {
        capture->message.pop_back();
    }
}

// Every external entity and external DTD subset goes through libxml2's entity loader; this one
// loads nothing, so no file or network resource is ever read, and remembers that it was asked.
xmlParserInputPtr RefuseExternalResource(const char* url, const char* id, xmlParserCtxtPtr context) {
    ErrorCapture* capture = currentCapture;
    if (capture != nullptr && !capture->refused) {
        capture->refused = true;
        capture->refusedResource = url != nullptr ? url : id != nullptr ? id : "";
        if (context != nullptr && context->input != nullptr) {
            capture->refusedLine = context->input->line;
            capture->refusedColumn = context->input->col;
        }
    }
    return nullptr;
}

std::mutex configurationMutex;
bool configured = false;
xmlExternalEntityLoader previousLoader = nullptr;

void ConfigureLibxmlOnce() {
    std::lock_guard<std::mutex> lock(configurationMutex);
    if (configured) return;
    xmlInitParser();
    previousLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(RefuseExternalResource);
    xmlCatalogSetDefaults(XML_CATA_ALLOW_NONE);
    configured = true;
}

// Routes this thread's libxml2 errors to `capture` for one parse.
class ErrorCaptureScope {
public:
    explicit ErrorCaptureScope(ErrorCapture& capture)
        : previousHandler_(xmlStructuredError),
          previousContext_(xmlStructuredErrorContext),
          previousCapture_(currentCapture) {
        xmlSetStructuredErrorFunc(&capture, CollectError);
        currentCapture = &capture;
    }
    ~ErrorCaptureScope() {
        xmlSetStructuredErrorFunc(previousContext_, previousHandler_);
        currentCapture = previousCapture_;
    }
    ErrorCaptureScope(const ErrorCaptureScope&) = delete;
    ErrorCaptureScope& operator=(const ErrorCaptureScope&) = delete;

private:
    xmlStructuredErrorFunc previousHandler_;
    void* previousContext_;
    ErrorCapture* previousCapture_;
};

// No network, entities replaced by their text (external ones are refused by the loader), DTD
// attribute defaults in the tree, the declared encoding ignored (the text arrives as UTF-8
// converted from UTF-16). XML_PARSE_HUGE stays off, so libxml2's limits on entity
// amplification, nesting depth and text size apply. Short texts are stored inside their nodes
// (XML_PARSE_COMPACT), which spares an allocation for most field values; the tree functions know
// such nodes.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_IGNORE_ENC |
                              XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

// White space that only lays the document out. A CR is content: the parser has turned every
// literal one into LF, so a CR in the tree was written as a character reference, as the
// serialisation writes the CRs of a text.
bool IsLayout(const xmlChar* content) {
    for (const xmlChar* c = content; c != nullptr && *c != 0; ++c) {
        if (*c != ' ' && *c != '\t' && *c != '\n') return false;
    }
    return true;
}

// The value of the element's xml:space attribute, or NULL when it has none. The parse puts the
// attribute defaults of the DTD into the tree (XML_PARSE_DTDATTR) and loads no external subset, so
// the element's own attributes hold every value that xmlGetNsProp would find, without a look-up
// in the DTD for each element.
XmlStringOwner SpaceAttribute(xmlNode* element) {
    for (xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->ns != nullptr && xmlStrEqual(attribute->ns->href, XML_XML_NAMESPACE) &&
            xmlStrEqual(attribute->name, reinterpret_cast<const xmlChar*>("space"))) {
            return XmlStringOwner(xmlNodeListGetString(element->doc, attribute->children, 1));
        }
    }
    return nullptr;
}

// Whether an element keeps its layout text: its own xml:space attribute when that says
// "preserve" or "default" (the attribute defaults of the DTD included), otherwise what its parent
// keeps, as xmlNodeGetSpacePreserve finds it by walking up the ancestors.
bool KeepsLayout(xmlNode* element, bool parentKeeps) {
    if (element->properties == nullptr) return parentKeeps;
    const XmlStringOwner space = SpaceAttribute(element);
    if (space && xmlStrEqual(space.get(), reinterpret_cast<const xmlChar*>("preserve"))) return true;
    if (space && xmlStrEqual(space.get(), reinterpret_cast<const xmlChar*>("default"))) return false;
    return parentKeeps;
}

// Drops the element's text children that hold only layout unless the element keeps its layout,
// and notes in `losesCr` whether a CDATA section among them holds a CR that it would lose when
// written; the parser turns every CR of a section into LF, so that only makes sure.
void DropLayoutChildren(xmlNode* element, bool keeps, bool& losesCr) {
    for (xmlNode* child = element->children; child != nullptr;) {
        xmlNode* next = child->next;
        if (child->type == XML_TEXT_NODE && !keeps && IsLayout(child->content)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else if (child->type == XML_CDATA_SECTION_NODE && child->content != nullptr && !losesCr) {
            losesCr = LosesCr(CharText(child->content));
        }
        child = next;
    }
}

// DropLayoutChildren for every element of the document, walking the element tree in document
// order without recursion and carrying each element's setting to its children (one flag per open
// element). Returns whether a CDATA section would lose a CR.
bool DropBlankText(xmlDoc* document) {
    bool losesCr = false;
    std::vector<bool> keeps;
    for (xmlNode* top = document->children; top != nullptr; top = top->next) {
        if (top->type != XML_ELEMENT_NODE) continue;
        keeps.assign(1, KeepsLayout(top, false));
        DropLayoutChildren(top, keeps.back(), losesCr);
        xmlNode* element = top;
        xmlNode* child = top->children;
        for (;;) {
            while (child != nullptr) {
                if (child->type != XML_ELEMENT_NODE) {
                    child = child->next;
                    continue;
                }
                keeps.push_back(KeepsLayout(child, keeps.back()));
                DropLayoutChildren(child, keeps.back(), losesCr);
                element = child;
                child = child->children;
            }
            if (element == top) break;
            keeps.pop_back();
            child = element->next;
            element = element->parent;
        }
    }
    return losesCr;
}

// Whether the document declares general entities: the parser copies the content of such an
// entity from where it first parsed it to each later reference, so layout dropped within it as
// its elements closed would follow the first reference's xml:space.
bool DeclaresEntities(const xmlDoc* document) {
    return document != nullptr && ((document->intSubset != nullptr && document->intSubset->entities != nullptr) ||
                                   (document->extSubset != nullptr && document->extSubset->entities != nullptr));
}

// The layout text of a document dropped while it is parsed: as the parser closes an element
// (after it has validated it), DropLayoutChildren takes its children while they are still in the
// cache, which spares DropBlankText's walk over the whole tree afterwards. The walk still runs
// (Done() is false) when the document declares entities, when an element closes that this did
// not see open, or when the root element did not close.
struct LayoutDrop {
    startElementNsSAX2Func start = nullptr;
    endElementNsSAX2Func end = nullptr;
    std::vector<std::pair<xmlNode*, bool>> open;  // the open elements, each with whether it keeps its layout
    ContentCompactor* compactor = nullptr;        // compacts the content of what closes, when set
    bool losesCr = false;
    bool rootClosed = false;
    bool walkAfter = false;

    bool Done() const { return rootClosed && !walkAfter; }
};

thread_local LayoutDrop* currentDrop = nullptr;

void StartElement(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri, int namespaceCount,
                  const xmlChar** namespaces, int attributeCount, int defaultedCount, const xmlChar** attributes) {
    LayoutDrop& drop = *currentDrop;
    auto* parser = static_cast<xmlParserCtxt*>(context);
    xmlNode* const parent = parser->node;
    drop.start(context, name, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount, attributes);
    if (drop.walkAfter) return;
    xmlNode* const element = parser->node;
    if (DeclaresEntities(parser->myDoc) || element == nullptr || element == parent ||
        element->type != XML_ELEMENT_NODE) {
        drop.walkAfter = true;
        return;
    }
    drop.open.emplace_back(element, KeepsLayout(element, !drop.open.empty() && drop.open.back().second));
}

void EndElement(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri) {
    LayoutDrop& drop = *currentDrop;
    xmlNode* const element = static_cast<xmlParserCtxt*>(context)->node;
    drop.end(context, name, prefix, uri);
    if (drop.walkAfter) return;
    if (drop.open.empty() || drop.open.back().first != element) {
        drop.walkAfter = true;
        return;
    }
    const bool keeps = drop.open.back().second;
    drop.open.pop_back();
    DropLayoutChildren(element, keeps, drop.losesCr);
    drop.rootClosed = drop.open.empty();
    // The content of an element below the document element, once validated and without its layout
    // text, waits as text; the parent is validated against the elements, which stay. Nothing is
    // compacted once an ID or a reference has been registered: libxml2's tables point at its
    // attribute nodes.
    xmlDoc* const document = static_cast<xmlParserCtxt*>(context)->myDoc;
    if (drop.compactor != nullptr && !drop.rootClosed && document != nullptr && document->ids == nullptr &&
        document->refs == nullptr) {
        drop.compactor->CompactChildren(element);
    }
}

// Puts StartElement and EndElement in front of the parser's own element handlers for one parse.
class LayoutDropScope {
public:
    LayoutDropScope(LayoutDrop& drop, xmlSAXHandler* handlers) : previous_(currentDrop) {
        drop.start = handlers->startElementNs;
        drop.end = handlers->endElementNs;
        handlers->startElementNs = StartElement;
        handlers->endElementNs = EndElement;
        currentDrop = &drop;
    }
    ~LayoutDropScope() { currentDrop = previous_; }
    LayoutDropScope(const LayoutDropScope&) = delete;
    LayoutDropScope& operator=(const LayoutDropScope&) = delete;

private:
    LayoutDrop* previous_;
};

struct ParseAttempt {
    XmlDocOwner document;
    ErrorCapture capture;
    LayoutDrop layout;
    // Declared after the document, so that it goes first: its texts belong to the document.
    std::unique_ptr<ContentCompactor> compactor;
    bool succeeded = false;
};

// The text of one parse as libxml2 reads it (ReadText): a piece at a time, each converted from
// UTF-16 when libxml2 asks for it, while libxml2 lets go of the input it has consumed. So neither
// the whole UTF-8 form of the text nor libxml2's copy of it is made.
struct TextSource {
    std::u16string_view rest;
};

int ReadText(void* context, char* buffer, int length) {
    auto* source = static_cast<TextSource*>(context);
    // libxml2 asks for at least four bytes, room for any character.
    return static_cast<int>(Utf16ToUtf8Piece(source->rest, buffer, length > 0 ? static_cast<size_t>(length) : 0));
}

// One parse by `read(context, options)`, which runs one of libxml2's readers on a new context.
template <class Read>
ParseAttempt Attempt(bool validating, bool compacting, Read read) {
    ParseAttempt attempt;
    XmlParserContextOwner context(xmlNewParserCtxt());
    if (!context) throw std::bad_alloc();
    if (compacting) {
        attempt.compactor = std::make_unique<ContentCompactor>();
        attempt.layout.compactor = attempt.compactor.get();
    }
    {
        ErrorCaptureScope scope(attempt.capture);
        LayoutDropScope layout(attempt.layout, context->sax);
        attempt.document.reset(read(context.get(), kParseOptions | (validating ? XML_PARSE_DTDVALID : 0)));
    }
    attempt.succeeded = attempt.document && context->wellFormed && (!validating || context->valid) &&
                        !attempt.capture.hasError && !attempt.capture.refused;
    if (!attempt.capture.hasError && !attempt.capture.refused && attempt.document == nullptr) {
        throw std::bad_alloc();  // libxml2 gives no document without an error only when out of memory
    }
    return attempt;
}

// One parse of `text`, which holds no lone surrogate and whose UTF-8 form fits in an int.
//
// libxml2 meets some of its limits (a name of 50,000 characters; a value, or input that it has
// not let go of, of 10 MB) on paths that depend on how much of the text it holds, so a text that
// runs into one can fail at another place, or with another message, read in pieces than held whole.
// A text that fails for anything but its validity is therefore parsed once more, whole in memory,
// and reports the error that it always has. Held whole, a text of more than 10 MB is also refused
// at its end when the parser let go of none of its last 10 MB (a long run of white space before
// the end, say); read in pieces, such a text loads.
ParseAttempt ParseOnce(std::u16string_view text, bool validating, bool compacting) {
    ParseAttempt attempt = Attempt(validating, compacting, [text](xmlParserCtxt* context, int options) {
        // A byte order mark is skipped, as libxml2 skips it at the head of a text in memory.
        TextSource source{text.starts_with(u'\uFEFF') ? text.substr(1) : text};
        return xmlCtxtReadIO(context, ReadText, nullptr, &source, nullptr, "UTF-8", options);
    });
    if (attempt.succeeded || !attempt.capture.otherThanValidity) return attempt;
    attempt.document.reset();
    const std::string utf8 = Utf16ToUtf8(text).value_or(std::string());
    return Attempt(validating, compacting, [&utf8](xmlParserCtxt* context, int options) {
        return xmlCtxtReadMemory(context, utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options);
    });
}

HRESULT WellFormednessCode(int code) {
    switch (code) {
        case XML_ERR_DOCUMENT_EMPTY: return XML_E_MISSINGROOT;
        case XML_ERR_TAG_NAME_MISMATCH: return XML_E_TAGMISMATCH;
        case XML_ERR_INVALID_CHAR:
        case XML_ERR_INVALID_CHARREF:
        case XML_ERR_INVALID_DEC_CHARREF:
        case XML_ERR_INVALID_HEX_CHARREF:
        case XML_ERR_INVALID_ENCODING:
        case XML_ERR_UNSUPPORTED_ENCODING: return XML_E_BADCHARACTER;
        case XML_ERR_UNDECLARED_ENTITY:
        case XML_WAR_UNDECLARED_ENTITY:
        case XML_ERR_ENTITY_LOOP:
        case XML_ERR_ENTITY_BOUNDARY:
        case XML_ERR_ENTITYREF_NO_NAME:
        case XML_ERR_ENTITYREF_SEMICOL_MISSING:
        case XML_ERR_UNPARSED_ENTITY:
        case XML_ERR_ENTITY_IS_EXTERNAL:
        case XML_ERR_ENTITY_IS_PARAMETER: return XML_E_ENTITY;
        case XML_ERR_INTERNAL_ERROR:  // libxml2 reports its depth and size limits with this code
            return XML_E_LIMIT;
        default: return XML_E_NOTWELLFORMED;
    }
}

HRESULT ValidityCode(int code) {
    switch (code) {
        case XML_DTD_CONTENT_MODEL:
        case XML_DTD_CONTENT_ERROR:
        case XML_DTD_NOT_EMPTY:
        case XML_DTD_NOT_PCDATA:
        case XML_DTD_INVALID_CHILD: return XML_E_INVALIDCONTENT;
        case XML_DTD_UNKNOWN_ELEM: return XML_E_UNDECLAREDELEMENT;
        case XML_DTD_ROOT_NAME:
        case XML_DTD_NO_ROOT: return XML_E_ROOTNAME;
        case XML_DTD_MISSING_ATTRIBUTE: return XML_E_MISSINGATTRIBUTE;
        case XML_DTD_ATTRIBUTE_VALUE:
        case XML_DTD_ATTRIBUTE_DEFAULT: return XML_E_ATTRIBUTEVALUE;
        case XML_DTD_UNKNOWN_ATTRIBUTE: return XML_E_UNDECLAREDATTRIBUTE;
        default: return XML_E_INVALID;
    }
}

// The 1-based line `line` of `text`, lines ending at LF, CR LF or a lone CR as XML counts them.
std::u16string SourceLine(std::u16string_view text, LONG line) {
    size_t start = 0;
    for (LONG current = 1; current < line; ++current) {
        const size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) return {};
        start = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
    }
    const size_t end = text.find_first_of(u"\r\n", start);
    return std::u16string(text.substr(start, end == std::u16string_view::npos ? text.size() - start : end - start));
}

ParseFailure Failure(HRESULT code, std::string_view reason, std::u16string_view text, LONG line, LONG position) {
    ParseFailure failure;
    failure.code = code;
    failure.reason = Utf8ToUtf16(reason);
    failure.reason += u"\r\n";
    failure.line = line;
    failure.linePosition = position > 0 ? position : 1;
    failure.sourceText = SourceLine(text, line);
    return failure;
}

ParseFailure DescribeFailure(const ErrorCapture& capture, std::u16string_view text) {
    if (capture.refused) {
        return Failure(XML_E_EXTERNALREFUSED,
                       "The external resource '" + capture.refusedResource +
                           "' is not loaded: this parser fetches no "
                           "external entity or DTD.",
                       text, capture.refusedLine, capture.refusedColumn);
    }
    const HRESULT code =
        capture.domain == XML_FROM_VALID ? ValidityCode(capture.code) : WellFormednessCode(capture.code);
    const std::string reason =
        code == XML_E_LIMIT ? "The document exceeds the parser's limit on nesting depth or size." : capture.message;
    return Failure(code, reason, text, capture.line, capture.column);
}

// libxml2 consumes the XML declaration; the DOM keeps it as the processing instruction "xml" at
// the head of the document, as a document built with createProcessingInstruction holds it, so
// that the document's serialisation carries it once.
void KeepDeclaration(xmlDoc* document, std::u16string_view text) {
    constexpr std::u16string_view kBlanks = u" \t\r\n";
    if (!text.empty() && text.front() == u'\uFEFF') text.remove_prefix(1);
    if (text.size() < 6 || text.substr(0, 5) != u"<?xml" || kBlanks.find(text[5]) == std::u16string_view::npos) return;
    const size_t end = text.find(u"?>");
    if (end == std::u16string_view::npos) return;
    std::u16string_view data = text.substr(5, end - 5);
    data.remove_prefix(data.find_first_not_of(kBlanks));
    data.remove_suffix(data.size() - 1 - data.find_last_not_of(kBlanks));
    const std::string utf8 = Utf16ToUtf8(data).value_or(std::string());
    xmlNode* declaration = xmlNewDocPI(document, reinterpret_cast<const xmlChar*>("xml"), XmlText(utf8));
    if (declaration == nullptr) throw std::bad_alloc();
    declaration->parent = reinterpret_cast<xmlNode*>(document);
    declaration->next = document->children;
    if (document->children != nullptr) document->children->prev = declaration;
    document->children = declaration;
    if (document->last == nullptr) document->last = declaration;
}

// Whether the prolog of `text` (before its first element) holds a document type declaration: a
// guess made before parsing, so that a text with one is parsed once, validating. It skips the
// byte order mark, white space, processing instructions and comments.
bool DeclaresDocumentType(std::u16string_view text) {
    size_t at = !text.empty() && text.front() == u'\uFEFF' ? 1 : 0;
    for (;;) {
        at = text.find_first_not_of(u" \t\r\n", at);
        if (at == std::u16string_view::npos || text[at] != u'<') return false;
        const std::u16string_view rest = text.substr(at);
        if (rest.starts_with(u"<!DOCTYPE")) return true;
        const std::u16string_view close = rest.starts_with(u"<?") ? u"?>" : rest.starts_with(u"<!--") ? u"-->" : u"";
        if (close.empty()) return false;
        const size_t end = text.find(close, at + 2);
        if (end == std::u16string_view::npos) return false;
        at = end + close.size();
    }
}

// The result of a non-validating parse, and with `validate` for a text with a document type
// declaration that of a validating one: validation only applies to such a text, and a text
// without one is not reported as invalid. A text that seems to have one (DeclaresDocumentType) is
// parsed once, validating, and parsed again without validation only when that cannot stand for
// both passes: an error other than a validity error (the non-validating pass reports the first
// of those), or no declaration after all.
ParseAttempt ParseValidatedIfDeclared(std::u16string_view text, bool validate, bool compacting) {
    std::optional<ParseAttempt> validated;
    if (validate && DeclaresDocumentType(text)) {
        validated = ParseOnce(text, true, compacting);
        if (!validated->capture.otherThanValidity && !validated->capture.refused && validated->document &&
            validated->document->intSubset != nullptr) {
            return std::move(*validated);
        }
    }
    ParseAttempt attempt = ParseOnce(text, false, compacting);
    if (validate && attempt.succeeded && attempt.document->intSubset != nullptr)
        return validated ? std::move(*validated) : ParseOnce(text, true, compacting);
    return attempt;
}

}  // namespace

namespace {

// The texts of the CDATA sections in a serialisation of the component, in document order; the
// sections that the serialisation makes of one with "]]>" inside, which stand next to each other,
// give one text, as the parser joins them into one node. Markup holds no '>' but at the end of a
// tag and text no '<': the serialisation writes both as references. Nothing for another text.
std::optional<std::vector<std::string>> SectionTexts(std::string_view text) {
    constexpr std::string_view kOpen = "<![CDATA[";
    std::vector<std::string> sections;
    bool joins = false;  // the last thing read was a section
    size_t at = 0;
    while (at < text.size()) {
        if (text.substr(at, kOpen.size()) == kOpen) {
            const size_t end = text.find("]]>", at + kOpen.size());
            if (end == std::string_view::npos) return std::nullopt;
            if (!joins) sections.emplace_back();
            sections.back().append(text.substr(at + kOpen.size(), end - at - kOpen.size()));
            at = end + 3;
            joins = true;
            continue;
        }
        joins = false;
        if (text[at] == '<') {
            at = text.find('>', at);
            if (at == std::string_view::npos) return std::nullopt;
            ++at;
        } else {
            at = std::min(text.find('<', at), text.size());
        }
    }
    return sections;
}

}  // namespace

namespace {

// The nodes of `text`, a serialisation that the component wrote, parsed back in the context of
// `parent`: elements only, exactly one when `single` is set; fails with E_FAIL otherwise.
XmlNodeListOwner ParseElementsIn(xmlNode* parent, std::string_view text, bool single) {
    ConfigureLibxmlOnce();
    if (text.size() > static_cast<size_t>(INT_MAX)) Fail(E_FAIL);
    // The text is the component's own serialisation: markup without a document type, entities or
    // namespaces, every reference a predefined or a character one; its text nodes come out as
    // the parser of loadXML stores them.
    constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
    ErrorCapture capture;
    xmlNode* parsed = nullptr;
    xmlParserErrors result = XML_ERR_OK;
    {
        ErrorCaptureScope scope(capture);
        // The text is UTF-8 whatever encoding the document declared; without a declared encoding
        // the parser reads it as it stands instead of converting it through an encoding handler.
        xmlDoc* const document = parent->doc;
        const xmlChar* const declared = document != nullptr ? document->encoding : nullptr;
        if (declared != nullptr) document->encoding = nullptr;
        result = xmlParseInNodeContext(parent, text.data(), static_cast<int>(text.size()), kOptions, &parsed);
        if (declared != nullptr) document->encoding = declared;
    }
    XmlNodeListOwner nodes(parsed);
    if (result == XML_ERR_NO_MEMORY) throw std::bad_alloc();
    if (result != XML_ERR_OK || !nodes || (single && nodes->next != nullptr)) Fail(E_FAIL);
    std::vector<xmlNode*> sections;
    for (xmlNode* node = nodes.get(); node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) Fail(E_FAIL);
        const std::vector<xmlNode*> inNode = SectionsIn(node);
        sections.insert(sections.end(), inNode.begin(), inNode.end());
    }
    // The parser has turned the CR LF pairs of the sections into LF; their texts stand in the
    // serialisation as they were.
    if (!sections.empty()) {
        const std::optional<std::vector<std::string>> texts = SectionTexts(text);
        if (!texts || texts->size() != sections.size()) Fail(E_FAIL);
        for (size_t i = 0; i < sections.size(); ++i) {
            const std::string& original = (*texts)[i];
            if (original.find('\r') == std::string::npos) continue;
            xmlNodeSetContentLen(sections[i], XmlText(original), static_cast<int>(original.size()));
            if (sections[i]->content == nullptr) throw std::bad_alloc();
        }
    }
    return nodes;
}

}  // namespace

XmlNodeOwner ParseElementIn(xmlNode* parent, std::string_view text) {
    return XmlNodeOwner(ParseElementsIn(parent, text, true).release());
}

XmlNodeListOwner ParseContentIn(xmlNode* parent, std::string_view text) {
    if (XmlNodeListOwner nodes = ReadOwnContent(parent, text)) return nodes;
    return ParseElementsIn(parent, text, false);
}

void ReleaseLibxmlSettings() {
    std::lock_guard<std::mutex> lock(configurationMutex);
    if (!configured) return;
    xmlSetExternalEntityLoader(previousLoader);
    configured = false;
}

ParseResult ParseDocument(std::u16string_view text, bool validate) {
    ConfigureLibxmlOnce();
    ParseResult result;
    // The checks that converting the whole text to UTF-8 made, in their order, without the copy:
    // more units than the runtime's codec takes, a lone surrogate, a UTF-8 form longer than it
    // writes (both lengths fail as out of memory).
    if (text.size() > static_cast<size_t>(INT_MAX)) Fail(E_OUTOFMEMORY);
    size_t badUnit = 0;
    const std::optional<size_t> utf8Length = Utf8Length(text, &badUnit);
    if (!utf8Length) {
        const std::u16string_view before = text.substr(0, badUnit);
        const size_t lineStart = before.find_last_of(u"\r\n");
        LONG line = 1;
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i] == u'\n' || (before[i] == u'\r' && (i + 1 >= before.size() || before[i + 1] != u'\n')))
                ++line;
        }
        const LONG position =
            static_cast<LONG>(lineStart == std::u16string_view::npos ? badUnit + 1 : badUnit - lineStart);
        result.failure =
            Failure(XML_E_BADCHARACTER, "The text holds a lone surrogate code unit.", text, line, position);
        return result;
    }
    if (*utf8Length > static_cast<size_t>(INT_MAX)) Fail(E_OUTOFMEMORY);
    result.textBytes = *utf8Length;
    ParseAttempt attempt = ParseValidatedIfDeclared(text, validate, true);
    // The walk that drops layout text after the parse must see every node: should the parser have
    // compacted content before it found that the walk is needed, the text is parsed once more
    // without compacting.
    if (attempt.succeeded && !attempt.layout.Done() && !attempt.compactor->Texts().Empty()) {
        attempt = ParseValidatedIfDeclared(text, validate, false);
    }
    if (!attempt.succeeded) {
        result.failure = DescribeFailure(attempt.capture, text);
        return result;
    }
    if (xmlDocGetRootElement(attempt.document.get()) == nullptr) {
        result.failure = Failure(XML_E_MISSINGROOT, "XML document must have a top level element.", text, 1, 1);
        return result;
    }
    result.mayLoseCr = attempt.layout.Done() ? attempt.layout.losesCr : DropBlankText(attempt.document.get());
    KeepDeclaration(attempt.document.get(), text);
    result.document = std::move(attempt.document);
    if (attempt.compactor) result.compacted = std::move(attempt.compactor->Texts());
    return result;
}

}  // namespace vqdom
