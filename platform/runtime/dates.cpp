// DATE conversions (SystemTimeToVariantTime, VariantTimeToSystemTime), the text form of a
// DATE, and VarFormat for date pictures such as "ddmmyy" and "yyyymmdd".
//
// DATE 0.0 is 30 December 1899 00:00; the whole part counts days, the fraction is the time of
// day, and for dates before 1899 the fraction still counts forward from midnight (-1.25 is
// 29 December 1899 06:00).
#include "datetext.h"
#include "exactnumber.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts between DATE values, calendar fields and text. Values from callers enter through
// SplitDate, which checks the range, rounds to whole seconds and fills a SYSTEMTIME; DateToText,
// VariantTimeToSystemTime and VarFormat build on that result and report an error when it refuses.
// The other direction, SystemTimeToVariantTime, validates the fields itself and composes the
// number. Both directions count days from 1970 in the calendar helpers and shift by this constant
// to the DATE origin. The code keeps no state between calls.
constexpr LONGLONG kDaysFrom1970To1899 = -25569;  // 30 December 1899 counted from 1 January 1970

// Days since 1 January 1970 of a date in the proleptic Gregorian calendar.
LONGLONG DaysFromCivil(LONGLONG year, unsigned month, unsigned day) {
    // January and February are counted with the previous year, so a year starts in March and the
    // leap day falls at its very end.
    year -= month <= 2;
    LONGLONG era = (year >= 0 ? year : year - 399) / 400;
    unsigned yearOfEra = unsigned(year - era * 400);
    // Days before the month, with March as month 0: April gives (153 * 1 + 2) / 5 = 31. For month
    // 3 and later the -3 wraps in unsigned arithmetic and still yields the right index.
    unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days. 1 January 1970 has era 4 and day of era 135080, so
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + LONGLONG(dayOfEra) - 719468;
}

