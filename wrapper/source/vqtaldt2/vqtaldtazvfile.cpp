// CTALDTAZVFile: the header properties, the record list and the amount check sum. The reader and
// writer are in vqtaldtazvformat.cpp.
#include "vqtaldtazvfile.h"

#include <stdexcept>
#include <string>

#include "dtaushelper.h"
#include "listmethods.h"
#include "vqcomdate.h"
#include "vqtaldtazvproperty.h"

namespace {

using dtazv::Flag;
using dtazv::NumericText;
using dtazv::Range;
using dtazv::Text;
using dtazv::Unchecked;

// The check of each header property: Q field id, then its limits.
constexpr NumericText kFirstBankCode{"Q3", 8, 8};
// One to ten digits, ten being the width of Q4. Reset leaves the number empty all the same,
// because it does not go through this check.
constexpr NumericText kMyNumber{"Q4", 1, 10};
// Up to 4 lines of 35 characters, which together fill the 140 bytes of Q5.
constexpr Text kMyAddress{"Q5", 1, 35, 4};
// 99 is the largest value that the two digits of Q7 hold; the same goes for Q10.
constexpr Range kDailySerialNumber{"Q7", 0, 99};
constexpr Flag kForwardingToAuthority{"Q9"};
constexpr Range kTerritoryId{"Q10", 0, 99};
constexpr NumericText kCompanyId{"Q11", 0, 8};

// The width of the Z record's check sum.
constexpr int32_t kCheckSumDigits = 15;

// Reading needs no access to the file object, so a constant is enough. The setters use the member
// Put instead, which has to reach MarkChanged.
constexpr tal::Getter<&CLSID_TALDTAZVFile> Get{};

}  // namespace

CTALDTAZVFile::CTALDTAZVFile() { Reset(); }

// Reset can throw, since it assigns strings and reads the clock; an exception that left the
// destructor would end the process.
CTALDTAZVFile::~CTALDTAZVFile() {
    try {
        Reset();
    } catch (...) {
    }
}

// Assigns the members directly instead of calling the setters. LoadFromStream runs it before the Q
// record is read, so nothing of the earlier content mixes with the loaded file.
void CTALDTAZVFile::Reset() {
    m_CompanyId = "00999995";
    m_FirstBankCode = "00000000";
    m_DailySerialNumber = 0;
    // The moment of the reset, so a new file carries its construction time until put_CreationDate
    // or a loaded Q6 replaces it.
    m_CreationDate = vqCOM::Date(vqCOM::Date::kNow);
    m_ExecutionDate = 0.0;
    m_ForwardingToAuthority = VARIANT_FALSE;
    m_MyAddress.Free();
    m_MyNumber.Free();
    m_TerritoryId = 0;
    m_records.Clear();
}

// Hands MarkChanged to tal::PutProperty as the step for an accepted value. The template is defined
// in this source file, so other sources cannot instantiate it.
template <class Rule, class Value, class Field>
HRESULT CTALDTAZVFile::Put(const Rule& rule, Value value, Field& field) {
    return tal::PutProperty(CLSID_TALDTAZVFile, rule, value, field, [this] { MarkChanged(); });
}

// The Q table names these setters as its way in, so the reader applies the same rules as a client
// call, and a changed rule changes which files load.
STDMETHODIMP CTALDTAZVFile::put_FirstBankCode(BSTR value) { return Put(kFirstBankCode, value, m_FirstBankCode); }
STDMETHODIMP CTALDTAZVFile::get_FirstBankCode(BSTR* value) { return Get(m_FirstBankCode, value); }
STDMETHODIMP CTALDTAZVFile::put_MyNumber(BSTR value) { return Put(kMyNumber, value, m_MyNumber); }
STDMETHODIMP CTALDTAZVFile::get_MyNumber(BSTR* value) { return Get(m_MyNumber, value); }
STDMETHODIMP CTALDTAZVFile::put_MyAddress(BSTR value) { return Put(kMyAddress, value, m_MyAddress); }
STDMETHODIMP CTALDTAZVFile::get_MyAddress(BSTR* value) { return Get(m_MyAddress, value); }
STDMETHODIMP CTALDTAZVFile::put_CreationDate(DATE value) { return Put(Unchecked{}, value, m_CreationDate); }
STDMETHODIMP CTALDTAZVFile::get_CreationDate(DATE* value) { return Get(m_CreationDate, value); }
STDMETHODIMP CTALDTAZVFile::put_DailySerialNumber(LONG value) {
    return Put(kDailySerialNumber, value, m_DailySerialNumber);
}
STDMETHODIMP CTALDTAZVFile::get_DailySerialNumber(LONG* value) { return Get(m_DailySerialNumber, value); }
// Payments already in the list keep their own date; only those that RecordAdd creates afterwards
// start with the new one.
STDMETHODIMP CTALDTAZVFile::put_ExecutionDate(DATE value) { return Put(Unchecked{}, value, m_ExecutionDate); }
STDMETHODIMP CTALDTAZVFile::get_ExecutionDate(DATE* value) { return Get(m_ExecutionDate, value); }
STDMETHODIMP CTALDTAZVFile::put_ForwardingToAuthority(VARIANT_BOOL value) {
    return Put(kForwardingToAuthority, value, m_ForwardingToAuthority);
}
STDMETHODIMP CTALDTAZVFile::get_ForwardingToAuthority(VARIANT_BOOL* value) {
    return Get(m_ForwardingToAuthority, value);
}
STDMETHODIMP CTALDTAZVFile::put_TerritoryId(LONG value) { return Put(kTerritoryId, value, m_TerritoryId); }
STDMETHODIMP CTALDTAZVFile::get_TerritoryId(LONG* value) { return Get(m_TerritoryId, value); }
STDMETHODIMP CTALDTAZVFile::put_CompanyId(BSTR value) { return Put(kCompanyId, value, m_CompanyId); }
STDMETHODIMP CTALDTAZVFile::get_CompanyId(BSTR* value) { return Get(m_CompanyId, value); }

