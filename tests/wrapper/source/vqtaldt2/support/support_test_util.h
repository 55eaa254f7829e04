// Helpers of the support layer's tests: the outcome of a call that may throw the system's errors,
// 8-bit views of text and currency values.
#pragma once

#include <wtypes.h>

#include <cstdint>
#include <functional>
#include <string>

#include "vqcombstring.h"
#include "vqcomexception.h"

// What a call raised: its HRESULT (S_OK when nothing) and its description as 8-bit text
// (each unit's low byte), empty when it has none.
struct Outcome {
    HRESULT result = S_OK;
    std::string description;
};

inline std::string Narrowed(const OLECHAR* text, size_t length) {
    std::string narrowed;
    for (size_t i = 0; i < length; ++i) narrowed.push_back(static_cast<char>(text[i]));
    return narrowed;
}

inline std::string Narrowed(const vqCOM::BString& text) { return Narrowed(text.c_str(), text.Length()); }

// A currency value of units ten-thousandths.
inline CURRENCY Amount(int64_t units) {
    CURRENCY amount;
    amount.int64 = units;
    return amount;
}

inline Outcome Capture(const std::function<void()>& call) {
    Outcome outcome;
    try {
        call();
    } catch (const vqCOM::Error& error) {
        outcome.result = error.GetHResult();
        BSTR description = error.GetDescription();
        vqCOM::BString owned(description, false);
        outcome.description = Narrowed(owned);
    } catch (const vqCOM::Exception& exception) {
        outcome.result = exception.GetHResult();
    }
    return outcome;
}

// The invalid-value message as the error carries it (8-bit, code page 1252).
inline std::string InvalidValueMessage(const std::string& fieldId, const std::string& value) {
    return "Fehler im Feld >" + fieldId + "< der Wert >" + value + "< ist ung\xFCltig!";
}
