// The dual interface of a frame object driven by name through IDispatch, as scripts use it.
#include "frame_test_support.h"

namespace frametest {
namespace {

using FrameDispatch = FrameTest;

DISPID IdOf(IDispatch* object, const OLECHAR* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(S_OK, object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    return id;
}

HRESULT Put(IDispatch* object, const OLECHAR* name, VARIANT value) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    return object->Invoke(IdOf(object, name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                          nullptr, nullptr);
}

TEST_F(FrameDispatch, PropertiesAndMethodsAnswerByNameAndFailuresCarryTheErrorObject) {
    CComPtr<IFrameTestFile> file = NewFile();
    CComQIPtr<IDispatch> object(file);
    ASSERT_TRUE(object);

    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(OLESTR("by name"));
    EXPECT_EQ(S_OK, Put(object, OLESTR("TEXT"), text));
    VariantClear(&text);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, object->Invoke(IdOf(object, OLESTR("text")), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                   &none, &result, nullptr, nullptr));
    ASSERT_EQ(VT_BSTR, result.vt);
    EXPECT_EQ(CComBSTR(OLESTR("by name")), CComBSTR(result.bstrVal));
    VariantClear(&result);

    VARIANT refuse;
    refuse.vt = VT_BOOL;
    refuse.boolVal = VARIANT_TRUE;
    EXPECT_EQ(S_OK, Put(object, OLESTR("RefuseWrite"), refuse));
    EXCEPINFO error{};
    EXPECT_EQ(DISP_E_EXCEPTION, object->Invoke(IdOf(object, OLESTR("Save")), IID_NULL, LOCALE_USER_DEFAULT,
                                               DISPATCH_METHOD, &none, nullptr, &error, nullptr));
    EXPECT_EQ(E_INVALIDARG, error.scode);
    EXPECT_EQ(CComBSTR(OLESTR("refused")), CComBSTR(error.bstrDescription));
    EXPECT_EQ(CComBSTR(OLESTR("Vq.FrameTestFile.1")), CComBSTR(error.bstrSource));
    SysFreeString(error.bstrDescription);
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrHelpFile);
}

}  // namespace
}  // namespace frametest
