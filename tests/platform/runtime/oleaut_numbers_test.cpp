// CURRENCY text in English and German notation, the number parser, DECIMAL arithmetic and
// VarBstrCmp.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Takes ownership: the BSTR is freed here, so the caller must not use it again. NULL becomes a
// visible "<null>", which keeps it apart from an empty text in a failed comparison.
std::u16string Take(BSTR text) {
    std::u16string result = text ? std::u16string(text, SysStringLen(text)) : u"<null>";
    SysFreeString(text);
    return result;
}

// A CY is a 64-bit integer counting ten-thousandths, so 12345678 units are 1234.5678. Passing
// units rather than a double keeps the whole range exact.
std::u16string FromCurrency(LONGLONG units, LCID lcid) {
    CY value;
    value.int64 = units;
    BSTR text = nullptr;
    EXPECT_EQ(VarBstrFromCy(value, lcid, 0, &text), S_OK);
    return Take(text);
}

struct AmountCase {
    LONGLONG units;
    const char16_t* english;
    const char16_t* german;
};

// The last two rows are the ends of the 64-bit range. The smallest is written as a subtraction
// because 9223372036854775808 does not fit a signed literal before the minus is applied.
constexpr AmountCase kAmounts[] = {
    {0, u"0", u"0"},
    {1, u"0.0001", u"0,0001"},
    {10000, u"1", u"1"},
    {12345678, u"1234.5678", u"1234,5678"},
    {123450000, u"12345", u"12345"},
    {-5000, u"-0.5", u"-0,5"},
    {-12500, u"-1.25", u"-1,25"},
    {9223372036854775807LL, u"922337203685477.5807", u"922337203685477,5807"},
    {-9223372036854775807LL - 1, u"-922337203685477.5808", u"-922337203685477,5808"},
};

TEST(OleautCurrency, TextInBothNotations) {
    for (const auto& c : kAmounts) {
        SCOPED_TRACE(std::to_string(c.units));
        EXPECT_EQ(FromCurrency(c.units, 9), c.english);
        EXPECT_EQ(FromCurrency(c.units, 7), c.german);
        // Locale 0 must read the English notation just like locale 9. The first element names the
        // pair type so that the others can be plain braces.
        for (auto [text, lcid] : {std::pair{c.english, LCID(0)}, {c.english, LCID(9)}, {c.german, LCID(7)}}) {
            CY back{};
            EXPECT_EQ(VarCyFromStr(text, lcid, LOCALE_NOUSEROVERRIDE, &back), S_OK);
            EXPECT_EQ(back.int64, c.units);
        }
    }
}

TEST(OleautCurrency, EveryFourDecimalAmountRoundTrips) {
    for (LONGLONG whole : {0LL, 7LL, -12LL, 123456789LL}) {
        for (LONGLONG fraction = 0; fraction < 10000; ++fraction) {
            // The fraction takes the sign of the whole part: -12 and 3456 give -123456 units,
            // which is -12.3456. Adding it instead would give -11.6544.
            LONGLONG units = whole * 10000 + (whole < 0 ? -fraction : fraction);
            for (LCID lcid : {LCID(9), LCID(7)}) {
                BSTR text = nullptr;
                CY value, back;
                value.int64 = units;
                // ASSERT ends the test at the first bad amount; the loops make 80000 round trips,
                // and EXPECT could report every one of them.
                ASSERT_EQ(VarBstrFromCy(value, lcid, 0, &text), S_OK);
                ASSERT_EQ(VarCyFromStr(text, lcid, 0, &back), S_OK);
                SysFreeString(text);
                ASSERT_EQ(back.int64, units) << "lcid " << lcid;
            }
        }
    }
}

struct ParseCase {
    const char* name;
    const char16_t* text;
    LCID lcid;
    HRESULT expected;
    // Compared only when the row expects S_OK.
    LONGLONG units;
};

