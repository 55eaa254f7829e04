// VARIANT clearing, copying and type changes.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// An object that counts its references and can serve a default value through IDispatch.
class Counted final : public IDispatch {
public:
    // Starts at 1 for whoever creates the object. It is public so that the tests can read the
    // count directly.
    ULONG references = 1;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // IDispatch derives from IUnknown, so one pointer serves both interfaces.
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = static_cast<IDispatch*>(this);
            // The caller receives a reference of its own and has to release it.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    // Reaching zero deletes nothing: the tests keep the object on the stack, and the count stays
    // readable after the last release.
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Answers only for the default member, with the number 42. This is what a type change asks for
    // when it needs a plain value from an object.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        if (id != DISPID_VALUE || !result) return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_I4;
        result->lVal = 42;
        return S_OK;
    }
};

// Only reads the text; the BSTR still belongs to the caller. NULL is shown as empty, following the
// BSTR convention.
std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : u""; }

TEST(OleautVariant, CopyAndClearKeepReferenceCountsExact) {
    Counted object;
    VARIANT source, copy;
    VariantInit(&source);
    // VariantCopy clears its target first, so the target needs a valid type beforehand; a random
    // one could make it free a random pointer.
    VariantInit(&copy);
    source.vt = VT_DISPATCH;
    source.pdispVal = &object;  // takes the initial reference
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_EQ(object.references, 2u);
    // One reference is dropped and one added, so the count stays at 2; without the release it
    // would be 3.
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);  // the old content is released first
    EXPECT_EQ(object.references, 2u);
    ASSERT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_EQ(object.references, 1u);

    // A reference to an interface: VariantCopy copies the pointer, VariantCopyInd the interface.
    IDispatch* held = &object;
    VARIANT reference;
    reference.vt = VT_DISPATCH | VT_BYREF;
    reference.ppdispVal = &held;
    // Only the address of held is copied, so the count does not move.
    ASSERT_EQ(VariantCopy(&copy, &reference), S_OK);
    EXPECT_EQ(object.references, 1u);
    // The target still holds the by-reference value, whose clearing releases nothing. Following
    // the pointer then adds the one reference that makes 2.
    ASSERT_EQ(VariantCopyInd(&copy, &reference), S_OK);
    EXPECT_EQ(copy.vt, VT_DISPATCH);
    EXPECT_EQ(object.references, 2u);
    VariantClear(&copy);
    VariantClear(&reference);  // clearing a reference releases nothing
    EXPECT_EQ(object.references, 1u);
}

TEST(OleautVariant, CopyOfTextIsDeep) {
    VARIANT source, copy;
    VariantInit(&copy);
    source.vt = VT_BSTR;
    // Three bytes are one and a half UTF-16 units. A copy made by character count would keep only
    // two bytes, so the length check below shows that bytes are copied.
    source.bstrVal = SysAllocStringByteLen("abc", 3);
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    EXPECT_EQ(SysStringByteLen(copy.bstrVal), 3u);
    VariantClear(&source);
    VariantClear(&copy);

    // VariantCopyInd copies the text a reference points to, also through a VARIANT reference.
    BSTR held = SysAllocString(OLESTR("held"));
    VARIANT reference, inner;
    reference.vt = VT_BSTR | VT_BYREF;
    reference.pbstrVal = &held;
    // The result has lost the VT_BYREF flag and owns a text of its own, so clearing it leaves held
    // alone.
    ASSERT_EQ(VariantCopyInd(&copy, &reference), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, held);
    EXPECT_EQ(Text(copy.bstrVal), u"held");
    inner.vt = VT_BSTR;
    // inner merely borrows held. It is never cleared, because the text is freed once, through
    // held, at the end.
    inner.bstrVal = held;
    reference.vt = VT_VARIANT | VT_BYREF;
    reference.pvarVal = &inner;
    ASSERT_EQ(VariantCopyInd(&copy, &reference), S_OK);  // the old copy is freed first
    EXPECT_EQ(Text(copy.bstrVal), u"held");
    VariantClear(&copy);
    SysFreeString(held);

    VARIANT bad;
    // The table of type changes below also uses 15 as an unknown type. Both functions must refuse
    // it instead of guessing what the union holds.
    bad.vt = 15;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
}

