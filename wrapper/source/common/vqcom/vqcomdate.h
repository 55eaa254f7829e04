// vqCOM::Date: a point in time as an OLE Automation DATE, read from fixed-width digit text by a
// picture of the letters Y, M, D, H, S ("DDMMYY", "YYMMDD") and formatted back by the OLE
// Automation format function ("ddmmyy").
#pragma once

#include "vqcombstring.h"

#include <windows.h>

namespace vqCOM {

class Date {
public:
    enum Kind { kZero = 0, kNow = 1 };

    // kind 0: the zero date (30 December 1899); kind 1: the current local time; any other kind
    // gives the zero date.
    explicit Date(int kind = kZero);
    // The DATE converted from the system time; a system time the conversion refuses gives the
    // zero date.
    explicit Date(const SYSTEMTIME& time);
    // A date holding the DATE value unchanged.
    static Date FromDATE(DATE value) noexcept;

    // Replaces the value by the converted system time; a refused system time keeps the value.
    Date& operator=(const SYSTEMTIME& time);

    operator DATE() const noexcept { return m_date; }  // NOLINT: the value crosses interfaces as DATE

    // The text of the OLE Automation format function for the picture (NULL counts as empty);
    // its failure is thrown with its HRESULT.
    BString Format(const BString& picture, int firstDayOfWeek) const;
    // Replaces the value by the date the text spells by the picture (at most 49 characters,
    // case-insensitive). A non-digit under D, H, M, S or Y throws E_INVALIDARG and keeps the
    // value; fields the conversion refuses keep the value too.
    Date& Parse(LPCOLESTR text, LPCOLESTR picture);
    // Parse, telling whether the fields formed a date the conversion accepts (false: value kept).
    bool TryParse(LPCOLESTR text, LPCOLESTR picture);
    Date& ParseDate(LPCOLESTR text) { return Parse(text, u"YYYYMMDD"); }
    Date& ParseDateTime(LPCOLESTR text) { return Parse(text, u"YYYYMMDDHHMMSS"); }
    // That day at 00:00:00; false (value kept) when the conversion refuses it.
    bool SetDate(WORD year, WORD month, WORD day);

    WORD GetYear() const;
    WORD GetMonth() const;
    WORD GetDay() const;
    WORD GetHour() const;
    WORD GetMinute() const;
    WORD GetSecond() const;
    // 1 for Monday to 6 for Saturday, 7 for Sunday.
    int GetDayOfWeek() const;
    SYSTEMTIME& GetSystemTime(SYSTEMTIME& time) const;

private:
    DATE m_date = 0.0;
};

}  // namespace vqCOM
