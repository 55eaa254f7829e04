// The property methods of the module's objects, written once for both bank formats: a property
// names its check as a rule (each format defines its rules and an Apply for each, found by the
// rule's namespace), and one setter and one getter template run the check, store what passed and
// keep the method boundary, so that every put_ and get_ method is one line.
#pragma once

#include <oleauto.h>
#include <windows.h>

#include <string_view>

#include "vqcombstring.h"
#include "vqcomexception.h"

namespace tal {

// A value stored as given.
struct Unchecked {};

template <class Value>
void Apply(Unchecked, Value value, Value& field) {
    field = value;
}

// The setter of one property: check, store, then markChanged (the dirty flag); a refused value
// leaves field and flag as they were and returns its HRESULT with the error object for clsid.
template <class Rule, class Value, class Field, class MarkChanged>
HRESULT PutProperty(REFCLSID clsid, const Rule& rule, Value value, Field& field, MarkChanged markChanged) {
    VQCOM_TRY {
        Apply(rule, value, field);
        markChanged();
        return S_OK;
    }
    VQCOM_CATCH(clsid)
}

// The setter of a property whose change marks nothing.
template <class Rule, class Value, class Field>
HRESULT PutProperty(REFCLSID clsid, const Rule& rule, Value value, Field& field) {
    return PutProperty(clsid, rule, value, field, [] {});
}

// The getter of a text property: a new copy that the caller owns (NULL for the empty text).
inline HRESULT GetProperty(REFCLSID clsid, const vqCOM::BString& field, BSTR* out) {
    VQCOM_TRY {
        if (!out) return E_POINTER;
        *out = nullptr;
        *out = vqCOM::BString::Copy(field.Get());
        return S_OK;
    }
    VQCOM_CATCH(clsid)
}

// The getter of a plain value.
template <class Value>
HRESULT GetProperty(REFCLSID, const Value& field, Value* out) {
    vqCOM::ClearErrorInfo();
    if (!out) return E_POINTER;
    *out = field;
    return S_OK;
}

// The text of a numeric field whose default, zeros of the rule's full width (maxLength), takes no
// storage: an empty field stands for that default (the numeric rules store no empty text of
// their own: they pad or refuse it, or store the default so), so a new record allocates nothing
// for the fields that loading overwrites.
template <class NumericRule>
std::u16string_view DigitsOf(const vqCOM::BString& field, const NumericRule& rule) {
    static constexpr char16_t kZeros[] = u"0000000000000000";
    static_assert(sizeof kZeros / sizeof kZeros[0] > 11, "room for the widest numeric field");
    if (field.Length() == 0) return std::u16string_view(kZeros, rule.maxLength);
    return std::u16string_view(field.c_str(), field.Length());
}

// The getter of a numeric text property whose default takes no storage.
template <class NumericRule>
HRESULT GetDigits(REFCLSID clsid, const vqCOM::BString& field, const NumericRule& rule, BSTR* out) {
    VQCOM_TRY {
        if (!out) return E_POINTER;
        *out = nullptr;
        const std::u16string_view digits = DigitsOf(field, rule);
        *out = vqCOM::BString::Copy(digits.data(), static_cast<UINT>(digits.size()));
        return S_OK;
    }
    VQCOM_CATCH(clsid)
}

// The setter and the getter bound to one class's id, for the classes whose property methods need
// nothing else: a source file defines `constexpr tal::Setter<&CLSID_x> Put{};` (and Get alike),
// and each put_ or get_ method is Put(check, value, field) or Get(field, out).
template <const CLSID* Clsid>
struct Setter {
    template <class Rule, class Value, class Field>
    HRESULT operator()(const Rule& rule, Value value, Field& field) const {
        return tal::PutProperty(*Clsid, rule, value, field);
    }
};

template <const CLSID* Clsid>
struct Getter {
    template <class Field, class Out>
    HRESULT operator()(const Field& field, Out* out) const {
        return tal::GetProperty(*Clsid, field, out);
    }
};

}  // namespace tal
