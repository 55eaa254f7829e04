// The DTAZV file format: the byte layout of the Q, T, W, V and Z records as tables, and the reader
// and writer of CTALDTAZVFile that walk them. The reader stores every value through the objects'
// own setters, so a file passes exactly the checks that client input passes; the writer writes the
// stored values of the file and its payments and the getters' values of the reporting records, and
// refuses what the reader would refuse, so that a saved file always loads again.
#include <algorithm>
#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string_view>
#include <type_traits>
#include <vector>

#include "dtaushelper.h"
#include "ownobject.h"
#include "vqcomstream.h"
#include "dtaushelper_text.h"
#include "recordcodec.h"
#include "resource.h"
#include "vqcomdate.h"
#include "vqtaldtazv_v_record.h"
#include "vqtaldtazv_w_record.h"
#include "vqtaldtazvfile.h"

namespace {

using records::Call;
using records::Field;
using records::Form;
using records::RefuseField;
using records::Trim;

// The fields of one record family, built by kind: plain fields, stored properties (the member
// that writes them out and the setter that reads them in) and reporting-record properties (setter
// and getter).
template <class Interface, class Object>
struct FieldsOf {
    using F = Field<Interface, Object>;
    static constexpr F Plain(const char* id, uint16_t offset, uint16_t width, Form form, uint16_t parameter = 0) {
        return F{.id = id, .offset = offset, .width = width, .form = form, .parameter = parameter};
    }
    // A field that the reader passes over (a reporting record's type byte).
    static constexpr F Untested(uint16_t offset, uint16_t width, Form form, uint16_t parameter) {
        F field = Plain(nullptr, offset, width, form, parameter);
        field.tested = false;
        return field;
    }
    // A text goes to its setter without its trailing blanks, which the setter would trim.
    static constexpr Trim TrimOf(Form form) { return form == Form::Text ? Trim::TrailingBlanks : Trim::AsIs; }
    static constexpr F Stored(const char* id, uint16_t offset, uint16_t width, Form form,
                              vqCOM::BString Object::*member, HRESULT (Interface::*put)(BSTR), bool required = false) {
        F field = Plain(id, offset, width, form);
        field.trim = TrimOf(form);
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
    static constexpr F Stored(const char* id, uint16_t offset, uint16_t width, uint16_t scale, CURRENCY Object::*member,
                              HRESULT (Interface::*put)(CURRENCY)) {
        F field = Plain(id, offset, width, Form::Amount, scale);
        field.amount = member;
        field.putAmount = put;
        return field;
    }
    static constexpr F Stored(const char* id, uint16_t offset, uint16_t width, Form form, VARIANT_BOOL Object::*member,
                              HRESULT (Interface::*put)(VARIANT_BOOL)) {
        F field = Plain(id, offset, width, form);
        field.flag = member;
        field.putFlag = put;
        return field;
    }
    // A reporting-record property: the member of the module's own record class, which the writer
    // reads for the module's own records, and the setter and getter, through which the reader
    // fills a record of any class and the writer reads the records of other classes.
    static constexpr F Property(const char* id, uint16_t offset, uint16_t width, Form form,
                                vqCOM::BString Object::*member, HRESULT (Interface::*put)(BSTR),
                                HRESULT (Interface::*get)(BSTR*)) {
        F field = Plain(id, offset, width, form);
        field.trim = TrimOf(form);
        field.text = member;
        field.putText = put;
        field.getText = get;
        return field;
    }
    static constexpr F Property(const char* id, uint16_t offset, uint16_t width, Form form, LONG Object::*member,
                                HRESULT (Interface::*put)(LONG), HRESULT (Interface::*get)(LONG*)) {
        F field = Plain(id, offset, width, form);
        field.number = member;
        field.putNumber = put;
        field.getNumber = get;
        return field;
    }
    static constexpr F Property(const char* id, uint16_t offset, uint16_t width, uint16_t scale,
                                CURRENCY Object::*member, HRESULT (Interface::*put)(CURRENCY),
                                HRESULT (Interface::*get)(CURRENCY*)) {
        F field = Plain(id, offset, width, Form::Amount, scale);
        field.amount = member;
        field.putAmount = put;
        field.getAmount = get;
        return field;
    }
    static constexpr F Property(const char* id, uint16_t offset, uint16_t width, Form form,
                                VARIANT_BOOL Object::*member, HRESULT (Interface::*put)(VARIANT_BOOL),
                                HRESULT (Interface::*get)(VARIANT_BOOL*)) {
        F field = Plain(id, offset, width, form);
        field.flag = member;
        field.putFlag = put;
        field.getFlag = get;
        return field;
    }
};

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
    using WR = CTALDTAZV_W_Record;
    using VR = CTALDTAZV_V_Record;
    using W = FieldsOf<IW, WR>;
    using V = FieldsOf<IV, VR>;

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
        W::Untested(4, 1, Form::Type, 'W'),
        W::Property("TransactionType", 5, 1, Form::Number, &WR::m_TransactionType, &IW::put_TransactionType,
                    &IW::get_TransactionType),
        W::Property("CodeNumber", 6, 3, Form::Number, &WR::m_CodeNumber, &IW::put_CodeNumber, &IW::get_CodeNumber),
        W::Property("Country", 9, 7, Form::Text, &WR::m_Country, &IW::put_Country, &IW::get_Country),
        W::Property("CountryCodeIsoAlpha2", 16, 3, Form::Text, &WR::m_CountryCodeIsoAlpha2,
                    &IW::put_CountryCodeIsoAlpha2, &IW::get_CountryCodeIsoAlpha2),
        W::Property("InvestmentCountry", 19, 7, Form::Text, &WR::m_InvestmentCountry, &IW::put_InvestmentCountry,
                    &IW::get_InvestmentCountry),
        W::Property("InvestmentCountryCodeIsoAlpha2", 26, 3, Form::Text, &WR::m_InvestmentCountryCodeIsoAlpha2,
                    &IW::put_InvestmentCountryCodeIsoAlpha2, &IW::get_InvestmentCountryCodeIsoAlpha2),
        W::Property("Amount", 29, 12, kReportingScale, &WR::m_Amount, &IW::put_Amount, &IW::get_Amount),
        W::Property("Info", 41, 140, Form::Text, &WR::m_Info, &IW::put_Info, &IW::get_Info),
        W::Plain(nullptr, 181, 75, Form::Reserved),
    }};

    static constexpr std::array<V::F, 21> kVRecord = {{
        V::Plain("W0", 0, 4, Form::Length, kShortLength),
        V::Untested(4, 1, Form::Type, 'V'),
        V::Property("GoodsPurchased", 5, 27, Form::Text, &VR::m_GoodsPurchased, &IV::put_GoodsPurchased,
                    &IV::get_GoodsPurchased),
        V::Property("GoodsChapter", 32, 2, Form::Number, &VR::m_GoodsChapter, &IV::put_GoodsChapter,
                    &IV::get_GoodsChapter),
        V::Plain(nullptr, 34, 7, Form::Zeros),
        V::Property("Country", 41, 7, Form::Text, &VR::m_Country, &IV::put_Country, &IV::get_Country),
        V::Property("CountryCodeIsoAlpha2", 48, 3, Form::Text, &VR::m_CountryCodeIsoAlpha2,
                    &IV::put_CountryCodeIsoAlpha2, &IV::get_CountryCodeIsoAlpha2),
        V::Property("Price", 51, 12, kReportingScale, &VR::m_Price, &IV::put_Price, &IV::get_Price),
        V::Property("V4", 63, 1, Form::Flag, &VR::m_DirectMerchanting, &IV::put_DirectMerchanting,
                    &IV::get_DirectMerchanting),
        V::Property("V5", 64, 1, Form::Flag, &VR::m_IndirectMerchanting, &IV::put_IndirectMerchanting,
                    &IV::get_IndirectMerchanting),
        V::Plain(nullptr, 65, 1, Form::Reserved),
        V::Property("V6", 66, 1, Form::Flag, &VR::m_MerchantingGoodsNotSold, &IV::put_MerchantingGoodsNotSold,
                    &IV::get_MerchantingGoodsNotSold),
        V::Property("MerchantingGoodsDesignation", 67, 27, Form::Text, &VR::m_MerchantingGoodsDesignation,
                    &IV::put_MerchantingGoodsDesignation, &IV::get_MerchantingGoodsDesignation),
        V::Property("MerchantingGoodsChapter", 94, 2, Form::Number, &VR::m_MerchantingGoodsChapter,
                    &IV::put_MerchantingGoodsChapter, &IV::get_MerchantingGoodsChapter),
        V::Plain(nullptr, 96, 7, Form::Zeros),
        V::Property("MerchantingSalesDueDate", 103, 4, Form::Text, &VR::m_MerchantingSalesDueDate,
                    &IV::put_MerchantingSalesDueDate, &IV::get_MerchantingSalesDueDate),
        V::Property("MerchantingCountry", 107, 7, Form::Text, &VR::m_MerchantingCountry, &IV::put_MerchantingCountry,
                    &IV::get_MerchantingCountry),
        V::Property("MerchantingCountryCodeIsoAlpha2", 114, 3, Form::Text, &VR::m_MerchantingCountryCodeIsoAlpha2,
                    &IV::put_MerchantingCountryCodeIsoAlpha2, &IV::get_MerchantingCountryCodeIsoAlpha2),
        V::Property("MerchantingSellingPrice", 117, 12, kReportingScale, &VR::m_MerchantingSellingPrice,
                    &IV::put_MerchantingSellingPrice, &IV::get_MerchantingSellingPrice),
        V::Property("MerchantingInfo", 129, 40, Form::Text, &VR::m_MerchantingInfo, &IV::put_MerchantingInfo,
                    &IV::get_MerchantingInfo),
        V::Plain(nullptr, 169, 87, Form::Reserved),
    }};

    static_assert(records::TextsFitFieldText(kQRecord) && records::TextsFitFieldText(kTRecord) &&
                  records::TextsFitFieldText(kWRecord) && records::TextsFitFieldText(kVRecord));

    static_assert(records::CoversWithoutGaps(kQRecord, kShortLength));
    static_assert(records::CoversWithoutGaps(kTRecord, kTLength));
    static_assert(records::CoversWithoutGaps(kZRecord, kShortLength));
    static_assert(records::CoversWithoutGaps(kWRecord, kShortLength));
    static_assert(records::CoversWithoutGaps(kVRecord, kShortLength));
};

