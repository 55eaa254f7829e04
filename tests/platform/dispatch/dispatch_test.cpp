// IDispatch by name over a hand-written object of the test library: names without regard to
// case, the default dispatch ids, methods, property get and put, optional arguments with their
// defaults, argument conversion, interface arguments and results, and errors with EXCEPINFO.
#include <atldispatch.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "dispatchtest.h"

namespace {

// A counter: Add(step) adds step (or its own Step for -1) to Total; Fail raises an error object.
class Counter final : public IDispatchImpl<ICounter2, &IID_ICounter2, &LIBID_DispatchTest> {
public:
    // One pointer answers all four ids, since the interfaces form a single chain of inheritance up
    // to IUnknown.
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ICounter || riid == IID_ICounter2) {
            *ppv = static_cast<ICounter2*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++references; }
    STDMETHOD_(ULONG, Release)() override { return --references; }  // lives on the test's stack

    STDMETHOD(Add)(LONG lStep, LONG* plTotal) override {
        // A step of -1 given by the caller cannot be told from an omitted argument, whose default
        // is -1 too.
        total += lStep == -1 ? step : lStep;
        *plTotal = total;
        return S_OK;
    }
    STDMETHOD(get_Name)(BSTR* psName) override {
        *psName = SysAllocString(name.c_str());
        return S_OK;
    }
    STDMETHOD(put_Name)(BSTR sName) override {
        // A null BSTR is a valid empty string, but a std::u16string must not be assigned from a
        // null pointer.
        name = sName ? sName : u"";
        return S_OK;
    }
    STDMETHOD(get_Total)(LONG* pl) override {
        *pl = total;
        return S_OK;
    }
    // Leaves an error object on the thread and then returns a failure code. Invoke is expected to
    // pick the object up and move its texts into EXCEPINFO.
    STDMETHOD(Fail)(BSTR sDescription) override {
        ICreateErrorInfo* create = nullptr;
        CreateErrorInfo(&create);
        create->SetSource(const_cast<LPOLESTR>(u"Counter.Fail"));
        create->SetDescription(sDescription);
        IErrorInfo* error = nullptr;
        create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&error));
        // SetErrorInfo takes its own reference, so both local pointers can be released right after
        // it.
        SetErrorInfo(0, error);
        error->Release();
        create->Release();
        return E_INVALIDARG;
    }
    // Only index 0 exists, and it yields the counter itself with a reference added for the
    // receiver.
    STDMETHOD(get_Item)(LONG lIndex, ICounter** ppi) override {
        if (lIndex != 0) return E_INVALIDARG;
        *ppi = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD(get__NewEnum)(IUnknown** ppunk) override {
        *ppunk = nullptr;
        // Fails without setting an error object, which the test of failed calls uses as its second
        // case.
        return E_NOTIMPL;
    }
    STDMETHOD(Check)(VARIANT_BOOL f, DATE d, CURRENCY cy, VARIANT* pv) override {
        pv->vt = VT_R8;
        // Adds up the three arguments so that one number shows whether each was converted.
        // CURRENCY counts ten-thousandths, so 15000 becomes 1.5.
        pv->dblVal = (f == VARIANT_TRUE ? 1.0 : 0.0) + d + static_cast<double>(cy.int64) / 10000.0;
        return S_OK;
    }
    STDMETHOD(get_Step)(LONG* pl) override {
        *pl = step;
        return S_OK;
    }
    STDMETHOD(put_Step)(LONG l) override {
        step = l;
        return S_OK;
    }
    STDMETHOD(Attach)(ICounter* piOther, VARIANT_BOOL* pfSame) override {
        *pfSame = piOther == static_cast<ICounter*>(this) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // Starts at 1 for the fixture that holds the counter as a member; Release never deletes it.
    std::atomic<ULONG> references{1};
    LONG total = 0;
    LONG step = 10;
    std::u16string name;
};

// An owned VARIANT for the test's arguments and results.
struct Var {
    // Tests also write the type and value directly. The destructor clears by whatever type is set
    // then, so a pointer stored here must carry a reference of its own.
    VARIANT v;
    Var() { VariantInit(&v); }
    explicit Var(LONG value) : Var() {
        v.vt = VT_I4;
        v.lVal = value;
    }
    explicit Var(const char16_t* text) : Var() {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(text);
    }
    ~Var() { VariantClear(&v); }
    // A copied struct would hold the same BSTR or interface pointer, and both destructors would
    // release it.
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
};

// Each test gets a new fixture, so the total starts at 0 and the step at 10. Id looks up a member
// and Call invokes it, leaving error details in exception and argError for the test to read.
class DispatchTest : public ::testing::Test {
protected:
    DISPID Id(const char16_t* name) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        // An arbitrary start value, so a lookup that writes nothing does not pass for a real id.
        DISPID id = 12345;
        EXPECT_EQ(S_OK, counter.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
        return id;
    }

    // Invokes with the arguments in declaration order (DISPPARAMS holds them reversed).
    HRESULT Call(DISPID id, WORD flags, std::initializer_list<VARIANT*> args, VARIANT* result, bool namedPut = false) {
        // These are shallow copies: the caller's Var objects still own the strings and pointers,
        // and the vector must not clear them.
        std::vector<VARIANT> reversed;
        // Walks from the last argument to the first, so (flag, date, money) is stored as money,
        // date, flag.
        for (auto it = args.end(); it != args.begin();) reversed.push_back(**--it);
        // A property put normally marks its new value with this id as a named argument; without
        // namedPut the value goes in as a plain positional one.
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), namedPut ? &putId : nullptr, static_cast<UINT>(reversed.size()),
                          namedPut ? 1u : 0u};
        // Lets a test see whether Invoke wrote an argument index at all, since 0 is a valid index.
        argError = 999;
        return counter.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception, &argError);
    }

    // Invoke gives the strings in EXCEPINFO to the caller. SysFreeString accepts null, so tests
    // without an error need no special case.
    void TearDown() override {
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }

    Counter counter;
    EXCEPINFO exception{};
    UINT argError = 0;
};

