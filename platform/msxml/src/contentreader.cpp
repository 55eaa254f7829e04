/*
 * Rebuilds libxml2 nodes from a strict, narrow form of XML text without running the parser. A
 * single forward pass creates elements, attributes, texts and CDATA sections in the document of
 * the given parent, with names from that document's dictionary. They hang from a temporary holder
 * element, which owns whatever was built if a later step fails. The first construct outside the
 * narrow form ends the pass with an empty result, and so does running out of memory. On success
 * the nodes are cut loose from the holder and returned as a sibling list.
 */
#include "contentreader.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <libxml/chvalid.h>

#include "domcontent.h"
#include "textconv.h"

namespace vqdom {

namespace {

constexpr std::string_view kSectionOpen = "<![CDATA[";
constexpr std::string_view kSectionClose = "]]>";
// Deeper than any compacted content (the compactor keeps it within the parser's own limit).
constexpr size_t kMaxDepth = 256;

// A cursor moves from at_ to end_, and each Read method leaves it just behind what it consumed.
// After a false the cursor stands anywhere, so the reader is of no further use.
class Reader {
public:
    // The text is not copied. The cursor and the name views point into it, so it must outlive the
    // reader, and it needs no terminating NUL because reads are bounded by end_.
    Reader(xmlDoc* document, std::string_view text)
        : document_(document), at_(text.data()), end_(text.data() + text.size()) {}

    // Reads elements up to the end of the text as children of `holder`.
    bool ReadTop(xmlNode* holder) {
        // Text or blanks between top-level elements are refused. Empty input returns true here,
        // and ReadOwnContent turns it down because the holder has no children.
        while (at_ < end_) {
            if (*at_ != '<' || !ReadElement(holder, 1)) return false;
        }
        return true;
    }

private:
    bool Starts(std::string_view prefix) const {
        return static_cast<size_t>(end_ - at_) >= prefix.size() && std::memcmp(at_, prefix.data(), prefix.size()) == 0;
    }

    // The name at the reading position, up to a blank, '/', '>' or '=', as the document's
    // dictionary stores it.
    const xmlChar* ReadName(std::string_view& name) {
        const char* const start = at_;
        while (at_ < end_ && *at_ != ' ' && *at_ != '/' && *at_ != '>' && *at_ != '=' && *at_ != '<' && *at_ != '"' &&
               *at_ != '\t' && *at_ != '\n' && *at_ != '\r' && *at_ != '&') {
            ++at_;
        }
        // `name` views the source text, while the returned pointer is the dictionary's copy, which
        // the nodes can share without owning it.
        name = std::string_view(start, static_cast<size_t>(at_ - start));
        if (name.empty()) return nullptr;
        return xmlDictLookup(document_->dict, reinterpret_cast<const xmlChar*>(start), static_cast<int>(name.size()));
    }

    // Decodes [from, to) into text_: the predefined entities and character references; a literal
    // tab, LF or CR is refused in an attribute value (the parser would make it a blank) and a
    // literal CR or '>' in a text (the parser would change the one and refuses "]]>").
    bool Decode(const char* from, const char* to, bool attribute) {
        // Runs of ordinary characters are copied whole, then one reference is decoded, and so on.
        // "a&lt;b" appends "a", then '<', then "b". The result stays in text_ only until the next
        // read overwrites it.
        text_.clear();
        while (from < to) {
            const char* stop = from;
            while (stop < to && *stop != '&' && *stop != '\r' && *stop != '>' && *stop != '<' &&
                   !(attribute && (*stop == '\t' || *stop == '\n'))) {
                ++stop;
            }
            text_.append(from, static_cast<size_t>(stop - from));
            if (stop == to) return true;
            // Whatever else stopped the run is refused. The test for '>' does not look at
            // `attribute`, so a literal '>' is refused in attribute values too.
            if (*stop != '&') return false;
            const char* const semicolon =
                static_cast<const char*>(std::memchr(stop, ';', static_cast<size_t>(to - stop)));
            if (semicolon == nullptr) return false;
            const std::string_view reference(stop + 1, static_cast<size_t>(semicolon - stop - 1));
            if (reference == "lt") {
                text_ += '<';
            } else if (reference == "gt") {
                text_ += '>';
            } else if (reference == "amp") {
                text_ += '&';
            } else if (reference == "quot") {
                text_ += '"';
            } else if (reference == "apos") {
                text_ += '\'';
            } else if (reference.size() >= 2 && reference[0] == '#') {
                // At least two characters are there, so index 1 exists. "#x41" gives the digits
                // "41" in base 16, and "#65" gives "65" in base 10; both are 65, 'A'. An
                // upper-case 'X' is taken for a decimal digit and refused.
                const bool hex = reference[1] == 'x';
                const std::string_view digits = reference.substr(hex ? 2 : 1);
                // Eight digits reach at most 0xFFFFFFFF or 99999999, so the 32-bit value cannot
                // wrap. Longer references are refused even when the extra digits are zeros.
                if (digits.empty() || digits.size() > 8) return false;
                uint32_t value = 0;
                for (char d : digits) {
                    uint32_t digit;
                    if (d >= '0' && d <= '9') {
                        digit = static_cast<uint32_t>(d - '0');
                    } else if (hex && d >= 'a' && d <= 'f') {
                        digit = static_cast<uint32_t>(d - 'a' + 10);
                    } else if (hex && d >= 'A' && d <= 'F') {
                        digit = static_cast<uint32_t>(d - 'A' + 10);
                    } else {
                        return false;
                    }
                    value = value * (hex ? 16 : 10) + digit;
                }
                // A reference must name a character that XML allows, as the parser checks it.
                if (!xmlIsCharQ(value)) return false;
                // UTF-8 needs at most four bytes for a character that passed the test above.
                char bytes[4];
                text_.append(bytes, EncodeUtf8(value, bytes));
            } else {
                return false;
            }
            from = semicolon + 1;
        }
        return true;
    }

