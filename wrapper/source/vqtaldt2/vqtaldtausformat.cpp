// The DTAUS reader and writer of CTALDTAUSFile over the record tables.
#include "vqtaldtausformat.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <exception>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "dtaushelper.h"
#include "dtaushelper_text.h"
#include "vqcomcurrency.h"
#include "vqcomdate.h"
#include "vqcomexception.h"
#include "vqcomiptr.h"
#include "vqtaldtausfile.h"

using namespace dtaus;
using File = CTALDTAUSFile;
using Record = CTALDTAUSRecord;

using records::Form;
using records::Trim;

// clang-format off
constexpr std::array<DtausFormat::HeaderField, 14> DtausFormat::kARecord = {{
    {.id = "A1",   .offset = 0,   .width = 4,  .form = Form::Length, .parameter = kBlockSize},
    {.id = "A2",   .offset = 4,   .width = 1,  .form = Form::Type, .parameter = 'A'},
    {.id = "A3",   .offset = 5,   .width = 2,  .form = Form::Text, .trim = Trim::Full,
     .text = &File::m_Type, .putText = &ITALDTAUSFile::put_Type},
    {.id = "A4",   .offset = 7,   .width = 8,  .form = Form::NumericText,
     .text = &File::m_MyBankCode, .putText = &ITALDTAUSFile::put_MyBankCode},
    {.id = "A5",   .offset = 15,  .width = 8,  .form = Form::Zeros},
    {.id = "A6",   .offset = 23,  .width = 27, .form = Form::Text, .trim = Trim::Full,
     .text = &File::m_MyName, .putText = &ITALDTAUSFile::put_MyName},
    {.id = "A7",   .offset = 50,  .width = 6,  .form = Form::Special, .step = Step::CreationDate},
    {.id = "A8",   .offset = 56,  .width = 4,  .form = Form::Reserved},
    {.id = "A9",   .offset = 60,  .width = 10, .form = Form::NumericText,
     .text = &File::m_MyAccountNumber, .putText = &ITALDTAUSFile::put_MyAccountNumber},
    {.id = "A10",  .offset = 70,  .width = 10, .form = Form::NumericText, .trim = Trim::Full,
     .text = &File::m_ReferenceNumber, .putText = &ITALDTAUSFile::put_ReferenceNumber},
    {.id = "A11a", .offset = 80,  .width = 15, .form = Form::Reserved},
    {.id = "A11b", .offset = 95,  .width = 8,  .form = Form::Special, .step = Step::ExecutionDate},
    {.id = "A11c", .offset = 103, .width = 24, .form = Form::Reserved},
    {.id = "A12",  .offset = 127, .width = 1,  .form = Form::Special, .step = Step::FileCurrency},
}};