namespace {

using records::ReadExactly;
using records::WriteRecord;
using records::WritesToMemory;

// The fields that the records' own steps name.
constexpr const auto& kT27 = records::FieldOf(DtazvLayout::kTRecord, "T27");
constexpr const auto& kZ3 = records::FieldOf(DtazvLayout::kZRecord, "Z3");
constexpr const auto& kZ4 = records::FieldOf(DtazvLayout::kZRecord, "Z4");

// The class object of a reporting-record class: in-process servers only, so that a file being
// read never starts a server that the registry names for another context.
void GetFactory(CComPtr<IClassFactory>& factory, REFCLSID clsid) {
    if (!factory)
        VQCOM_THROW_IF_FAILED(::CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                                 reinterpret_cast<void**>(&factory)));
}

// Reads one reporting record into a new object of its class and appends it to the payment's
// collection, as a client appends it. A failure leaves the new record out of the collection.
template <class Collection, class IRecord, class Object, size_t N>
void ReadReportingRecord(Collection& collection, IClassFactory* factory,
                         const std::array<Field<IRecord, Object>, N>& fields, const uint8_t* bytes) {
    CComPtr<IRecord> record;
    VQCOM_THROW_IF_FAILED(factory->CreateInstance(nullptr, __uuidof(IRecord), reinterpret_cast<void**>(&record)));
    records::ReadFields(fields, bytes, record.p);
    VQCOM_THROW_IF_FAILED(collection.Add(record, -1));
}

