// Dates for the VARIANT conversions: a DATE as the text VariantChangeType gives it.
#pragma once

#include <oleauto.h>

#include <string>

namespace vqrt {

// The general text form of a DATE in the notation of `lcid`: German
// ("01.02.2027 09:30:05") or English ("2/1/2027 9:30:05 AM"); the date is left out for day 0
// and the time for midnight. DISP_E_OVERFLOW for a DATE outside the years 100 to 9999.
HRESULT DateToText(DATE value, LCID lcid, std::u16string& out);

// The DATE range of OLE Automation: 1 January 100 to 31 December 9999.
constexpr double kMinimumDate = -657434.0;
constexpr double kMaximumDate = 2958466.0;  // exclusive

}  // namespace vqrt
