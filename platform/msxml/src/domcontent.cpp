#include "domcontent.h"

#include <new>
#include <string_view>
#include <vector>

#include "plainwriter.h"

namespace vqdom {

std::string NodeText(const xmlNode* node) {
    XmlStringOwner content(xmlNodeGetContent(node));
    return content ? std::string(CharText(content.get())) : std::string();
}

std::optional<std::string_view> NodeTextInPlace(const xmlNode* node) {
    switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_PI_NODE:
        case XML_COMMENT_NODE:
            return node->content != nullptr ? std::string_view(CharText(node->content)) : std::string_view();
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE: {
            // An element or attribute without children, or with one text or CDATA child: its text
            // is that child's content.
            const xmlNode* child = node->children;
            if (child == nullptr) return std::string_view();
            if (child->next != nullptr || (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE)) {
                return std::nullopt;
            }
            return child->content != nullptr ? std::string_view(CharText(child->content)) : std::string_view();
        }
        default: return std::nullopt;
    }
}

void SaveContextClose::operator()(xmlSaveCtxt* context) const { xmlSaveClose(context); }

namespace {

// The text that one serialisation writes, appended as libxml2 flushes its output buffer, in
// pieces that each end at a character boundary: the text grows without being moved.
struct SaveOutput {
    static constexpr size_t kPieceSize = size_t{1} << 20;
    TextPieces pieces;
    bool failed = false;

    void Append(const char* bytes, size_t length) {
        if (pieces.empty() || pieces.back().size() >= kPieceSize) {
            std::string next;
            next.reserve(kPieceSize + 4096);
            if (!pieces.empty()) {
                // The bytes of a character cut at the end of the full piece begin the next one.
                std::string& full = pieces.back();
                size_t cut = full.size();
                while (cut > 0 && full.size() - cut < 3 && (static_cast<unsigned char>(full[cut - 1]) & 0xC0) == 0x80) {
                    --cut;
                }
                if (cut > 0 && static_cast<unsigned char>(full[cut - 1]) >= 0xC0) {
                    next.assign(full, cut - 1, std::string::npos);
                    full.resize(cut - 1);
                }
            }
            pieces.push_back(std::move(next));
        }
        pieces.back().append(bytes, length);
    }
};

int WriteOutput(void* context, const char* bytes, int length) {
    auto* output = static_cast<SaveOutput*>(context);
    try {
        output->Append(bytes, static_cast<size_t>(length));
        return length;
    } catch (...) {
        output->failed = true;  // no exception may cross libxml2
        return -1;
    }
}

// libxml2's serialisation, handing its text to `write`. Every serialisation of the component is
// made through such a context, so a subtree written alone comes out as it does inside its
// document. The text is UTF-8 throughout, so that no character becomes a character reference: the
// tree's text is UTF-8 already and goes out without an output encoding (whose conversion would
// only copy it once more), escaped as for a UTF-8 output, by libxml2's own content escaping
// (which a NULL escape function selects).
SaveContextOwner OpenSave(xmlOutputWriteCallback write, void* output) {
    SaveContextOwner save(xmlSaveToIO(write, nullptr, output, nullptr, XML_SAVE_NO_DECL | XML_SAVE_AS_XML));
    if (!save || xmlSaveSetEscape(save.get(), nullptr) != 0) throw std::bad_alloc();
    return save;
}

// One serialisation into one growing text. Every node of a document is written through the same
// context, so the text is not copied once per node.
class Serializer {
public:
    Serializer() : save_(OpenSave(WriteOutput, &output_)) {}
    void Write(xmlNode* node) {
        if (xmlSaveTree(save_.get(), node) < 0 || xmlSaveFlush(save_.get()) < 0 || output_.failed) {
            throw std::bad_alloc();
        }
        // An attribute serialises as ` name="value"`, with the blank that separates it in a tag;
        // it is only ever written alone, so its text starts the output.
        if (node->type == XML_ATTRIBUTE_NODE && !output_.pieces.empty() && !output_.pieces.front().empty() &&
            output_.pieces.front().front() == ' ') {
            output_.pieces.front().erase(0, 1);
        }
    }
    void Append(std::string_view text) { output_.Append(text.data(), text.size()); }
    TextPieces Finish() {
        save_.reset();
        if (output_.failed) throw std::bad_alloc();
        return std::move(output_.pieces);
    }

private:
    SaveOutput output_;
    SaveContextOwner save_;
};

// The parser turns every literal line end into LF, a CR LF pair as well as a CR alone; only a
// character reference reads back as CR. libxml2 writes each CR of a text or an attribute value
// as one, but a CDATA section holds no references. There the CR of a CR LF pair stays as it is:
// the LF it becomes ends the line as the pair did. Any other CR, alone or in front of a pair
// (with whose LF it would form a new pair), must be written outside the section; so must the CR
// of a pair that opens the section, since the text in front of it may end in a CR.
bool NeedsReference(std::string_view text, size_t at) {
    const bool endsLine = at > 0 && text[at - 1] != '\r' && at + 1 < text.size() && text[at + 1] == '\n';
    return text[at] == '\r' && !endsLine;
}

std::string_view SectionText(const xmlNode* section) {
    return section->content != nullptr ? std::string_view(CharText(section->content)) : std::string_view();
}

// The CDATA sections in `top` with a CR that the parser would not read back.
std::vector<xmlNode*> SectionsLosingCr(xmlNode* top) {
    std::vector<xmlNode*> found = SectionsIn(top);
    std::erase_if(found, [](const xmlNode* section) { return !LosesCr(SectionText(section)); });
    return found;
}

void InsertBefore(xmlNode* next, xmlNode* node) {
    if (node == nullptr) throw std::bad_alloc();
    xmlAddPrevSibling(next, node);  // merges adjacent text nodes, which keeps the text
}

// Replaces the section by sections and text nodes of the same text, each CR that the section
// cannot carry standing in a text node, which writes it as a reference.
void SplitSection(xmlNode* section) {
    const std::string text(SectionText(section));
    size_t start = 0;
    for (size_t at = 0; at <= text.size(); ++at) {
        const bool reference = at < text.size() && NeedsReference(text, at);
        if (!reference && at < text.size()) continue;
        if (at > start) {
            InsertBefore(section, xmlNewCDataBlock(section->doc, XmlText(text) + start, static_cast<int>(at - start)));
        }
        if (reference) InsertBefore(section, xmlNewDocTextLen(section->doc, XmlText(text) + at, 1));
        start = at + 1;
    }
    xmlUnlinkNode(section);
    xmlFreeNode(section);
}

// One node's serialisation; where a CDATA section would lose a CR, a copy of the node is
// written with that section split.
void SerializeOne(Serializer& out, xmlNode* node, bool mayLoseCr) {
    if (!mayLoseCr || SectionsLosingCr(node).empty()) return out.Write(node);
    // The copy stands in a holder of its own, which also holds the pieces of a section that is
    // itself the node written.
    XmlNodeOwner holder(xmlNewDocNode(node->doc, nullptr, reinterpret_cast<const xmlChar*>("copy"), nullptr));
    if (!holder) throw std::bad_alloc();
    xmlNode* copy = xmlDocCopyNode(node, node->doc, 1);
    if (copy == nullptr) throw std::bad_alloc();
    xmlAddChild(holder.get(), copy);  // an element or a section: nothing to merge with
    for (xmlNode* section : SectionsLosingCr(copy)) SplitSection(section);
    for (xmlNode* child = holder->children; child != nullptr; child = child->next) out.Write(child);
}
}  // namespace

