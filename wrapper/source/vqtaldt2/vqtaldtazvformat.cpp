// The DTAZV file format: the byte layout of the Q, T, W, V and Z records as tables, and the reader
// and writer of CTALDTAZVFile that walk them. The reader stores every value through the objects'
// own setters, so a file passes exactly the checks that client input passes; the writer writes the
// stored values of the file and its payments and the getters' values of the reporting records, and
// refuses what the reader would refuse, so that a saved file always loads again.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dtaushelper.h"
#include "dtaushelper_text.h"
#include "fieldtable.h"
#include "resource.h"
#include "vqcomdate.h"
#include "vqtaldtazv_v_record.h"
#include "vqtaldtazv_w_record.h"
#include "vqtaldtazvfile.h"

namespace {

// How a field is written and read.
enum class Form : uint8_t {
    Reserved,         // blanks; not read
    Zeros,            // "0" characters; not read
    Length,           // the record's length (parameter) in digits; read: exactly those digits
    Type,             // the record's letter (parameter); read: tested where the field has an id
    Text,             // text, left-aligned; read as it stands, to the setter
    NumericText,      // digit text, right-aligned; read as it stands, to the setter
    Number,           // a whole number; read: digits only
    BlankZeroNumber,  // a number that reads as 0 when its first byte is a blank
    Lines,            // a multi-line text in slots of 35 bytes
    Date,             // "yymmdd", always
    OptionalDate,     // "yymmdd", or "000000" for the zero date
    OptionalDateOrBlank,  // the same; six blanks read as the zero date too
    Amount,           // the amount in units of parameter / 10000 of the currency unit
    Flag,             // "J" for true, "N" for false
    Special,          // written and read by the record's own steps
};

// The width of one line of a multi-line field.
constexpr uint16_t kLineWidth = 35;

// An empty object type for the tables whose values are read through getters (reporting records).
struct ThroughInterface {};

// One field of a record: its DTAZV id (the property name for the reporting records), its place
// and form. A field that holds a property names the setter that reads it in, and either the
// stored member or the getter that writes it out. required: the reader's setter refuses it blank.
template <class Interface, class Object>
struct Field {
    const char* id;
    uint16_t offset;
    uint16_t width;
    Form form;
    uint16_t parameter = 0;
    bool required = false;
    vqCOM::BString Object::*text = nullptr;
    LONG Object::*number = nullptr;
    DATE Object::*date = nullptr;
    CURRENCY Object::*amount = nullptr;
    VARIANT_BOOL Object::*flag = nullptr;
    HRESULT (Interface::*putText)(BSTR) = nullptr;
    HRESULT (Interface::*putNumber)(LONG) = nullptr;
    HRESULT (Interface::*putDate)(DATE) = nullptr;
    HRESULT (Interface::*putAmount)(CURRENCY) = nullptr;
    HRESULT (Interface::*putFlag)(VARIANT_BOOL) = nullptr;
    HRESULT (Interface::*getText)(BSTR*) = nullptr;
    HRESULT (Interface::*getNumber)(LONG*) = nullptr;
    HRESULT (Interface::*getAmount)(CURRENCY*) = nullptr;
    HRESULT (Interface::*getFlag)(VARIANT_BOOL*) = nullptr;
};

// The fields of one record family, built by kind: plain fields, stored properties (the member
// that writes them out and the setter that reads them in) and reporting-record properties (setter
// and getter).
template <class Interface, class Object>
struct FieldsOf {
    using F = Field<Interface, Object>;
    static constexpr F Plain(const char* id, uint16_t offset, uint16_t width, Form form, uint16_t parameter = 0) {
        return F{id, offset, width, form, parameter};
    }
    static constexpr F Stored(const char* id, uint16_t offset, uint16_t width, Form form,
                              vqCOM::BString Object::*member, HRESULT (Interface::*put)(BSTR), bool required = false) {
        F field = Plain(id, offset, width, form);
        field.required = required;
        field.text = member;
        field.putText = put;
        return field;
    }
    static constexpr F Stored(const char* id, uint16_t offset, uint16_t width, Form form, LONG Object::*member,
                              HRESULT (Interface::*put)(LONG)) {
        F field = Plain(id, offset, width, form);
        field.number = member;
        field.putNumber = put;
        return field;
    }
    static constexpr F Stored(const char* id, uint16_t offset, uint16_t width, Form form, DATE Object::*member,
                              HRESULT (Interface::*put)(DATE)) {
        F field = Plain(id, offset, width, form);
        field.date = member;
        field.putDate = put;
        return field;
    }
    static constexpr F Stored(const char* id, uint16_t offset, uint16_t width, uint16_t scale,
                              CURRENCY Object::*member, HRESULT (Interface::*put)(CURRENCY)) {
        F field = Plain(id, offset, width, Form::Amount, scale);
        field.amount = member;
        field.putAmount = put;
        return field;
    }
    static constexpr F Stored(const char* id, uint16_t offset, uint16_t width, Form form,
                              VARIANT_BOOL Object::*member, HRESULT (Interface::*put)(VARIANT_BOOL)) {
        F field = Plain(id, offset, width, form);
        field.flag = member;
        field.putFlag = put;
        return field;
    }
    static constexpr F Property(const char* id, uint16_t offset, uint16_t width, Form form,
                                HRESULT (Interface::*put)(BSTR), HRESULT (Interface::*get)(BSTR*)) {
        F field = Plain(id, offset, width, form);
        field.putText = put;
        field.getText = get;
        return field;
    }
    static constexpr F Property(const char* id, uint16_t offset, uint16_t width, Form form,
                                HRESULT (Interface::*put)(LONG), HRESULT (Interface::*get)(LONG*)) {
        F field = Plain(id, offset, width, form);
        field.putNumber = put;
        field.getNumber = get;
        return field;
    }
    static constexpr F Property(const char* id, uint16_t offset, uint16_t width, uint16_t scale,
                                HRESULT (Interface::*put)(CURRENCY), HRESULT (Interface::*get)(CURRENCY*)) {
        F field = Plain(id, offset, width, Form::Amount, scale);
        field.putAmount = put;
        field.getAmount = get;
        return field;
    }
    static constexpr F Property(const char* id, uint16_t offset, uint16_t width, Form form,
                                HRESULT (Interface::*put)(VARIANT_BOOL), HRESULT (Interface::*get)(VARIANT_BOOL*)) {
        F field = Plain(id, offset, width, form);
        field.putFlag = put;
        field.getFlag = get;
        return field;
    }
};

// Every text field of the table reaches its setter whole as a field text on the stack.
template <class Fields>
constexpr bool TextsFitFieldText(const Fields& fields) {
    for (const auto& field : fields)
        if ((field.form == Form::Text || field.form == Form::NumericText) && field.width > FieldText16::kMaxWidth)
            return false;
    return true;
}

}  // namespace