// Rounding happens at the fourth decimal: 12.34567 is 123456.7 units and becomes 123457, while
// 12.34565 is exactly 123456.5 and goes to the even 123456. "1e30" is a well-formed number, so it
// fails with an overflow and not with a type mismatch.
constexpr ParseCase kCurrencyTexts[] = {
    {"grouping in English", u"1,234.5", 9, S_OK, 12345000},
    {"grouping in German", u"1.234,5", 7, S_OK, 12345000},
    {"blanks and sign", u" -3.25 ", 0, S_OK, -32500},
    {"fifth decimal rounds up", u"12.34567", 0, S_OK, 123457},
    {"half rounds to even", u"12.34565", 0, S_OK, 123456},
    {"no number", u"abc", 0, DISP_E_TYPEMISMATCH, 0},
    {"text after the number", u"1.5x", 0, DISP_E_TYPEMISMATCH, 0},
    {"empty", u"", 0, DISP_E_TYPEMISMATCH, 0},
    {"beyond the range", u"1e30", 0, DISP_E_OVERFLOW, 0},
};

TEST(OleautCurrency, FromText) {
    for (const auto& c : kCurrencyTexts) {
        SCOPED_TRACE(c.name);
        CY value{};
        EXPECT_EQ(VarCyFromStr(c.text, c.lcid, 0, &value), c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(value.int64, c.units);
        }
    }
}

TEST(OleautCurrency, FromDoubleRoundsHalfToEven) {
    CY value;
    // 0.03125 and 0.09375 are 1/32 and 3/32, which a double holds exactly, so these are true ties:
    // 312.5 goes down to 312 and -937.5 to -938, the even neighbour each time.
    ASSERT_EQ(VarCyFromR8(0.03125, &value), S_OK);  // 312.5 units
    EXPECT_EQ(value.int64, 312);
    ASSERT_EQ(VarCyFromR8(-0.09375, &value), S_OK);  // -937.5 units
    EXPECT_EQ(value.int64, -938);
    ASSERT_EQ(VarCyFromR8(100.0, &value), S_OK);
    EXPECT_EQ(value.int64, 1000000);
    // 1e15 would need 1e19 units, more than the 9.22e18 a signed 64-bit integer can hold.
    EXPECT_EQ(VarCyFromR8(1e15, &value), DISP_E_OVERFLOW);
    double back = 0;
    value.int64 = -12500;
    ASSERT_EQ(VarR8FromCy(value, &back), S_OK);
    EXPECT_EQ(back, -1.25);
}

// The German reader of the amount type: digits and one "," only, room for 16 digits.
struct NumberParse {
    const char* name;
    const char16_t* text;
    HRESULT expected;
    // Significant digits stored, without leading or trailing zeros.
    int digits;
    // The power of ten that scales the digits read as a whole number: 1234567 with -5 is 12.34567.
    int power;
    // Characters consumed, which can be fewer than the text has; a caller must compare the two to
    // notice trailing text.
    int used;
    bool inexact;
};

// "1200,500" is stored as 12005 with power -1, since the trailing zeros are dropped, yet all 8
// characters count as used. Of seventeen digits 16 are kept, so the power becomes 1 and the result
// is marked inexact. "1.5" succeeds after one character, because the point is not a decimal sign
// in German.
constexpr NumberParse kGermanNumbers[] = {
    {"decimal comma", u"12,34567", S_OK, 7, -5, 8, false},
    {"leading zeros", u"0,05", S_OK, 1, -2, 4, false},
    {"trailing zeros", u"1200,500", S_OK, 5, -1, 8, false},
    {"zero", u"0", S_OK, 1, 0, 1, false},
    {"point stops the parser", u"1.5", S_OK, 1, 0, 1, false},
    {"seventeen digits", u"12345678901234567", S_OK, 16, 1, 17, true},
    {"sign not allowed", u"-1,5", DISP_E_TYPEMISMATCH, 0, 0, 0, false},
};

