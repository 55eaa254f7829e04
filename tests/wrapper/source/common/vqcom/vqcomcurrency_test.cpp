// vqCOM::Currency: rounding from double, overflow-checked arithmetic, German text forms.
#include "vqcomcurrency.h"

#include "vqcomexception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using vqCOM::Currency;

// Builds an amount from raw CY units, which are ten-thousandths: Units(15000) is 1.5. It bypasses
// the conversion from double, so limits such as INT64_MAX arrive exactly.
Currency Units(LONGLONG units) { return Currency(CY{.int64 = units}); }

TEST(vqcom_Currency, FromDouble) {
    struct Case {
        const char* name;
        double value;
        LONGLONG units;
    };
    // The value is scaled by 10000 and rounded to the nearest unit, halves away from zero: 0.00005
    // becomes 0.5 and then 1, while 0.00004 becomes 0.4 and then 0.
    constexpr Case kCases[] = {
        {"half rounds up", 0.00005, 1}, {"negative half rounds away", -0.00005, -1},
        {"below half", 0.00004, 0},     {"zero", 0.0, 0},
        {"negative zero", -0.0, 0},     {"hundred", 100.0, 1000000},
        {"one and a half", 1.5, 15000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Currency(c.value).GetUnits(), c.units);
    }
}

TEST(vqcom_Currency, Arithmetic) {
    struct Case {
        const char* name;
        // The calculation sits behind a function pointer so that it runs inside the loop, where
        // SCOPED_TRACE names the row if it throws.
        Currency (*operation)();
        LONGLONG units;
    };
    // A quotient needs the dividend scaled by 10000 first, and a product is divided by 10000
    // afterwards: 25000 * 25000 / 10000 is 62500. For amounts near INT64_MAX the intermediate
    // value does not fit in 64 bits, though the result does. INT64_MIN modulo -1 needs its own
    // care because the built-in operator is undefined for it. For -1.25, Truncate and Fraction
    // give -10000 and -2500, which add up to the amount again.
    const Case kCases[] = {
        {"DTAUS cents to amount", [] { return Currency(vqCOM::BString("1234567").Get()) / Currency(100.0); },
         123456700},
        {"largest DTAUS amount", [] { return Currency(vqCOM::BString("99999999999").Get()) / Currency(100.0); },
         9999999999900},
        {"large dividend, small quotient", [] { return Units(INT64_MAX) / Units(INT64_MAX); }, 10000},
        {"one third", [] { return Currency(1.0) / Currency(3.0); }, 3333},
        {"negative quotient truncates toward zero", [] { return Currency(-1.0) / Currency(3.0); }, -3333},
        {"2,5 squared", [] { return Currency(2.5) * Currency(2.5); }, 62500},
        {"tiny product truncates", [] { return Units(1) * Units(1); }, 0},
        {"128-bit product", [] { return Units(INT64_MAX / 2) * Currency(2.0); }, INT64_MAX / 2 * 2},
        {"whole factor", [] { return 3 * Currency(1.25); }, 37500},
        {"negative plus positive", [] { return Units(INT64_MIN) + Units(INT64_MAX); }, -1},
        {"modulo keeps the sign", [] { return Units(-7) % Units(3); }, -1},
        {"smallest modulo -1", [] { return Units(INT64_MIN) % Units(-1); }, 0},
        {"fraction", [] { return Currency(-1.25).Fraction(); }, -2500},
        {"truncate", [] { return Currency(-1.25).Truncate(); }, -10000},
        {"whole and fraction", [] { return Currency(12, 3400); }, 123400},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.operation().GetUnits(), c.units);
    }
}