// C2 is not tested: whatever byte 4 holds, a record that is not the E record is a C record.
constexpr std::array<DtausFormat::PaymentField, 23> DtausFormat::kCRecord = {{
    {.id = "C1",   .offset = 0,   .width = 4,  .form = Form::Special, .step = Step::RecordLength},
    {.id = "C2",   .offset = 4,   .width = 1,  .form = Form::Type, .parameter = 'C', .tested = false},
    {.id = "C3",   .offset = 5,   .width = 8,  .form = Form::NumericText, .trim = Trim::Full,
     .text = &Record::m_FirstBankCode, .putText = &ITALDTAUSRecord::put_FirstBankCode},
    {.id = "C4",   .offset = 13,  .width = 8,  .form = Form::NumericText,
     .text = &Record::m_HisBankCode, .putText = &ITALDTAUSRecord::put_HisBankCode},
    {.id = "C5",   .offset = 21,  .width = 10, .form = Form::NumericText,
     .text = &Record::m_HisAccountNumber, .putText = &ITALDTAUSRecord::put_HisAccountNumber},
    {.id = "C6",   .offset = 31,  .width = 1,  .form = Form::Zeros},
    {.id = "C6",   .offset = 32,  .width = 11, .form = Form::NumericText,
     .text = &Record::m_CustomerReferenceNumber, .putText = &ITALDTAUSRecord::put_CustomerReferenceNumber},
    {.id = "C6",   .offset = 43,  .width = 1,  .form = Form::Zeros},
    {.id = "C7a",  .offset = 44,  .width = 2,  .form = Form::Number,
     .number = &Record::m_TextKey, .putNumber = &ITALDTAUSRecord::put_TextKey},
    {.id = "C7b",  .offset = 46,  .width = 3,  .form = Form::Number,
     .number = &Record::m_TextKeyExtension, .putNumber = &ITALDTAUSRecord::put_TextKeyExtension},
    {.id = "C8",   .offset = 49,  .width = 1,  .form = Form::Special, .step = Step::BankInternal,
     .text = &Record::m_BankInternal, .putText = &ITALDTAUSRecord2::put_BankInternal},
    {.id = "C9",   .offset = 50,  .width = 11, .form = Form::Special, .step = Step::DmAmount},
    {.id = "C10",  .offset = 61,  .width = 8,  .form = Form::NumericText,
     .text = &Record::m_MyBankCode, .putText = &ITALDTAUSRecord::put_MyBankCode},
    {.id = "C11",  .offset = 69,  .width = 10, .form = Form::NumericText,
     .text = &Record::m_MyAccountNumber, .putText = &ITALDTAUSRecord::put_MyAccountNumber},
    {.id = "C12",  .offset = 79,  .width = 11, .form = Form::Special, .step = Step::EuroAmount},
    {.id = "C13",  .offset = 90,  .width = 3,  .form = Form::Reserved},
    {.id = "C14a", .offset = 93,  .width = 27, .form = Form::Special, .step = Step::FirstLine,
     .text = &Record::m_HisName},
    {.id = "C14b", .offset = 120, .width = 8,  .form = Form::Reserved},
    {.id = "C15",  .offset = 128, .width = 27, .form = Form::Special, .step = Step::FirstLine,
     .text = &Record::m_MyName},
    {.id = "C16",  .offset = 155, .width = 27, .form = Form::Special, .step = Step::FirstLine,
     .text = &Record::m_Purpose},
    {.id = "C17a", .offset = 182, .width = 1,  .form = Form::Special, .step = Step::RecordCurrency},
    {.id = "C17b", .offset = 183, .width = 2,  .form = Form::Reserved},
    {.id = "C18",  .offset = 185, .width = 2,  .form = Form::Special, .step = Step::ExtensionCount},
}};

// The E record is read by its own steps only.
constexpr std::array<DtausFormat::HeaderField, 9> DtausFormat::kERecord = {{
    {.id = "E1", .offset = 0,  .width = 4,  .form = Form::Length, .parameter = kBlockSize, .tested = false},
    {.id = "E2", .offset = 4,  .width = 1,  .form = Form::Type, .parameter = 'E', .tested = false},
    {.id = "E3", .offset = 5,  .width = 5,  .form = Form::Reserved},
    {.id = "E4", .offset = 10, .width = 7,  .form = Form::Special, .step = Step::RecordCount},
    {.id = "E5", .offset = 17, .width = 13, .form = Form::Special, .step = Step::DmSum},
    {.id = "E6", .offset = 30, .width = 17, .form = Form::Special, .step = Step::AccountCheckSum},
    {.id = "E7", .offset = 47, .width = 17, .form = Form::Special, .step = Step::BankCheckSum},
    {.id = "E8", .offset = 64, .width = 13, .form = Form::Special, .step = Step::EuroSum},
    {.id = "E9", .offset = 77, .width = 51, .form = Form::Reserved},
}};
// clang-format on

static_assert(dtaus::CoversWithoutGaps(DtausFormat::kARecord, dtaus::kBlockSize));
static_assert(dtaus::CoversWithoutGaps(DtausFormat::kCRecord, dtaus::kCRecordFixedLength));
static_assert(dtaus::CoversWithoutGaps(DtausFormat::kERecord, dtaus::kBlockSize));
static_assert(records::TextsFitFieldText(DtausFormat::kARecord) && records::TextsFitFieldText(DtausFormat::kCRecord));
static_assert(dtaus::CRecordBlocks(dtaus::kCRecordMaxLength) == dtaus::kCRecordMaxBlocks);
static_assert(kExtensionPartPositions.back() + kExtensionPartWidth <= dtaus::kCRecordMaxBlocks * dtaus::kBlockSize);

