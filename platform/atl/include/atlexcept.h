// The template library's exception: a failure carried as its HRESULT, thrown by AtlThrow, so that
// code inside an object can throw and its interface method return the code at its edge.
#pragma once

#include <windows.h>

#include <exception>

class CAtlException : public std::exception {
public:
    explicit CAtlException(HRESULT hr = E_FAIL) noexcept : m_hr(hr) {}
    operator HRESULT() const noexcept { return m_hr; }
    const char* what() const noexcept override { return "CAtlException"; }

    HRESULT m_hr;
};

// Throws CAtlException with the HRESULT.
[[noreturn]] inline void AtlThrow(HRESULT hr) { throw CAtlException(hr); }