TEST_F(DispatchTest, NamesMapToDefaultAndExplicitIdsWithoutRegardToCase) {
    struct Case {
        const char16_t* name;
        DISPID id;
    };
    // Members without an explicit id get 0x60020000 plus their position, counted from 0: Add takes
    // 0, the two accessors of Name 1 and 2, Total 3, Fail 4, Item and _NewEnum 5 and 6, Check 7.
    // The extending interface counts afresh from 0x60030000, where the pair for Step takes 0 and 1
    // and Attach gets 2.
    static constexpr Case kCases[] = {
        {u"Add", 1},                     // explicit id
        {u"NAME", DISPID(0x60020001)},   // put and get share the position of the first
        {u"total", DISPID(0x60020003)},  // the put and get of Name both count
        {u"fAIL", DISPID(0x60020004)},
        {u"item", DISPID_VALUE},
        {u"_newenum", DISPID_NEWENUM},
        {u"Check", DISPID(0x60020007)},  // positions go on past the explicit ids
        {u"step", DISPID(0x60030000)},   // the extending interface's own members
        {u"Attach", DISPID(0x60030002)},
    };
    for (const Case& c : kCases) {
        // Narrows the name one character at a time, which works because the names in the table are
        // plain ASCII.
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        EXPECT_EQ(c.id, Id(c.name));
    }
}

TEST_F(DispatchTest, UnknownNamesAreReportedPerName) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"Nothing")};
    DISPID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, counter.GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    EXPECT_EQ(DISPID_UNKNOWN, id);

    LPOLESTR withParams[] = {const_cast<LPOLESTR>(u"add"), const_cast<LPOLESTR>(u"LSTEP"),
                             const_cast<LPOLESTR>(u"bogus")};
    DISPID ids[3] = {};
    // The first name is the member and the others are its parameters, whose ids are their
    // positions, so LSTEP gives 0. One unknown name fails the call, but the known ones are still
    // resolved.
    EXPECT_EQ(DISP_E_UNKNOWNNAME, counter.GetIDsOfNames(IID_NULL, withParams, 3, 0, ids));
    EXPECT_EQ(1, ids[0]);
    EXPECT_EQ(0, ids[1]);
    EXPECT_EQ(DISPID_UNKNOWN, ids[2]);
}

