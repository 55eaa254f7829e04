// BSTR length and NULL rules, global blocks and the memory stream.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "vqstreamroom.h"

namespace {

TEST(OleautBstr, LengthsAndTerminator) {
    BSTR text = SysAllocString(OLESTR("abc"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(SysStringByteLen(text), 6u);
    EXPECT_EQ(text[3], 0);
    UINT prefix;
    std::memcpy(&prefix, reinterpret_cast<char*>(text) - 4, 4);
    EXPECT_EQ(prefix, 6u);  // the byte count stands in the 4 bytes before the text
    SysFreeString(text);

    BSTR odd = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(odd), 3u);
    EXPECT_EQ(SysStringLen(odd), 1u);
    EXPECT_EQ(reinterpret_cast<char*>(odd)[3], 0);
    EXPECT_EQ(reinterpret_cast<char*>(odd)[4], 0);
    SysFreeString(odd);

    BSTR embedded = SysAllocStringLen(OLESTR("a\0b"), 3);
    EXPECT_EQ(SysStringLen(embedded), 3u);
    EXPECT_EQ(embedded[2], u'b');
    SysFreeString(embedded);
}

TEST(OleautBstr, NullRules) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);

    BSTR zeroed = SysAllocStringLen(nullptr, 4);  // room for 4 units, zero-filled here
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(SysStringLen(zeroed), 4u);
    EXPECT_EQ(zeroed[0], 0);
    SysFreeString(zeroed);

    BSTR empty = SysAllocString(OLESTR(""));
    ASSERT_NE(empty, nullptr);  // an empty BSTR is not NULL
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
}

TEST(OleautBstr, ReallocateFromItsOwnText) {
    BSTR text = SysAllocString(OLESTR("hello world"));
    ASSERT_TRUE(SysReAllocStringLen(&text, text + 6, 5));
    EXPECT_EQ(std::u16string(text, SysStringLen(text)), u"world");
    ASSERT_TRUE(SysReAllocString(&text, nullptr));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 0u);
    SysFreeString(text);
    BSTR none = nullptr;
    ASSERT_TRUE(SysReAllocString(&none, OLESTR("x")));
    EXPECT_EQ(SysStringLen(none), 1u);
    SysFreeString(none);
}

TEST(OleautGlobalMemory, MoveableBlockLocksAndGrows) {
    HGLOBAL block = GlobalAlloc(GHND, 4);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 4u);
    auto* data = static_cast<char*>(GlobalLock(block));
    EXPECT_EQ(data[3], 0);
    std::memcpy(data, "abcd", 4);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
    EXPECT_EQ(GlobalReAlloc(block, 8, GMEM_MOVEABLE | GMEM_ZEROINIT), block);
    data = static_cast<char*>(GlobalLock(block));
    EXPECT_EQ(std::memcmp(data, "abcd\0\0\0\0", 8), 0);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);

    HLOCAL fixed = LocalAlloc(LMEM_FIXED, 3);
    std::memcpy(fixed, "xyz", 3);  // a fixed block is its own data pointer
    EXPECT_EQ(LocalFree(fixed), nullptr);
}

ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

TEST(OleautMemoryStream, ReadWriteSeekAndSize) {
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write("0123456789", 10, &written), S_OK);
    EXPECT_EQ(written, 10u);

    LARGE_INTEGER move;
    ULARGE_INTEGER position;
    move.QuadPart = -4;
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 6u);
    char buffer[8] = {};
    ULONG read = 0;
    ASSERT_EQ(stream->Read(buffer, 8, &read), S_OK);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(buffer, read), "6789");
    ASSERT_EQ(stream->Read(buffer, 8, &read), S_OK);
    EXPECT_EQ(read, 0u);  // at the end: success with nothing read
    move.QuadPart = -1;
    EXPECT_EQ(stream->Seek(move, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);

    ULARGE_INTEGER size;
    size.QuadPart = 3;
    ASSERT_EQ(stream->SetSize(size), S_OK);
    STATSTG stat;
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 3u);
    EXPECT_EQ(stat.type, DWORD(STGTY_STREAM));
    EXPECT_EQ(stream->LockRegion(size, size, 0), STG_E_INVALIDFUNCTION);

    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(stream, &block), S_OK);
    EXPECT_EQ(GlobalSize(block), 3u);
    EXPECT_EQ(std::memcmp(GlobalLock(block), "012", 3), 0);
    GlobalUnlock(block);

    // A clone shares the data but keeps its own position, and holds no reference on the original.
    IStream* clone = nullptr;
    ASSERT_EQ(stream->Clone(&clone), S_OK);
    EXPECT_EQ(References(stream), 1u);
    move.QuadPart = 0;
    clone->Seek(move, STREAM_SEEK_SET, nullptr);
    clone->Write("ab", 2, nullptr);
    EXPECT_EQ(std::memcmp(GlobalLock(block), "ab2", 3), 0);
    GlobalUnlock(block);
    EXPECT_EQ(stream->Release(), 0u);
    EXPECT_EQ(clone->Release(), 0u);
}