size_t CountOf(const CTALDTAZVRecord::ReportingRecords& records) { return records.w.size() + records.v.size(); }

// The entries of a payment's collection (none when it was never asked for), seen without
// counted references.
template <class Collection>
const auto& ItemsOf(const typename CComInnerObject<Collection>::Ptr& collection) {
    static const typename Collection::Entries kNone;
    return collection ? collection->Items() : kNone;
}

// Whether every entry is an object that the module created; asks no object.
template <class Implementation, class Entries>
bool AllCreated(const Entries& entries) {
    return std::all_of(entries.begin(), entries.end(), [](const auto& entry) {
        return CreatedObjects<Implementation, std::remove_pointer_t<decltype(entry.Get())>>::Of(entry.Get()) != nullptr;
    });
}

// Whether all of a payment's reporting records are the module's own; asks each record.
bool AllOwnObjects(const CTALDTAZVRecord::ReportingRecords& records) {
    const auto own = [](const auto& record) { return IsOwnObject(record.p); };
    return std::all_of(records.w.begin(), records.w.end(), own) && std::all_of(records.v.begin(), records.v.end(), own);
}

}  // namespace

// ---- reading ----------------------------------------------------------------------------------

HRESULT CTALDTAZVFile::LoadFromStream(std::istream& stream) {
    // The class objects serve this one load only.
    FactoryRelease release{*this};

    // The room for the records that are not read in place in the stream's buffer.
    std::array<uint8_t, DtazvLayout::kTLength> room{};
    records::RecordInput input(stream);
    Reset();
    ReadQRecord(input.Start(room.data(), DtazvLayout::kShortLength));
    for (;;) {
        const uint8_t* record = input.Start(room.data(), DtazvLayout::kShortLength);
        switch (record[4]) {
            case 'Z':
                // Nothing may follow the trailer; the test for the end reads on, which may refill the
                // stream's buffer.
                if (record != room.data()) std::copy_n(record, DtazvLayout::kShortLength, room.data());
                if (!records::AtEnd(stream)) records::ThrowBadData();
                ReadZRecord(room.data());
                return S_OK;
            case 'U':
                throw vqCOM::Error(E_INVALIDARG, IDS_REPORTING_RECORDS_UNSUPPORTED, StringResourceModule(),
                                   VQCOM_LOCATION);
            case 'T': ReadTRecord(input.Continue(DtazvLayout::kTLength - DtazvLayout::kShortLength)); break;
            case 'V': ReadVRecord(record); break;
            case 'W': ReadWRecord(record); break;
            default: break;  // any other record is passed over
        }
    }
}