namespace {

using records::ReadExactly;
using records::RefuseField;
using records::WriteRecord;

// The fields that the records' own steps name.
constexpr const DtausFormat::PaymentField& kC1 = FieldOf(DtausFormat::kCRecord, "C1");
constexpr const DtausFormat::PaymentField& kC9 = FieldOf(DtausFormat::kCRecord, "C9");
constexpr const DtausFormat::PaymentField& kC12 = FieldOf(DtausFormat::kCRecord, "C12");
constexpr const DtausFormat::PaymentField& kC14a = FieldOf(DtausFormat::kCRecord, "C14a");
constexpr const DtausFormat::PaymentField& kC15 = FieldOf(DtausFormat::kCRecord, "C15");
constexpr const DtausFormat::PaymentField& kC16 = FieldOf(DtausFormat::kCRecord, "C16");
constexpr const DtausFormat::PaymentField& kC17a = FieldOf(DtausFormat::kCRecord, "C17a");
constexpr const DtausFormat::PaymentField& kC18 = FieldOf(DtausFormat::kCRecord, "C18");
constexpr const DtausFormat::HeaderField& kE2 = FieldOf(DtausFormat::kERecord, "E2");
constexpr const DtausFormat::HeaderField& kE4 = FieldOf(DtausFormat::kERecord, "E4");
constexpr const DtausFormat::HeaderField& kE5 = FieldOf(DtausFormat::kERecord, "E5");
constexpr const DtausFormat::HeaderField& kE6 = FieldOf(DtausFormat::kERecord, "E6");
constexpr const DtausFormat::HeaderField& kE7 = FieldOf(DtausFormat::kERecord, "E7");
constexpr const DtausFormat::HeaderField& kE8 = FieldOf(DtausFormat::kERecord, "E8");

constexpr size_t kMaxExtensionParts = 15;

static_assert(kC9.width <= 11 && kC12.width <= 11, "the amounts of a C record fit in a CURRENCY");

// A C record's name or purpose: its first line and the lines that its extension parts continue.
using NameText = BasicFieldText<kExtensionPartTextWidth + kMaxExtensionParts * kExtensionPartWidth>;

// The amount of a C record: digits counting hundredths, as an amount (100 units of 1/10000 each).
// Eleven digits at most always fit.
CURRENCY AmountOf(const uint8_t* bytes, size_t width, const char* fieldId) {
    const uint64_t hundredths = ReadNumericField(bytes, static_cast<uint32_t>(width), fieldId);
    CURRENCY amount;
    amount.int64 = static_cast<LONGLONG>(hundredths) * 100;
    return amount;
}

// How many extension parts fit in the blocks that were read for a record.
size_t PartsWithin(size_t blocks) {
    const size_t end = blocks * kBlockSize;
    return static_cast<size_t>(
        std::count_if(kExtensionPartPositions.begin(), kExtensionPartPositions.end(),
                      [end](uint32_t position) { return position + kExtensionPartWidth <= end; }));
}

// The steps of the A record's own fields: the dates and the file's currency, read in table order.
struct ReadHeaderStep {
    ITALDTAUSFile* target;
    void operator()(const DtausFormat::HeaderField& field, const uint8_t* bytes) const {
        switch (field.step) {
            case Step::CreationDate: {
                // Six blanks are the zero date (the writer's form of it); digits that form no date
                // are refused.
                const FieldText16 text(bytes, field.width, true);
                DATE date = 0.0;
                if (text.c_str()[0] != 0) {
                    vqCOM::Date parsed(vqCOM::Date::kZero);
                    if (!parsed.TryParse(text.c_str(), u"DDMMYY")) RefuseField(field.id, bytes, field.width);
                    date = parsed;
                }
                VQCOM_THROW_IF_FAILED(target->put_CreationDate(date));
                break;
            }
            case Step::ExecutionDate: {
                const DATE date = bytes[0] == ' ' ? 0.0 : ReadDateField(bytes, field.width, u"DDMMYYYY", field.id);
                VQCOM_THROW_IF_FAILED(target->put_ExecutionDate(date));
                break;
            }
            case Step::FileCurrency:
                if (bytes[0] == ' ')
                    VQCOM_THROW_IF_FAILED(target->put_EuroCurrency(VARIANT_FALSE));
                else if (bytes[0] == '1')
                    VQCOM_THROW_IF_FAILED(target->put_EuroCurrency(VARIANT_TRUE));
                else
                    RefuseField(field.id, bytes, 1);
                break;
            default: break;
        }
    }
};

}  // namespace

