#include "plainwriter.h"

#include <libxml/parserInternals.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace vqdom {

namespace {

// What a byte of a text or an attribute value becomes in the output.
enum Kind : uint8_t {
    kCopy,       // itself
    kEnd,        // the terminating NUL
    kReference,  // an entity or character reference (EscapeOf)
    kCharacter,  // the lead of a UTF-8 sequence, written as a hexadecimal character reference
};
using Kinds = std::array<uint8_t, 256>;

// libxml2 escapes '<', '>', '&' and CR in a text (xmlEscapeContent); in an attribute value also
// '"', tab and LF, and, in a document without an encoding, each non-ASCII character
// (xmlBufAttrSerializeTxtContent). Everything else goes out as it is.
constexpr Kinds MakeKinds(bool attribute, bool characters) {
    Kinds kinds{};
    kinds[0] = kEnd;
    for (unsigned char byte : {'<', '>', '&', '\r'}) kinds[byte] = kReference;
    if (attribute) {
        for (unsigned char byte : {'"', '\t', '\n'}) kinds[byte] = kReference;
    }
    if (characters) {
        for (size_t byte = 0x80; byte < 0x100; ++byte) kinds[byte] = kCharacter;
    }
    return kinds;
}
constexpr Kinds kTextKinds = MakeKinds(false, false);
constexpr Kinds kValueKinds = MakeKinds(true, false);
constexpr Kinds kValueReferenceKinds = MakeKinds(true, true);

std::string_view EscapeOf(unsigned char byte) {
    switch (byte) {
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '&': return "&amp;";
        case '"': return "&quot;";
        case '\t': return "&#9;";
        case '\n': return "&#10;";
        default: return "&#13;";  // CR, the only other byte marked kReference
    }
}

// Appends the UTF-8 character at `at` as "&#x...;" (upper-case digits, no leading zeros) and
// returns its size; 0 for a sequence that NonAsciiCharacter does not take, which libxml2 writes in
// ways of its own.
size_t AppendCharacterReference(const unsigned char* at, std::string& out) {
    uint32_t value = 0;
    const size_t size = NonAsciiCharacter(at, SIZE_MAX, value);
    if (size == 0) return 0;
    char digits[6];
    size_t count = 0;
    for (uint32_t rest = value; rest != 0; rest >>= 4) digits[count++] = "0123456789ABCDEF"[rest & 0xF];
    out.append("&#x", 3);
    while (count > 0) out.push_back(digits[--count]);
    out.push_back(';');
    return size;
}

// Appends the NUL-terminated `text` escaped as `kinds` says; false for a character that
// AppendCharacterReference does not write.
bool AppendEscaped(const xmlChar* text, const Kinds& kinds, std::string& out) {
    const unsigned char* run = text;
    const unsigned char* at = text;
    for (;;) {
        while (kinds[*at] == kCopy) ++at;
        out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(at - run));
        switch (kinds[*at]) {
            case kEnd: return true;
            case kReference:
                out.append(EscapeOf(*at));
                ++at;
                break;
            default: {
                const size_t size = AppendCharacterReference(at, out);
                if (size == 0) return false;
                at += size;
                break;
            }
        }
        run = at;
    }
}

void AppendName(const xmlNs* ns, const xmlChar* name, std::string& out) {
    if (ns != nullptr) {
        out.append(CharText(ns->prefix));
        out.push_back(':');
    }
    out.append(CharText(name));
}

// The start tag of `element`, closed as an empty element's where it has no children.
bool AppendStartTag(const xmlNode* element, std::string& out) {
    if (element->name == nullptr || element->ns != nullptr || element->nsDef != nullptr) return false;
    out.push_back('<');
    out.append(CharText(element->name));
    for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->type != XML_ATTRIBUTE_NODE || attribute->name == nullptr ||
            (attribute->ns != nullptr && attribute->ns->prefix == nullptr)) {
            return false;
        }
        out.push_back(' ');
        AppendName(attribute->ns, attribute->name, out);
        out.append("=\"", 2);
        // libxml2 asks the document of the attribute whether it has an encoding.
        const xmlDoc* document = attribute->doc;
        const Kinds& kinds = document == nullptr || document->encoding == nullptr ? kValueReferenceKinds : kValueKinds;
        for (const xmlNode* value = attribute->children; value != nullptr; value = value->next) {
            if (value->type != XML_TEXT_NODE) return false;
            if (value->content != nullptr && !AppendEscaped(value->content, kinds, out)) return false;
        }
        out.push_back('"');
    }
    if (element->children == nullptr) {
        out.append("/>", 2);
    } else {
        out.push_back('>');
    }
    return true;
}

// A section's text; libxml2 ends a section before each "]]>" after its "]]", so that the '>'
// begins the next one.
void AppendSection(const xmlChar* content, std::string& out) {
    constexpr std::string_view kOpen = "<![CDATA[";
    constexpr std::string_view kClose = "]]>";
    const std::string_view text = content != nullptr ? std::string_view(CharText(content)) : std::string_view();
    if (text.empty()) {
        out.append(kOpen).append(kClose);
        return;
    }
    size_t start = 0;
    for (size_t found = text.find(kClose); found != std::string_view::npos; found = text.find(kClose, found + 2)) {
        out.append(kOpen).append(text.substr(start, found + 2 - start)).append(kClose);
        start = found + 2;
    }
    out.append(kOpen).append(text.substr(start)).append(kClose);
}

bool AppendLeaf(const xmlNode* node, std::string& out) {
    switch (node->type) {
        case XML_TEXT_NODE:
            if (node->content == nullptr) return true;
            if (node->name == xmlStringTextNoenc) {
                out.append(CharText(node->content));  // a compacted subtree, written as it is
                return true;
            }
            return AppendEscaped(node->content, kTextKinds, out);
        case XML_CDATA_SECTION_NODE: AppendSection(node->content, out); return true;
        default: return false;
    }
}

// The walk of xmlSaveTree: elements in document order without recursion, each child checked to
// name the element it stands under (libxml2 writes a tree that does not in a way of its own).
bool AppendTree(const xmlNode* top, std::string& out) {
    if (top->type != XML_ELEMENT_NODE) return false;
    const xmlNode* node = top;
    const xmlNode* parent = top->parent;
    for (;;) {
        if (node != top && node->parent != parent) return false;
        if (node->type == XML_ELEMENT_NODE) {
            if (!AppendStartTag(node, out)) return false;
            if (node->children != nullptr) {
                parent = node;
                node = node->children;
                continue;
            }
        } else if (!AppendLeaf(node, out)) {
            return false;
        }
        for (;;) {
            if (node == top) return true;
            if (node->next != nullptr) {
                node = node->next;
                break;
            }
            node = parent;
            parent = node->parent;
            out.append("</", 2);
            out.append(CharText(node->name));
            out.push_back('>');
        }
    }
}

}  // namespace

size_t NonAsciiCharacter(const xmlChar* at, size_t available, uint32_t& value) {
    const unsigned lead = at[0];
    size_t size = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (available < size) return 0;
    for (size_t i = 1; i < size; ++i) {
        if ((at[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (at[i] & 0x3F);
    }
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[size] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE ||
        value == 0xFFFF) {
        return 0;
    }
    return size;
}

bool AppendPlainXml(const xmlNode* element, std::string& out) {
    const size_t start = out.size();
    if (AppendTree(element, out)) return true;
    out.resize(start);
    return false;
}

}  // namespace vqdom
