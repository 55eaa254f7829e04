// Late-bound calls as a script makes them: a member found by its name through GetIDsOfNames, then
// called through Invoke with its arguments in their natural order.
#pragma once

#include <oaidl.h>
#include <oleauto.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace vqtest {

// The dispatch id of the named member; a name that the object does not know fails the test.
inline DISPID DispatchIdOf(IDispatch* object, const OLECHAR* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(S_OK, object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)) << "no member named so";
    return id;
}

// Invokes the member with the arguments in their natural order (Invoke takes them last first); the
// arguments stay the caller's. A property put passes its value as the named argument
// DISPID_PROPERTYPUT. result and exception may be NULL.
inline HRESULT InvokeById(IDispatch* object, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result,
                          EXCEPINFO* exception = nullptr) {
    const std::vector<VARIANT> reversed(args.rbegin(), args.rend());  // shallow copies
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{const_cast<VARIANT*>(reversed.data()), nullptr, static_cast<UINT>(reversed.size()), 0};
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, exception, nullptr);
}

inline HRESULT InvokeByName(IDispatch* object, const OLECHAR* name, WORD flags, std::vector<VARIANT> args,
                            VARIANT* result, EXCEPINFO* exception = nullptr) {
    return InvokeById(object, DispatchIdOf(object, name), flags, std::move(args), result, exception);
}

}  // namespace vqtest