// ---- reading -----------------------------------------------------------------------------------

void DtausFormat::ReadARecord(CTALDTAUSFile& file, uint8_t* bytes) {
    DecodeDin66003(bytes, kBlockSize);
    ITALDTAUSFile* target = &file;
    records::ReadFields(DtausFormat::kARecord, bytes, target, ReadHeaderStep{target});
}

// Gives a record that the reader added the values RecordAdd would have given it, for the fields
// the reader had not yet stored when it failed: the inherited ones and the default of the bank
// field. The three inherited numeric ones are still empty then (their setters never store an
// empty numeric text); MyName is stored after all of them, the bank field before it.
class DtausFormat::InheritOnFailure {
public:
    InheritOnFailure(const CTALDTAUSFile& file, CTALDTAUSRecord& record) : m_file(file), m_record(record) {}
    InheritOnFailure(const InheritOnFailure&) = delete;
    InheritOnFailure& operator=(const InheritOnFailure&) = delete;
    ~InheritOnFailure() {
        if (m_replaced) return;
        try {
            if (m_record.m_FirstBankCode.Length() == 0) m_record.m_FirstBankCode = m_file.m_MyBankCode;
            if (m_record.m_MyBankCode.Length() == 0) m_record.m_MyBankCode = m_file.m_MyBankCode;
            if (m_record.m_MyAccountNumber.Length() == 0) m_record.m_MyAccountNumber = m_file.m_MyAccountNumber;
            if (!m_bankInternalRead) m_record.m_BankInternal = CTALDTAUSFile::kBankInternalDefault;
            m_record.m_MyName = m_file.m_MyName;
        } catch (...) {
            // Out of memory while a failed load unwinds: the fields stay as they are.
        }
    }
    // The record's bank field is stored.
    void BankInternalRead() noexcept { m_bankInternalRead = true; }
    // The record's own values have replaced every inherited one.
    void Replaced() noexcept { m_replaced = true; }

private:
    const CTALDTAUSFile& m_file;
    CTALDTAUSRecord& m_record;
    bool m_bankInternalRead = false;
    bool m_replaced = false;
};

