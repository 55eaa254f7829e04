// Error objects: both interfaces on one object, the hand-over of GetErrorInfo, one slot per thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

namespace {

// Creates error objects and passes them through the slot that SetErrorInfo fills and GetErrorInfo
// empties, checking ownership by the counts Release returns. The object is filled through its
// creating interface and read through the other; dropping the creator here leaves the caller the
// single reference.
IErrorInfo* MakeError(LPOLESTR description) {
    ICreateErrorInfo* creator = nullptr;
    EXPECT_EQ(CreateErrorInfo(&creator), S_OK);
    creator->SetDescription(description);
    creator->SetSource(const_cast<LPOLESTR>(OLESTR("Source")));
    IErrorInfo* info = nullptr;
    EXPECT_EQ(creator->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    creator->Release();
    return info;
}

// A null BSTR gets its own marker, which keeps an unset description apart from an empty one.
std::u16string Description(IErrorInfo* info) {
    BSTR text = nullptr;
    info->GetDescription(&text);
    std::u16string result = text ? std::u16string(text, SysStringLen(text)) : u"<null>";
    SysFreeString(text);
    return result;
}

TEST(OleautErrorInfo, HandsOverAndClearsTheSlot) {
    IErrorInfo* info = MakeError(const_cast<LPOLESTR>(OLESTR("broken")));
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
    EXPECT_EQ(info->Release(), 1u);  // the slot holds the only other reference

    IErrorInfo* taken = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
    EXPECT_EQ(taken, info);
    EXPECT_EQ(Description(taken), u"broken");
    // A non-null start value shows that the call clears the pointer when the slot is empty.
    IErrorInfo* again = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
    EXPECT_EQ(again, nullptr);
    // Taking the object moved the slot's reference to the caller, so this release is the last.
    EXPECT_EQ(taken->Release(), 0u);
}

TEST(OleautErrorInfo, UnsetFieldsAreNull) {
    ICreateErrorInfo* creator = nullptr;
    ASSERT_EQ(CreateErrorInfo(&creator), S_OK);
    IErrorInfo* info = nullptr;
    creator->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    EXPECT_EQ(Description(info), u"<null>");
    GUID guid;
    info->GetGUID(&guid);
    EXPECT_EQ(guid, GUID_NULL);
    info->Release();
    // Both interfaces share one count, so it reaches 0 after info is released too.
    EXPECT_EQ(creator->Release(), 0u);
}

TEST(OleautErrorInfo, EachThreadHasItsOwnSlot) {
    IErrorInfo* mine = MakeError(const_cast<LPOLESTR>(OLESTR("main")));
    SetErrorInfo(0, mine);
    std::u16string seenByOther;
    HRESULT otherBefore = E_FAIL;
    std::thread other([&] {
        IErrorInfo* found = nullptr;
        otherBefore = GetErrorInfo(0, &found);
        IErrorInfo* own = MakeError(const_cast<LPOLESTR>(OLESTR("other")));
        SetErrorInfo(0, own);
        own->Release();
        GetErrorInfo(0, &found);
        seenByOther = Description(found);
        found->Release();
        // A thread that ends with an error object in its slot releases it.
        SetErrorInfo(0, mine);
    });
    // The results are read after the join, when the thread's slot has been released as well.
    other.join();
    EXPECT_EQ(otherBefore, S_FALSE);
    EXPECT_EQ(seenByOther, u"other");
    IErrorInfo* found = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &found), S_OK);
    EXPECT_EQ(Description(found), u"main");
    found->Release();
    // A reference still held by the ended thread would make this 1.
    EXPECT_EQ(mine->Release(), 0u);
}

}  // namespace
