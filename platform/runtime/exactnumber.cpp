// Exact decimal numbers for the OLE Automation conversions.
#include "exactnumber.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vqrt {

// ---- Unsigned256 ----

Unsigned256 Unsigned256::From(unsigned __int128 value) {
    Unsigned256 n;
    n.word[0] = uint64_t(value);
    // The cast on the line before keeps the low 64 bits and this shift keeps the high 64; the
    // upper two words stay zero from their initialisers.
    n.word[1] = uint64_t(value >> 64);
    return n;
}

bool Unsigned256::IsZero() const { return !(word[0] | word[1] | word[2] | word[3]); }

int Unsigned256::Compare(const Unsigned256& other) const {
    // The most significant word that differs decides, so the scan runs from the top word down.
    for (int i = 3; i >= 0; --i)
        if (word[i] != other.word[i]) return word[i] < other.word[i] ? -1 : 1;
    return 0;
}

bool Unsigned256::FitsBits(int bits) const {
    for (int i = 3; i >= 0; --i) {
        // Zero words are skipped because __builtin_clzll is undefined for 0. With word[1] = 1 as
        // the top word, the next line gives 64 + 64 - 63 = 65 significant bits, so the value fits
        // 65 bits but not 64.
        if (!word[i]) continue;
        int top = i * 64 + 64 - __builtin_clzll(word[i]);  // number of significant bits
        return top <= bits;
    }
    return true;
}

unsigned __int128 Unsigned256::Low128() const { return (unsigned __int128)word[1] << 64 | word[0]; }

bool Unsigned256::MultiplySmall(uint64_t factor) {
    unsigned __int128 carry = 0;
    for (auto& w : word) {
        // A full 64 by 64 bit product plus a carry below 2^64 still fits in 128 bits, so nothing
        // is lost between words.
        unsigned __int128 product = (unsigned __int128)w * factor + carry;
        w = uint64_t(product);
        carry = product >> 64;
    }
    // A carry left after the top word is the overflow; the words then hold only the low 256 bits
    // of the product.
    return carry == 0;
}

bool Unsigned256::AddSmall(uint64_t value) {
    unsigned __int128 carry = value;
    for (auto& w : word) {
        unsigned __int128 sum = (unsigned __int128)w + carry;
        w = uint64_t(sum);
        carry = sum >> 64;
        if (!carry) break;
    }
    return carry == 0;
}

uint64_t Unsigned256::DivideSmall(uint64_t divisor) {
    unsigned __int128 remainder = 0;
    for (int i = 3; i >= 0; --i) {
        // Long division from the top word down. The remainder stays below the divisor, so each
        // partial quotient fits in 64 bits. The divisor must not be 0.
        unsigned __int128 current = remainder << 64 | word[i];
        word[i] = uint64_t(current / divisor);
        remainder = current % divisor;
    }
    return uint64_t(remainder);
}

Unsigned256 Unsigned256::Multiply(const Unsigned256& a, const Unsigned256& b) {
    Unsigned256 result;
    for (int i = 0; i < 4; ++i) {
        unsigned __int128 carry = 0;
        // Cells with i + j of 4 or more lie beyond 256 bits and are left out, which makes this the
        // product modulo 2^256.
        for (int j = 0; i + j < 4; ++j) {
            unsigned __int128 cell = (unsigned __int128)a.word[i] * b.word[j] + result.word[i + j] + carry;
            result.word[i + j] = uint64_t(cell);
            carry = cell >> 64;
        }
    }
    return result;
}

Unsigned256 Unsigned256::Subtract(const Unsigned256& a, const Unsigned256& b) {
    Unsigned256 result;
    uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned __int128 difference = (unsigned __int128)a.word[i] - b.word[i] - borrow;
        result.word[i] = uint64_t(difference);
        // A negative difference wraps around in 128 bits and sets the upper half, which signals a
        // borrow from the next word.
        borrow = (difference >> 64) ? 1 : 0;
    }
    return result;
}

// Binary long division, one bit of a per round. Both outputs are cleared before a and b are read,
// so they must be different objects from the inputs.
void Unsigned256::Divide(const Unsigned256& a, const Unsigned256& b, Unsigned256& quotient, Unsigned256& remainder) {
    quotient = Unsigned256{};
    remainder = Unsigned256{};
    for (int bit = 255; bit >= 0; --bit) {
        // remainder = remainder * 2 + next bit of a
        for (int i = 3; i > 0; --i) remainder.word[i] = remainder.word[i] << 1 | remainder.word[i - 1] >> 63;
        remainder.word[0] = remainder.word[0] << 1 | ((a.word[bit / 64] >> (bit % 64)) & 1);
        if (remainder.Compare(b) >= 0) {
            remainder = Subtract(remainder, b);
            quotient.word[bit / 64] |= uint64_t(1) << (bit % 64);
        }
    }
}