const CTALDTAUSRecord& DtausFormat::ReadCRecord(CTALDTAUSFile& file, uint8_t* bytes, size_t blocks) {
    DecodeDin66003(bytes, static_cast<uint32_t>(blocks * kBlockSize));

    // The record joins the list at once, as RecordAdd(-1) adds it, so a failure further down leaves
    // it there with what was stored so far. Its inherited values and the default of its bank
    // field are given to it only if the load fails before the record's own values replace them
    // all (InheritOnFailure), which spares five strings per record; what a failed load leaves is
    // the same.
    CTALDTAUSFile::Record* added = file.InsertRecord(file.m_records.size(), false);
    InheritOnFailure inheritance(file, *added);
    vqCOM::IPtr<ITALDTAUSRecord2> record(static_cast<ITALDTAUSRecord2*>(added));
    ITALDTAUSRecord2* target = record;

    records::ReadFields(DtausFormat::kCRecord, bytes, target, [&](const PaymentField& field, const uint8_t* at) {
        if (field.step != Step::BankInternal) return;
        VQCOM_THROW_IF_FAILED(target->put_BankInternal(FieldText16(at, field.width, false).Get()));
        inheritance.BankInternalRead();
    });

    NameText hisName(bytes + kC14a.offset, kC14a.width, true);
    NameText myName(bytes + kC15.offset, kC15.width, true);
    NameText purpose(bytes + kC16.offset, kC16.width, true);

    // The amount goes in before the record's currency flag, so a refused amount is reported under
    // the currency id that the record inherited from the file.
    const uint8_t currency = bytes[kC17a.offset];
    if (currency == ' ') {
        VQCOM_THROW_IF_FAILED(target->put_Amount(AmountOf(bytes + kC9.offset, kC9.width, "C9")));
        VQCOM_THROW_IF_FAILED(target->put_EuroCurrency(VARIANT_FALSE));
    } else if (currency == '1') {
        VQCOM_THROW_IF_FAILED(target->put_Amount(AmountOf(bytes + kC12.offset, kC12.width, "C12")));
        VQCOM_THROW_IF_FAILED(target->put_EuroCurrency(VARIANT_TRUE));
    } else {
        RefuseField(kC17a.id, bytes + kC17a.offset, 1);
    }

    // C1 decided how many blocks were read; parts that would lie beyond them are refused, so a
    // record never takes bytes of another record.
    const uint8_t* countBytes = bytes + kC18.offset;
    const uint64_t parts = ReadNumericField(countBytes, kC18.width, "C18");
    if (parts > kMaxExtensionParts || parts > PartsWithin(blocks)) RefuseField(kC18.id, countBytes, kC18.width);
    // The texts grow on the stack with the lines their parts continue, in the order of the parts.
    for (size_t part = 0; part < parts; ++part) {
        const uint8_t* partBytes = bytes + kExtensionPartPositions[part];
        const ExtensionPart read = ReadExtensionPartOf(partBytes, partBytes + kExtensionPartTypeWidth);
        NameText& text = read.type == kExtensionPayeeName ? hisName : read.type == kExtensionPurpose ? purpose : myName;
        text.AppendLine(read.text, read.length);
    }
    VQCOM_THROW_IF_FAILED(target->put_HisName(hisName.Get()));
    VQCOM_THROW_IF_FAILED(target->put_MyName(myName.Get()));
    inheritance.Replaced();
    VQCOM_THROW_IF_FAILED(target->put_Purpose(purpose.Get()));
    return *added;
}

void DtausFormat::ReadERecord(CTALDTAUSFile& file, uint8_t* bytes, const ReadSums& read) {
    DecodeDin66003(bytes, kBlockSize);

    if (ReadNumericField(bytes + kE4.offset, kE4.width, "E4") != read.count)
        RefuseField(kE4.id, bytes + kE4.offset, kE4.width);

    // An amount total beyond the range fails here, where the total is needed, as TotalAmount would.
    if (read.amountFailure) std::rethrow_exception(read.amountFailure);
    const HeaderField& sum = file.m_EuroCurrency == VARIANT_TRUE ? kE8 : kE5;
    const uint64_t hundredths = ReadNumericField(bytes + sum.offset, sum.width, sum.id);
    if (static_cast<LONGLONG>(hundredths) * 100 != CURRENCY(read.sums.Total()).int64)
        RefuseField(sum.id, bytes + sum.offset, sum.width);

    for (const auto& [field, number] :
         {std::pair{&kE6, read.sums.accountNumbers}, std::pair{&kE7, read.sums.bankCodes}}) {
        const uint8_t* at = bytes + field->offset;
        if (FieldText16(at, field->width, false).Copy().CompareNoCase(CTALDTAUSFile::CheckSumText(number)) != 0)
            RefuseField(field->id, at, field->width);
    }
}

