// Inner objects (records that count on their file) and the _NewEnum snapshot.
#include "frame_test_support.h"

#include <vector>

namespace frametest {
namespace {

using FrameInner = FrameTest;

LONG LiveRecords(IFrameTestFile* file) {
    // Starts at -1 so that a call that leaves it unset cannot pass for a count of 0.
    LONG live = -1;
    EXPECT_EQ(S_OK, file->get_LiveRecords(&live));
    return live;
}

CComBSTR ValueOf(IFrameTestRecord* record) {
    CComBSTR value;
    EXPECT_EQ(S_OK, record->get_Value(&value));
    return value;
}

TEST_F(FrameInner, RecordCountsOnItsFileAndKeepsItsOwnIdentity) {
    CComPtr<IFrameTestFile> file = NewFile();
    CComPtr<IFrameTestRecord> record;
    ASSERT_EQ(S_OK, file->RecordAdd(&record));

    // The file's count: the client's file pointer and the client's record pointer.
    EXPECT_EQ(3u, record->AddRef());
    EXPECT_EQ(2u, record->Release());

    // COM identity: asking one object for IUnknown must give the same pointer each time. The
    // record shares the file's count but must still answer as an object of its own.
    CComPtr<IUnknown> recordIdentity, again, fileIdentity;
    ASSERT_EQ(S_OK, record->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&recordIdentity)));
    ASSERT_EQ(S_OK, record->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)));
    ASSERT_EQ(S_OK, file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fileIdentity)));
    EXPECT_EQ(recordIdentity.p, again.p);
    EXPECT_NE(recordIdentity.p, fileIdentity.p);

    CComPtr<IFrameTestFile> notThere;
    EXPECT_EQ(E_NOINTERFACE, record->QueryInterface(IID_IFrameTestFile, reinterpret_cast<void**>(&notThere)));
    EXPECT_FALSE(notThere);
}

TEST_F(FrameInner, HeldRecordKeepsTheFileAliveAndTheLastReleaseFreesBoth) {
    CComPtr<IFrameTestRecord> record;
    {
        // This pointer ends with the block, which leaves the record as the client's only hold on
        // the file.
        CComPtr<IFrameTestFile> file = NewFile();
        ASSERT_EQ(S_OK, file->RecordAdd(&record));
    }
    EXPECT_EQ(S_OK, record->put_Value(CComBSTR(OLESTR("kept"))));
    EXPECT_EQ(CComBSTR(OLESTR("kept")), ValueOf(record));
    EXPECT_EQ(S_FALSE, CanUnloadNow(TestModulePath()));
    record.Release();
    // Asked before the probe is created, because a live file would itself keep the module loaded.
    EXPECT_EQ(S_OK, CanUnloadNow(TestModulePath()));
    CComPtr<IFrameTestFile> probe = NewFile();
    EXPECT_EQ(0, LiveRecords(probe));
}

TEST_F(FrameInner, RemovedRecordIsFreedWhenNoClientHoldsIt) {
    CComPtr<IFrameTestFile> file = NewFile();
    {
        // The block drops the client's reference, so only the file's list still holds this record.
        CComPtr<IFrameTestRecord> dropped;
        ASSERT_EQ(S_OK, file->RecordAdd(&dropped));
    }
    CComPtr<IFrameTestRecord> held;
    ASSERT_EQ(S_OK, file->RecordAdd(&held));
    ASSERT_EQ(2, LiveRecords(file));

    ASSERT_EQ(S_OK, file->RecordRemove(0));
    EXPECT_EQ(1, LiveRecords(file)) << "an unheld record goes with its removal";
    // Index 0 again: the first removal moved the held record from 1 to 0.
    ASSERT_EQ(S_OK, file->RecordRemove(0));
    EXPECT_EQ(1, LiveRecords(file)) << "a held record stays usable";
    EXPECT_EQ(S_OK, held->put_Value(CComBSTR(OLESTR("after removal"))));
    VARIANT_BOOL dirty = VARIANT_FALSE;
    EXPECT_EQ(S_OK, file->get_IsDirty(&dirty));
    EXPECT_EQ(VARIANT_TRUE, dirty) << "a removed record still marks its file";
    held.Release();
    EXPECT_EQ(0, LiveRecords(file));

    // A long-lived file that gets and drops records again and again does not grow.
    for (int i = 0; i < 100; ++i) {
        CComPtr<IFrameTestRecord> record;
        ASSERT_EQ(S_OK, file->RecordAdd(&record));
        // The client still holds the record here, so it is freed at the end of each pass, not by
        // the removal.
        ASSERT_EQ(S_OK, file->RecordRemove(0));
    }
    EXPECT_EQ(0, LiveRecords(file));
}