// The inverse of DaysFromCivil, using the same eras and years that start in March.
void CivilFromDays(LONGLONG days, LONGLONG& year, unsigned& month, unsigned& day) {
    days += 719468;
    // Division truncates toward zero, so negative days are moved down first to get the floor;
    // dayOfEra then stays within 0 to 146096.
    LONGLONG era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned dayOfEra = unsigned(days - era * 146097);
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, while 146000 would give 400.
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Index 10 is January and 11 is February; both belong to the next calendar year, which the
    // following line adds back.
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = LONGLONG(yearOfEra) + era * 400 + (month <= 2);
}

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table unchecked.
unsigned DaysInMonth(unsigned year, unsigned month) {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The one rule for two-digit years, applied everywhere: 0-79 are 2000-2079, 80-99 are 1980-1999
// (the bank formats write two-digit years).
unsigned FullYear(unsigned year) {
    if (year < 80) return year + 2000;
    if (year < 100) return year + 1900;
    return year;
}

// The broken-down form of a DATE, rounded to the second; false outside the DATE range.
bool SplitDate(DATE value, SYSTEMTIME& out) {
    // Written as a negated range test so that NaN, for which each comparison is false, is refused
    // as well.
    if (!(value >= vqrt::kMinimumDate && value < vqrt::kMaximumDate)) return false;
    double whole = std::trunc(value);
    LONGLONG days = LONGLONG(whole);
    // The fraction's sign is dropped because it counts forward from midnight: -1.25 splits into
    // day -1 and 0.25 * 86400 = 21600 seconds, 06:00.
    LONGLONG seconds = std::llround(std::fabs(value - whole) * 86400.0);
    if (seconds >= 86400) {  // rounding reached the next midnight
        seconds -= 86400;
        ++days;
    }
    LONGLONG year;
    unsigned month, day;
    CivilFromDays(days + kDaysFrom1970To1899, year, month, day);
    // A value in the last half second of 31 December 9999 passes the range test but rounds up to 1
    // January 10000.
    if (year > 9999) return false;
    out.wYear = WORD(year);
    out.wMonth = WORD(month);
    out.wDay = WORD(day);
    // 30 December 1899 was a Saturday; Sunday is 0.
    out.wDayOfWeek = WORD(((days % 7) + 7 + 6) % 7);
    out.wHour = WORD(seconds / 3600);
    out.wMinute = WORD(seconds / 60 % 60);
    out.wSecond = WORD(seconds % 60);
    out.wMilliseconds = 0;
    return true;
}

// The width is a minimum, padded with zeros: 7 with width 2 gives "07", while 123 keeps its three
// digits.
std::u16string Digits(unsigned value, int width) {
    char text[16];
    std::snprintf(text, sizeof(text), "%0*u", width, value);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string Widen(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
// Indexed by wDayOfWeek, so Sunday must stay first.
constexpr const char* kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

enum class Token { None, Day, Month, Year, Hour, Minute, Second, Literal };

OLECHAR Lower(OLECHAR c) { return c >= u'A' && c <= u'Z' ? OLECHAR(c + 32) : c; }

// Formats by the picture language of VarFormat: d dd ddd dddd, m mm mmm mmmm (minutes right
// after an hour or right before seconds), y (day of the year) yy yyyy, h hh, n nn, s ss;
// "quoted" text and \x are literal, so is every other character.
std::u16string FormatDate(const SYSTEMTIME& time, DATE value, const OLECHAR* picture) {
    // One element of the picture: count is the length of the letter run, and literal is filled for
    // Literal pieces only.
    struct Piece {
        Token token;
        int count;
        std::u16string literal;
    };
    // The picture is split into pieces before anything is written, because the meaning of an m can
    // depend on a piece that follows it.
    std::vector<Piece> pieces;
    for (size_t i = 0; picture[i];) {
        OLECHAR c = Lower(picture[i]);
        if (picture[i] == u'"') {
            // A quote that is never closed takes the rest of the picture as literal text, and the
            // index then stops on the terminator.
            size_t end = i + 1;
            while (picture[end] && picture[end] != u'"') ++end;
            pieces.push_back({Token::Literal, 0, std::u16string(picture + i + 1, end - i - 1)});
            i = picture[end] ? end + 1 : end;
            continue;
        }
        // A backslash at the very end has nothing to escape and falls through to become a literal
        // itself.
        if (picture[i] == u'\\' && picture[i + 1]) {
            pieces.push_back({Token::Literal, 0, std::u16string(1, picture[i + 1])});
            i += 2;
            continue;
        }
        Token token = c == u'd'   ? Token::Day
                      : c == u'm' ? Token::Month
                      : c == u'y' ? Token::Year
                      : c == u'h' ? Token::Hour
                      : c == u'n' ? Token::Minute
                      : c == u's' ? Token::Second
                                  : Token::None;
        if (token == Token::None) {
            pieces.push_back({Token::Literal, 0, std::u16string(1, picture[i])});
            ++i;
            continue;
        }
        int count = 0;
        // Upper and lower case count as one run, so "Dd" equals "dd". The terminator ends the
        // loop, as c is a letter here.
        while (Lower(picture[i]) == c) {
            ++count;
            ++i;
        }
        pieces.push_back({token, count, {}});
    }
    // An m right after an hour or right before seconds means minutes.
    Token previous = Token::None;
    // Literals are skipped on both sides, so the colons in "hh:mm:ss" do not hide the neighbours.
    // In "dd.mm.yy hh:mm" the first mm follows a day and stays a month, the second becomes
    // minutes. Runs of three or more name a month and are left alone.
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].token == Token::Literal) continue;
        if (pieces[i].token == Token::Month && pieces[i].count <= 2) {
            Token next = Token::None;
            for (size_t j = i + 1; j < pieces.size(); ++j)
                if (pieces[j].token != Token::Literal) {
                    next = pieces[j].token;
                    break;
                }
            if (previous == Token::Hour || next == Token::Second) pieces[i].token = Token::Minute;
        }
        // Records the token after any change, so an m following converted minutes is not taken as
        // following the hour.
        previous = pieces[i].token;
    }
    std::u16string out;
    for (const auto& piece : pieces) {
        switch (piece.token) {
            case Token::Literal: out += piece.literal; break;
            case Token::Day:
                // One or two letters give the number, three the first three letters of the English
                // name, and longer runs the full name.
                if (piece.count <= 2)
                    out += Digits(time.wDay, piece.count);
                else
                    out += piece.count == 3 ? Widen(kDayNames[time.wDayOfWeek]).substr(0, 3)
                                            : Widen(kDayNames[time.wDayOfWeek]);
                break;
            case Token::Month:
                if (piece.count <= 2)
                    out += Digits(time.wMonth, piece.count);
                else
                    out += piece.count == 3 ? Widen(kMonthNames[time.wMonth - 1]).substr(0, 3)
                                            : Widen(kMonthNames[time.wMonth - 1]);
                break;
            case Token::Year:
                if (piece.count == 1) {
                    LONGLONG dayOfYear =
                        LONGLONG(std::floor(value)) - (DaysFromCivil(time.wYear, 1, 1) - kDaysFrom1970To1899) + 1;
                    out += Digits(unsigned(dayOfYear), 1);
                } else {
                    // For 2027, yy gives "27"; three or more letters give at least four digits, so
                    // the year 100 appears as "0100".
                    out += piece.count == 2 ? Digits(time.wYear % 100, 2) : Digits(time.wYear, 4);
                }
                break;
            // Hours are on the 24-hour clock, and runs longer than two letters print like two.
            case Token::Hour: out += Digits(time.wHour, piece.count > 1 ? 2 : 1); break;
            case Token::Minute: out += Digits(time.wMinute, piece.count > 1 ? 2 : 1); break;
            case Token::Second: out += Digits(time.wSecond, piece.count > 1 ? 2 : 1); break;
            // Not reached: the parser stores unrecognised characters as Literal.
            case Token::None: break;
        }
    }
    return out;
}

}  // namespace