void DtausFormat::Read(CTALDTAUSFile& file, std::istream& stream) {
    // One buffer for the whole load, for the records that are not read in place; zero bytes where
    // no record has been yet. Only the blocks of a record are looked at.
    std::array<uint8_t, kCRecordMaxBlocks * kBlockSize> buffer{};
    records::RecordInput input(stream);
    file.Reset();

    ReadARecord(file, input.Start(buffer.data(), kBlockSize));

    // The E record's values are summed over the records as they are read, while they are at hand;
    // they are the ones the file's TotalAmount and check sums give for the records read.
    ReadSums read;
    for (;;) {
        uint8_t* bytes = input.Start(buffer.data(), kBlockSize);
        if (bytes[kE2.offset] == 'E') {
            // The test for the end reads on, which may refill the stream's buffer.
            if (bytes != buffer.data()) std::copy_n(bytes, kBlockSize, buffer.data());
            if (!records::AtEnd(stream)) records::ThrowBadData();
            ReadERecord(file, buffer.data(), read);
            return;
        }
        // Whatever byte 4 holds, this is a C record.
        const uint64_t length = ReadNumericField(bytes + kC1.offset, kC1.width, kC1.id);
        if (length > kCRecordMaxLength) throw vqCOM::Exception(DISP_E_OVERFLOW, VQCOM_LOCATION);
        const size_t blocks = CRecordBlocks(static_cast<size_t>(length));
        bytes = input.Continue((blocks - 1) * kBlockSize);
        const CTALDTAUSRecord& record = ReadCRecord(file, bytes, blocks);
        ++read.count;
        CTALDTAUSFile::AddCheckSums(read.sums, record);
        if (!read.amountFailure) {
            try {
                file.AddAmount(read.sums, record, false);
            } catch (const std::overflow_error&) {
                read.amountFailure = std::current_exception();
            }
        }
    }
}

// ---- writing -----------------------------------------------------------------------------------

void DtausFormat::WriteARecord(const CTALDTAUSFile& file, std::ostream& stream) {
    std::array<uint8_t, kBlockSize> bytes{};
    const auto step = [&file](const HeaderField& field, uint8_t* at) {
        switch (field.step) {
            case Step::CreationDate:
                // The zero date as six blanks, which the reader takes as the zero date: formatted,
                // it would come back as 30 December 1999.
                if (file.m_CreationDate == 0.0)
                    std::fill_n(at, field.width, ' ');
                else
                    WriteNumericField(at, field.width, vqCOM::Date::FromDATE(file.m_CreationDate).Format("ddmmyy", 0));
                break;
            case Step::ExecutionDate:
                if (file.m_ExecutionDate == 0.0)
                    std::fill_n(at, field.width, ' ');
                else
                    WriteAlphaField(at, field.width, vqCOM::Date::FromDATE(file.m_ExecutionDate).Format("ddmmyyyy", 0));
                break;
            case Step::FileCurrency: at[0] = file.m_EuroCurrency == VARIANT_TRUE ? '1' : ' '; break;
            default: break;
        }
    };
    records::WriteFields(DtausFormat::kARecord, bytes.data(), records::StoredValues<CTALDTAUSFile>{file}, step);
    EncodeDin66003(bytes.data(), kBlockSize);
    WriteRecord(stream, bytes.data(), kBlockSize);
}

namespace {

// Writes the first line of text into its field and each further line into the next extension
// part, with the type. A line break at the very end opens an empty last line, which gets its part
// too: the reader makes a blank part such a line, so the file reads back as it was. The lines are
// cut out of the stored text without copies.
void WriteLines(uint8_t* bytes, const DtausFormat::PaymentField& field, const vqCOM::BString& text, int32_t type,
                int32_t& parts) {
    const std::u16string_view units = UnitsOf(text);
    std::u16string_view line;
    uint32_t start = 0;
    uint32_t next = GetTextLine(units, start, line);
    WriteAlphaField(bytes + field.offset, field.width, line);
    // A separator stood behind the line whenever the next line starts beyond its end.
    while (next > start + line.size()) {
        start = next;
        next = GetTextLine(units, start, line);
        WriteExtensionPart(bytes, ++parts, type, line);
    }
}

}  // namespace