// The record tables, in byte order; a friend of the file and the payment record, whose stored
// fields they name.
struct DtazvLayout {
    using F = CTALDTAZVFile;
    using R = CTALDTAZVRecord;
    using IF = ITALDTAZVFile;
    using IR = ITALDTAZVRecord;
    using IW = ITALDTAZV_W_Record;
    using IV = ITALDTAZV_V_Record;
    using Q = FieldsOf<IF, F>;
    using T = FieldsOf<IR, R>;
    using W = FieldsOf<IW, ThroughInterface>;
    using V = FieldsOf<IV, ThroughInterface>;

    static constexpr uint16_t kShortLength = 256;
    static constexpr uint16_t kTLength = 768;
    // T14 holds thousandths of the currency unit, the reporting amounts tenths.
    static constexpr uint16_t kPaymentScale = 10;
    static constexpr uint16_t kReportingScale = 1000;

    static constexpr std::array<Q::F, 12> kQRecord = {{
        Q::Plain("Q1", 0, 4, Form::Length, kShortLength),
        Q::Plain("Q2", 4, 1, Form::Type, 'Q'),
        Q::Stored("Q3", 5, 8, Form::NumericText, &F::m_FirstBankCode, &IF::put_FirstBankCode),
        Q::Stored("Q4", 13, 10, Form::NumericText, &F::m_MyNumber, &IF::put_MyNumber),
        Q::Stored("Q5", 23, 140, Form::Lines, &F::m_MyAddress, &IF::put_MyAddress, true),
        Q::Stored("Q6", 163, 6, Form::Date, &F::m_CreationDate, &IF::put_CreationDate),
        Q::Stored("Q7", 169, 2, Form::Number, &F::m_DailySerialNumber, &IF::put_DailySerialNumber),
        Q::Stored("Q8", 171, 6, Form::OptionalDate, &F::m_ExecutionDate, &IF::put_ExecutionDate),
        Q::Stored("Q9", 177, 1, Form::Flag, &F::m_ForwardingToAuthority, &IF::put_ForwardingToAuthority),
        Q::Stored("Q10", 178, 2, Form::Number, &F::m_TerritoryId, &IF::put_TerritoryId),
        Q::Stored("Q11", 180, 8, Form::NumericText, &F::m_CompanyId, &IF::put_CompanyId),
        Q::Plain("Q12", 188, 68, Form::Reserved),
    }};

