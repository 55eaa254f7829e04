// CStreamOnStream: the shared byte limit, the end of the input, and refused arguments.
#include "vqcomstreamonstream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

// CreateStreamOnStream wraps a standard input and output stream as one IStream, and these tests
// check how it counts bytes against a limit. Reads and writes draw on the same allowance, so the
// order of the calls decides how much a later one may transfer. The global module object is the
// one ATL code expects under this name.
CComModule _Module;

namespace {

struct Streams {
    std::istringstream input;
    std::ostringstream output;
    IStream* stream = nullptr;
    Streams(const std::string& bytes, ULONG limit) : input(bytes) {
        CreateStreamOnStream(&input, &output, &stream, limit);
    }
    ~Streams() {
        // This runs before the members are destroyed, so the IStream is released while the two
        // standard streams it was given still exist.
        if (stream != nullptr) stream->Release();
    }
};

TEST(vqcom_StreamOnStream, ReadsUpToTheLimit) {
    char buffer[64];
    ULONG read = 0;
    Streams limited(std::string(100, 'a'), 10);
    EXPECT_EQ(limited.stream->Read(buffer, 64, &read), S_OK);
    EXPECT_EQ(read, 10u);
    // A used-up limit gives S_OK with a count of 0, whereas input that ends early gives S_FALSE. A
    // reader has to check the count to notice the limit.
    EXPECT_EQ(limited.stream->Read(buffer, 64, &read), S_OK);
    EXPECT_EQ(read, 0u);

    Streams shortInput("12345", 1000);
    EXPECT_EQ(shortInput.stream->Read(buffer, 64, &read), S_FALSE);
    EXPECT_EQ(read, 5u);
    EXPECT_EQ(std::string(buffer, 5), "12345");
}

TEST(vqcom_StreamOnStream, WritesShareTheLimit) {
    Streams shared("abcdef", 8);
    char buffer[4];
    ULONG count = 0;
    EXPECT_EQ(shared.stream->Read(buffer, 4, &count), S_OK);
    EXPECT_EQ(shared.stream->Write(nullptr, 4, &count), STG_E_INVALIDPOINTER);  // limit unchanged
    // The limit of 8 has 4 left after the read, so only "1234" of the six bytes is written. The
    // result is still S_OK, and only the count shows the cut.
    EXPECT_EQ(shared.stream->Write("123456", 6, &count), S_OK);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(shared.output.str(), "1234");

    LARGE_INTEGER move{};
    EXPECT_EQ(shared.stream->Seek(move, STREAM_SEEK_SET, nullptr), E_NOTIMPL);

    IStream* readOnly = nullptr;
    std::istringstream input("x");
    CreateStreamOnStream(&input, nullptr, &readOnly, 10);
    // Without an output stream a write fails with E_FAIL even though the limit would allow it.
    EXPECT_EQ(readOnly->Write("a", 1, &count), E_FAIL);
    ISupportErrorInfo* support = nullptr;
    ASSERT_EQ(readOnly->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IStream), S_OK);
    support->Release();
    // The count of 0 shows that no other reference to the wrapper is left.
    EXPECT_EQ(readOnly->Release(), 0u);
}

}  // namespace