TEST(OleautNumberParser, GermanDecimalsOnly) {
    for (const auto& c : kGermanNumbers) {
        SCOPED_TRACE(c.name);
        BYTE digits[16];
        NUMPARSE parsed{};
        // cDig goes in as the room in the digit array and comes back as the number of digits
        // stored, so it must be set anew before each parse and may not exceed the array size.
        parsed.cDig = 16;
        // Only the decimal sign is permitted; signs, blanks and grouping each need a flag of their
        // own.
        parsed.dwInFlags = NUMPRS_DECIMAL;
        const HRESULT hr = VarParseNumFromStr(c.text, 7, LOCALE_NOUSEROVERRIDE, &parsed, digits);
        EXPECT_EQ(hr, c.expected);
        // After a failure the output fields mean nothing, so they are not compared.
        if (hr != S_OK || c.expected != S_OK) continue;
        EXPECT_EQ(parsed.cDig, c.digits);
        EXPECT_EQ(parsed.nPwr10, c.power);
        EXPECT_EQ(parsed.cchUsed, c.used);
        EXPECT_EQ((parsed.dwOutFlags & NUMPRS_INEXACT) != 0, c.inexact);
    }
    BYTE digits[16];
    NUMPARSE parsed{};
    parsed.cDig = 16;
    parsed.dwInFlags = NUMPRS_DECIMAL;
    ASSERT_EQ(VarParseNumFromStr(OLESTR("12,34567"), 7, 0, &parsed, digits), S_OK);
    VARIANT value;
    // The bit mask names the types the result may have; with a single bit the type is forced.
    // Currency keeps four decimals, so 12.34567 becomes 123457 units, while the decimal below
    // keeps all seven digits with scale 5.
    ASSERT_EQ(VarNumFromParseNum(&parsed, digits, VTBIT_CY, &value), S_OK);
    EXPECT_EQ(value.vt, VT_CY);
    EXPECT_EQ(value.cyVal.int64, 123457);
    ASSERT_EQ(VarNumFromParseNum(&parsed, digits, VTBIT_DECIMAL, &value), S_OK);
    EXPECT_EQ(value.vt, VT_DECIMAL);
    EXPECT_EQ(value.decVal.scale, 5);
    EXPECT_EQ(value.decVal.Lo64, 1234567u);
}

// Builds magnitude / 10^scale, so Dec(-15, 1) is -1.5. A DECIMAL keeps its sign apart from its
// magnitude, and the upper 32 of its 96 bits stay zero here.
DECIMAL Dec(LONGLONG magnitude, int scale) {
    DECIMAL d{};
    d.sign = magnitude < 0 ? DECIMAL_NEG : 0;
    d.Lo64 = ULONGLONG(magnitude < 0 ? -magnitude : magnitude);
    d.scale = BYTE(scale);
    return d;
}

std::u16string DecText(const DECIMAL& d, LCID lcid = 9) {
    BSTR text = nullptr;
    EXPECT_EQ(VarBstrFromDec(&d, lcid, 0, &text), S_OK);
    return Take(text);
}

using DecimalOperation = HRESULT (*)(const DECIMAL*, const DECIMAL*, DECIMAL*);

struct DecimalCase {
    const char* name;
    DecimalOperation operation;
    LONGLONG left;
    int leftScale;
    LONGLONG right;
    int rightScale;
    HRESULT expected;
    // A null text means the result is not looked at, as for the division by zero.
    const char16_t* text;
};

// Quotients stop at 28 decimals, the largest scale. In the rounding product, 1e-28 times 0.5 lies
// exactly halfway between 0 and 1e-28, and the even neighbour is 0. The whole quotient starts from
// 1.00 and must lose its zeros.
const DecimalCase kDecimalCases[] = {
    {"one third", VarDecDiv, 1, 0, 3, 0, S_OK, u"0.3333333333333333333333333333"},
    {"two thirds round up", VarDecDiv, 2, 0, 3, 0, S_OK, u"0.6666666666666666666666666667"},
    {"exact quotient keeps no trailing zeros", VarDecDiv, 1, 0, 4, 0, S_OK, u"0.25"},
    {"whole quotient", VarDecDiv, 100, 2, 1, 0, S_OK, u"1"},
    {"division by zero", VarDecDiv, 1, 0, 0, 2, DISP_E_DIVBYZERO, nullptr},
    {"product", VarDecMul, 25, 1, 25, 1, S_OK, u"6.25"},
    {"product beyond 28 places rounds half to even", VarDecMul, 1, 28, 5, 1, S_OK, u"0"},
    {"difference", VarDecSub, 1, 0, 1, 4, S_OK, u"0.9999"},
    {"sum of opposite signs", VarDecAdd, -15, 1, 5, 1, S_OK, u"-1"},
};

