// The dual interface of a frame object driven by name through IDispatch, as scripts use it.
#include "dispatch_by_name.h"
#include "frame_test_support.h"

namespace frametest {
namespace {

using FrameDispatch = FrameTest;

using vqtest::InvokeByName;

TEST_F(FrameDispatch, PropertiesAndMethodsAnswerByNameAndFailuresCarryTheErrorObject) {
    CComPtr<IFrameTestFile> file = NewFile();
    CComQIPtr<IDispatch> object(file);
    ASSERT_TRUE(object);

    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(OLESTR("by name"));
    // The put names the property TEXT and the get below names it text, so the value must come back
    // whatever the case of the name.
    EXPECT_EQ(S_OK, InvokeByName(object, OLESTR("TEXT"), DISPATCH_PROPERTYPUT, {text}, nullptr));
    // The braces copy only the VARIANT's bits, so the string still belongs to text and is freed
    // here.
    VariantClear(&text);

    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, InvokeByName(object, OLESTR("text"), DISPATCH_PROPERTYGET, {}, &result));
    ASSERT_EQ(VT_BSTR, result.vt);
    EXPECT_EQ(CComBSTR(OLESTR("by name")), CComBSTR(result.bstrVal));
    VariantClear(&result);

    VARIANT refuse;
    refuse.vt = VT_BOOL;
    refuse.boolVal = VARIANT_TRUE;
    EXPECT_EQ(S_OK, InvokeByName(object, OLESTR("RefuseWrite"), DISPATCH_PROPERTYPUT, {refuse}, nullptr));
    EXCEPINFO error{};
    // Invoke reports a failing method as DISP_E_EXCEPTION and carries the method's own code in
    // scode, here E_INVALIDARG.
    EXPECT_EQ(DISP_E_EXCEPTION, InvokeByName(object, OLESTR("Save"), DISPATCH_METHOD, {}, nullptr, &error));
    EXPECT_EQ(E_INVALIDARG, error.scode);
    EXPECT_EQ(CComBSTR(OLESTR("refused")), CComBSTR(error.bstrDescription));
    EXPECT_EQ(CComBSTR(OLESTR("Vq.FrameTestFile.1")), CComBSTR(error.bstrSource));
    // The caller of Invoke frees these strings; SysFreeString takes null, so a field left unset
    // needs no check.
    SysFreeString(error.bstrDescription);
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrHelpFile);
}

}  // namespace
}  // namespace frametest
