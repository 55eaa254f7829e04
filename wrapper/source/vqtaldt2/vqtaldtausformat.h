// The DTAUS file format: the byte layout of the A, C and E records as tables, and the reader and
// writer that walk them. The reader stores every value through the object's own setters, so a file
// passes exactly the checks that client input passes; the writer writes whatever the object holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string_view>

#include "VQTALDT2.h"
#include "fieldtable.h"
#include "vqcombstring.h"
#include "vqtaldtausfile.h"


namespace dtaus {

// How a field is written.
enum class Write : uint8_t {
    Blanks,          // blanks
    Zeros,           // "0" characters
    RecordLength,    // the record's length in digits
    RecordType,      // the record's letter
    Alpha,           // the stored text, left-aligned
    Numeric,         // the stored digit text, right-aligned
    Number,          // the stored whole number
    CreationDate,    // "ddmmyy"
    ExecutionDate,   // "ddmmyyyy", or blanks when there is none
    FileCurrency,    // "1" for a Euro file, else a blank
    RecordCurrency,  // "1" for a Euro record, else a blank
    DmAmount,        // the amount of a DM record in hundredths, else 0
    EuroAmount,      // the amount of a Euro record in hundredths, else 0
    FirstLine,       // the first line of a multi-line text; the further lines go to extension parts
    ExtensionCount,  // the number of extension parts
    RecordCount,     // the number of C records
    DmSum,           // the total of a DM file in hundredths, else 0
    EuroSum,         // the total of a Euro file in hundredths, else 0
    AccountCheckSum,
    BankCheckSum,
};

// How a field is read.
enum class Read : uint8_t {
    Ignored,       // not looked at
    RecordLength,  // a number that must be the record's length
    RecordType,    // must be the record's letter
    Trimmed,       // text, trimmed, to the setter
    AsIs,          // text as it stands, to the setter
    Number,        // a number, to the setter
    CreationDate,  // "DDMMYY" to the setter
    ExecutionDate, // "DDMMYYYY" to the setter, none when the first byte is a blank
    FileCurrency,  // blank: DM, "1": Euro
    Special,       // read by the record's own steps (amounts, names, extension parts, trailer)
};

// One field of a record: its DTAUS id, its place, and how it is written and read. A field that
// holds a property names the stored member and the setter of the object's interface.
template <class Interface, class Object>
struct Field {
    std::string_view id;
    uint16_t offset;
    uint16_t width;
    Write write;
    Read read;
    vqCOM::BString Object::*text = nullptr;
    LONG Object::*number = nullptr;
    HRESULT (Interface::*putText)(BSTR) = nullptr;
    HRESULT (Interface::*putNumber)(LONG) = nullptr;
};

// The checks and lookups that every record table shares (fieldtable.h).
using tal::CoversWithoutGaps;
using tal::FieldOf;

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
    static void WriteCRecord(const CTALDTAUSRecord& record, std::ostream& stream);
    static void WriteERecord(const CTALDTAUSFile& file, size_t count, const CTALDTAUSFile::RecordSums& sums,
                             std::ostream& stream);
};