    static constexpr std::array<T::F, 31> kTRecord = {{
        T::Plain("T1", 0, 4, Form::Length, kTLength),
        T::Plain("T2", 4, 1, Form::Type, 'T'),
        T::Stored("T3", 5, 8, Form::NumericText, &R::m_MyBankCode, &IR::put_MyBankCode),
        T::Stored("T4a", 13, 3, Form::Text, &R::m_MyAccountCurrency, &IR::put_MyAccountCurrency, true),
        T::Stored("T4b", 16, 10, Form::NumericText, &R::m_MyAccountNumber, &IR::put_MyAccountNumber),
        T::Stored("T5", 26, 6, Form::OptionalDateOrBlank, &R::m_ExecutionDate, &IR::put_ExecutionDate),
        T::Stored("T6", 32, 8, Form::NumericText, &R::m_MyBankCodeEx, &IR::put_MyBankCodeEx),
        T::Stored("T7a", 40, 3, Form::Text, &R::m_MyAccountCurrencyEx, &IR::put_MyAccountCurrencyEx),
        T::Stored("T7b", 43, 10, Form::NumericText, &R::m_MyAccountNumberEx, &IR::put_MyAccountNumberEx),
        T::Stored("T8", 53, 11, Form::Text, &R::m_HisBankCode, &IR::put_HisBankCode),
        T::Stored("T9a", 64, 3, Form::Text, &R::m_HisBankCountryCode, &IR::put_HisBankCountryCode),
        T::Stored("T9b", 67, 140, Form::Lines, &R::m_HisBankAddress, &IR::put_HisBankAddress),
        T::Stored("T10a", 207, 3, Form::Text, &R::m_HisCountryCode, &IR::put_HisCountryCode),
        T::Stored("T10b", 210, 140, Form::Lines, &R::m_HisAddress, &IR::put_HisAddress),
        T::Stored("T11", 350, 70, Form::Lines, &R::m_OrderRemark, &IR::put_OrderRemark),
        T::Stored("T12", 420, 35, Form::Text, &R::m_HisAccountNumber, &IR::put_HisAccountNumber),
        T::Stored("T13", 455, 3, Form::Text, &R::m_Currency, &IR::put_Currency, true),
        T::Stored("T14", 458, 17, kPaymentScale, &R::m_Amount, &IR::put_Amount),
        T::Stored("T15", 475, 140, Form::Lines, &R::m_Purpose, &IR::put_Purpose),
        T::Stored("T16", 615, 2, Form::Number, &R::m_InstructionCode1, &IR::put_InstructionCode1),
        T::Stored("T17", 617, 2, Form::Number, &R::m_InstructionCode2, &IR::put_InstructionCode2),
        T::Stored("T18", 619, 2, Form::Number, &R::m_InstructionCode3, &IR::put_InstructionCode3),
        T::Stored("T19", 621, 2, Form::Number, &R::m_InstructionCode4, &IR::put_InstructionCode4),
        T::Stored("T20", 623, 25, Form::Text, &R::m_InstructionInformation, &IR::put_InstructionInformation),
        T::Stored("T21", 648, 2, Form::BlankZeroNumber, &R::m_CostChargingKey, &IR::put_CostChargingKey),
        T::Stored("T22", 650, 2, Form::Number, &R::m_PaymentType, &IR::put_PaymentType),
        T::Stored("T23", 652, 27, Form::Text, &R::m_MyReferenceText, &IR::put_MyReferenceText),
        T::Stored("T24", 679, 35, Form::Text, &R::m_ContactPerson, &IR::put_ContactPerson),
        T::Stored("T25", 714, 1, Form::Number, &R::m_ReportingKey, &IR::put_ReportingKey),
        T::Plain("T26", 715, 51, Form::Reserved),
        T::Plain("T27", 766, 2, Form::Special),
    }};

    static constexpr std::array<Q::F, 5> kZRecord = {{
        Q::Plain("Z1", 0, 4, Form::Length, kShortLength),
        Q::Plain("Z2", 4, 1, Form::Type, 'Z'),
        Q::Plain("Z3", 5, 15, Form::Special),
        Q::Plain("Z4", 20, 15, Form::Special),
        Q::Plain("Z5", 35, 221, Form::Reserved),
    }};

