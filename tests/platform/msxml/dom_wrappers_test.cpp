// The import form: wrappers that throw _com_error for a failed call and not for S_FALSE, raw_
// forms that return the HRESULT.
#include <msxml_wrappers.h>

#include "dom_fixture.h"

namespace domtest {
namespace {

// Builds a document through the smart pointers, compares its serialised text, queries it and then
// makes calls that find nothing or fail. A failure reaches the test as a _com_error from the
// wrapper and as a returned HRESULT from the raw_ form, while a query without a hit gives an empty
// pointer. All steps share one document, so the queries depend on the tree built before them, and
// the last load discards that tree.
TEST_F(DomTest, WrappersThrowOnlyForFailures) {
    IXMLDOMDocumentPtr document;
    ASSERT_EQ(document.CreateInstance(u"MSXML.DOMDocument"), S_OK);
    document->PutvalidateOnParse(VARIANT_TRUE);
    document->Putasync(VARIANT_FALSE);
    EXPECT_EQ(document->Getasync(), VARIANT_FALSE);

    IXMLDOMProcessingInstructionPtr declaration =
        document->createProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"UTF-16\"");
    document->appendChild(declaration);
    IXMLDOMElementPtr object = document->createElement(u"OBJECT");
    EXPECT_EQ(object->setAttribute(u"FORMAT", _variant_t(u"DTAUS")), S_OK);
    EXPECT_EQ(object->setAttribute(u"COUNT", _variant_t(LONG(7))), S_OK);
    IXMLDOMElementPtr date = object->GetownerDocument()->createElement(u"CreationDate");
    date->appendChild(document->createElement(u"DATE"));
    object->appendChild(date);
    object->appendChild(document->createCDATASection(u"a\r\nb"));
    document->appendChild(object);
    EXPECT_EQ(std::u16string(static_cast<const OLECHAR*>(document->Getxml())),
              u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
              u"<OBJECT FORMAT=\"DTAUS\" COUNT=\"7\"><CreationDate><DATE/></CreationDate><![CDATA[a\r\nb]]></OBJECT>"
              u"\r\n");

    IXMLDOMNodePtr found = document->GetdocumentElement()->selectSingleNode(u"CreationDate/DATE");
    EXPECT_TRUE(found);
    EXPECT_FALSE(document->GetdocumentElement()->selectSingleNode(u"Missing"));  // S_FALSE: no throw
    EXPECT_FALSE(found->Getattributes()->getNamedItem(u"YEAR"));
    // The star matches elements, so CreationDate counts and the CDATA section beside it does not.
    EXPECT_EQ(document->GetdocumentElement()->selectNodes(u"*")->Getlength(), 1);

    try {
        document->createElement(u"not a name");
        ADD_FAILURE() << "no _com_error";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_INVALIDARG);
    }
    // Starts null and must still be null after the failure, so there is nothing to release.
    IXMLDOMElement* raw = nullptr;
    EXPECT_EQ(document->raw_createElement(Bstr(u"not a name"), &raw), E_INVALIDARG);
    EXPECT_EQ(raw, nullptr);

    EXPECT_EQ(document->loadXML(u"<a><b></a>"), VARIANT_FALSE);  // S_FALSE: no throw
    IXMLDOMParseErrorPtr error = document->GetparseError();
    EXPECT_EQ(error->GeterrorCode(), XML_E_TAGMISMATCH);
    EXPECT_EQ(error->Getline(), 1);
    // The text has 10 characters and positions count from 1, so the place after it is 11.
    EXPECT_EQ(error->Getlinepos(), 11);  // where the parser stood: after the end tag
    EXPECT_EQ(std::u16string(static_cast<const OLECHAR*>(error->GetsrcText())), u"<a><b></a>");
    // The failed load leaves no root, not even the OBJECT tree that stood there before.
    EXPECT_FALSE(document->GetdocumentElement());
}

}  // namespace
}  // namespace domtest
