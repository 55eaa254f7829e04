// A DTAUS file driven through IDispatch alone, by member names, as a script drives it.
#include "dispatch_by_name.h"
#include "dtaus_test_support.h"

namespace dtaustest {
namespace {

class DtausDispatch : public DtausTest {};

// A VARIANT that owns what it holds.
class CComVariant : public VARIANT {
public:
    CComVariant() { VariantInit(this); }
    CComVariant(const char16_t* text) : CComVariant() {
        vt = VT_BSTR;
        bstrVal = SysAllocString(text);
    }
    CComVariant(const char* text) : CComVariant() {
        vt = VT_BSTR;
        bstrVal = CComBSTR(text).Detach();
    }
    CComVariant(LONG value) : CComVariant() {
        vt = VT_I4;
        lVal = value;
    }
    CComVariant(CURRENCY value) : CComVariant() {
        vt = VT_CY;
        cyVal = value;
    }
    CComVariant(const CComVariant& other) : CComVariant() { VariantCopy(this, &other); }
    CComVariant& operator=(const CComVariant& other) {
        if (this != &other) VariantCopy(this, &other);
        return *this;
    }
    ~CComVariant() { VariantClear(this); }
};

// Late-bound calls on one object, with owning arguments.
class Script {
public:
    explicit Script(IDispatch* object) : object_(object) {}

    DISPID Id(const char16_t* name) const { return vqtest::DispatchIdOf(object_, name); }

    // Invokes with the arguments in their natural order; the result in *result (may be NULL).
    HRESULT Invoke(const char16_t* name, WORD flags, std::vector<CComVariant> args, VARIANT* result,
                   EXCEPINFO* exception = nullptr) const {
        return InvokeId(Id(name), flags, std::move(args), result, exception);
    }

    HRESULT InvokeId(DISPID id, WORD flags, std::vector<CComVariant> args, VARIANT* result,
                     EXCEPINFO* exception = nullptr) const {
        // Shallow copies: args keep ownership.
        return vqtest::InvokeById(object_, id, flags, std::vector<VARIANT>(args.begin(), args.end()), result,
                                  exception);
    }

    void Put(const char16_t* name, CComVariant value) const {
        EXPECT_EQ(S_OK, Invoke(name, DISPATCH_PROPERTYPUT, {value}, nullptr)) << "put failed";
    }
    CComVariant Get(const char16_t* name, std::vector<CComVariant> args = {}) const {
        CComVariant result;
        EXPECT_EQ(S_OK, Invoke(name, DISPATCH_PROPERTYGET, std::move(args), &result)) << "get failed";
        return result;
    }

private:
    IDispatch* object_;
};

std::u16string TextOf(const CComVariant& value) {
    EXPECT_EQ(VT_BSTR, value.vt);
    return value.vt == VT_BSTR ? dtaustest::TextOf(value.bstrVal) : std::u16string();
}

TEST_F(DtausDispatch, ScriptBuildsValidatesAndSavesAFile) {
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Veltrion.TALDTAUSFile", &clsid));
    CComPtr<IDispatch> file;
    ASSERT_EQ(S_OK,
              CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&file)));
    Script script(file);
    EXPECT_EQ(0x6002000f, script.Id(u"mybankcode"));  // names are matched without regard to case
    EXPECT_EQ(DISPID_VALUE, script.Id(u"RecordItem"));
    EXPECT_EQ(DISPID_NEWENUM, script.Id(u"_NewEnum"));

    script.Put(u"Type", CComVariant(u"GK"));
    script.Put(u"MyBankCode", CComVariant(u"37040044"));
    script.Put(u"MyAccountNumber", CComVariant(u"532013000"));
    script.Put(u"MyName", CComVariant(u"Firma"));

    // RecordAdd with its optional index left out appends; the record comes back as a dispatch object.
    CComVariant added;
    ASSERT_EQ(S_OK, script.Invoke(u"RecordAdd", DISPATCH_METHOD, {}, &added));
    ASSERT_EQ(VT_DISPATCH, added.vt);
    Script record(added.pdispVal);
    record.Put(u"HisBankCode", CComVariant(u"50010517"));
    record.Put(u"HisAccountNumber", CComVariant(u"12345678"));
    record.Put(u"TextKey", CComVariant(LONG{51}));
    CURRENCY amount;
    amount.int64 = 1234500;
    record.Put(u"Amount", CComVariant(amount));
    record.Put(u"BankInternal", CComVariant(u"x"));  // a member of the second record interface

    // The default member with an index gives the record back.
    CComVariant item;
    ASSERT_EQ(S_OK, script.InvokeId(DISPID_VALUE, DISPATCH_PROPERTYGET, {CComVariant(LONG{0})}, &item));
    ASSERT_EQ(VT_DISPATCH, item.vt);
    EXPECT_EQ(u"0012345678", TextOf(Script(item.pdispVal).Get(u"HisAccountNumber")));
    EXPECT_EQ(u"X", TextOf(Script(item.pdispVal).Get(u"BankInternal")));

    EXPECT_EQ(VT_I4, script.Get(u"RecordCount").vt);
    EXPECT_EQ(1, script.Get(u"RecordCount").lVal);
    EXPECT_EQ(u"00000000012345678", TextOf(script.Get(u"AccountNumberCheckSum")));
    CComVariant total = script.Get(u"TotalAmount");
    ASSERT_EQ(VT_CY, total.vt);
    EXPECT_EQ(1234500, total.cyVal.int64);

    // Validate refuses the record without a name; the script sees the component's message.
    EXCEPINFO exception{};
    EXPECT_EQ(DISP_E_EXCEPTION, script.Invoke(u"Validate", DISPATCH_METHOD, {}, nullptr, &exception));
    EXPECT_EQ(E_INVALIDARG, exception.scode);
    EXPECT_EQ(InvalidValue(u"C14a", u""), dtaustest::TextOf(exception.bstrDescription));
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    record.Put(u"HisName", CComVariant(u"Kunde"));
    EXPECT_EQ(S_OK, script.Invoke(u"Validate", DISPATCH_METHOD, {}, nullptr));

    const std::string path = hive_.Folder() + "/script.dta";
    EXPECT_EQ(S_OK, script.Invoke(u"SaveAs", DISPATCH_METHOD, {CComVariant(path.c_str())}, nullptr));
    EXPECT_EQ(VARIANT_FALSE, script.Get(u"IsDirty").boolVal);
    ASSERT_EQ(S_OK, script.Invoke(u"RecordClear", DISPATCH_METHOD, {}, nullptr));
    ASSERT_EQ(S_OK, script.Invoke(u"Load", DISPATCH_METHOD, {CComVariant(path.c_str())}, nullptr));
    EXPECT_EQ(1, script.Get(u"RecordCount").lVal);
    EXPECT_EQ(u"FIRMA", TextOf(script.Get(u"MyName")));
}

}  // namespace
}  // namespace dtaustest