TEST_F(DispatchTest, MethodWithOptionalDefaultAndConvertedArgument) {
    Var result;
    ASSERT_EQ(S_OK, Call(Id(u"add"), DISPATCH_METHOD, {}, &result.v));  // default -1: the own step
    EXPECT_EQ(VT_I4, result.v.vt);
    EXPECT_EQ(10, result.v.lVal);

    Var text(u"5");  // a BSTR argument converted to long
    Var again;
    // Callers that cannot tell a method from a property get set both flags, and this must still
    // reach the method. The total goes from 10 to 15.
    ASSERT_EQ(S_OK, Call(1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {&text.v}, &again.v));
    EXPECT_EQ(15, again.v.lVal);

    Var missing;  // an explicitly missing argument takes the default too
    missing.v.vt = VT_ERROR;
    missing.v.scode = DISP_E_PARAMNOTFOUND;
    // The default -1 adds the own step again, 15 + 10 = 25. A null result pointer is allowed and
    // drops the return value.
    ASSERT_EQ(S_OK, Call(1, DISPATCH_METHOD, {&missing.v}, nullptr));
    EXPECT_EQ(25, counter.total);
}

TEST_F(DispatchTest, PropertyPutAndGet) {
    Var name(u"Zähler");
    ASSERT_EQ(S_OK, Call(Id(u"Name"), DISPATCH_PROPERTYPUT, {&name.v}, nullptr, /*namedPut=*/true));
    EXPECT_EQ(u"Zähler", counter.name);

    Var got;
    ASSERT_EQ(S_OK, Call(Id(u"Name"), DISPATCH_PROPERTYGET, {}, &got.v));
    // Stops the test on another type, because bstrVal may be read only when the VARIANT holds a
    // BSTR.
    ASSERT_EQ(VT_BSTR, got.v.vt);
    EXPECT_EQ(std::u16string(u"Zähler"), got.v.bstrVal);

    Var step(7);  // an inherited-interface property, put without the named argument
    ASSERT_EQ(S_OK, Call(Id(u"Step"), DISPATCH_PROPERTYPUT, {&step.v}, nullptr));
    EXPECT_EQ(7, counter.step);
}

TEST_F(DispatchTest, InterfaceArgumentsAndResults) {
    Var self;
    self.v.vt = VT_DISPATCH;
    self.v.pdispVal = static_cast<ICounter2*>(&counter);
    // Pays for the reference that the destructor of self gives back through VariantClear.
    counter.AddRef();
    Var same;
    ASSERT_EQ(S_OK, Call(Id(u"Attach"), DISPATCH_METHOD, {&self.v}, &same.v));
    EXPECT_EQ(VT_BOOL, same.v.vt);
    EXPECT_EQ(VARIANT_TRUE, same.v.boolVal);

    Var index(0);
    Var item;
    // DISPID_VALUE is the id of Item. The reference that get_Item adds ends up in item, whose
    // destructor releases it.
    ASSERT_EQ(S_OK, Call(DISPID_VALUE, DISPATCH_PROPERTYGET, {&index.v}, &item.v));
    EXPECT_EQ(VT_DISPATCH, item.v.vt);
    EXPECT_EQ(static_cast<IDispatch*>(static_cast<ICounter2*>(&counter)), item.v.pdispVal);

    // None of these has the declared type: -1 must become VARIANT_TRUE and count 1, 2 becomes a
    // date of 2.0, and the text becomes a currency of 1.5, which adds up to 4.5.
    Var flag(-1), date(2), money(u"1.5"), sum;
    ASSERT_EQ(S_OK, Call(Id(u"check"), DISPATCH_METHOD, {&flag.v, &date.v, &money.v}, &sum.v));
    EXPECT_EQ(VT_R8, sum.v.vt);
    EXPECT_DOUBLE_EQ(4.5, sum.v.dblVal);
}

