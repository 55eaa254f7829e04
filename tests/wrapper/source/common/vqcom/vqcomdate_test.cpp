// vqCOM::Date: reading by picture, formatting, day of week.
#include "vqcomdate.h"

#include "vqcomexception.h"

#include <gtest/gtest.h>

namespace {

using vqCOM::Date;

TEST(vqcom_Date, ParseByPicture) {
    struct Case {
        const char* name;
        const char16_t* text;
        const char16_t* picture;
        // An M in the picture is read by what came before it: after D or Y it is the month, after
        // H the minute. So YYYYMMDDHHMMSS gives month 2 and minute 30 from the same letter. Text
        // shorter than its picture leaves the remaining fields at 0, and a year of 0 then becomes
        // 2000.
        WORD year, month, day, hour, minute, second;
    };
    // Two-digit years take the conversion's rule: 0-79 are 2000-2079.
    constexpr Case kCases[] = {
        {"DTAUS short", u"010227", u"DDMMYY", 2027, 2, 1, 0, 0, 0},
        {"DTAZV", u"270201", u"YYMMDD", 2027, 2, 1, 0, 0, 0},
        {"lower-case picture", u"010227", u"ddmmyy", 2027, 2, 1, 0, 0, 0},
        {"month then minute", u"20270201093005", u"YYYYMMDDHHMMSS", 2027, 2, 1, 9, 30, 5},
        {"separators skipped", u"01.02.2027", u"DD.MM.YYYY", 2027, 2, 1, 0, 0, 0},
        {"shorter text leaves the year 0", u"0102", u"DDMMYYYY", 2000, 2, 1, 0, 0, 0},
        {"surplus text ignored", u"01022027xyz", u"DDMMYYYY", 2027, 2, 1, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Date date;
        date.Parse(c.text, c.picture);
        EXPECT_EQ(date.GetYear(), c.year);
        EXPECT_EQ(date.GetMonth(), c.month);
        EXPECT_EQ(date.GetDay(), c.day);
        EXPECT_EQ(date.GetHour(), c.hour);
        EXPECT_EQ(date.GetMinute(), c.minute);
        EXPECT_EQ(date.GetSecond(), c.second);
    }
}

TEST(vqcom_Date, ParseRefusalsKeepTheValue) {
    struct Case {
        const char* name;
        const char16_t* text;
        const char16_t* picture;
        // A character that is not a digit under a field throws, but digits that form no valid
        // date, such as day 32, are dropped silently. After a Parse that returns normally, the
        // caller cannot assume that the date has changed.
        bool throws;
    };
    // A month before any D or Y is not used, so the month stays 0: the conversion refuses that,
    // and the value stays.
    constexpr Case kCases[] = {
        {"letter under a field", u"01A227", u"DDMMYY", true},
        {"month before the mode is set", u"02012027", u"MMDDYYYY", false},
        {"day out of range", u"320127", u"DDMMYY", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Date date;
        EXPECT_TRUE(date.SetDate(2020, 5, 6));
        // Taken from a real date and not from the initial value, so that a reset to zero would
        // show as a difference.
        const DATE before = date;
        if (c.throws) {
            try {
                date.Parse(c.text, c.picture);
                ADD_FAILURE() << "no exception";
            } catch (const vqCOM::Exception& e) {
                EXPECT_EQ(e.GetHResult(), E_INVALIDARG);
            }
        } else {
            date.Parse(c.text, c.picture);
        }
        // Checked after both branches, because the value must survive the exception as well as the
        // silent refusal.
        EXPECT_EQ(static_cast<DATE>(date), before);
    }
}

TEST(vqcom_Date, FormatAndDayOfWeek) {
    Date date;
    ASSERT_TRUE(date.SetDate(2027, 2, 1));  // a Monday
    EXPECT_TRUE(date.Format(vqCOM::BString("ddmmyyyy"), 0) == "01022027");
    EXPECT_TRUE(date.Format(vqCOM::BString("yymmdd"), 0) == "270201");
    // Days count from Monday as 1 to Sunday as 7; the day before this Monday gives 7 below.
    EXPECT_EQ(date.GetDayOfWeek(), 1);
    ASSERT_TRUE(date.SetDate(2027, 1, 31));
    EXPECT_EQ(date.GetDayOfWeek(), 7);
    // Day zero of the OLE DATE type is 30 December 1899.
    EXPECT_TRUE(Date(0).Format(vqCOM::BString("ddmmyy"), 0) == "301299");
    // Month 13 is refused through the return value, and the date stays at 31 January, as the next
    // line checks.
    EXPECT_FALSE(date.SetDate(2027, 13, 1));
    EXPECT_EQ(date.GetMonth(), 1);
    EXPECT_NE(static_cast<DATE>(Date(1)), 0.0);
}

}  // namespace
