// The DTAUS file format: the byte layout of the A, C and E records as tables, and the reader and
// writer that walk them. The reader stores every value through the object's own setters, so a file
// passes exactly the checks that client input passes; the writer writes whatever the object holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iosfwd>

#include "VQTALDT2.h"
#include "recordcodec.h"
#include "vqcombstring.h"
#include "vqtaldtausfile.h"

namespace dtaus {

// The DTAUS fields that the record codec does not know: each is written and read by its step.
enum class Step : uint8_t {
    None,
    CreationDate,     // "ddmmyy"; read trimmed with the picture "DDMMYY"
    ExecutionDate,    // "ddmmyyyy", or blanks for none; read: none when byte 0 is a blank, else "DDMMYYYY"
    FileCurrency,     // "1" for a Euro file, else a blank; read: blank DM, "1" Euro
    RecordLength,     // the C record's length in digits; read by the reading loop
    DmAmount,         // the amount of a DM record in hundredths, else 0; read for a DM record
    EuroAmount,       // the amount of a Euro record in hundredths, else 0; read for a Euro record
    BankInternal,     // stored text, left-aligned; read to the setter, as it stands
    FirstLine,        // the first line of a text; its further lines go to extension parts
    RecordCurrency,   // "1" for a Euro record, else a blank; read: blank DM, "1" Euro
    ExtensionCount,   // the number of extension parts; read: at most 15, within the blocks read
    RecordCount,      // the number of C records; read: must be the number read
    DmSum,            // the total of a DM file in hundredths, else 0; read for a DM file: must be the total
    EuroSum,          // the total of a Euro file in hundredths, else 0; read for a Euro file: must be the total
    AccountCheckSum,  // the check sum of the payees' account numbers; read: must be it
    BankCheckSum,     // the check sum of the payees' bank codes; read: must be it
};

// One field of a record (recordcodec.h), with the DTAUS steps.
template <class Interface, class Object>
using Field = records::Field<Interface, Object, Step>;

using records::CoversWithoutGaps;
using records::FieldOf;

inline constexpr size_t kBlockSize = 128;
// The fixed part of a C record, before its extension parts.
inline constexpr size_t kCRecordFixedLength = 187;
// The longest C record (15 extension parts) and the six blocks it fills.
inline constexpr size_t kCRecordMaxLength = 622;
inline constexpr size_t kCRecordMaxBlocks = 6;

// The number of 128-byte blocks of a C record of length (C1) bytes: 2 up to 245 bytes, else
// 2 + (length - 130) / 116.
constexpr size_t CRecordBlocks(size_t length) { return length <= 245 ? 2 : 2 + (length - 130) / 116; }

}  // namespace dtaus

// The reader and writer of CTALDTAUSFile, with the record tables.
class DtausFormat {
public:
    using HeaderField = dtaus::Field<ITALDTAUSFile, CTALDTAUSFile>;
    using PaymentField = dtaus::Field<ITALDTAUSRecord2, CTALDTAUSRecord>;

    // The fields of each record in byte order (defined with the reader, which checks that they
    // cover the record without gaps or overlaps).
    static const std::array<HeaderField, 14> kARecord;
    static const std::array<PaymentField, 23> kCRecord;
    static const std::array<HeaderField, 9> kERecord;

    // Resets the file and reads it from the stream: the A record, C records until the E record, and
    // nothing after it. Every failure throws; what was stored before it stays.
    static void Read(CTALDTAUSFile& file, std::istream& stream);
    // Writes the file: the A record, one C record per record in list order, the E record.
    static void Write(CTALDTAUSFile& file, std::ostream& stream);

private:
    class InheritOnFailure;

    static void ReadARecord(CTALDTAUSFile& file, uint8_t* bytes);
    // What the reader sums over the C records it has read, for the E record's checks: the first
    // overflow of the amount total waits there until the total is compared.
    struct ReadSums {
        uint64_t count = 0;
        CTALDTAUSFile::RecordSums sums;
        std::exception_ptr amountFailure;
    };

    // Reads one C record into a new record of the list and returns it.
    static const CTALDTAUSRecord& ReadCRecord(CTALDTAUSFile& file, uint8_t* bytes, size_t blocks);
    static void ReadERecord(CTALDTAUSFile& file, uint8_t* bytes, const ReadSums& read);
    static void WriteARecord(const CTALDTAUSFile& file, std::ostream& stream);
    // Forms the C record of a record (up to six blocks) and returns its size.
    static size_t FormCRecord(const CTALDTAUSRecord& record, uint8_t* bytes);
    static void WriteERecord(const CTALDTAUSFile& file, size_t count, const CTALDTAUSFile::RecordSums& sums,
                             std::ostream& stream);
};