    // The reporting records' ids are the property names; their type bytes are not tested (the
    // reading loop hands over only records of the right letter).
    static constexpr std::array<W::F, 11> kWRecord = {{
        W::Plain("W1", 0, 4, Form::Length, kShortLength),
        W::Plain(nullptr, 4, 1, Form::Type, 'W'),
        W::Property("TransactionType", 5, 1, Form::Number, &IW::put_TransactionType, &IW::get_TransactionType),
        W::Property("CodeNumber", 6, 3, Form::Number, &IW::put_CodeNumber, &IW::get_CodeNumber),
        W::Property("Country", 9, 7, Form::Text, &IW::put_Country, &IW::get_Country),
        W::Property("CountryCodeIsoAlpha2", 16, 3, Form::Text, &IW::put_CountryCodeIsoAlpha2,
                    &IW::get_CountryCodeIsoAlpha2),
        W::Property("InvestmentCountry", 19, 7, Form::Text, &IW::put_InvestmentCountry, &IW::get_InvestmentCountry),
        W::Property("InvestmentCountryCodeIsoAlpha2", 26, 3, Form::Text, &IW::put_InvestmentCountryCodeIsoAlpha2,
                    &IW::get_InvestmentCountryCodeIsoAlpha2),
        W::Property("Amount", 29, 12, kReportingScale, &IW::put_Amount, &IW::get_Amount),
        W::Property("Info", 41, 140, Form::Text, &IW::put_Info, &IW::get_Info),
        W::Plain(nullptr, 181, 75, Form::Reserved),
    }};

    static constexpr std::array<V::F, 21> kVRecord = {{
        V::Plain("W0", 0, 4, Form::Length, kShortLength),
        V::Plain(nullptr, 4, 1, Form::Type, 'V'),
        V::Property("GoodsPurchased", 5, 27, Form::Text, &IV::put_GoodsPurchased, &IV::get_GoodsPurchased),
        V::Property("GoodsChapter", 32, 2, Form::Number, &IV::put_GoodsChapter, &IV::get_GoodsChapter),
        V::Plain(nullptr, 34, 7, Form::Zeros),
        V::Property("Country", 41, 7, Form::Text, &IV::put_Country, &IV::get_Country),
        V::Property("CountryCodeIsoAlpha2", 48, 3, Form::Text, &IV::put_CountryCodeIsoAlpha2,
                    &IV::get_CountryCodeIsoAlpha2),
        V::Property("Price", 51, 12, kReportingScale, &IV::put_Price, &IV::get_Price),
        V::Property("V4", 63, 1, Form::Flag, &IV::put_DirectMerchanting, &IV::get_DirectMerchanting),
        V::Property("V5", 64, 1, Form::Flag, &IV::put_IndirectMerchanting, &IV::get_IndirectMerchanting),
        V::Plain(nullptr, 65, 1, Form::Reserved),
        V::Property("V6", 66, 1, Form::Flag, &IV::put_MerchantingGoodsNotSold, &IV::get_MerchantingGoodsNotSold),
        V::Property("MerchantingGoodsDesignation", 67, 27, Form::Text, &IV::put_MerchantingGoodsDesignation,
                    &IV::get_MerchantingGoodsDesignation),
        V::Property("MerchantingGoodsChapter", 94, 2, Form::Number, &IV::put_MerchantingGoodsChapter,
                    &IV::get_MerchantingGoodsChapter),
        V::Plain(nullptr, 96, 7, Form::Zeros),
        V::Property("MerchantingSalesDueDate", 103, 4, Form::Text, &IV::put_MerchantingSalesDueDate,
                    &IV::get_MerchantingSalesDueDate),
        V::Property("MerchantingCountry", 107, 7, Form::Text, &IV::put_MerchantingCountry, &IV::get_MerchantingCountry),
        V::Property("MerchantingCountryCodeIsoAlpha2", 114, 3, Form::Text, &IV::put_MerchantingCountryCodeIsoAlpha2,
                    &IV::get_MerchantingCountryCodeIsoAlpha2),
        V::Property("MerchantingSellingPrice", 117, 12, kReportingScale, &IV::put_MerchantingSellingPrice,
                    &IV::get_MerchantingSellingPrice),
        V::Property("MerchantingInfo", 129, 40, Form::Text, &IV::put_MerchantingInfo, &IV::get_MerchantingInfo),
        V::Plain(nullptr, 169, 87, Form::Reserved),
    }};

    static_assert(TextsFitFieldText(kQRecord) && TextsFitFieldText(kTRecord) && TextsFitFieldText(kWRecord) &&
                  TextsFitFieldText(kVRecord));

    static_assert(tal::CoversWithoutGaps(kQRecord, kShortLength));
    static_assert(tal::CoversWithoutGaps(kTRecord, kTLength));
    static_assert(tal::CoversWithoutGaps(kZRecord, kShortLength));
    static_assert(tal::CoversWithoutGaps(kWRecord, kShortLength));
    static_assert(tal::CoversWithoutGaps(kVRecord, kShortLength));
};

namespace {

[[noreturn]] void ThrowBadData(const std::source_location& where = std::source_location::current()) {
    vqCOM::ThrowException(NTE_BAD_DATA, where);
}

// Reads count whole bytes or fails with NTE_BAD_DATA (end of data, or a failed stream).
void ReadExactly(std::istream& stream, uint8_t* bytes, size_t count,
                 const std::source_location& where = std::source_location::current()) {
    stream.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count));
    if (!stream || static_cast<size_t>(stream.gcount()) != count) ThrowBadData(where);
}