namespace {

// Divides by 10^places, rounding half to even; `sticky` tells that a nonzero part below the
// magnitude was already cut off.
Unsigned256 DivideRounded(Unsigned256 value, int places, bool sticky = false) {
    if (places <= 0) return value;
    // Peel off all but the last digit, remembering whether anything nonzero went.
    for (int i = 0; i < places - 1; ++i)
        if (value.DivideSmall(10)) sticky = true;
    uint64_t last = value.DivideSmall(10);
    bool odd = value.word[0] & 1;
    // A lone 5 is a tie and goes to the even neighbour: 25 cut by one digit gives 2, 35 gives 4.
    // With a nonzero digit below the 5 it is more than half, so 251 cut by two digits gives 3.
    if (last > 5 || (last == 5 && (sticky || odd))) value.AddSmall(1);
    return value;
}

}  // namespace

// ---- ExactNumber ----

ExactNumber ExactNumber::FromInteger(LONGLONG value) {
    ExactNumber n;
    n.negative = value < 0;
    // Negating in unsigned arithmetic also covers the smallest LONGLONG, whose magnitude 2^63 has
    // no signed counterpart.
    n.magnitude = Unsigned256::From(value < 0 ? 0 - ULONGLONG(value) : ULONGLONG(value));
    return n;
}

ExactNumber ExactNumber::FromUnsigned(ULONGLONG value) {
    ExactNumber n;
    n.magnitude = Unsigned256::From(value);
    return n;
}

ExactNumber ExactNumber::FromCurrency(CY value) {
    ExactNumber n = FromInteger(value.int64);
    // CY counts ten-thousandths, so an int64 of 12345 stands for 1.2345.
    n.scale = 4;
    return n;
}

ExactNumber ExactNumber::FromDecimal(const DECIMAL& value) {
    ExactNumber n;
    n.negative = (value.sign & DECIMAL_NEG) != 0;
    n.magnitude = Unsigned256::From((unsigned __int128)value.Hi32 << 64 | value.Lo64);
    n.scale = value.scale;
    return n;
}

bool ExactNumber::FromDouble(double value, ExactNumber& out) {
    if (!std::isfinite(value)) return false;
    char text[40];
    std::snprintf(text, sizeof(text), "%.14e", value);  // d.dddddddddddddde±x: 15 significant digits
    ExactNumber n;
    const char* p = text;
    if (*p == '-') {
        n.negative = true;
        ++p;
    }
    int digits = 0;
    for (; *p && *p != 'e'; ++p) {
        // Skips the decimal separator, so only digits enter the magnitude.
        if (*p < '0' || *p > '9') continue;
        n.magnitude.MultiplySmall(10);
        n.magnitude.AddSmall(uint64_t(*p - '0'));
        ++digits;
    }
    int exponent = std::atoi(p + 1);
    // For 0.1 the text is 1.00000000000000e-01, so the scale is 15 - 1 + 1 = 15 with magnitude
    // 10^14; dropping the zeros below leaves 1 with scale 1.
    n.scale = digits - 1 - exponent;
    if (n.scale < 0) {
        // A large double such as 1e20 gets scale -6 and is multiplied out to a whole number. One
        // too large for 256 bits, such as 1e300, returns false, with out untouched.
        for (int i = 0; i < -n.scale; ++i)
            if (!n.magnitude.MultiplySmall(10)) return false;
        n.scale = 0;
    }
    n.DropTrailingZeros();  // they carry no information and would only cost decimal places
    // Negative zero prints with a minus sign, which is removed here.
    if (n.IsZero()) n.negative = false;
    out = n;
    return true;
}

void ExactNumber::DropTrailingZeros() {
    // The scale bound also ends the loop for zero, which divides by 10 without remainder forever.
    while (scale > 0) {
        Unsigned256 copy = magnitude;
        if (copy.DivideSmall(10)) break;
        magnitude = copy;
        --scale;
    }
}

bool ExactNumber::RoundedMagnitude(int places, Unsigned256& out) const {
    // Widening is exact: 12.3 (123, scale 1) at 4 places becomes 123000. A negative scale takes
    // this path too when places is 0.
    if (places >= scale) {
        out = magnitude;
        for (int i = 0; i < places - scale; ++i)
            if (!out.MultiplySmall(10)) return false;
        return true;
    }
    out = DivideRounded(magnitude, scale - places);
    return true;
}