CComPtr<IEnumVARIANT> NewEnum(IFrameTestFile* file) {
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, file->get__NewEnum(&unknown));
    CComQIPtr<IEnumVARIANT> enumerator(unknown);
    EXPECT_TRUE(enumerator);
    // The returned pointer takes its own reference before the local ones are released. It is null
    // if the query failed, so callers assert it before use.
    return CComPtr<IEnumVARIANT>(enumerator.p);
}

TEST_F(FrameInner, EmptyListGivesAnEnumeratorWithNothingInIt) {
    CComPtr<IFrameTestFile> file = NewFile();
    CComPtr<IEnumVARIANT> enumerator = NewEnum(file);
    ASSERT_TRUE(enumerator);
    VARIANT item;
    VariantInit(&item);
    // A nonzero start shows that Next itself writes the 0.
    ULONG fetched = 7;
    EXPECT_EQ(S_FALSE, enumerator->Next(1, &item, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(VT_EMPTY, item.vt);
}

TEST_F(FrameInner, EnumeratorKeepsItsSnapshotAndItsClonesShareIt) {
    CComPtr<IFrameTestFile> file = NewFile();
    for (const OLECHAR* value : {OLESTR("first"), OLESTR("second"), OLESTR("third")}) {
        CComPtr<IFrameTestRecord> record;
        ASSERT_EQ(S_OK, file->RecordAdd(&record));
        ASSERT_EQ(S_OK, record->put_Value(CComBSTR(value)));
    }
    CComPtr<IEnumVARIANT> enumerator = NewEnum(file);
    ASSERT_TRUE(enumerator);
    ASSERT_EQ(S_OK, file->RecordRemove(0));
    ASSERT_EQ(S_OK, file->RecordRemove(0));
    EXPECT_EQ(3, LiveRecords(file)) << "the snapshot holds the removed records";

    // Left uninitialized, so only entries that Next reports as fetched may be read or cleared.
    VARIANT items[2];
    ULONG fetched = 0;
    ASSERT_EQ(S_OK, enumerator->Next(1, items, &fetched));
    ASSERT_EQ(VT_DISPATCH, items[0].vt);
    // The query takes a reference of its own, so the record outlives the VariantClear below.
    CComQIPtr<IFrameTestRecord> removed(items[0].pdispVal);
    VariantClear(&items[0]);
    ASSERT_TRUE(removed);
    EXPECT_EQ(CComBSTR(OLESTR("first")), ValueOf(removed));
    EXPECT_EQ(S_OK, removed->put_Value(CComBSTR(OLESTR("changed"))));

    // Next(1) and Skip(1) have passed first and second, so the clone is made at index 2 and must
    // start there too.
    ASSERT_EQ(S_OK, enumerator->Skip(1));
    CComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(S_OK, enumerator->Clone(&clone));
    // Both must return third: the clone shares the records but not the position, or the second
    // pass would fetch nothing.
    for (IEnumVARIANT* each : {enumerator.p, clone.p}) {
        ASSERT_EQ(S_FALSE, each->Next(2, items, &fetched)) << "two asked, one left";
        ASSERT_EQ(1u, fetched);
        CComQIPtr<IFrameTestRecord> last(items[0].pdispVal);
        EXPECT_EQ(CComBSTR(OLESTR("third")), ValueOf(last));
        VariantClear(&items[0]);
    }
    // Back at index 0, skipping 3 of 3 lands exactly on the end and still succeeds; one step
    // further gives S_FALSE.
    EXPECT_EQ(S_OK, clone->Reset());
    EXPECT_EQ(S_OK, clone->Skip(3));
    EXPECT_EQ(S_FALSE, clone->Skip(1));

    // The three live records have different holders: first is held by the snapshot and by removed,
    // second by the snapshot alone, third by the file's list as well. Dropping the clone therefore
    // frees only second, and dropping removed then frees first, which leaves third.
    enumerator.Release();
    EXPECT_EQ(3, LiveRecords(file)) << "the clone keeps the snapshot alive";
    clone.Release();
    EXPECT_EQ(2, LiveRecords(file)) << "the removed record a client still holds stays";
    removed.Release();
    EXPECT_EQ(1, LiveRecords(file));
}

}  // namespace
}  // namespace frametest
