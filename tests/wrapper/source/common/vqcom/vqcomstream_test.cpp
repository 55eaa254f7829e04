// vqCOM::Stream: block-wise reads and writes over an IStream, failures of the client stream
// reaching the reader or writer as the original exception, and the position after reading.
#include "vqcomstream.h"

#include "vqcomexception.h"

#include "vqcomtesthelpers.h"

#include <client_stream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These tests run vqCOM::Stream against a scripted client stream that records the size of each
// write, keeps its bytes and position, and can be told to fail a read, a write or a seek. Bytes
// gather in a buffer of kBuffer bytes and reach the client a block at a time, with the remainder
// sent by flush. Reading fetches ahead in the same way, and destroying the stream moves the client
// back to the first unread byte. Several tests therefore keep the stream in an inner scope and
// look at the client after it ends.
constexpr ULONG kBuffer = 16384;

using vqtest::ClientStream;

std::string ErrorObjectDescription(const vqCOM::ErrorInfo& e) {
    if (e.GetErrorObject() == nullptr) return "<none>";
    BSTR text = nullptr;
    e.GetErrorObject()->GetDescription(&text);
    std::string result = vqcomtest::Narrow(text);
    // GetDescription hands the string over to the caller, so it is freed here, after Narrow has
    // copied it.
    SysFreeString(text);
    return result;
}

TEST(vqcom_Stream, WritesInBlocksAndFlushesTheRest) {
    ClientStream client;
    {
        vqCOM::Stream stream(&client, kBuffer);
        const std::string bytes(kBuffer + 1, 'x');
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(client.writes, std::vector<ULONG>{kBuffer});  // written when the 16385th is put
        stream.flush();
        EXPECT_EQ(client.writes, (std::vector<ULONG>{kBuffer, 1}));
    }
    EXPECT_EQ(client.data.size(), kBuffer + 1);
    // One reference is left once the stream's scope has ended, so the stream gave back whatever it
    // took.
    EXPECT_EQ(client.references, 1u);
}

// Bytes formed in the put buffer's room join the buffered bytes in order and go out in the same
// blocks as written ones; where too little room is left there is none.
TEST(vqcom_Stream, BytesFormedInTheRoomOfThePutBuffer) {
    ClientStream client;
    {
        vqCOM::Stream stream(&client, kBuffer);
        auto* buffer = static_cast<vqCOM::StreamBuf*>(stream.rdbuf());
        stream.write("ab", 2);
        // Three bytes are asked for but only two are committed below, so the '?' is overwritten by
        // the next bytes written.
        char* room = buffer->PutRoom(3);
        ASSERT_NE(room, nullptr);
        room[0] = 'c';
        room[1] = 'd';
        room[2] = '?';  // not committed
        buffer->Commit(2);
        // Four bytes are buffered already, so this fill brings the count to 4 + 16379 = 16383, one
        // short of a full block.
        const std::string fill(kBuffer - 5, 'x');
        stream.write(fill.data(), static_cast<std::streamsize>(fill.size()));
        EXPECT_EQ(buffer->PutRoom(2), nullptr);  // one byte left
        ASSERT_NE(buffer->PutRoom(1), nullptr);
        EXPECT_TRUE(client.writes.empty());
        // The 'y' takes the last free byte, index 16383, and the 'z' forces the full block out and
        // starts the next one.
        stream.write("yz", 2);
        EXPECT_EQ(client.writes, std::vector<ULONG>{kBuffer});
        stream.flush();
    }
    const std::string written(client.data.begin(), client.data.end());
    EXPECT_EQ(written.substr(0, 5), "abcdx");
    EXPECT_EQ(written.size(), kBuffer + 1);
    EXPECT_EQ(written.substr(kBuffer - 1), "yz");
    // A buffer with no client stream offers no room even for a single byte.
    vqCOM::StreamBuf detached(nullptr, kBuffer);
    EXPECT_EQ(detached.PutRoom(1), nullptr);
}

