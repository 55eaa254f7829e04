// The method boundary: what a client receives for each kind of exception, the trace lines on
// the way, and the small helpers of the exception family.
#include "vqcomexception.h"

#include "vqcomcurrency.h"
#include "vqcomtesthelpers.h"

#include <comdef.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using vqcomtest::TakeThreadError;

// {5C0F52A1-6E1B-4C64-9D5A-1F2E3D4C5B6A}
DEFINE_GUID(CLSID_TestRecord, 0x5c0f52a1, 0x6e1b, 0x4c64, 0x9d, 0x5a, 0x1f, 0x2e, 0x3d, 0x4c, 0x5b, 0x6a);
// The source that a client sees when the exception brings none of its own.
constexpr const char* kProgId = "Veltrion.TALDTAUSRecord.1";

// An interface method as the system writes it.
HRESULT Method(void (*body)()) {
    // The macros enclose the body like a try and its handlers. VQCOM_CATCH turns whatever was
    // thrown into the HRESULT returned, so no return statement follows it. The class id passed to
    // it leads to the ProgID reported as source.
    VQCOM_TRY {
        body();
        return S_OK;
    }
    VQCOM_CATCH(CLSID_TestRecord)
}

class vqcom_Boundary : public ::testing::Test {
protected:
    // The boundary finds the source by looking up the class id in the registry, so the ProgID must
    // be there before a test calls Method.
    void SetUp() override { hive_.RegisterProgId(CLSID_TestRecord, kProgId); }
    vqcomtest::TestHive hive_;
};