TEST_F(DispatchTest, CallErrors) {
    struct Case {
        const char* name;
        DISPID id;
        WORD flags;
        int argCount;  // arguments "abc", 1, 2 ... of that count
        HRESULT expected;
        UINT argError;  // 999: not set
    };
    // An argument index is expected only for the type mismatch, where one particular argument is
    // at fault. The last row names an existing id, but Total has no put, so the kind of access is
    // what is not found.
    static constexpr Case kCases[] = {
        {"text that is no number", 1, DISPATCH_METHOD, -1, DISP_E_TYPEMISMATCH, 0},
        {"too many arguments", 1, DISPATCH_METHOD, 2, DISP_E_BADPARAMCOUNT, 999},
        {"required argument missing", DISPID(0x60020004), DISPATCH_METHOD, 0, DISP_E_BADPARAMCOUNT, 999},
        {"unknown id", 77, DISPATCH_METHOD, 0, DISP_E_MEMBERNOTFOUND, 999},
        {"put of a read-only property", DISPID(0x60020003), DISPATCH_PROPERTYPUT, 1, DISP_E_MEMBERNOTFOUND, 999},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Var text(u"abc"), one(1), two(2);
        Var result;
        // A count of -1 selects the text "abc" as the single argument; the other counts pass
        // numbers only.
        HRESULT hr = c.argCount == -1  ? Call(c.id, c.flags, {&text.v}, &result.v)
                     : c.argCount == 0 ? Call(c.id, c.flags, {}, &result.v)
                     : c.argCount == 1 ? Call(c.id, c.flags, {&one.v}, &result.v)
                                       : Call(c.id, c.flags, {&one.v, &two.v}, &result.v);
        EXPECT_EQ(c.expected, hr);
        EXPECT_EQ(c.argError, argError);
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // The interface id parameter of Invoke is reserved and must be IID_NULL, so even an interface
    // that the counter implements is refused.
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
              counter.Invoke(1, IID_ICounter, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
}

TEST_F(DispatchTest, FailedCallFillsExcepInfoFromTheErrorObject) {
    Var description(u"Es ging schief");
    Var result;
    // The return value only says that the member failed; the member's own code is found in scode.
    ASSERT_EQ(DISP_E_EXCEPTION, Call(Id(u"Fail"), DISPATCH_METHOD, {&description.v}, &result.v));
    EXPECT_EQ(E_INVALIDARG, exception.scode);
    ASSERT_NE(nullptr, exception.bstrDescription);
    EXPECT_EQ(std::u16string(u"Es ging schief"), exception.bstrDescription);
    ASSERT_NE(nullptr, exception.bstrSource);
    EXPECT_EQ(std::u16string(u"Counter.Fail"), exception.bstrSource);
    EXPECT_EQ(VT_EMPTY, result.v.vt);

    // A failure without an error object still reports DISP_E_EXCEPTION and the method's code.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    // Clears the pointers just freed, so TearDown does not free them again and the next call
    // cannot pass on old texts.
    exception = EXCEPINFO{};
    ASSERT_EQ(DISP_E_EXCEPTION, Call(DISPID_NEWENUM, DISPATCH_PROPERTYGET, {}, &result.v));
    EXPECT_EQ(E_NOTIMPL, exception.scode);
    // Null here also shows that the error object of the first call was used up and is not reported
    // a second time.
    EXPECT_EQ(nullptr, exception.bstrDescription);
}

TEST_F(DispatchTest, TypeInformation) {
    UINT count = 0;
    ASSERT_EQ(S_OK, counter.GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    // A non-null start value shows that the failed call clears the output. Index 0 is the only
    // valid one, as the count is 1.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(DISP_E_BADINDEX, counter.GetTypeInfo(1, 0, &info));
    EXPECT_EQ(nullptr, info);

    ASSERT_EQ(S_OK, counter.GetTypeInfo(0, 0, &info));
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
    EXPECT_EQ(IID_ICounter2, attr->guid);
    EXPECT_EQ(TKIND_DISPATCH, attr->typekind);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    // The structure belongs to the type information, so it has to be given back before info is
    // released.
    info->ReleaseTypeAttr(attr);

    FUNCDESC* add = nullptr;
    ASSERT_EQ(S_OK, info->GetFuncDesc(0, &add));
    EXPECT_EQ(1, add->memid);
    // The total returned through the pointer counts as a parameter too, so Add has two, of which
    // only the step is optional.
    EXPECT_EQ(2, add->cParams);
    EXPECT_EQ(1, add->cParamsOpt);
    // The default value hangs on this pointer, and the reference below it is valid only until
    // ReleaseFuncDesc.
    ASSERT_NE(nullptr, add->lprgelemdescParam[0].paramdesc.pparamdescex);
    const VARIANT& byDefault = add->lprgelemdescParam[0].paramdesc.pparamdescex->varDefaultValue;
    EXPECT_EQ(VT_I4, byDefault.vt);
    EXPECT_EQ(-1, byDefault.lVal);
    info->ReleaseFuncDesc(add);

    BSTR name = nullptr;
    BSTR help = nullptr;
    // MEMBERID_NIL asks for the texts of the interface itself instead of one of its members;
    // outputs that are not wanted may be null.
    ASSERT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr));
    EXPECT_EQ(std::u16string(u"ICounter2"), name);
    EXPECT_EQ(std::u16string(u"Test ICounter2 Interface"), help);
    SysFreeString(name);
    SysFreeString(help);
    info->Release();
}

}  // namespace
