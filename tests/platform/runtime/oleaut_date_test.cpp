// DATE conversions: refused fields, the century rule for two-digit years, and date pictures.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Converts calendar fields to a DATE and back, and formats a DATE by a picture. A DATE counts days
// from 30 December 1899 with the time of day as its fraction, and the tests pin both ends of its
// range, known day numbers and the reading of short years. This helper fills the fields unchecked,
// so that impossible dates can be built as input; the weekday stays 0.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

struct Refusal {
    const char* name;
    WORD year, month, day, hour;
};

// 2027 is not divisible by 4, and 1900 is divisible by 100 but not by 400, so neither has a 29
// February.
constexpr Refusal kRefused[] = {
    {"month 0", 2027, 0, 1, 0},
    {"month 13", 2027, 13, 1, 0},
    {"day 0", 2027, 1, 0, 0},
    {"31 April", 2027, 4, 31, 0},
    {"29 February of a common year", 2027, 2, 29, 0},
    {"29 February 1900", 1900, 2, 29, 0},
    {"year 10000", 10000, 1, 1, 0},
    {"hour 24", 2027, 1, 1, 24},
    {"all fields 0", 0, 0, 0, 0},
};

TEST(OleautDate, RefusedFieldsLeaveTheTargetUnchanged) {
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.name);
        SYSTEMTIME t = Time(c.year, c.month, c.day, c.hour);
        // A value no conversion here would produce by chance, so an overwritten target shows.
        double value = 123.5;
        EXPECT_FALSE(SystemTimeToVariantTime(&t, &value));
        EXPECT_EQ(value, 123.5);
    }
    SYSTEMTIME leap = Time(2028, 2, 29), target = Time(1, 2, 3);
    double value = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&leap, &value));
    // 2958465 is the last valid day, so this is the first number past it; likewise -657434 is the
    // first valid day.
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &target));  // after 31 December 9999
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &target));  // before 1 January 100
    EXPECT_EQ(target.wYear, 1);
}

struct CenturyCase {
    WORD written;
    WORD year;
};

// Covers both sides of each limit: 0 to 79 fall in the 2000s, 80 to 99 in the 1900s, and from 100
// on the year is taken as written.
constexpr CenturyCase kCenturies[] = {{0, 2000},  {27, 2027}, {79, 2079},  {80, 1980},
                                      {99, 1999}, {100, 100}, {2027, 2027}};

TEST(OleautDate, TwoDigitYears) {
    for (const auto& c : kCenturies) {
        SCOPED_TRACE(c.written);
        SYSTEMTIME t = Time(c.written, 3, 1), back{};
        double value;
        EXPECT_TRUE(SystemTimeToVariantTime(&t, &value));
        EXPECT_TRUE(VariantTimeToSystemTime(value, &back));
        EXPECT_EQ(back.wYear, c.year);
        EXPECT_EQ(back.wMonth, 3);
        EXPECT_EQ(back.wDay, 1);
    }
}

TEST(OleautDate, KnownDays) {
    // Before day 0 the fraction still counts forward within the day: -1.25 is day -1, 29 December,
    // plus a quarter of a day, so 6:00 and not 18:00. Weekdays count from Sunday as 0.
    struct {
        SYSTEMTIME time;
        double value;
        WORD dayOfWeek;
    } cases[] = {
        {Time(1899, 12, 30), 0.0, 6},      {Time(1900, 1, 1), 2.0, 1},         {Time(2000, 1, 1), 36526.0, 6},
        {Time(1899, 12, 29, 6), -1.25, 5}, {Time(2027, 2, 1, 12), 46419.5, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        double value = -99;
        EXPECT_TRUE(SystemTimeToVariantTime(&c.time, &value));
        EXPECT_DOUBLE_EQ(value, c.value);
        SYSTEMTIME back{};
        EXPECT_TRUE(VariantTimeToSystemTime(c.value, &back));
        EXPECT_EQ(back.wYear, c.time.wYear);
        EXPECT_EQ(back.wDay, c.time.wDay);
        EXPECT_EQ(back.wHour, c.time.wHour);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
    }
    SYSTEMTIME t = Time(2027, 2, 1, 9, 30, 5), back{};
    double value;
    ASSERT_TRUE(SystemTimeToVariantTime(&t, &value));
    ASSERT_TRUE(VariantTimeToSystemTime(value, &back));  // the second survives the fraction
    EXPECT_EQ(back.wMinute, 30);
    EXPECT_EQ(back.wSecond, 5);
}

// Copies the result by its stored length and frees the BSTR, so callers own nothing.
std::u16string Format(double date, const char16_t* picture) {
    VARIANT value;
    value.vt = VT_DATE;
    value.date = date;
    BSTR text = nullptr;
    EXPECT_EQ(VarFormat(&value, const_cast<LPOLESTR>(picture), 0, 0, 0, &text), S_OK);
    std::u16string result(text, SysStringLen(text));
    SysFreeString(text);
    return result;
}

TEST(OleautDate, Pictures) {
    SYSTEMTIME t = Time(2027, 2, 1, 9, 30, 5);
    double date;
    ASSERT_TRUE(SystemTimeToVariantTime(&t, &date));
    // The letters mm mean the month in a date picture but minutes after hh, while nn means
    // minutes. Single d, m and h drop the leading zero. Day 0 gives 99 for the year 1899.
    struct {
        double date;
        const char16_t* picture;
        const char16_t* text;
    } cases[] = {
        {date, u"ddmmyy", u"010227"},     {date, u"ddmmyyyy", u"01022027"},       {date, u"yymmdd", u"270201"},
        {date, u"yyyymmdd", u"20270201"}, {date, u"DDMMYY", u"010227"},           {date, u"dd.mm.yyyy", u"01.02.2027"},
        {date, u"hh:mm:ss", u"09:30:05"}, {date, u"d/m/yy h:nn", u"1/2/27 9:30"}, {0.0, u"ddmmyy", u"301299"},
    };
    for (const auto& c : cases) {
        // Narrowing unit by unit is enough for the trace because the pictures are plain ASCII.
        SCOPED_TRACE(std::string(c.picture, c.picture + std::char_traits<char16_t>::length(c.picture)));
        EXPECT_EQ(Format(c.date, c.picture), c.text);
    }
}

}  // namespace