// ---- the record list ----------------------------------------------------------------------------

STDMETHODIMP CTALDTAZVFile::get__NewEnum(IUnknown** enumerator) {
    return listmethods::NewEnum(CLSID_TALDTAZVFile, m_records, enumerator);
}
STDMETHODIMP CTALDTAZVFile::get_RecordCount(LONG* count) { return listmethods::Count(m_records, count); }
STDMETHODIMP CTALDTAZVFile::get_RecordItem(LONG index, ITALDTAZVRecord** record) {
    return listmethods::Item(CLSID_TALDTAZVFile, m_records, index, record, listmethods::ItemOnFailure::kNull);
}

// An index of -1 appends, as ReadTRecord relies on: the V and W records that follow go to
// m_records.back(). The position is determined first, so a refused index creates no record. Insert
// takes over the created pointer, hence the result is taken from the list's entry, with a
// reference of its own for the caller. If anything throws before that, the caller's pointer stays
// null.
STDMETHODIMP CTALDTAZVFile::RecordAdd(LONG beforeIndex,
                                      ITALDTAZVRecord** record){VQCOM_TRY{if (!record) return E_POINTER;
*record = nullptr;
const size_t position = m_records.InsertPosition(beforeIndex);
Record::Ptr created = Record::Create(GetUnknown());
// Plain copies: the record keeps its values when the file's fields change later.
created->m_ExecutionDate = m_ExecutionDate;
created->m_MyBankCode = m_FirstBankCode;
created->m_owner = this;
Record* added = m_records.Insert(position, std::move(created)).get();
added->AddRef();
*record = added;
return S_OK;
}
VQCOM_CATCH(CLSID_TALDTAZVFile)
}

STDMETHODIMP CTALDTAZVFile::RecordRemove(LONG index) {
    return listmethods::Remove(CLSID_TALDTAZVFile, m_records, index);
}
STDMETHODIMP CTALDTAZVFile::RecordClear() { return listmethods::Clear(CLSID_TALDTAZVFile, m_records); }

// ---- the amount check sum ---------------------------------------------------------------------

vqCOM::BString CTALDTAZVFile::CheckSum() const {
    // Truncating each amount before adding matters: two payments of 12.99 (129900 each) give 12 +
    // 12 = 24, whereas truncating their total of 25.98 would give 25.
    int64_t sum = 0;
    for (const Record::Ptr& record : m_records) {
        // Whole currency units, the fraction dropped per record (C++ division truncates toward 0).
        if (__builtin_add_overflow(sum, record->m_Amount.int64 / 10000, &sum))
            throw std::overflow_error("amount check sum beyond 64 bits");
    }
    vqCOM::BString text(std::to_string(sum).c_str());
    // A sum of 24 has two characters and gets 13 zeros. The difference is taken in signed
    // arithmetic because a sum longer than 15 characters makes it negative.
    PadLeftZeros(text, kCheckSumDigits - static_cast<int32_t>(text.Length()));
    return text;
}

// A sum that leaves the signed 64-bit range fails with E_FAIL, as every amount overflow does.
STDMETHODIMP CTALDTAZVFile::get_AmountCheckSum(BSTR* checkSum) {
    // FormZRecord writes this text into Z3 and ReadZRecord compares Z3 with it, so a change to
    // rounding or padding makes files saved earlier fail to load. The result is cleared before the
    // sum is computed, so an overflow leaves null; on success Detach passes the string to the
    // caller, who frees it.
    VQCOM_TRY {
        if (!checkSum) return E_POINTER;
        *checkSum = nullptr;
        *checkSum = CheckSum().Detach();
        return S_OK;
    }
    VQCOM_CATCH(CLSID_TALDTAZVFile)
}
