// vqCOM::Date: parsing by picture and formatting of OLE Automation dates.
#include "vqcomdate.h"

#include "vqcomexception.h"

namespace vqCOM {
namespace {

constexpr size_t kPictureUnits = 50;  // 49 characters and the terminator

bool IsDigit(OLECHAR unit) { return unit >= u'0' && unit <= u'9'; }

// Whether an M of the picture counts as month or minute: decided by the last D, Y (date) or
// H, S (time) before it; before any of them the digit is checked but not used.
enum class MMode { kUndecided, kDate, kTime };

// The fields of a DATE by the OLE Automation conversion; all 0 when the conversion refuses it.
SYSTEMTIME FieldsOf(DATE value) {
    SYSTEMTIME time{};
    VariantTimeToSystemTime(value, &time);
    return time;
}

}  // namespace

Date::Date(int kind) {
    if (kind != kNow) return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    *this = now;
}

Date::Date(const SYSTEMTIME& time) { *this = time; }

Date Date::FromDATE(DATE value) noexcept {
    Date date;
    date.m_date = value;
    return date;
}

Date& Date::operator=(const SYSTEMTIME& time) {
    SYSTEMTIME copy = time;
    DOUBLE converted = 0;
    if (SystemTimeToVariantTime(&copy, &converted)) m_date = converted;
    return *this;
}

BString Date::Format(const BString& picture, int firstDayOfWeek) const {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DATE;
    value.date = m_date;
    BSTR text = nullptr;
    VQCOM_THROW_IF_FAILED(VarFormat(&value, const_cast<LPOLESTR>(picture.c_str()), firstDayOfWeek, 0, 0, &text));
    return BString(text, false);
}

Date& Date::Parse(LPCOLESTR text, LPCOLESTR picture) {
    TryParse(text, picture);
    return *this;
}

bool Date::TryParse(LPCOLESTR text, LPCOLESTR picture) {
    OLECHAR upper[kPictureUnits] = {};
    for (size_t i = 0; i + 1 < kPictureUnits && picture[i] != 0; ++i) {
        const OLECHAR unit = picture[i];
        upper[i] = unit >= u'a' && unit <= u'z' ? static_cast<OLECHAR>(unit - 32) : unit;
    }

    SYSTEMTIME time{};
    MMode mode = MMode::kUndecided;
    for (size_t i = 0; upper[i] != 0 && text[i] != 0; ++i) {
        const OLECHAR field = upper[i];
        const bool isField = field == u'D' || field == u'H' || field == u'M' || field == u'S' || field == u'Y';
        if (!isField) continue;  // separators of the picture skip their text unit unchecked
        if (!IsDigit(text[i])) throw Exception(E_INVALIDARG, VQCOM_LOCATION);
        const WORD digit = static_cast<WORD>(text[i] - u'0');
        auto push = [digit](WORD& target) { target = static_cast<WORD>(target * 10 + digit); };
        switch (field) {
            case u'D':
                push(time.wDay);
                mode = MMode::kDate;
                break;
            case u'Y':
                push(time.wYear);
                mode = MMode::kDate;
                break;
            case u'H':
                push(time.wHour);
                mode = MMode::kTime;
                break;
            case u'S':
                push(time.wSecond);
                mode = MMode::kTime;
                break;
            default:
                if (mode == MMode::kDate) push(time.wMonth);
                if (mode == MMode::kTime) push(time.wMinute);
                break;
        }
    }
    // A refused conversion leaves the value as it was.
    DOUBLE converted = 0;
    if (!SystemTimeToVariantTime(&time, &converted)) return false;
    m_date = converted;
    return true;
}

bool Date::SetDate(WORD year, WORD month, WORD day) {
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    DOUBLE converted = 0;
    if (!SystemTimeToVariantTime(&time, &converted)) return false;
    m_date = converted;
    return true;
}

SYSTEMTIME& Date::GetSystemTime(SYSTEMTIME& time) const { return time = FieldsOf(m_date); }

WORD Date::GetYear() const { return FieldsOf(m_date).wYear; }
WORD Date::GetMonth() const { return FieldsOf(m_date).wMonth; }
WORD Date::GetDay() const { return FieldsOf(m_date).wDay; }
WORD Date::GetHour() const { return FieldsOf(m_date).wHour; }
WORD Date::GetMinute() const { return FieldsOf(m_date).wMinute; }
WORD Date::GetSecond() const { return FieldsOf(m_date).wSecond; }

int Date::GetDayOfWeek() const {
    const int day = FieldsOf(m_date).wDayOfWeek;  // 0 is Sunday
    return day == 0 ? 7 : day;
}

}  // namespace vqCOM