size_t DtausFormat::FormCRecord(const CTALDTAUSRecord& source, uint8_t* bytes) {
    std::memset(bytes, ' ', kCRecordMaxBlocks * kBlockSize);

    // The texts first: their extension parts, numbered in this order, give C18 and the length C1.
    int32_t parts = 0;
    WriteLines(bytes, kC14a, source.m_HisName, kExtensionPayeeName, parts);
    WriteLines(bytes, kC16, source.m_Purpose, kExtensionPurpose, parts);
    WriteLines(bytes, kC15, source.m_MyName, kExtensionOriginatorName, parts);
    const size_t length = kCRecordFixedLength + kExtensionPartWidth * static_cast<size_t>(parts);

    const bool euroRecord = source.m_EuroCurrency == VARIANT_TRUE;
    const auto step = [&](const PaymentField& field, uint8_t* at) {
        switch (field.step) {
            case Step::RecordLength: WriteNumberField(at, field.width, static_cast<int64_t>(length)); break;
            case Step::DmAmount: WriteAmountField(at, field.width, euroRecord ? CURRENCY{} : source.m_Amount); break;
            case Step::EuroAmount: WriteAmountField(at, field.width, euroRecord ? source.m_Amount : CURRENCY{}); break;
            case Step::BankInternal: WriteAlphaField(at, field.width, UnitsOf(source.m_BankInternal)); break;
            case Step::RecordCurrency: at[0] = euroRecord ? '1' : ' '; break;
            case Step::ExtensionCount: WriteNumberField(at, field.width, parts); break;
            default:  // the first lines, written with the extension parts
                break;
        }
    };
    records::WriteFields(DtausFormat::kCRecord, bytes, records::StoredValues<CTALDTAUSRecord>{source}, step);
    const size_t size = CRecordBlocks(length) * kBlockSize;
    EncodeDin66003(bytes, static_cast<uint32_t>(size));
    return size;
}

void DtausFormat::WriteERecord(const CTALDTAUSFile& file, size_t count, const CTALDTAUSFile::RecordSums& sums,
                               std::ostream& stream) {
    std::array<uint8_t, kBlockSize> bytes{};
    const bool euroFile = file.m_EuroCurrency == VARIANT_TRUE;
    const auto step = [&](const HeaderField& field, uint8_t* at) {
        switch (field.step) {
            case Step::RecordCount: WriteNumberField(at, field.width, static_cast<int64_t>(count)); break;
            case Step::DmSum: WriteAmountField(at, field.width, euroFile ? CURRENCY{} : CURRENCY(sums.Total())); break;
            case Step::EuroSum:
                WriteAmountField(at, field.width, euroFile ? CURRENCY(sums.Total()) : CURRENCY{});
                break;
            case Step::AccountCheckSum:
                WriteNumericField(at, field.width, CTALDTAUSFile::CheckSumText(sums.accountNumbers));
                break;
            case Step::BankCheckSum:
                WriteNumericField(at, field.width, CTALDTAUSFile::CheckSumText(sums.bankCodes));
                break;
            default: break;
        }
    };
    records::WriteFields(DtausFormat::kERecord, bytes.data(), records::StoredValues<CTALDTAUSFile>{file}, step);
    EncodeDin66003(bytes.data(), kBlockSize);
    WriteRecord(stream, bytes.data(), kBlockSize);
}

void DtausFormat::Write(CTALDTAUSFile& file, std::ostream& stream) {
    // Every C record takes two blocks at least.
    records::ReserveRoom(stream, (2 + 2 * file.m_records.size()) * kBlockSize);
    WriteARecord(file, stream);
    // The E record's values are summed while the C records are written, in the one pass over the
    // records, from the amounts as the C records carry them (whole hundredths), so a file whose
    // amounts have fractions of a cent still loads again. A client stream's Write may change the
    // list meanwhile: then the walk holds the records by counted references. Into a memory stream
    // nothing else runs, and the list is walked as it stands.
    CTALDTAUSFile::RecordSums sums;
    size_t count = 0;
    vqCOM::StreamBuf* const buffer = records::OwnStreamBuffer(stream);
    const auto writeAll = [&](const auto& list) {
        for (const auto& record : list) {
            records::FormAndWrite<kCRecordMaxBlocks * kBlockSize>(
                stream, buffer, [&record](uint8_t* bytes) { return FormCRecord(*record, bytes); });
            CTALDTAUSFile::AddCheckSums(sums, *record);
            file.AddAmount(sums, *record, true);
            ++count;
        }
    };
    if (records::WritesToMemory(stream))
        writeAll(file.m_records);
    else
        writeAll(file.m_records.Snapshot());
    WriteERecord(file, count, sums, stream);
}

HRESULT CTALDTAUSFile::LoadFromStream(std::istream& stream) {
    DtausFormat::Read(*this, stream);
    return S_OK;
}

HRESULT CTALDTAUSFile::SaveToStream(std::ostream& stream) {
    DtausFormat::Write(*this, stream);
    return S_OK;
}