struct ChangeCase {
    const char* name;
    VARTYPE fromType;
    // Also gives the truth value for VT_BOOL and the amount, not the units, for VT_CY.
    double number;         // the source value for numeric types
    const char16_t* text;  // the source for VT_BSTR
    VARTYPE to;
    USHORT flags;
    HRESULT expected;
    const char16_t* asText;  // the result read back as text (for VT_BSTR targets) or nullptr
    // Read only for targets other than VT_BSTR; a BOOL result is expected as -1 for true.
    double asNumber;
};

// Builds the source value of a row. For VT_BSTR the result owns a new text, so the caller must
// clear it. VT_EMPTY and VT_NULL carry no value and fall through to the default.
VARIANT Source(const ChangeCase& c) {
    VARIANT v;
    VariantInit(&v);
    v.vt = c.fromType;
    switch (c.fromType) {
        case VT_I2: v.iVal = SHORT(c.number); break;
        case VT_I4: v.lVal = LONG(c.number); break;
        case VT_R8: v.dblVal = c.number; break;
        case VT_DATE: v.date = c.number; break;
        case VT_BOOL: v.boolVal = c.number ? VARIANT_TRUE : VARIANT_FALSE; break;
        // 12.5 becomes 125000 units; Number divides by the same 10000 on the way back.
        case VT_CY: v.cyVal.int64 = LONGLONG(c.number * 10000); break;
        case VT_BSTR: v.bstrVal = SysAllocString(c.text); break;
        default: break;
    }
    return v;
}

// Reads back the union member that matches the type. No row expects -999, so a type not listed
// here fails the comparison.
double Number(const VARIANT& v) {
    switch (v.vt) {
        case VT_I2: return v.iVal;
        case VT_I4: return v.lVal;
        case VT_R8: return v.dblVal;
        case VT_DATE: return v.date;
        case VT_BOOL: return v.boolVal;
        case VT_CY: return double(v.cyVal.int64) / 10000;
        default: return -999;
    }
}

// VARIANT_TRUE is -1, which is why true becomes "-1" unless the alpha flag asks for words, and why
// 7 turns into -1 as a BOOL. Ties go to the even number: 2.5 to 2 and 3.5 to 4. "40000" is a good
// number but more than the 32767 of an I2, so it overflows. VT_EMPTY converts as 0 or an empty
// text, while VT_NULL has no value and is refused.
constexpr ChangeCase kChanges[] = {
    {"I4 to text", VT_I4, 5, nullptr, VT_BSTR, 0, S_OK, u"5", 0},
    {"negative I2 to text", VT_I2, -12, nullptr, VT_BSTR, 0, S_OK, u"-12", 0},
    {"R8 to text in English", VT_R8, 1234.5, nullptr, VT_BSTR, 0, S_OK, u"1234.5", 0},
    {"true to text", VT_BOOL, 1, nullptr, VT_BSTR, 0, S_OK, u"-1", 0},
    {"true to text, alpha", VT_BOOL, 1, nullptr, VT_BSTR, VARIANT_ALPHABOOL, S_OK, u"True", 0},
    {"false to text, alpha", VT_BOOL, 0, nullptr, VT_BSTR, VARIANT_ALPHABOOL, S_OK, u"False", 0},
    {"CY to text", VT_CY, 12.5, nullptr, VT_BSTR, 0, S_OK, u"12.5", 0},
    {"empty to text", VT_EMPTY, 0, nullptr, VT_BSTR, 0, S_OK, u"", 0},
    {"text to I4", VT_BSTR, 0, u"  -42 ", VT_I4, 0, S_OK, nullptr, -42},
    {"text x to I4", VT_BSTR, 0, u"x", VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr, 0},
    {"text too large for I2", VT_BSTR, 0, u"40000", VT_I2, 0, DISP_E_OVERFLOW, nullptr, 0},
    {"text to R8", VT_BSTR, 0, u"1,234.25", VT_R8, 0, S_OK, nullptr, 1234.25},
    {"text True to BOOL", VT_BSTR, 0, u"True", VT_BOOL, 0, S_OK, nullptr, -1},
    {"text to CY", VT_BSTR, 0, u"12.3456", VT_CY, 0, S_OK, nullptr, 12.3456},
    {"R8 2.5 to I4 rounds to even", VT_R8, 2.5, nullptr, VT_I4, 0, S_OK, nullptr, 2},
    {"R8 3.5 to I4 rounds to even", VT_R8, 3.5, nullptr, VT_I4, 0, S_OK, nullptr, 4},
    {"R8 too large for I4", VT_R8, 3e9, nullptr, VT_I4, 0, DISP_E_OVERFLOW, nullptr, 0},
    {"I4 to BOOL", VT_I4, 7, nullptr, VT_BOOL, 0, S_OK, nullptr, -1},
    {"I4 to DATE", VT_I4, 2, nullptr, VT_DATE, 0, S_OK, nullptr, 2},
    {"I4 to unknown type", VT_I4, 1, nullptr, 15, 0, DISP_E_BADVARTYPE, nullptr, 0},
    {"empty to I4", VT_EMPTY, 0, nullptr, VT_I4, 0, S_OK, nullptr, 0},
    {"null to I4", VT_NULL, 0, nullptr, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr, 0},
};