TEST_F(vqcom_Boundary, WhatTheClientReceives) {
    struct Case {
        const char* name;
        void (*body)();
        HRESULT result;
        bool hasErrorObject;
        const char* description;
        const char* source;
    };
    // The vqCOM exceptions leave an error object with text and source on the thread. The others
    // pass only a code: _com_error keeps its own, std::exception becomes E_FAIL and anything else
    // E_UNEXPECTED.
    const Case kCases[] = {
        {"Exception", [] { throw vqCOM::Exception(E_INVALIDARG, VQCOM_LOCATION); }, E_INVALIDARG, true,
         "The parameter is incorrect.\r\n", kProgId},
        {"Error with text",
         [] { throw vqCOM::Error(E_INVALIDARG, "Fehler im Feld >C5< der Wert >x< ist ung\xFCltig!"); }, E_INVALIDARG,
         true, "Fehler im Feld >C5< der Wert >x< ist ung\xFCltig!", kProgId},
        {"ErrorInfo with the component's object",
         [] {
             // Plays a failing component that left its own error object. That object's text and
             // source must reach the client unchanged, not be replaced by kProgId.
             vqcomtest::SetThreadError(u"inner text", u"Inner.Source.1");
             vqCOM::ThrowIfFailed(STG_E_WRITEFAULT, VQCOM_LOCATION);
         },
         STG_E_WRITEFAULT, true, "inner text", "Inner.Source.1"},
        {"ErrorInfo without object", [] { VQCOM_THROW_IF_FAILED(E_NOINTERFACE); }, E_NOINTERFACE, true,
         "No such interface supported\r\n", kProgId},
        {"_com_error", [] { throw _com_error(E_POINTER); }, E_POINTER, false, "", ""},
        {"std::exception", [] { throw std::overflow_error("overflow"); }, E_FAIL, false, "", ""},
        {"anything else", [] { throw 42; }, E_UNEXPECTED, false, "", ""},
        {"success", [] {}, S_OK, false, "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Without that clearing, the rows expecting no error object would report this one, and the
        // ErrorInfo row without an object would pick up its text.
        vqcomtest::SetThreadError(u"stale", u"Earlier.Call");  // every method clears it first
        EXPECT_EQ(Method(c.body), c.result);
        const vqcomtest::ThreadError error = TakeThreadError();
        EXPECT_EQ(error.has, c.hasErrorObject);
        if (c.hasErrorObject) {
            EXPECT_EQ(error.description, c.description);
            EXPECT_EQ(error.source, c.source);
        }
    }
}

TEST_F(vqcom_Boundary, UnregisteredClassGivesNoSource) {
    // Set up after the fixture's hive, so the lookup of the class id now finds nothing. The error
    // must still arrive with its text.
    vqcomtest::TestHive emptyHive;  // a hive without the class id
    EXPECT_EQ(Method([] { vqCOM::ThrowError(E_INVALIDARG, "refused"); }), E_INVALIDARG);
    const vqcomtest::ThreadError error = TakeThreadError();
    ASSERT_TRUE(error.has);
    EXPECT_EQ(error.description, "refused");
    // The source is missing altogether, which differs from an empty one.
    EXPECT_EQ(error.source, "<NULL>");
}

TEST_F(vqcom_Boundary, TraceLinesPerException) {
    struct Case {
        const char* name;
        void (*body)();
        std::vector<std::string> messages;  // prefixes of the traced messages, in order
    };
    // An exception with a location traces once when it is built and twice when it is caught; one
    // without a location gives a single line. The path is cut to the file name in the traced text.
    const Case kCases[] = {
        {"without location: only the translator's line",
         [] { throw vqCOM::Exception(E_FAIL); },
         {"vqCOM Exception caught for: 0x80004005. Description: Unspecified error\r\n.\r\n"}},
        {"with location: thrown, caught, described",
         [] { throw vqCOM::Error(E_INVALIDARG, "bad", "C:\\src\\vqtaldtausfile.cpp", 77); },
         {"Exception 80070057 thrown in File vqtaldtausfile.cpp Line 77\r\n",
          "vqCOM Exception caught for: 0x80070057. Description: bad.\r\n",
          "Exception caught for: 80070057 in File vqtaldtausfile.cpp Line 77. Description: bad\r\n"}},
        {"amount overflow",
         [] {
             // The sum is one unit past the range, so Currency throws std::overflow_error and the
             // boundary traces it as an unexpected std::exception.
             vqCOM::Currency largest(CY{.int64 = INT64_MAX});
             largest += vqCOM::Currency(CY{.int64 = 1});
         },
         {"Unexpected std::exception overflow while adding two vqCOM::Currency values\r\n"}},
        {"anything else", [] { throw 1; }, {"Unexpected Error\r\n"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so the lines of one row cannot count towards the next.
        vqcomtest::TraceCapture capture;
        Method(c.body);
        // Compares whole vectors: number, order and full text of the lines must match, including
        // the line ends.
        EXPECT_EQ(capture.Messages(), c.messages);
        for (int entry : capture.Entries()) EXPECT_EQ(entry, 6);
        // Removes the error object that Method may have left, so it does not stay on the thread
        // for later tests.
        TakeThreadError();
    }
}

TEST(vqcom_Exception, FileNameAndSuccessCodes) {
    struct Case {
        const char* name;
        std::string path;
        std::string fileName;
    };
    const Case kCases[] = {
        {"backslash path", "C:\\build\\vqcomdate.cpp", "vqcomdate.cpp"},
        {"no separator", "vqcomdate.cpp", "vqcomdate.cpp"},
        {"over-long name cut to 260", std::string(300, 'n'), std::string(260, 'n')},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The exception is only built, not thrown; the file name is already cut at construction.
        const vqCOM::Exception e(E_FAIL, c.path.c_str(), 1);
        EXPECT_EQ(std::string(e.GetFileName()), c.fileName);
    }
    // Success is decided by the sign of the HRESULT, not by equality with S_OK, so S_FALSE and
    // other non-negative codes must pass too.
    for (HRESULT success : {S_OK, S_FALSE, static_cast<HRESULT>(0x00040000)}) {
        EXPECT_NO_THROW(vqCOM::ThrowIfFailed(success, VQCOM_LOCATION));
        EXPECT_NO_THROW(vqCOM::ThrowIfFailed(success));
    }
    EXPECT_THROW(vqCOM::ThrowIfFailed(E_FAIL), vqCOM::ErrorInfo);
}

// Each throw helper is located where its call is written, so two refusals from different places
// trace different lines; the file name keeps only what follows the path's last separator.
TEST(vqcom_Exception, CallSiteTravelsWithTheException) {
    struct Case {
        const char* name;
        // A formatter that moves the lambda to a line of its own would make this number differ
        // from the line recorded at the call.
        int line;  // the line of the call, written on the same line
        void (*body)();
        const char* traced;
    };
    const Case kCases[] = {
        {"ThrowIfFailed", __LINE__, [] { vqCOM::ThrowIfFailed(E_NOINTERFACE); }, "Exception 80004002 thrown in File"},
        {"ThrowIfFailed, other place", __LINE__, [] { vqCOM::ThrowIfFailed(E_NOINTERFACE); },
         "Exception 80004002 thrown in File"},
        {"ThrowError", __LINE__, [] { vqCOM::ThrowError(E_INVALIDARG, "refused"); },
         "Exception 80070057 thrown in File"},
        {"ThrowException", __LINE__, [] { vqCOM::ThrowException(E_OUTOFMEMORY); }, "Exception 8007000e thrown in File"},
        {"VQCOM_THROW_IF_FAILED", __LINE__, [] { VQCOM_THROW_IF_FAILED(E_FAIL); }, "Exception 80004005 thrown in File"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Must exist before the body runs, because the trace line is written while the exception
        // is being built.
        vqcomtest::TraceCapture capture;
        try {
            c.body();
            ADD_FAILURE() << "nothing thrown";
        } catch (const vqCOM::Exception& e) {
            EXPECT_EQ(e.GetLine(), c.line);
            // The name of this source file is part of the expectation, here and in the traced text
            // below, so renaming the file means changing both.
            EXPECT_STREQ(e.GetFileName(), "vqcomexception_test.cpp");
        }
        // Exactly one line is expected: the exception is caught right here and does not pass
        // through Method, so the boundary adds nothing.
        const std::vector<std::string> expected = {std::string(c.traced) + " vqcomexception_test.cpp Line " +
                                                   std::to_string(c.line) + "\r\n"};
        EXPECT_EQ(capture.Messages(), expected);
    }
    // The explicit form with line 0 is the one without location: no trace at construction.
    vqcomtest::TraceCapture capture;
    EXPECT_THROW(vqCOM::ThrowIfFailed(E_FAIL, nullptr, 0), vqCOM::ErrorInfo);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{});
}

TEST(vqcom_Exception, CopiesKeepTheirContent) {
    const vqCOM::Error error(E_INVALIDARG, u"text");
    const vqCOM::Error copy(error);
    // GetDescription returns a BSTR that belongs to the caller, who has to free it.
    BSTR description = copy.GetDescription();
    EXPECT_EQ(vqcomtest::Narrow(description), "text");
    SysFreeString(description);
    EXPECT_EQ(copy.GetHResult(), E_INVALIDARG);

    vqcomtest::SetThreadError(u"held", u"Source");
    // The constructor takes the error object off the thread and holds it, so a later failure
    // cannot overwrite its text.
    const vqCOM::ErrorInfo info(E_FAIL);
    EXPECT_FALSE(TakeThreadError().has);  // taken from the thread
    const vqCOM::ErrorInfo infoCopy(info);
    // A copy shares the same error object instead of cloning it, so both report the same text.
    EXPECT_EQ(infoCopy.GetErrorObject(), info.GetErrorObject());
    description = infoCopy.GetDescription();
    EXPECT_EQ(vqcomtest::Narrow(description), "held");
    SysFreeString(description);
}

TEST(vqcom_Exception, HelpersAndSupportErrorInfo) {
    // Supplies the IUnknown part that SupportErrorInfo leaves open. The object lives on the stack,
    // so AddRef and Release return fixed numbers and never free it.
    struct Object : vqCOM::SupportErrorInfo {
        // Answers every interface id with the ISupportErrorInfo pointer, enough for
        // SupportsErrorInfo to find the interface it asks about.
        STDMETHOD(QueryInterface)(REFIID, void** out) override {
            *out = static_cast<ISupportErrorInfo*>(this);
            return S_OK;
        }
        STDMETHOD_(ULONG, AddRef)() override { return 2; }
        STDMETHOD_(ULONG, Release)() override { return 1; }
    } object;
    EXPECT_EQ(object.InterfaceSupportsErrorInfo(IID_IUnknown), S_OK);
    EXPECT_TRUE(vqCOM::SupportsErrorInfo(&object, IID_IStream));
    EXPECT_FALSE(vqCOM::SupportsErrorInfo(nullptr, IID_IStream));

    // The copy comes from the COM task allocator and must go back through CoTaskMemFree, not
    // delete.
    LPOLESTR copy = vqCOM::CoTaskMemStrDup(u"C:\\data\\file.dta");
    EXPECT_EQ(vqcomtest::Narrow(copy), "C:\\data\\file.dta");
    CoTaskMemFree(copy);

    vqcomtest::SetThreadError(u"kept", u"Source");
    // Reading a thread's error object removes it. Tracing must therefore set it again, or the
    // client would lose the error merely because it was traced.
    vqCOM::TraceErrorInfo(nullptr);
    EXPECT_EQ(TakeThreadError().description, "kept");  // put back after tracing
}

}  // namespace