    // One attribute ` name="value"`, the blank read already.
    bool ReadAttribute(xmlNode* element) {
        // Double quotes are the only delimiters accepted. The decoded value waits in text_ until
        // the attribute node exists, so nothing in between may touch text_.
        std::string_view name;
        if (ReadName(name) == nullptr || !Starts("=\"")) return false;
        at_ += 2;
        const char* const close = static_cast<const char*>(std::memchr(at_, '"', static_cast<size_t>(end_ - at_)));
        if (close == nullptr || !Decode(at_, close, true)) return false;
        at_ = close + 1;
        xmlNs* ns = nullptr;
        // "xml:space" becomes the local name "space" in the predefined xml namespace. Any other
        // prefix, and namespace declarations, are refused below.
        if (name.starts_with("xml:")) {
            name.remove_prefix(4);
            ns = xmlSearchNs(document_, element, reinterpret_cast<const xmlChar*>("xml"));
            if (ns == nullptr) return false;
        }
        if (name.empty() || name.find(':') != std::string_view::npos || name == "xmlns") return false;
        // Looked up again because the prefix may be gone, and the dictionary string for
        // "xml:space" does not serve for "space".
        const xmlChar* const local = xmlDictLookup(document_->dict, reinterpret_cast<const xmlChar*>(name.data()),
                                                   static_cast<int>(name.size()));
        if (local == nullptr) return false;
        // Made without its element, so that no ID look-up in the DTD runs: the compactor keeps no
        // content once the document has an ID.
        xmlAttr* attribute = xmlNewDocProp(document_, local, nullptr);
        if (attribute == nullptr) return false;
        attribute->ns = ns;
        // Linked by hand at the tail, which keeps the source order. Once linked, the attribute
        // belongs to its element, so a failure below needs no separate clean-up.
        attribute->parent = element;
        if (element->properties == nullptr) {
            element->properties = attribute;
        } else {
            xmlAttr* last = element->properties;
            while (last->next != nullptr) last = last->next;
            last->next = attribute;
            attribute->prev = last;
        }
        // Even an empty value gets a text node, and its parent link has to be set by hand as well.
        xmlNode* value =
            xmlNewDocTextLen(document_, reinterpret_cast<const xmlChar*>(text_.data()), static_cast<int>(text_.size()));
        if (value == nullptr) return false;
        value->parent = reinterpret_cast<xmlNode*>(attribute);
        attribute->children = value;
        attribute->last = value;
        return true;
    }