void WriteRecord(std::ostream& stream, const uint8_t* bytes, size_t count) {
    stream.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

// The field's bytes as 8-bit text (for the invalid-value message).
std::string_view BytesOf(const uint8_t* bytes, size_t count) {
    return std::string_view(reinterpret_cast<const char*>(bytes), count);
}

// The field's bytes widened byte for unit.
vqCOM::BString TextOf(const uint8_t* bytes, size_t count) {
    return vqCOM::BString(reinterpret_cast<LPCSTR>(bytes), static_cast<UINT>(count));
}

// The count of a field's bytes without its trailing blanks, for a text whose setter trims it after
// converting it: a blank stays a blank in the conversion, so the setter stores and reports exactly
// what it would for the whole field, and does not convert the blank fill of every field.
size_t TrimmedCount(const uint8_t* bytes, size_t count) {
    while (count > 0 && bytes[count - 1] == ' ') --count;
    return count;
}

// The field's bytes widened into the caller's room for count units, without trailing blanks.
std::u16string_view WidenTrimmed(const uint8_t* bytes, size_t count, OLECHAR* room) {
    count = TrimmedCount(bytes, count);
    std::copy(bytes, bytes + count, room);
    return std::u16string_view(room, count);
}

bool AllBytes(const uint8_t* bytes, size_t count, uint8_t value) {
    return std::all_of(bytes, bytes + count, [value](uint8_t byte) { return byte == value; });
}

// A six-digit "yymmdd" date; digits that form no date are refused under the field's id.
DATE ParseDate(const uint8_t* bytes, const char* fieldId) { return ReadDateField(bytes, 6, u"YYMMDD", fieldId); }

void Call(HRESULT hr, const std::source_location& where = std::source_location::current()) {
    vqCOM::ThrowIfFailed(hr, where);
}

// Reads the fields of a record into an object through its interface's setters.
template <class Interface, class Object, size_t N>
void ReadFields(const std::array<Field<Interface, Object>, N>& fields, Interface* target, const uint8_t* record) {
    for (const Field<Interface, Object>& field : fields) {
        const uint8_t* at = record + field.offset;
        switch (field.form) {
            case Form::Reserved:
            case Form::Zeros:
            case Form::Special:
                break;
            case Form::Length:
                if (BytesOf(at, field.width) != std::to_string(field.parameter + 10000).substr(1))
                    ThrowInvalidValue(field.id, BytesOf(at, field.width));
                break;
            case Form::Type:
                if (field.id && *at != field.parameter) ThrowInvalidValue(field.id, BytesOf(at, 1));
                break;
            case Form::Text:
                Call((target->*field.putText)(FieldText16(at, TrimmedCount(at, field.width), false).Get()));
                break;
            case Form::NumericText:
                Call((target->*field.putText)(FieldText16(at, field.width, false).Get()));
                break;
            case Form::Number:
                Call((target->*field.putNumber)(static_cast<LONG>(ReadNumericField(at, field.width, field.id))));
                break;
            case Form::BlankZeroNumber: {
                const LONG value = *at == ' ' ? 0 : static_cast<LONG>(ReadNumericField(at, field.width, field.id));
                Call((target->*field.putNumber)(value));
                break;
            }
            case Form::Lines: {
                CMultiLineText lines;
                for (uint16_t slot = 0; slot < field.width; slot += kLineWidth) {
                    std::array<OLECHAR, kLineWidth> room;
                    lines.AddLine(WidenTrimmed(at + slot, kLineWidth, room.data()));
                }
                BSTR joined = lines.GetText();
                vqCOM::BString text(joined, false);
                Call((target->*field.putText)(text.Get()));
                break;
            }
            case Form::Date:
                Call((target->*field.putDate)(ParseDate(at, field.id)));
                break;
            case Form::OptionalDate:
            case Form::OptionalDateOrBlank: {
                const bool none = AllBytes(at, 6, '0') || (field.form == Form::OptionalDateOrBlank && AllBytes(at, 6, ' '));
                Call((target->*field.putDate)(none ? 0.0 : ParseDate(at, field.id)));
                break;
            }
            case Form::Amount: {
                CURRENCY amount;
                amount.int64 = static_cast<LONGLONG>(ReadNumericField(at, field.width, field.id)) * field.parameter;
                Call((target->*field.putAmount)(amount));
                break;
            }
            case Form::Flag:
                if (*at != 'J' && *at != 'N') ThrowInvalidValue(field.id, BytesOf(at, 1));
                Call((target->*field.putFlag)(*at == 'J' ? VARIANT_TRUE : VARIANT_FALSE));
                break;
        }
    }
}

// The values of a record's fields: the stored members of the file or a payment.
template <class Object>
struct StoredValues {
    const Object& object;
    template <class I>
    const vqCOM::BString& Text(const Field<I, Object>& field) const { return object.*field.text; }
    template <class I>
    LONG Number(const Field<I, Object>& field) const { return object.*field.number; }
    template <class I>
    DATE Date(const Field<I, Object>& field) const { return object.*field.date; }
    template <class I>
    CURRENCY Amount(const Field<I, Object>& field) const { return object.*field.amount; }
    template <class I>
    VARIANT_BOOL Flag(const Field<I, Object>& field) const { return object.*field.flag; }
};

// The values of a record's fields: the getters of a reporting record (any implementation).
template <class Interface>
struct GetterValues {
    Interface* object;
    using F = Field<Interface, ThroughInterface>;
    vqCOM::BString Text(const F& field) const {
        vqCOM::BString value;
        Call((object->*field.getText)(value.GetAddress()));
        return value;
    }
    LONG Number(const F& field) const { return Get(field.getNumber, LONG{}); }
    DATE Date(const F&) const { return 0.0; }
    CURRENCY Amount(const F& field) const { return Get(field.getAmount, CURRENCY{}); }
    VARIANT_BOOL Flag(const F& field) const { return Get(field.getFlag, VARIANT_BOOL{}); }

    template <class Value>
    Value Get(HRESULT (Interface::*getter)(Value*), Value value) const {
        Call((object->*getter)(&value));
        return value;
    }
};

// A number that the field would carry with its sign inside the zero fill, which no reader accepts:
// refused before anything of the record is written.
void RequireNotNegative(const char* fieldId, int64_t value) {
    if (value < 0) ThrowInvalidValue(fieldId, value);
}

void WriteDate(uint8_t* at, DATE value) { WriteNumericField(at, 6, vqCOM::Date::FromDATE(value).Format("yymmdd", 0)); }

// Composes the fields of a record into a blank buffer.
template <class Interface, class Object, size_t N, class Values>
void WriteFields(const std::array<Field<Interface, Object>, N>& fields, const Values& values, uint8_t* record) {
    for (const Field<Interface, Object>& field : fields) {
        uint8_t* at = record + field.offset;
        switch (field.form) {
            case Form::Reserved:
            case Form::Special:
                break;
            case Form::Zeros:
                std::memset(at, '0', field.width);
                break;
            case Form::Length:
                WriteNumberField(at, field.width, field.parameter);
                break;
            case Form::Type:
                *at = static_cast<uint8_t>(field.parameter);
                break;
            case Form::Text:
                WriteAlphaField(at, field.width, UnitsOf(values.Text(field)));
                break;
            case Form::NumericText:
                WriteNumericField(at, field.width, UnitsOf(values.Text(field)));
                break;
            case Form::Number:
            case Form::BlankZeroNumber: {
                const LONG value = values.Number(field);
                RequireNotNegative(field.id, value);
                WriteNumberField(at, field.width, value);
                break;
            }
            case Form::Lines: {
                const vqCOM::BString& text = values.Text(field);  // a getter's value lives on here
                const std::u16string_view units = UnitsOf(text);
                uint32_t start = 0;
                for (uint16_t slot = 0; slot < field.width && start < units.size(); slot += kLineWidth) {
                    std::u16string_view line;
                    start = GetTextLine(units, start, line);
                    WriteAlphaField(at + slot, kLineWidth, line);
                }
                break;
            }
            case Form::Date:
                WriteDate(at, values.Date(field));
                break;
            case Form::OptionalDate:
            case Form::OptionalDateOrBlank: {
                const DATE value = values.Date(field);
                if (value == 0.0)
                    std::memset(at, '0', 6);
                else
                    WriteDate(at, value);
                break;
            }
            case Form::Amount: {
                const int64_t value = values.Amount(field).int64 / field.parameter;
                RequireNotNegative(field.id, value);
                WriteNumberField(at, field.width, value);
                break;
            }
            case Form::Flag:
                *at = values.Flag(field) == VARIANT_TRUE ? 'J' : 'N';
                break;
        }
        // The reader hands a blank field to a setter that refuses it (an empty text, or one of
        // empty lines only): refused here already, as the reader would show it.
        if (field.required && AllBytes(at, field.width, ' ')) ThrowInvalidValue(field.id, "");
    }
}

// The class object of a reporting-record class: in-process servers only, so that a file being
// read never starts a server that the registry names for another context.
void GetFactory(CComPtr<IClassFactory>& factory, REFCLSID clsid) {
    if (!factory)
        VQCOM_THROW_IF_FAILED(::CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                                 reinterpret_cast<void**>(&factory)));
}