TEST(OleautVariant, ChangeType) {
    for (const auto& c : kChanges) {
        SCOPED_TRACE(c.name);
        VARIANT source = Source(c), result;
        VariantInit(&result);
        // flags comes before the target type; both are 16-bit integers, so the compiler would not
        // notice a swap.
        EXPECT_EQ(VariantChangeType(&result, &source, c.flags, c.to), c.expected);
        if (SUCCEEDED(c.expected)) {
            EXPECT_EQ(result.vt, c.to);
        }
        // The union is read only when the type is the expected one; otherwise a number could be
        // taken for a text pointer.
        if (SUCCEEDED(c.expected) && result.vt == c.to) {
            if (c.asText) {
                EXPECT_EQ(Text(result.bstrVal), c.asText);
            } else if (c.to != VT_BSTR) {
                EXPECT_DOUBLE_EQ(Number(result), c.asNumber);
            }
        }
        // Both are cleared for failing rows too, since the source may own a text whatever the
        // outcome.
        VariantClear(&result);
        VariantClear(&source);
    }
}

TEST(OleautVariant, ChangeTypeInPlaceAndThroughReferences) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(OLESTR("17"));
    // Source and target are the same variable, so the text must be read completely before it is
    // released and the number takes its place.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I2), S_OK);  // the old text is freed
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, 17);

    LONG target = 9;
    VARIANT reference;
    reference.vt = VT_I4 | VT_BYREF;
    reference.plVal = &target;
    VARIANT result;
    VariantInit(&result);
    // The conversion follows the pointer and formats the LONG behind it; target itself is not
    // changed.
    ASSERT_EQ(VariantChangeType(&result, &reference, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Text(result.bstrVal), u"9");
    VariantClear(&result);

    // German notation for locale 7.
    VARIANT amount;
    amount.vt = VT_R8;
    amount.dblVal = 0.25;
    // The Ex form takes the locale as an argument. 0.25 is exact in binary, so the expected text
    // depends on the decimal sign alone.
    ASSERT_EQ(VariantChangeTypeEx(&result, &amount, 7, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Text(result.bstrVal), u"0,25");
    VariantClear(&result);
}

TEST(OleautVariant, ChangeTypeOfObjects) {
    Counted object;
    VARIANT source, result;
    VariantInit(&result);
    source.vt = VT_DISPATCH;
    // source borrows the object and is never cleared, so the initial reference remains and each
    // count below shows only what the conversions did.
    source.pdispVal = &object;
    // The new interface value holds its own reference until it is cleared.
    ASSERT_EQ(VariantChangeType(&result, &source, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(object.references, 2u);
    VariantClear(&result);
    EXPECT_EQ(object.references, 1u);
    // No number can be made from the pointer itself, so the object's Invoke supplies 42.
    ASSERT_EQ(VariantChangeType(&result, &source, 0, VT_I4), S_OK);  // through the default value
    EXPECT_EQ(result.lVal, 42);
    // The flag forbids asking the object for its default value, which leaves nothing to convert.
    EXPECT_EQ(VariantChangeType(&result, &source, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
    // Neither the successful nor the refused conversion may leave a reference behind.
    EXPECT_EQ(object.references, 1u);
}

}  // namespace