    // One element, at its '<'.
    bool ReadElement(xmlNode* parent, size_t depth) {
        // Top-level elements have depth 1, so 256 levels pass and the 257th is refused. This also
        // bounds the recursion between ReadElement and ReadContent.
        if (depth > kMaxDepth) return false;
        ++at_;
        std::string_view name;
        const xmlChar* stored = ReadName(name);
        if (stored == nullptr || name.find(':') != std::string_view::npos) return false;
        // The node takes the dictionary string as its name without copying it. The cast only
        // satisfies the signature.
        xmlNode* element = xmlNewDocNodeEatName(document_, nullptr, const_cast<xmlChar*>(stored), nullptr);
        if (element == nullptr) return false;
        // Linked before its content is read, so that a half-built element already hangs from the
        // holder when a later step fails.
        LinkLast(parent, element);
        // Each blank must be followed directly by an attribute, so "<a >" and two blanks in a row
        // are refused.
        while (at_ < end_ && *at_ == ' ') {
            ++at_;
            if (!ReadAttribute(element)) return false;
        }
        if (Starts("/>")) {
            at_ += 2;
            return true;
        }
        if (!Starts(">")) return false;
        ++at_;
        if (!ReadContent(element, depth)) return false;
        // The end tag of this element: "</name>".
        if (!Starts("</")) return false;
        at_ += 2;
        // The length test counts the '>' too, so reading at_[name.size()] stays inside the text.
        // For "<ab>" the end tag "</abc>" fails because 'c' stands where '>' must be.
        if (static_cast<size_t>(end_ - at_) < name.size() + 1 || std::memcmp(at_, name.data(), name.size()) != 0 ||
            at_[name.size()] != '>') {
            return false;
        }
        at_ += name.size() + 1;
        return true;
    }

    // The children of `element`, up to its end tag.
    bool ReadContent(xmlNode* element, size_t depth) {
        // The order of the tests matters: a section opener must be recognised before the test for
        // '!', which refuses comments and declarations. At "</" the cursor stays put, since
        // ReadElement compares the end tag.
        while (at_ < end_) {
            if (*at_ != '<') {
                if (!ReadText(element)) return false;
            } else if (Starts("</")) {
                return true;
            } else if (Starts(kSectionOpen)) {
                if (!ReadSections(element)) return false;
            } else if (at_ + 1 < end_ && (at_[1] == '!' || at_[1] == '?')) {
                return false;
            } else if (!ReadElement(element, depth + 1)) {
                return false;
            }
        }
        return false;  // no end tag
    }

    bool ReadText(xmlNode* element) {
        // Runs to the next '<' or to the end of the text; in the latter case ReadContent then
        // fails for want of an end tag. White space is kept as a text node like any other text.
        const char* const start = at_;
        const char* const stop = static_cast<const char*>(std::memchr(at_, '<', static_cast<size_t>(end_ - at_)));
        at_ = stop != nullptr ? stop : end_;
        if (!Decode(start, at_, false)) return false;
        xmlNode* text =
            xmlNewDocTextLen(document_, reinterpret_cast<const xmlChar*>(text_.data()), static_cast<int>(text_.size()));
        if (text == nullptr) return false;
        LinkLast(element, text);
        return true;
    }

    // CDATA sections in a row, which the parser reads as one, their texts as they stand.
    bool ReadSections(xmlNode* element) {
        // "<![CDATA[a]]><![CDATA[b]]>" becomes one section node "ab". Nothing is decoded, so
        // "&lt;" stays four characters. A run with no content at all is refused.
        text_.clear();
        while (Starts(kSectionOpen)) {
            at_ += kSectionOpen.size();
            const std::string_view rest(at_, static_cast<size_t>(end_ - at_));
            const size_t close = rest.find(kSectionClose);
            if (close == std::string_view::npos) return false;
            text_.append(rest.substr(0, close));
            at_ += close + kSectionClose.size();
        }
        if (text_.empty()) return false;
        xmlNode* section =
            xmlNewCDataBlock(document_, reinterpret_cast<const xmlChar*>(text_.data()), static_cast<int>(text_.size()));
        if (section == nullptr) return false;
        LinkLast(element, section);
        return true;
    }

    xmlDoc* document_;
    const char* at_;
    const char* end_;
    // Scratch buffer shared by Decode and ReadSections; each node gets its own copy of the
    // content.
    std::string text_;
};

}  // namespace

// `parent` only supplies the document and is not changed, so the caller links the returned nodes.
// A document without a dictionary is refused, because the names are stored there.
XmlNodeListOwner ReadOwnContent(xmlNode* parent, std::string_view text) {
    xmlDoc* const document = parent->doc;
    if (document == nullptr || document->dict == nullptr) return {};
    XmlNodeOwner holder(xmlNewDocNode(document, nullptr, reinterpret_cast<const xmlChar*>("content"), nullptr));
    if (!holder) return {};
    try {
        Reader reader(document, text);
        if (!reader.ReadTop(holder.get()) || holder->children == nullptr) return {};
    } catch (...) {
        return {};  // out of memory: the parser tries
    }
    // The siblings keep their links to each other, but lose their parent. The holder must forget
    // its children before it goes out of scope, or it would free the nodes being returned.
    xmlNode* const first = holder->children;
    for (xmlNode* node = first; node != nullptr; node = node->next) node->parent = nullptr;
    holder->children = nullptr;
    holder->last = nullptr;
    return XmlNodeListOwner(first);
}

}  // namespace vqdom