// A stream written in many small pieces holds exactly those bytes, its block as large as the
// stream when handed out, and bytes it never wrote (past a shrink, in a gap) read as zeros.
// The bytes of a memory stream's block, which is as large as the stream.
std::string ContentsOf(IStream* stream) {
    HGLOBAL block = nullptr;
    EXPECT_EQ(GetHGlobalFromStream(stream, &block), S_OK);
    STATSTG stat;
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(GlobalSize(block), stat.cbSize.QuadPart);
    std::string bytes(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

TEST(OleautMemoryStream, GrowingStreamHoldsExactlyItsBytes) {
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    std::string expected;
    for (int piece = 0; piece < 3000; ++piece) {
        const std::string text = std::to_string(piece) + ";";
        ASSERT_EQ(stream->Write(text.data(), ULONG(text.size()), nullptr), S_OK);
        expected += text;
    }
    const auto contents = [stream] { return ContentsOf(stream); };
    EXPECT_EQ(contents(), expected);

    // Shrunk, then written past the end: the old bytes beyond the shrink do not come back.
    ULARGE_INTEGER size;
    size.QuadPart = 4;
    ASSERT_EQ(stream->SetSize(size), S_OK);
    LARGE_INTEGER move;
    move.QuadPart = 8;
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(stream->Write("x", 1, nullptr), S_OK);
    EXPECT_EQ(contents(), expected.substr(0, 4) + std::string(4, '\0') + "x");
    size.QuadPart = 12;
    ASSERT_EQ(stream->SetSize(size), S_OK);
    EXPECT_EQ(contents(), expected.substr(0, 4) + std::string(4, '\0') + "x" + std::string(3, '\0'));
    EXPECT_EQ(stream->Release(), 0u);
}

// Room reserved ahead of a memory stream's position changes neither its size nor its bytes, and
// what is written into it afterwards stands where it is written; other streams are left alone.
TEST(OleautMemoryStream, RoomReservedAheadChangesNothingSeen) {
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(stream->Write("abc", 3, nullptr), S_OK);
    EXPECT_EQ(vqrt::ReserveStreamRoom(stream, 1 << 20), S_OK);
    const auto contents = [stream] { return ContentsOf(stream); };
    EXPECT_EQ(contents(), "abc");
    const std::string more(100000, 'x');
    ASSERT_EQ(stream->Write(more.data(), ULONG(more.size()), nullptr), S_OK);
    EXPECT_EQ(contents(), "abc" + more);
    EXPECT_EQ(vqrt::ReserveStreamRoom(stream, ~0ULL), STG_E_MEDIUMFULL);
    EXPECT_EQ(contents(), "abc" + more);

    void* const table[2] = {nullptr, nullptr};
    struct {
        void* const* methods;
    } handMade{table + 1};
    EXPECT_EQ(vqrt::ReserveStreamRoom(reinterpret_cast<IStream*>(&handMade), 10), S_FALSE);
    EXPECT_EQ(stream->Release(), 0u);
}

TEST(OleautMemoryStream, CallerKeepsBlockWithoutDeleteOnRelease) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 5);
    std::memcpy(GlobalLock(block), "hello", 5);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
    STATSTG stat;
    stream->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(stat.cbSize.QuadPart, 5u);  // the stream starts as large as the block

    IStream* target = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
    ULARGE_INTEGER count, got, put;
    count.QuadPart = 100;
    ASSERT_EQ(stream->CopyTo(target, count, &got, &put), S_OK);
    EXPECT_EQ(got.QuadPart, 5u);
    EXPECT_EQ(put.QuadPart, 5u);
    EXPECT_EQ(stream->Release(), 0u);
    EXPECT_EQ(GlobalSize(block), 5u);  // still alive
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(target->Release(), 0u);
}

// Any stream can be asked for its block, one made without C++ type information too (a C client
// builds its method table by hand): only memory streams have one.
TEST(OleautMemoryStream, OnlyMemoryStreamsHandOutABlock) {
    // A method table with nothing before it and no methods: asking must not call or read it.
    void* const table[2] = {nullptr, nullptr};
    struct {
        void* const* methods;
    } handMade{table + 1};
    HGLOBAL block = reinterpret_cast<HGLOBAL>(1);
    EXPECT_EQ(GetHGlobalFromStream(reinterpret_cast<IStream*>(&handMade), &block), E_INVALIDARG);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(GetHGlobalFromStream(nullptr, &block), E_INVALIDARG);

    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    EXPECT_EQ(GetHGlobalFromStream(stream, &block), S_OK);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(stream->Release(), 0u);
}

}  // namespace