TEST(vqcom_Currency, ArithmeticFailures) {
    struct Case {
        const char* name;
        void (*operation)();
        const char* message;
    };
    // Each row leaves the 64-bit range or divides by zero. INT64_MIN / -1 belongs here because
    // 2^63 is one more than INT64_MAX, and INT64_MAX / 1000 whole units no longer fit once
    // multiplied by 10000.
    const Case kCases[] = {
        {"add one to the largest", [] { Units(INT64_MAX) + Units(1); },
         "overflow while adding two vqCOM::Currency values"},
        {"subtract", [] { Units(INT64_MIN) - Units(1); },
         "overflow while subtracting a vqCOM::Currency value from another"},
        {"divide by zero", [] { Units(INT64_MAX) / Currency(0.0); },
         "divide by zero while dividing one vqCOM::Currency by another"},
        {"quotient beyond the range", [] { Units(INT64_MAX) / Units(1); },
         "overflow while dividing one vqCOM::Currency by another"},
        {"multiply", [] { Units(INT64_MAX) * Currency(2.0); }, "overflow while multiplying two vqCOM::Currency values"},
        {"multiply by whole", [] { Units(INT64_MAX) * 2; }, "overflow while multiplying two vqCOM::Currency values"},
        {"divide by whole zero", [] { Units(1) / 0; }, "divide by zero while dividing one vqCOM::Currency by long"},
        {"smallest by -1", [] { Units(INT64_MIN) / -1; }, "overflow while dividing one vqCOM::Currency by long"},
        {"modulo zero", [] { Units(1) % Units(0); }, "divide by zero while applying modulo two a vqCOM::Currency"},
        {"whole part too big", [] { Currency(INT64_MAX / 1000, 0); },
         "while constructing a vqCOM:Currency from LONGLONG and int"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        try {
            c.operation();
            ADD_FAILURE() << "no exception";
        } catch (const std::overflow_error& e) {
            // Division by zero is thrown as std::overflow_error too, so only the message tells the
            // failures apart. The text is compared in full, so a changed wording must be changed
            // here as well.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The sum has to be checked before it is stored, otherwise the caught exception would leave a
    // wrapped total behind.
    Currency total = Units(INT64_MAX);
    EXPECT_THROW(total += Units(1), std::overflow_error);
    EXPECT_EQ(total.GetUnits(), INT64_MAX);  // a failed += leaves the amount unchanged
}

TEST(vqcom_Currency, ParseGermanNotation) {
    struct Case {
        const char* name;
        const char* text;
        HRESULT result;  // S_OK: parsed to units
        LONGLONG units;
    };
    // The limit of sixteen digits counts both sides of the comma, so 12 + 4 digits pass and 13 + 4
    // do not. Digits beyond the fourth decimal are rounded: 12,34567 is 123456.7 units and gives
    // 123457. Empty text and a lone comma count as zero, not as errors.
    constexpr Case kCases[] = {
        {"decimal comma", "1,5", S_OK, 15000},
        {"comma alone", ",", S_OK, 0},
        {"empty", "", S_OK, 0},
        {"rounds beyond four decimals", "12,34567", S_OK, 123457},
        {"sixteen digits", "123456789012,3456", S_OK, 1234567890123456},
        {"seventeen digits", "1234567890123,4567", DISP_E_TYPEMISMATCH, 0},
        {"point is not used", "1.5", DISP_E_TYPEMISMATCH, 0},
        {"no sign", "-1,5", DISP_E_TYPEMISMATCH, 0},
        {"seventeen whole digits", "12345678901234567", DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts at 70000 units, a value that no row expects from parsing. It shows both that a
        // parsed zero is really stored and that a refusal leaves the amount alone.
        Currency amount(7.0);
        try {
            amount.Parse(vqCOM::BString(c.text));
            // Reached only when Parse did not throw, so a row that expects a refusal fails here
            // instead of passing unnoticed.
            EXPECT_EQ(c.result, S_OK);
            EXPECT_EQ(amount.GetUnits(), c.units);
        } catch (const vqCOM::Exception& e) {
            EXPECT_EQ(e.GetHResult(), c.result);
            EXPECT_EQ(amount.GetUnits(), 70000);
        }
    }
}

TEST(vqcom_Currency, TextForms) {
    struct Case {
        const char* name;
        LONGLONG units;
        const char* streamed;
        const char* converted;
    };
    // The two forms differ for whole amounts: ToString keeps the comma, as in "12,", and the
    // stream drops it. For -5000 the whole part is 0 and has no sign of its own, so the minus must
    // come from the amount itself.
    constexpr Case kCases[] = {
        {"whole", 120000, "12", "12,"},
        {"half", 125000, "12,5", "12,5"},
        {"cents", 500, "0,05", "0,05"},
        {"negative", -12500, "-1,25", "-1,25"},
        {"negative below one", -5000, "-0,5", "-0,5"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        out << Units(c.units);
        EXPECT_EQ(out.str(), c.streamed);
        EXPECT_TRUE(Units(c.units).ToString() == c.converted);
    }
    // The constructor from a BSTR reports bad text as std::invalid_argument, whereas Parse throws
    // vqCOM::Exception. A caller that changes from one to the other must change its catch too.
    EXPECT_THROW(Currency(vqCOM::BString("abc").Get()), std::invalid_argument);
}

}  // namespace