void CTALDTAZVFile::ReadQRecord(const uint8_t* bytes) {
    records::ReadFields(DtazvLayout::kQRecord, bytes, static_cast<ITALDTAZVFile*>(this));
}

void CTALDTAZVFile::ReadTRecord(const uint8_t* bytes) {
    CComPtr<ITALDTAZVRecord> record;
    VQCOM_THROW_IF_FAILED(RecordAdd(-1, &record));
    records::ReadFields(DtazvLayout::kTRecord, bytes, record.p);
    // The count of reporting records is only tested for digits; the records that follow count.
    const auto& count = kT27;
    ReadNumericField(bytes + count.offset, count.width, count.id);
}

void CTALDTAZVFile::ReadVRecord(const uint8_t* bytes) {
    if (m_records.empty()) return;  // before the first payment: passed over
    GetFactory(m_vFactory, CLSID_TALDTAZV_V_Record);
    ReadReportingRecord(m_records.back()->VCollection(), m_vFactory, DtazvLayout::kVRecord, bytes);
}

void CTALDTAZVFile::ReadWRecord(const uint8_t* bytes) {
    if (m_records.empty()) return;
    GetFactory(m_wFactory, CLSID_TALDTAZV_W_Record);
    ReadReportingRecord(m_records.back()->WCollection(), m_wFactory, DtazvLayout::kWRecord, bytes);
}

void CTALDTAZVFile::ReadZRecord(const uint8_t* bytes) {
    records::ReadFields(DtazvLayout::kZRecord, bytes, static_cast<ITALDTAZVFile*>(this));
    const auto& sumField = kZ3;
    const auto& countField = kZ4;
    CComBSTR sum;
    VQCOM_THROW_IF_FAILED(get_AmountCheckSum(&sum));
    const vqCOM::BString readSum = FieldText16(bytes + sumField.offset, sumField.width, false).Copy();
    if (readSum.CompareNoCase(vqCOM::BString(sum.m_str, true)) != 0)
        RefuseField(sumField.id, bytes + sumField.offset, sumField.width);
    const uint64_t count = ReadNumericField(bytes + countField.offset, countField.width, countField.id);
    if (count != m_records.size()) RefuseField(countField.id, bytes + countField.offset, countField.width);
}

// ---- writing ----------------------------------------------------------------------------------

