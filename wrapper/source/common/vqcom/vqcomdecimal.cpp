// vqCOM::Decimal: arithmetic, comparison and German text forms of DECIMAL values.
#include "vqcomdecimal.h"

#include "vqcomexception.h"
#include "vqcomnumbertext.h"

namespace vqCOM {
namespace {

// The 96-bit integer part of a DECIMAL reaches 79228162514264337593543950335, so 28 digits fit
// whatever they are, while 29 may not.
constexpr int kMaximumDigits = 28;

}  // namespace

Decimal::Decimal() noexcept : DECIMAL{} { wReserved = VT_DECIMAL; }

Decimal::Decimal(const DECIMAL& value) noexcept : DECIMAL{} { Store(value); }

void Decimal::Store(const DECIMAL& value) noexcept {
    static_cast<DECIMAL&>(*this) = value;
    // The assignment above also copies the source's first word, which may hold anything, so the
    // tag has to be written after it.
    wReserved = VT_DECIMAL;
}

Decimal& Decimal::operator/=(const DECIMAL& divisor) {
    // Working into a local keeps the old value intact when the division fails, because the throw
    // comes before Store.
    DECIMAL result{};
    VQCOM_THROW_IF_FAILED(VarDecDiv(this, &divisor, &result));
    Store(result);
    return *this;
}

Decimal& Decimal::operator*=(const DECIMAL& factor) {
    DECIMAL result{};
    VQCOM_THROW_IF_FAILED(VarDecMul(this, &factor, &result));
    Store(result);
    return *this;
}

Decimal& Decimal::operator-=(const DECIMAL& subtrahend) {
    DECIMAL result{};
    VQCOM_THROW_IF_FAILED(VarDecSub(this, &subtrahend, &result));
    Store(result);
    return *this;
}

Decimal& Decimal::Int() {
    DECIMAL result{};
    VQCOM_THROW_IF_FAILED(VarDecInt(this, &result));
    Store(result);
    return *this;
}

int Decimal::Compare(const DECIMAL& other) const {
    const HRESULT result = VarDecCmp(this, &other);
    // The VARCMP codes are small non-negative success values, so one HRESULT carries either a
    // failure, thrown here, or the outcome: 2 against 3 gives VARCMP_LT and thus -1.
    VQCOM_THROW_IF_FAILED(result);
    switch (result) {
        case VARCMP_LT: return -1;
        case VARCMP_GT: return 1;
        default: return 0;  // equal, or a null
    }
}

void Decimal::Parse(const BString& text) {
    VARIANT value;
    VariantInit(&value);
    // A false return sets zero, whereas an exception from the reader passes through before Store
    // and keeps the old value.
    if (!ParseGermanNumber(text, kMaximumDigits, VTBIT_DECIMAL, value)) {
        Store(DECIMAL{});
        return;
    }
    Store(value.decVal);
}

BString Decimal::ToString() const {
    BSTR text = nullptr;
    VQCOM_THROW_IF_FAILED(VarBstrFromDec(this, kGermanLocale, LOCALE_NOUSEROVERRIDE, &text));
    BString result(text, false);
    AppendCommaIfMissing(result);
    return result;
}

}  // namespace vqCOM
