// vqCOM::Currency: overflow-checked fixed-point arithmetic with four decimals.
#include "vqcomcurrency.h"

#include "vqcomexception.h"
#include "vqcomnumbertext.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace vqCOM {
namespace {

constexpr LONGLONG kScale = 10000;
constexpr int kMaximumDigits = 16;

// Callers compute in 128 bits and test here before narrowing, because the narrowing cast itself
// would lose the overflow silently.
bool FitsIn64(__int128 value) {
    return value >= std::numeric_limits<LONGLONG>::min() && value <= std::numeric_limits<LONGLONG>::max();
}

}  // namespace

Currency Currency::FromUnits(LONGLONG units) noexcept {
    Currency result;
    result.m_value = units;
    return result;
}

Currency::Currency(double value) {
    double whole = 0;
    // Rounding works on the magnitude, and the sign is restored at the end. For -0.00016 the
    // scaled magnitude is about 1.6, which becomes 2 and is stored as -2.
    const double fraction = std::modf(std::fabs(value) * kScale, &whole);
    if (fraction >= 0.5) whole += 1;
    // A magnitude beyond 64 bits has no amount; converting it would be undefined.
    if (!(whole < 9223372036854775808.0)) {
        // The negated comparison also sends NaN here, since every ordered comparison with NaN is
        // false.
        throw std::overflow_error("overflow while constructing a vqCOM::Currency from double");
    }
    m_value = static_cast<LONGLONG>(whole);
    // The magnitude is below 2^63, so negating it cannot overflow.
    if (value < 0) m_value = -m_value;
}

Currency::Currency(BSTR text) {
    CY value{};
    // Every failure of the conversion, a text out of range included, ends as the same
    // std::invalid_argument.
    if (FAILED(VarCyFromStr(text, 0, LOCALE_NOUSEROVERRIDE, &value))) {
        throw std::invalid_argument("cannot construct vqCOM::Currency out of BSTR");
    }
    m_value = value.int64;
}

Currency::Currency(const VARIANT& value) {
    VARIANT changed;
    VariantInit(&changed);
    // The source VARIANT is left alone. The result is a plain number that owns no memory, so no
    // VariantClear follows.
    if (FAILED(VariantChangeType(&changed, &value, 0, VT_CY))) {
        throw std::invalid_argument("cannot construct vqCOM::Currency out of VARIANT");
    }
    m_value = changed.cyVal.int64;
}

Currency::Currency(LONGLONG whole, int fraction) {
    // The fraction is added with its own sign and may exceed one unit. (-1, 5000) gives -10000 +
    // 5000 = -5000, which is -0.5; for -1.5 the fraction must be -5000.
    const __int128 units = static_cast<__int128>(whole) * kScale + fraction;
    if (!FitsIn64(units)) throw std::overflow_error("while constructing a vqCOM:Currency from LONGLONG and int");
    m_value = static_cast<LONGLONG>(units);
}

Currency Currency::operator+(const Currency& other) const {
    LONGLONG sum = 0;
    // Signed overflow is undefined in C++, so the builtin detects it instead of a test on the
    // finished sum.
    if (__builtin_add_overflow(m_value, other.m_value, &sum)) {
        throw std::overflow_error("overflow while adding two vqCOM::Currency values");
    }
    return FromUnits(sum);
}

Currency Currency::operator-(const Currency& other) const {
    LONGLONG difference = 0;
    if (__builtin_sub_overflow(m_value, other.m_value, &difference)) {
        throw std::overflow_error("overflow while subtracting a vqCOM::Currency value from another");
    }
    return FromUnits(difference);
}

Currency& Currency::operator+=(const Currency& other) {
    *this = *this + other;
    return *this;
}

Currency Currency::operator*(const Currency& other) const {
    // The 128-bit product of the stored values, scaled back; C++ division truncates toward zero.
    const __int128 product = static_cast<__int128>(m_value) * other.m_value / kScale;
    // Both stored values carry the factor 10000, so one is divided out: 1.5 × 2.25 is 15000 ×
    // 22500 / 10000 = 33750, or 3.375.
    if (!FitsIn64(product)) throw std::overflow_error("overflow while multiplying two vqCOM::Currency values");
    return FromUnits(static_cast<LONGLONG>(product));
}

Currency Currency::operator*(LONG factor) const {
    Currency result;
    // The factor is a plain whole number, so the stored product needs no scaling back.
    if (!CheckedMultiply(factor, result)) {
        throw std::overflow_error("overflow while multiplying two vqCOM::Currency values");
    }
    return result;
}