HRESULT CTALDTAZVFile::SaveToStream(std::ostream& stream) {
    // Client code can run during the save: the getters of a client's reporting records, a client
    // stream's Write. Whatever it changes, what is written is the file as it stood when the save
    // began: the payments and their reporting records are held by counted references, and the
    // records that the module forms from its own values (T and Z) are formed before the first
    // call. The module's own reporting records on a memory stream run no client code: then each
    // T record is formed as it is written, which spares a buffer as large as the T records.
    std::array<uint8_t, DtazvLayout::kShortLength> qRecord;
    FormQRecord(qRecord.data());
    const auto payments = m_records.Snapshot();
    if (SaveWithoutClientCode(stream, payments, qRecord.data())) return S_OK;
    std::vector<CTALDTAZVRecord::ReportingRecords> reportingRecords;
    reportingRecords.reserve(payments.size());
    bool clientCodeRuns = !WritesToMemory(stream);
    for (const auto& payment : payments) {
        reportingRecords.push_back(payment->SnapshotReportingRecords());
        if (!clientCodeRuns) clientCodeRuns = !AllOwnObjects(reportingRecords.back());
    }
    std::unique_ptr<uint8_t[]> tRecords;
    if (clientCodeRuns) {
        // Every byte of each T record is formed (the fields cover the record), so the buffer is
        // not filled with zeros first.
        tRecords = std::make_unique_for_overwrite<uint8_t[]>(payments.size() * DtazvLayout::kTLength);
        for (size_t index = 0; index < payments.size(); ++index)
            FormTRecord(*payments[index], CountOf(reportingRecords[index]),
                        tRecords.get() + index * DtazvLayout::kTLength);
    }
    std::array<uint8_t, DtazvLayout::kShortLength> zRecord;
    FormZRecord(payments.size(), zRecord.data());

    WriteRecord(stream, qRecord.data(), qRecord.size());
    std::array<uint8_t, DtazvLayout::kTLength> tRecord;
    for (size_t index = 0; index < payments.size(); ++index) {
        const uint8_t* formed = tRecords ? tRecords.get() + index * DtazvLayout::kTLength : tRecord.data();
        if (!tRecords) FormTRecord(*payments[index], CountOf(reportingRecords[index]), tRecord.data());
        WriteRecord(stream, formed, DtazvLayout::kTLength);
        for (const auto& record : reportingRecords[index].w) WriteWRecord(record, !clientCodeRuns, stream);
        for (const auto& record : reportingRecords[index].v) WriteVRecord(record, !clientCodeRuns, stream);
    }
    WriteRecord(stream, zRecord.data(), zRecord.size());
    return S_OK;
}

bool CTALDTAZVFile::SaveWithoutClientCode(std::ostream& stream, const std::vector<CComPtr<Record>>& payments,
                                          const uint8_t* qRecord) {
    using WRecords = CTALDTAZV_W_Records;
    using VRecords = CTALDTAZV_V_Records;
    const auto paymentOf = [](const CComPtr<Record>& payment) -> const CTALDTAZVRecord& { return *payment.p; };
    if (!WritesToMemory(stream)) return false;
    // The file's size comes with the walk: the memory stream makes room for it at once.
    uint64_t size = 2 * DtazvLayout::kShortLength + payments.size() * DtazvLayout::kTLength;
    for (const auto& payment : payments) {
        const auto& wRecords = ItemsOf<WRecords>(paymentOf(payment).m_W);
        const auto& vRecords = ItemsOf<VRecords>(paymentOf(payment).m_V);
        if (!AllCreated<CTALDTAZV_W_Record>(wRecords) || !AllCreated<CTALDTAZV_V_Record>(vRecords)) return false;
        size += (wRecords.size() + vRecords.size()) * DtazvLayout::kShortLength;
    }
    records::ReserveRoom(stream, size);
    // Nothing but the module's own code runs now: the lists stay as they are, so they are walked
    // without counted references, each record formed as it is written, the reporting records from
    // their members. The records are formed in the order of the other way, so a refusal is the same.
    std::array<uint8_t, DtazvLayout::kShortLength> zRecord;
    FormZRecord(payments.size(), zRecord.data());
    WriteRecord(stream, qRecord, DtazvLayout::kShortLength);
    vqCOM::StreamBuf* const buffer = records::OwnStreamBuffer(stream);
    for (const auto& entry : payments) {
        const CTALDTAZVRecord& payment = paymentOf(entry);
        const auto& wRecords = ItemsOf<WRecords>(payment.m_W);
        const auto& vRecords = ItemsOf<VRecords>(payment.m_V);
        records::FormAndWrite<DtazvLayout::kTLength>(stream, buffer, [&](uint8_t* bytes) {
            FormTRecord(payment, wRecords.size() + vRecords.size(), bytes);
            return size_t{DtazvLayout::kTLength};
        });
        for (const auto& record : wRecords) {
            const auto* w = CreatedObjects<CTALDTAZV_W_Record, ITALDTAZV_W_Record>::Of(record.Get());
            records::FormAndWrite<DtazvLayout::kShortLength>(stream, buffer, [w](uint8_t* bytes) {
                records::WriteFields(DtazvLayout::kWRecord, bytes, records::StoredValues<CTALDTAZV_W_Record>{*w});
                return size_t{DtazvLayout::kShortLength};
            });
        }
        for (const auto& record : vRecords) {
            const auto* v = CreatedObjects<CTALDTAZV_V_Record, ITALDTAZV_V_Record>::Of(record.Get());
            records::FormAndWrite<DtazvLayout::kShortLength>(stream, buffer, [v](uint8_t* bytes) {
                records::WriteFields(DtazvLayout::kVRecord, bytes, records::StoredValues<CTALDTAZV_V_Record>{*v});
                return size_t{DtazvLayout::kShortLength};
            });
        }
    }
    WriteRecord(stream, zRecord.data(), zRecord.size());
    return true;
}