TEST(vqcom_Stream, FailedWriteReachesTheWriter) {
    struct Case {
        const char* name;
        size_t bytes;
        int failWriteNumber;
        bool shortWrite;
        bool failsInWrite;  // else in flush
        HRESULT result;
        const char* description;
    };
    // With blocks of 16384, 40000 bytes fill two blocks during write, so the second client write
    // fails there. 20000 bytes fill one, and the other 3616 wait for flush. 100 bytes stay
    // buffered until flush, where the client's short write counts as a failure with E_FAIL.
    constexpr Case kCases[] = {
        {"second of three blocks", 40000, 2, false, true, STG_E_MEDIUMFULL, "disk full"},
        {"final write at flush", 20000, 2, false, false, STG_E_MEDIUMFULL, "disk full"},
        {"short final write", 100, 0, true, false, E_FAIL, "<none>"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ClientStream client;
        client.failWriteNumber = c.failWriteNumber;
        client.shortWrite = c.shortWrite;
        vqCOM::Stream stream(&client, kBuffer);
        const std::string bytes(c.bytes, 'x');
        bool thrownInWrite = false;
        try {
            // The inner try only notes that write was the call that threw. The bare throw passes
            // the same exception object on, so the outer handlers still see its real type.
            try {
                stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            } catch (...) {
                thrownInWrite = true;
                throw;
            }
            stream.flush();
            ADD_FAILURE() << "no exception";
        } catch (const vqCOM::ErrorInfo& e) {
            EXPECT_EQ(e.GetHResult(), c.result);
            EXPECT_EQ(ErrorObjectDescription(e), c.description);
        } catch (const vqCOM::Exception& e) {
            EXPECT_EQ(e.GetHResult(), c.result);
            // This exception type is treated as having no error object, so a case that expects a
            // description fails here.
            EXPECT_EQ(std::string("<none>"), c.description);
        }
        EXPECT_EQ(thrownInWrite, c.failsInWrite);
        // The stream is left in the bad state as well, although the exception has already reached
        // the caller.
        EXPECT_TRUE(stream.bad());
    }
}

TEST(vqcom_Stream, FailedReadReachesTheReader) {
    ClientStream client;
    client.data.assign(100, 'r');
    client.failRead = true;
    vqCOM::Stream stream(&client, kBuffer);
    char buffer[10];
    try {
        stream.read(buffer, sizeof buffer);
        ADD_FAILURE() << "no exception";
    } catch (const vqCOM::ErrorInfo& e) {
        EXPECT_EQ(e.GetHResult(), STG_E_READFAULT);
        EXPECT_EQ(ErrorObjectDescription(e), "read failed");
    }
}

TEST(vqcom_Stream, ReadingLeavesTheClientAfterTheLastConsumedByte) {
    ClientStream client;
    // Each byte holds its own index, so buffer[9] being 9 shows that exactly the first ten bytes
    // were delivered.
    for (int i = 0; i < 100; ++i) client.data.push_back(static_cast<char>(i));
    {
        vqCOM::Stream stream(&client, kBuffer);
        char buffer[10];
        stream.read(buffer, sizeof buffer);
        EXPECT_EQ(buffer[9], 9);
        EXPECT_EQ(client.position, 100u);               // read ahead in one block
        EXPECT_EQ(stream.tellg(), std::streampos(-1));  // positioning is not supported
    }
    // Destroying the stream took the client back over the 90 bytes that were read ahead but not
    // consumed, from 100 to 10.
    EXPECT_EQ(client.position, 10u);

    ClientStream refusing;
    refusing.data.assign(100, 'r');
    refusing.failSeek = true;
    {
        vqCOM::Stream stream(&refusing, kBuffer);
        char byte;
        stream.read(&byte, 1);
    }  // the destructor's failed seek is not raised
    EXPECT_EQ(refusing.references, 1u);

    ClientStream empty;
    vqCOM::Stream stream(&empty, kBuffer);
    EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
    EXPECT_TRUE(stream.eof());
    // Running out of input is an ordinary end of file and must not look like a failed client
    // stream.
    EXPECT_FALSE(stream.bad());
}

TEST(vqcom_Stream, MemoryStreamOverBytes) {
    const char bytes[] = "0123456789";
    // The length of 10 leaves out the literal's terminating zero, which GetSize and the text read
    // below confirm.
    vqCOM::Stream stream(bytes, 10, 4);
    EXPECT_EQ(stream.GetSize(), 10u);
    std::string text;
    std::getline(stream, text);
    EXPECT_EQ(text, "0123456789");
    EXPECT_TRUE(stream.eof());
    // getline met the end before any line break and set the eof state. Without clear, the get
    // below would fail whatever the position is.
    stream.clear();
    EXPECT_EQ(stream.Seek(2, STREAM_SEEK_SET), 2u);
    EXPECT_EQ(stream.get(), '2');
    EXPECT_NE(stream.GetHGlobal(), nullptr);
}

}  // namespace