Currency operator*(LONG factor, const Currency& amount) { return amount * factor; }

Currency Currency::operator/(const Currency& other) const {
    if (other.m_value == 0) throw std::overflow_error("divide by zero while dividing one vqCOM::Currency by another");
    // The dividend is scaled in 128 bits, so that only a quotient beyond the range overflows
    // (a 64-bit scaling would refuse every dividend above 922,337,203,685.4775 / 10000).
    const __int128 quotient = static_cast<__int128>(m_value) * kScale / other.m_value;
    // Scaling the dividend restores the factor that the division cancels: 10 / 4 is 100000 × 10000
    // / 40000 = 25000, or 2.5.
    if (!FitsIn64(quotient)) throw std::overflow_error("overflow while dividing one vqCOM::Currency by another");
    return FromUnits(static_cast<LONGLONG>(quotient));
}

Currency Currency::operator/(LONG divisor) const {
    if (divisor == 0) throw std::overflow_error("divide by zero while dividing one vqCOM::Currency by long");
    // The smallest value divided by -1 has no 64-bit quotient.
    if (divisor == -1 && m_value == std::numeric_limits<LONGLONG>::min()) {
        throw std::overflow_error("overflow while dividing one vqCOM::Currency by long");
    }
    // The divisor is unscaled, so the quotient keeps the scale: 10 / 3 is 100000 / 3 = 33333, or
    // 3.3333.
    return FromUnits(m_value / divisor);
}

Currency Currency::operator%(const Currency& other) const {
    if (other.m_value == 0) throw std::overflow_error("divide by zero while applying modulo two a vqCOM::Currency");
    // Any value modulo -1 is 0; the processor's division would trap for the smallest value.
    if (other.m_value == -1) return FromUnits(0);
    // Both operands have the same scale, so the remainder has it too: -7.5 % 2 is -75000 % 20000 =
    // -15000, or -1.5.
    return FromUnits(m_value % other.m_value);
}

Currency Currency::Fraction() const noexcept { return FromUnits(m_value % kScale); }

// Truncate and Fraction add up to the value again: -12.34 is stored as -123400 and splits into
// -120000 and -3400.
Currency Currency::Truncate() const noexcept { return FromUnits(m_value - m_value % kScale); }

bool Currency::CheckedMultiply(LONGLONG factor, Currency& result) const noexcept {
    LONGLONG product = 0;
    if (__builtin_mul_overflow(m_value, factor, &product)) return false;
    // The result is written only after the product is known to fit, so it may be this same object.
    result.m_value = product;
    return true;
}

void Currency::Parse(const BString& text) {
    VARIANT value;
    VariantInit(&value);
    // A false return from the parser stores zero. If the parser throws, the assignment is not
    // reached and the old amount stays.
    m_value = ParseGermanNumber(text, kMaximumDigits, VTBIT_CY, value) ? value.cyVal.int64 : 0;
}

BString Currency::ToString() const {
    BSTR text = nullptr;
    // The fixed locale and LOCALE_NOUSEROVERRIDE keep the user's regional settings from changing
    // the text.
    VQCOM_THROW_IF_FAILED(VarBstrFromCy(static_cast<CY>(*this), kGermanLocale, LOCALE_NOUSEROVERRIDE, &text));
    // The BString takes over the allocated text without copying, so it is freed even if the next
    // call throws.
    BString result(text, false);
    AppendCommaIfMissing(result);
    return result;
}

std::ostream& operator<<(std::ostream& stream, const Currency& amount) {
    const LONGLONG units = amount.GetUnits();
    const LONGLONG whole = amount.Truncate().GetUnits() / kScale;
    LONGLONG fraction = amount.Fraction().GetUnits();
    // The sign is already shown by the whole part or the explicit minus, so the fraction is
    // printed as a magnitude.
    if (fraction < 0) fraction = -fraction;
    // A negative amount below one unit has the whole part 0, which carries no sign of its own.
    if (units < 0 && whole == 0) stream << '-';
    stream << whole;
    if (fraction != 0) {
        char digits[24];
        // Padding to four digits keeps the leading zeros: -0.05 has the fraction 500, printed as
        // "0500" and cut to "05", which gives "-0,05".
        std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(fraction));
        int end = 4;
        while (end > 0 && digits[end - 1] == '0') --end;
        // The fraction is not zero here, so at least one digit remains after the comma.
        digits[end] = '\0';
        stream << ',' << digits;
    }
    return stream;
}

}  // namespace vqCOM