void CTALDTAZVFile::FormQRecord(uint8_t* bytes) const {
    records::WriteFields(DtazvLayout::kQRecord, bytes, records::StoredValues<CTALDTAZVFile>{*this});
}

void CTALDTAZVFile::FormTRecord(const CTALDTAZVRecord& payment, size_t reportingRecords, uint8_t* bytes) const {
    records::WriteFields(DtazvLayout::kTRecord, bytes, records::StoredValues<CTALDTAZVRecord>{payment});
    WriteNumberField(bytes + kT27.offset, kT27.width, static_cast<int64_t>(reportingRecords));
}

namespace {

// Composes a reporting record: an object the module created from its members, which is what its
// getters hand out (they run no client code), so that no text is copied for the record; any other
// through its getters.
template <class Implementation, class Interface, size_t N>
void FormReportingRecord(const std::array<Field<Interface, Implementation>, N>& fields, Interface* reportingRecord,
                         bool ownObject, uint8_t* bytes) {
    const Implementation* stored = ownObject ? CreatedObjects<Implementation, Interface>::Of(reportingRecord) : nullptr;
    if (stored != nullptr)
        records::WriteFields(fields, bytes, records::StoredValues<Implementation>{*stored});
    else
        records::WriteFields(fields, bytes, records::GetterValues<Interface, Implementation>{reportingRecord});
}

}  // namespace

void CTALDTAZVFile::WriteWRecord(ITALDTAZV_W_Record* reportingRecord, bool ownObject, std::ostream& stream) {
    std::array<uint8_t, DtazvLayout::kShortLength> record;
    FormReportingRecord(DtazvLayout::kWRecord, reportingRecord, ownObject, record.data());
    WriteRecord(stream, record.data(), record.size());
}

void CTALDTAZVFile::WriteVRecord(ITALDTAZV_V_Record* reportingRecord, bool ownObject, std::ostream& stream) {
    std::array<uint8_t, DtazvLayout::kShortLength> record;
    FormReportingRecord(DtazvLayout::kVRecord, reportingRecord, ownObject, record.data());
    WriteRecord(stream, record.data(), record.size());
}

void CTALDTAZVFile::FormZRecord(size_t count, uint8_t* bytes) {
    records::WriteFields(DtazvLayout::kZRecord, bytes, records::StoredValues<CTALDTAZVFile>{*this});
    CComBSTR sum;
    VQCOM_THROW_IF_FAILED(get_AmountCheckSum(&sum));
    WriteNumericField(bytes + kZ3.offset, kZ3.width, vqCOM::BString(sum.m_str, true));
    WriteNumberField(bytes + kZ4.offset, kZ4.width, static_cast<int64_t>(count));
}