namespace vqrt {

// On overflow `out` is left as it was.
HRESULT DateToText(DATE value, LCID lcid, std::u16string& out) {
    SYSTEMTIME time;
    if (!SplitDate(value, time)) return DISP_E_OVERFLOW;
    bool german = NotationOf(lcid).german;
    bool hasDate = std::trunc(value) != 0.0;
    bool hasTime = time.wHour || time.wMinute || time.wSecond;
    out.clear();
    if (hasDate)
        out = german ? Digits(time.wDay, 2) + u"." + Digits(time.wMonth, 2) + u"." + Digits(time.wYear, 4)
                     : Digits(time.wMonth, 1) + u"/" + Digits(time.wDay, 1) + u"/" + Digits(time.wYear, 4);
    // Without a date the time is written even at midnight, so DATE 0.0 gives "00:00:00" or
    // "12:00:00 AM" and not an empty text.
    if (hasTime || !hasDate) {
        if (hasDate) out += u" ";
        if (german) {
            out += Digits(time.wHour, 2) + u":" + Digits(time.wMinute, 2) + u":" + Digits(time.wSecond, 2);
        } else {
            // Hours 0 and 12 both show as 12, told apart by AM and PM; 13 becomes 1 PM.
            unsigned hour12 = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
            out += Digits(hour12, 1) + u":" + Digits(time.wMinute, 2) + u":" + Digits(time.wSecond, 2) +
                   (time.wHour < 12 ? u" AM" : u" PM");
        }
    }
    return S_OK;
}

}  // namespace vqrt

STDAPI_(INT) SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime) {
    if (!lpSystemTime || !pvtime) return FALSE;
    const SYSTEMTIME& t = *lpSystemTime;
    // Years are completed before validation, so 0 to 99 never reach the calendar code and 100 is
    // the earliest year. The day of the week and the milliseconds are ignored.
    unsigned year = FullYear(t.wYear);
    // The month tests must come before DaysInMonth, which relies on them for its table index.
    if (year > 9999 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wDay > DaysInMonth(year, t.wMonth) ||
        t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59)
        return FALSE;
    LONGLONG days = DaysFromCivil(year, t.wMonth, t.wDay) - kDaysFrom1970To1899;
    // Before day 0 the fraction is subtracted so that it still counts forward: 29 December 1899
    // 06:00 is day -1 with 0.25, giving -1.25.
    double fraction = (t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond) / 86400.0;
    *pvtime = days >= 0 ? double(days) + fraction : double(days) - fraction;
    return TRUE;
}

STDAPI_(INT) VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime) {
    if (!lpSystemTime) return FALSE;
    // Filled locally first, so the caller's structure is untouched when the value is refused.
    SYSTEMTIME time;
    if (!SplitDate(vtime, time)) return FALSE;
    *lpSystemTime = time;
    return TRUE;
}

STDAPI VarFormat(LPVARIANT pvarIn, LPOLESTR pstrFormat, int iFirstDay, ULONG iFirstWeek, ULONG dwFlags,
                 BSTR* pbstrOut) {
    (void)iFirstDay;  // week numbers are not part of the supported pictures
    (void)iFirstWeek;
    (void)dwFlags;
    if (!pvarIn || !pbstrOut) return E_INVALIDARG;
    *pbstrOut = nullptr;
    VARIANT converted;
    VariantInit(&converted);
    if (!pstrFormat || !*pstrFormat) {
        // No picture: the general text form.
        HRESULT hr = VariantChangeTypeEx(&converted, pvarIn, LOCALE_USER_DEFAULT, 0, VT_BSTR);
        // On success the converted string is handed over as it is: the caller owns it and must
        // free it, so `converted` must not be cleared here.
        if (FAILED(hr)) return hr;
        *pbstrOut = converted.bstrVal;
        return S_OK;
    }
    // A VT_DATE result owns no memory, so the returns below need no VariantClear.
    HRESULT hr = VariantChangeTypeEx(&converted, pvarIn, LOCALE_USER_DEFAULT, 0, VT_DATE);
    if (FAILED(hr)) return hr;
    SYSTEMTIME time;
    if (!SplitDate(converted.date, time)) return DISP_E_OVERFLOW;
    std::u16string text = FormatDate(time, converted.date, pstrFormat);
    *pbstrOut = SysAllocStringLen(text.data(), UINT(text.size()));
    // A picture that yields no characters still gives an allocated empty string and S_OK; NULL
    // means the allocation failed.
    return *pbstrOut ? S_OK : E_OUTOFMEMORY;
}
