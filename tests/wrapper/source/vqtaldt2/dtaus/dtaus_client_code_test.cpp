// A client's stream that changes the file while the file is written to it: the save gives the
// file as it stood when it began; it never uses what the change freed.
#include <gtest/gtest.h>

#include <string>

#include "dtaus_test_support.h"
#include "intruding_stream.h"

namespace dtaustest {
namespace {

using DtausClientCode = DtausTest;

TEST_F(DtausClientCode, ClientStreamThatEmptiesTheFileDuringSave) {
    CComPtr<ITALDTAUSFile> file = NewFile();
    // More than the stream wrapper buffers, so its first Write comes in the middle of the walk.
    for (int i = 0; i < 80; ++i) ASSERT_EQ(S_OK, file->RecordAdd(-1, nullptr));
    const std::string bytes = SaveBytes(file);
    IntrudingStream stream;
    stream.onFirstWrite = [&] { EXPECT_EQ(S_OK, file->RecordClear()); };
    EXPECT_EQ(S_OK, SaveInto(file, &stream));
    EXPECT_EQ(bytes, stream.Bytes());
    LONG count = -1;
    EXPECT_EQ(S_OK, file->get_RecordCount(&count));
    EXPECT_EQ(0, count);
}

}  // namespace
}  // namespace dtaustest