TEST(OleautDecimal, Arithmetic) {
    for (const auto& c : kDecimalCases) {
        SCOPED_TRACE(c.name);
        DECIMAL left = Dec(c.left, c.leftScale), right = Dec(c.right, c.rightScale), result{};
        EXPECT_EQ(c.operation(&left, &right, &result), c.expected);
        if (c.text) {
            EXPECT_EQ(DecText(result), c.text);
        }
    }
    DECIMAL largest{}, ten = Dec(10, 0), result;
    // All 96 bits set with scale 0 is the largest DECIMAL, 2^96 - 1. There are no decimals left to
    // give up, so a larger result can only overflow.
    largest.Hi32 = 0xFFFFFFFF;
    largest.Lo64 = ~0ULL;
    EXPECT_EQ(DecText(largest), u"79228162514264337593543950335");
    EXPECT_EQ(VarDecMul(&largest, &ten, &result), DISP_E_OVERFLOW);
    EXPECT_EQ(VarDecAdd(&largest, &largest, &result), DISP_E_OVERFLOW);

    // The integer part is the largest whole number not above the value.
    DECIMAL minusOneAndHalf = Dec(-15, 1), oneAndHalf = Dec(15, 1);
    // Cutting off the decimals would give -1 here; rounding down gives -2.
    ASSERT_EQ(VarDecInt(&minusOneAndHalf, &result), S_OK);
    EXPECT_EQ(DecText(result), u"-2");
    ASSERT_EQ(VarDecInt(&oneAndHalf, &result), S_OK);
    EXPECT_EQ(DecText(result, 7), u"1");
}

TEST(OleautDecimal, CompareIgnoresScaleAndSignOfZero) {
    struct {
        DECIMAL left, right;
        HRESULT expected;
    } cases[] = {
        {Dec(10, 1), Dec(100, 2), VARCMP_EQ},
        {Dec(-1, 0), Dec(1, 3), VARCMP_LT},
        {Dec(-2, 0), Dec(-1, 0), VARCMP_LT},
        {Dec(3, 0), Dec(29, 1), VARCMP_GT},
    };
    for (const auto& c : cases) EXPECT_EQ(VarDecCmp(&c.left, &c.right), c.expected);
    DECIMAL negativeZero = Dec(0, 0), zero = Dec(0, 5);
    // Dec never sets the sign for a magnitude of zero, so negative zero is made by hand.
    negativeZero.sign = DECIMAL_NEG;
    EXPECT_EQ(VarDecCmp(&negativeZero, &zero), VARCMP_EQ);
    EXPECT_EQ(DecText(Dec(2, 0), 7), u"2");
}

TEST(OleautBstrCompare, CaseAndNull) {
    BSTR upper = SysAllocString(OLESTR("J")), lower = SysAllocString(OLESTR("j")), empty = SysAllocString(OLESTR(""));
    BSTR a = SysAllocString(OLESTR("a")), b = SysAllocString(OLESTR("B"));
    // The VARCMP values are all success codes, and VARCMP_LT has the same value as S_OK, so the
    // result must be compared by name and not tested with SUCCEEDED.
    EXPECT_EQ(VarBstrCmp(upper, upper, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
    EXPECT_NE(VarBstrCmp(lower, upper, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
    EXPECT_EQ(VarBstrCmp(lower, upper, LOCALE_USER_DEFAULT, NORM_IGNORECASE), VARCMP_EQ);
    // A NULL BSTR counts as an empty text.
    EXPECT_EQ(VarBstrCmp(nullptr, empty, 0, 0), VARCMP_EQ);
    // By code "B" (0x42) would come before "a" (0x61).
    EXPECT_EQ(VarBstrCmp(a, b, 0, 0), VARCMP_LT);  // letters sort by the alphabet, not by code
    EXPECT_EQ(VarBstrCmp(upper, empty, 0, 0), VARCMP_GT);
    for (BSTR s : {upper, lower, empty, a, b}) SysFreeString(s);
}

}  // namespace