void LinkLast(xmlNode* parent, xmlNode* child) {
    xmlUnlinkNode(child);
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last != nullptr) {
        parent->last->next = child;
    } else {
        parent->children = child;
    }
    parent->last = child;
}

std::vector<xmlNode*> SectionsIn(xmlNode* top) {
    std::vector<xmlNode*> found;
    for (xmlNode* node = top; node != nullptr; node = NextInSubtree(node, top)) {
        if (node->type == XML_CDATA_SECTION_NODE) found.push_back(node);
    }
    return found;
}

bool LosesCr(std::string_view sectionText) {
    for (size_t at = sectionText.find('\r'); at != std::string_view::npos; at = sectionText.find('\r', at + 1)) {
        if (NeedsReference(sectionText, at)) return true;
    }
    return false;
}

int SubtreeWriter::WriteText(void* context, const char* bytes, int length) {
    auto* writer = static_cast<SubtreeWriter*>(context);
    try {
        writer->text_.append(bytes, static_cast<size_t>(length));
        return length;
    } catch (...) {
        writer->failed_ = true;  // no exception may cross libxml2
        return -1;
    }
}

template <class Save>
std::string_view SubtreeWriter::WriteWith(Save save) {
    if (!save_) save_ = OpenSave(WriteText, this);
    text_.clear();
    if (!save(save_.get()) || xmlSaveFlush(save_.get()) < 0 || failed_) {
        // The context may still hold part of the text: the next call opens another.
        save_.reset();
        failed_ = false;
        throw std::bad_alloc();
    }
    return text_;
}

std::string_view SubtreeWriter::Write(xmlNode* element) {
    text_.clear();
    if (AppendPlainXml(element, text_)) return text_;
    return WriteWith([element](xmlSaveCtxt* save) { return xmlSaveTree(save, element) >= 0; });
}

std::string_view SubtreeWriter::WriteChildren(xmlNode* element) {
    text_.clear();
    bool plain = true;
    for (xmlNode* child = element->children; child != nullptr && plain; child = child->next) {
        plain = AppendPlainXml(child, text_);
    }
    if (plain) return text_;
    return WriteWith([element](xmlSaveCtxt* save) {
        for (xmlNode* child = element->children; child != nullptr; child = child->next) {
            if (xmlSaveTree(save, child) < 0) return false;
        }
        return true;
    });
}

TextPieces NodeXml(xmlNode* node, bool mayLoseCr) {
    Serializer out;
    if (node->type != XML_DOCUMENT_NODE) {
        SerializeOne(out, node, mayLoseCr);
    } else {
        for (xmlNode* child = node->children; child != nullptr; child = child->next) {
            SerializeOne(out, child, mayLoseCr);
            out.Append("\r\n");
        }
    }
    return out.Finish();
}

}  // namespace vqdom