HRESULT ExactNumber::ToInteger(LONGLONG minimum, ULONGLONG maximum, LONGLONG& out) const {
    Unsigned256 whole;
    if (!RoundedMagnitude(0, whole) || !whole.FitsBits(64)) return DISP_E_OVERFLOW;
    ULONGLONG value = whole.word[0];
    if (negative && value != 0) {
        // The right side is the magnitude of the minimum. For -32768 it is 32768, so -32768 passes
        // and -32769 overflows; a minimum of 0 refuses every negative value that does not round to
        // zero.
        if (value > ULONGLONG(0) - ULONGLONG(minimum)) return DISP_E_OVERFLOW;
        out = LONGLONG(0 - value);
        return S_OK;
    }
    if (value > maximum) return DISP_E_OVERFLOW;
    out = LONGLONG(value);
    return S_OK;
}

HRESULT ExactNumber::ToUnsigned(ULONGLONG maximum, ULONGLONG& out) const {
    Unsigned256 whole;
    if (!RoundedMagnitude(0, whole) || !whole.FitsBits(64)) return DISP_E_OVERFLOW;
    // The sign is tested after rounding, so -0.4 converts to 0 instead of overflowing.
    if (negative && !whole.IsZero()) return DISP_E_OVERFLOW;
    if (whole.word[0] > maximum) return DISP_E_OVERFLOW;
    out = whole.word[0];
    return S_OK;
}

HRESULT ExactNumber::ToCurrency(CY& out) const {
    ExactNumber units = *this;
    // Lowering the scale by 4 multiplies the value by 10000 without touching the magnitude.
    // 1.23456 (123456, scale 5) becomes 12345.6, which rounds to 12346 units, or 1.2346.
    units.scale -= 4;  // count in 1/10000
    LONGLONG value;
    HRESULT hr =
        units.ToInteger(std::numeric_limits<LONGLONG>::min(), ULONGLONG(std::numeric_limits<LONGLONG>::max()), value);
    if (FAILED(hr)) return hr;
    out.int64 = value;
    return S_OK;
}

HRESULT ExactNumber::ToDecimal(DECIMAL& out) const {
    Unsigned256 value = magnitude;
    int places = scale;
    if (places < 0) {
        for (int i = 0; i < -places; ++i)
            if (!value.MultiplySmall(10)) return DISP_E_OVERFLOW;
        places = 0;
    }
    // Fewest dropped decimals that bring the value into 28 places and 96 bits.
    int drop = places > 28 ? places - 28 : 0;
    Unsigned256 rounded = DivideRounded(value, drop);
    while (!rounded.FitsBits(96)) {
        if (++drop > places) return DISP_E_OVERFLOW;
        // Each try rounds the unrounded value afresh, since rounding a rounded result can go
        // wrong: 149 cut by one digit gives 15 and then 2, while cutting two at once gives 1.
        rounded = DivideRounded(value, drop);
    }
    unsigned __int128 bits = rounded.Low128();
    out.wReserved = 0;
    out.scale = BYTE(places - drop);
    // A negative value that rounds to zero loses its sign.
    out.sign = negative && !rounded.IsZero() ? DECIMAL_NEG : 0;
    out.Hi32 = ULONG(bits >> 64);
    out.Lo64 = ULONGLONG(bits);
    return S_OK;
}

double ExactNumber::ToDouble() const {
    // ToText writes the magnitude only, so the sign has to be added here.
    std::string text = negative ? "-" : "";
    std::u16string digits = ToText(u'.');
    for (char16_t c : digits) text.push_back(char(c));
    return std::strtod(text.c_str(), nullptr);  // correctly rounded
}

std::u16string ExactNumber::ToText(char16_t separator) const {
    Unsigned256 value = magnitude;
    std::u16string digits;
    while (!value.IsZero()) digits.insert(digits.begin(), char16_t(u'0' + value.DivideSmall(10)));
    int places = scale;
    while (places < 0) {
        digits.push_back(u'0');
        ++places;
    }
    // Pads so that at least one digit stands before the separator: 5 with scale 2 becomes 005,
    // which splits into 0 and 05. Zero has no digits yet and gets its 0 here.
    if (digits.size() <= size_t(places)) digits.insert(0, size_t(places) + 1 - digits.size(), u'0');
    std::u16string whole = digits.substr(0, digits.size() - size_t(places));
    std::u16string fraction = digits.substr(digits.size() - size_t(places));
    while (!fraction.empty() && fraction.back() == u'0') fraction.pop_back();
    return fraction.empty() ? whole : whole + separator + fraction;
}

NumberNotation NotationOf(LCID lcid) {
    // The low ten bits of a locale id are the primary language, so regional variants match as
    // well: 0x0407 and 0x0C07 both give 7.
    if ((lcid & 0x3FF) == LANG_GERMAN) return {u',', u'.', true};
    return {u'.', u',', false};
}

}  // namespace vqrt