// Reads one reporting record into a new object of its class and appends it to the collection that
// the payment hands out. A failure leaves the new record out of the collection.
template <class IRecords, class IRecord, size_t N>
void ReadReportingRecord(CTALDTAZVRecord& payment, HRESULT (CTALDTAZVRecord::*collectionOf)(IDispatch**),
                         IClassFactory* factory, const std::array<Field<IRecord, ThroughInterface>, N>& fields,
                         const uint8_t* bytes) {
    CComPtr<IDispatch> dispatch;
    VQCOM_THROW_IF_FAILED((payment.*collectionOf)(&dispatch));
    vqCOM::IPtr<IRecords> collection(dispatch.p);
    if (!collection) throw vqCOM::Exception(E_POINTER, VQCOM_LOCATION);
    CComPtr<IRecord> record;
    VQCOM_THROW_IF_FAILED(factory->CreateInstance(nullptr, __uuidof(IRecord), reinterpret_cast<void**>(&record)));
    ReadFields(fields, record.p, bytes);
    VQCOM_THROW_IF_FAILED(collection->Add(record, -1));
}

}  // namespace

// ---- reading ----------------------------------------------------------------------------------

HRESULT CTALDTAZVFile::LoadFromStream(std::istream& stream) {
    // The class objects serve this one load only.
    FactoryRelease release{*this};

    std::array<uint8_t, DtazvLayout::kTLength> record{};
    Reset();
    ReadExactly(stream, record.data(), DtazvLayout::kShortLength);
    ReadQRecord(record.data());
    for (;;) {
        ReadExactly(stream, record.data(), DtazvLayout::kShortLength);
        switch (record[4]) {
            case 'Z':
                // Nothing may follow the trailer.
                if (stream.peek() != std::char_traits<char>::eof()) ThrowBadData();
                ReadZRecord(record.data());
                return S_OK;
            case 'U':
                throw vqCOM::Error(E_INVALIDARG, IDS_REPORTING_RECORDS_UNSUPPORTED, StringResourceModule(),
                                   VQCOM_LOCATION);
            case 'T':
                ReadExactly(stream, record.data() + DtazvLayout::kShortLength,
                            DtazvLayout::kTLength - DtazvLayout::kShortLength);
                ReadTRecord(record.data());
                break;
            case 'V':
                ReadVRecord(record.data());
                break;
            case 'W':
                ReadWRecord(record.data());
                break;
            default:
                break;  // any other record is passed over
        }
    }
}

