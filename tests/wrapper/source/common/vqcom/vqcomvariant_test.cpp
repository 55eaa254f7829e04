// vqCOM::Variant and vqCOM::Decimal: conversions and the German-notation decimal reader.
#include "vqcomdecimal.h"
#include "vqcomvariant.h"

#include "vqcomexception.h"
#include "vqcomtesthelpers.h"

#include <gtest/gtest.h>

namespace {

// These tests check that Variant converts in place and raises an exception when it cannot, and
// that Decimal reads, calculates and prints numbers with a decimal comma. The helper Parsed turns
// text into a Decimal and lets a parse exception through, which the refusal cases at the end rely
// on.
TEST(vqcom_Variant, ChangeType) {
    vqCOM::Variant five(5);
    EXPECT_EQ(five.vt, VT_I4);
    EXPECT_EQ(five.lVal, 5);
    five.ChangeType(VT_BSTR);
    ASSERT_EQ(five.vt, VT_BSTR);
    EXPECT_EQ(vqcomtest::Narrow(five.bstrVal), "5");

    vqCOM::Variant text(0);
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = SysAllocString(u"x");
    text.Copy(x);
    // The source is cleared before the conversion, so text must hold its own copy of the string.
    VariantClear(&x);
    try {
        text.ChangeType(VT_I4);
        ADD_FAILURE() << "no exception";
    } catch (const vqCOM::Error& e) {
        EXPECT_EQ(e.GetHResult(), DISP_E_TYPEMISMATCH);
        BSTR description = e.GetDescription();
        // The message shows the type numbers: 8 is VT_BSTR and 3 is VT_I4.
        EXPECT_EQ(vqcomtest::Narrow(description), "Failed to change type from: 8 into 3");
        SysFreeString(description);
    }
    EXPECT_EQ(text.Clear(), S_OK);
    EXPECT_EQ(text.vt, VT_EMPTY);
}

vqCOM::Decimal Parsed(const char* text) {
    vqCOM::Decimal value;
    value.Parse(vqCOM::BString(text));
    return value;
}

TEST(vqcom_Decimal, ParseCompareAndText) {
    const vqCOM::Decimal tenth = Parsed("0,1");
    EXPECT_EQ(tenth.Lo64, 1u);
    // The value is kept as an integer with a power of ten: 1 with scale 1 is 0,1.
    EXPECT_EQ(tenth.scale, 1);
    // This word overlays the type field when a DECIMAL lies in a VARIANT, so it has to stay
    // VT_DECIMAL, also after the arithmetic below.
    EXPECT_EQ(tenth.wReserved, VT_DECIMAL);
    // The scales differ, 10 with scale 1 against 100 with scale 2, yet the values compare equal.
    EXPECT_EQ(Parsed("1,0").Compare(Parsed("1,00")), 0);
    EXPECT_EQ(Parsed("1").Compare(Parsed("2")), -1);
    EXPECT_TRUE(Parsed("2").ToString() == "2,");
    EXPECT_EQ(Parsed(",").Lo64, 0u);

    vqCOM::Decimal value = Parsed("3");
    value *= Parsed("0,5");
    value -= Parsed("3");  // -1,5
    // Int rounds towards minus infinity: -1,5 becomes -2, where cutting off the fraction would
    // give -1.
    value.Int();
    EXPECT_TRUE(value.ToString() == "-2,");
    EXPECT_EQ(value.wReserved, VT_DECIMAL);
    EXPECT_THROW(value /= Parsed("0"), vqCOM::ErrorInfo);

    // The reader takes neither a point, nor a sign, nor a second comma. Negative values arise here
    // only through arithmetic.
    for (const char* refused : {"1.5", "-1", "1,2,3"}) {
        SCOPED_TRACE(refused);
        try {
            Parsed(refused);
            ADD_FAILURE() << "no exception";
        } catch (const vqCOM::Exception& e) {
            EXPECT_EQ(e.GetHResult(), DISP_E_TYPEMISMATCH);
        }
    }
}

}  // namespace
