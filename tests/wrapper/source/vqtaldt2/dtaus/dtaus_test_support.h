// What the DTAUS tests share: the client side of every component test (client_support.h), and DTAUS
// fixtures written field by field at the offsets of the format's byte tables (never by the writer
// under test).
#pragma once

#include <atlbase.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VQTALDT2.h"
#include "client_support.h"

namespace dtaustest {

// The client side that every component test shares.
using namespace clienttest;

// ---- fixtures ---------------------------------------------------------------------------------

// The A record's values, as their bytes stand in the file.
struct AFields {
    std::string type = "GK";
    std::string bankCode = "37040044";
    std::string name = "FIRMA MUSTER";
    std::string creationDate = "150301";
    std::string accountNumber = "0532013000";
    std::string referenceNumber = "0000000000";
    std::string executionDate = "        ";
    char currency = '1';
};

inline std::string ARecord(const AFields& a = {}) {
    return RecordBytes(128)
        .Put(0, "0128")
        .Put(4, "A")
        .Put(5, Alpha(a.type, 2))
        .Put(7, a.bankCode)
        .Put(15, "00000000")
        .Put(23, Alpha(a.name, 27))
        .Put(50, a.creationDate)
        .Put(60, a.accountNumber)
        .Put(70, a.referenceNumber)
        .Put(95, a.executionDate)
        .Put(127, std::string(1, a.currency))
        .Bytes();
}

// One extension part: its type (01, 02, 03) and text.
struct ExtensionPart {
    std::string type;
    std::string text;
};

// Where extension part k (1-15) starts in a C record.
inline size_t ExtensionPartOffset(size_t k) {
    static constexpr size_t kOffsets[] = {187, 216, 256, 285, 314, 343, 384, 413, 442, 471, 512, 541, 570, 599, 640};
    return kOffsets[k - 1];
}

// The C record's values, as their bytes stand in the file.
struct CFields {
    std::string firstBankCode = "37040044";
    std::string hisBankCode = "50010517";
    std::string hisAccountNumber = "0012345678";
    std::string customerReference = "00000000000";
    std::string textKey = "51";
    std::string textKeyExtension = "000";
    std::string bankInternal = " ";
    std::string dmAmount = "00000000000";
    std::string myBankCode = "37040044";
    std::string myAccountNumber = "0532013000";
    std::string euroAmount = "00000012345";
    std::string hisName = "KUNDE EINS";
    std::string myName = "FIRMA MUSTER";
    std::string purpose = "RECHNUNG 4711";
    char currency = '1';
    std::vector<ExtensionPart> parts;
};

inline size_t CRecordLength(const CFields& c) { return 187 + 29 * c.parts.size(); }
inline size_t CRecordBlocks(size_t length) { return length <= 245 ? 2 : 2 + (length - 130) / 116; }

inline std::string CRecord(const CFields& c) {
    const size_t length = CRecordLength(c);
    RecordBytes record(128 * CRecordBlocks(length));
    record.Put(0, Digits(length, 4))
        .Put(4, "C")
        .Put(5, c.firstBankCode)
        .Put(13, c.hisBankCode)
        .Put(21, c.hisAccountNumber)
        .Put(31, "0" + c.customerReference + "0")
        .Put(44, c.textKey)
        .Put(46, c.textKeyExtension)
        .Put(49, c.bankInternal)
        .Put(50, c.dmAmount)
        .Put(61, c.myBankCode)
        .Put(69, c.myAccountNumber)
        .Put(79, c.euroAmount)
        .Put(93, Alpha(c.hisName, 27))
        .Put(128, Alpha(c.myName, 27))
        .Put(155, Alpha(c.purpose, 27))
        .Put(182, std::string(1, c.currency))
        .Put(185, Digits(c.parts.size(), 2));
    for (size_t k = 1; k <= c.parts.size(); ++k)
        record.Put(ExtensionPartOffset(k), c.parts[k - 1].type + Alpha(c.parts[k - 1].text, 27));
    return record.Bytes();
}

// The E record's values, as their bytes stand in the file.
struct EFields {
    std::string count = "0000000";
    std::string dmSum = "0000000000000";
    std::string accountCheckSum = "00000000000000000";
    std::string bankCheckSum = "00000000000000000";
    std::string euroSum = "0000000000000";
};

inline std::string ERecord(const EFields& e = {}) {
    return RecordBytes(128)
        .Put(0, "0128")
        .Put(4, "E")
        .Put(10, e.count)
        .Put(17, e.dmSum)
        .Put(30, e.accountCheckSum)
        .Put(47, e.bankCheckSum)
        .Put(64, e.euroSum)
        .Bytes();
}

// ---- COM side ---------------------------------------------------------------------------------

// The record at index.
inline CComPtr<ITALDTAUSRecord> Item(ITALDTAUSFile* file, LONG index) {
    CComPtr<ITALDTAUSRecord> record;
    EXPECT_EQ(S_OK, file->get_RecordItem(index, &record));
    return record;
}

// The module registered in a hive of the test's own, and the DTAUS file object.
class DtausTest : public clienttest::ModuleTest {
protected:
    // A new file object, created by ProgID as a client does it.
    CComPtr<ITALDTAUSFile> NewFile() { return NewObject<ITALDTAUSFile>(u"Veltrion.TALDTAUSFile"); }
};

}  // namespace dtaustest