void CTALDTAZVFile::ReadQRecord(const uint8_t* bytes) { ReadFields(DtazvLayout::kQRecord, static_cast<ITALDTAZVFile*>(this), bytes); }

void CTALDTAZVFile::ReadTRecord(const uint8_t* bytes) {
    CComPtr<ITALDTAZVRecord> record;
    VQCOM_THROW_IF_FAILED(RecordAdd(-1, &record));
    ReadFields(DtazvLayout::kTRecord, record.p, bytes);
    // The count of reporting records is only tested for digits; the records that follow count.
    const auto& count = tal::FieldOf(DtazvLayout::kTRecord, "T27");
    ReadNumericField(bytes + count.offset, count.width, count.id);
}

void CTALDTAZVFile::ReadVRecord(const uint8_t* bytes) {
    if (m_records.empty()) return;  // before the first payment: passed over
    GetFactory(m_vFactory, CLSID_TALDTAZV_V_Record);
    ReadReportingRecord<ITALDTAZV_V_Records>(*m_records.back(), &CTALDTAZVRecord::get_ReportingRecordsV, m_vFactory,
                                             DtazvLayout::kVRecord, bytes);
}

void CTALDTAZVFile::ReadWRecord(const uint8_t* bytes) {
    if (m_records.empty()) return;
    GetFactory(m_wFactory, CLSID_TALDTAZV_W_Record);
    ReadReportingRecord<ITALDTAZV_W_Records>(*m_records.back(), &CTALDTAZVRecord::get_ReportingRecordsW, m_wFactory,
                                             DtazvLayout::kWRecord, bytes);
}

void CTALDTAZVFile::ReadZRecord(const uint8_t* bytes) {
    ReadFields(DtazvLayout::kZRecord, static_cast<ITALDTAZVFile*>(this), bytes);
    const auto& sumField = tal::FieldOf(DtazvLayout::kZRecord, "Z3");
    const auto& countField = tal::FieldOf(DtazvLayout::kZRecord, "Z4");
    CComBSTR sum;
    VQCOM_THROW_IF_FAILED(get_AmountCheckSum(&sum));
    const vqCOM::BString readSum = TextOf(bytes + sumField.offset, sumField.width);
    if (readSum.CompareNoCase(vqCOM::BString(sum.m_str, true)) != 0)
        ThrowInvalidValue(sumField.id, BytesOf(bytes + sumField.offset, sumField.width));
    const uint64_t count = ReadNumericField(bytes + countField.offset, countField.width, countField.id);
    if (count != m_records.size())
        ThrowInvalidValue(countField.id, BytesOf(bytes + countField.offset, countField.width));
}

// ---- writing ----------------------------------------------------------------------------------

HRESULT CTALDTAZVFile::SaveToStream(std::ostream& stream) {
    // Client code runs during the save: the getters of a client's reporting records, a client
    // stream's Write. Whatever it changes, what is written is the file as it stood when the save
    // began: the payments and their reporting records are held by counted references, and the
    // records that the module forms from its own values (T and Z) are formed before the first call.
    std::array<uint8_t, DtazvLayout::kShortLength> qRecord;
    FormQRecord(qRecord.data());
    const auto payments = m_records.Snapshot();
    std::vector<CTALDTAZVRecord::ReportingRecords> reportingRecords;
    reportingRecords.reserve(payments.size());
    std::vector<uint8_t> tRecords(payments.size() * DtazvLayout::kTLength);
    for (size_t index = 0; index < payments.size(); ++index) {
        reportingRecords.push_back(payments[index]->SnapshotReportingRecords());
        FormTRecord(*payments[index], reportingRecords.back(), tRecords.data() + index * DtazvLayout::kTLength);
    }
    std::array<uint8_t, DtazvLayout::kShortLength> zRecord;
    FormZRecord(payments.size(), zRecord.data());

    WriteRecord(stream, qRecord.data(), qRecord.size());
    for (size_t index = 0; index < payments.size(); ++index) {
        WriteRecord(stream, tRecords.data() + index * DtazvLayout::kTLength, DtazvLayout::kTLength);
        for (const auto& record : reportingRecords[index].w) WriteWRecord(record, stream);
        for (const auto& record : reportingRecords[index].v) WriteVRecord(record, stream);
    }
    WriteRecord(stream, zRecord.data(), zRecord.size());
    return S_OK;
}

void CTALDTAZVFile::FormQRecord(uint8_t* bytes) const {
    std::fill_n(bytes, DtazvLayout::kShortLength, ' ');
    WriteFields(DtazvLayout::kQRecord, StoredValues<CTALDTAZVFile>{*this}, bytes);
}

void CTALDTAZVFile::FormTRecord(const CTALDTAZVRecord& payment,
                                const CTALDTAZVRecord::ReportingRecords& reportingRecords, uint8_t* bytes) const {
    std::fill_n(bytes, DtazvLayout::kTLength, ' ');
    WriteFields(DtazvLayout::kTRecord, StoredValues<CTALDTAZVRecord>{payment}, bytes);
    const auto& count = tal::FieldOf(DtazvLayout::kTRecord, "T27");
    WriteNumberField(bytes + count.offset, count.width,
                     static_cast<int64_t>(reportingRecords.w.size() + reportingRecords.v.size()));
}

void CTALDTAZVFile::WriteWRecord(ITALDTAZV_W_Record* reportingRecord, std::ostream& stream) {
    std::array<uint8_t, DtazvLayout::kShortLength> record;
    record.fill(' ');
    WriteFields(DtazvLayout::kWRecord, GetterValues<ITALDTAZV_W_Record>{reportingRecord}, record.data());
    WriteRecord(stream, record.data(), record.size());
}

void CTALDTAZVFile::WriteVRecord(ITALDTAZV_V_Record* reportingRecord, std::ostream& stream) {
    std::array<uint8_t, DtazvLayout::kShortLength> record;
    record.fill(' ');
    WriteFields(DtazvLayout::kVRecord, GetterValues<ITALDTAZV_V_Record>{reportingRecord}, record.data());
    WriteRecord(stream, record.data(), record.size());
}

void CTALDTAZVFile::FormZRecord(size_t count, uint8_t* bytes) {
    std::fill_n(bytes, DtazvLayout::kShortLength, ' ');
    WriteFields(DtazvLayout::kZRecord, StoredValues<CTALDTAZVFile>{*this}, bytes);
    CComBSTR sum;
    VQCOM_THROW_IF_FAILED(get_AmountCheckSum(&sum));
    const auto& sumField = tal::FieldOf(DtazvLayout::kZRecord, "Z3");
    const auto& countField = tal::FieldOf(DtazvLayout::kZRecord, "Z4");
    WriteNumericField(bytes + sumField.offset, sumField.width, vqCOM::BString(sum.m_str, true));
    WriteNumberField(bytes + countField.offset, countField.width, static_cast<int64_t>(count));
}
