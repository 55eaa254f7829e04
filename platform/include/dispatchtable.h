// The dispatch tables that the interface compiler (vqidl) generates for each interface: every
// member with its dispatch id, invoke kind, parameters and a thunk that calls the vtable method.
// They stand in for the type information that Windows reads from a type library to call a dual
// interface late-bound; the dispatch implementation and the runtime's ITypeInfo work over them.
#pragma once

#include "oaidl.h"

// Calls one member through the interface pointer `self` (the interface the table describes).
// `args` holds the arguments in declaration order, each already converted to the parameter's
// type (interface arguments already queried for their interface id); an [out, retval] value is
// stored into `result` when the call succeeds. Returns the method's HRESULT.
typedef HRESULT (*DispatchThunk)(void* self, VARIANT* args, VARIANT* result);

// One parameter. `vt` is the parameter's VARENUM type (VT_BYREF added for the [out, retval] one);
// `flags` are PARAMFLAG_* values; a default value is given as text of type `defaultType`.
struct DispatchParam {
    const OLECHAR* name;
    VARTYPE vt;
    USHORT flags;
    const IID* iid;  // the interface of an interface-typed parameter, else nullptr
    VARTYPE defaultType;
    const OLECHAR* defaultValue;
};

// Flag of DispatchMember::invokeKind: the member is declared in a base interface.
#define DISPATCH_MEMBER_INHERITED 0x8000

// One member (method, property get, put or putref); a property is one entry per accessor.
struct DispatchMember {
    const OLECHAR* name;
    DISPID dispid;
    USHORT invokeKind;  // INVOKE_* value, possibly with DISPATCH_MEMBER_INHERITED
    USHORT vtableSlot;
    const DispatchParam* params;  // all parameters, the [out, retval] one included
    USHORT paramCount;
    VARTYPE returnType;  // the [out, retval] type, or VT_HRESULT when there is none
    const IID* returnIid;
    DispatchThunk thunk;
    const OLECHAR* helpString;
};

// One interface: its own members and those of its base interfaces of the same library.
struct DispatchInterface {
    const OLECHAR* name;
    const IID* iid;
    const OLECHAR* baseName;
    const DispatchInterface* base;  // a base interface of the same library, else nullptr
    const DispatchMember* members;
    USHORT memberCount;
    USHORT typeFlags;  // TYPEFLAG_* values
    const OLECHAR* helpString;
};

// The generated header specialises this for each interface with `static constexpr
// DispatchInterface value`.
template <class Interface>
struct DispatchTableOf;

// Makes an ITypeInfo over a dispatch table (the table must outlive it). E_POINTER for a NULL
// argument, E_OUTOFMEMORY when it cannot be made.
STDAPI CreateDispatchTypeInfo(const DispatchInterface* table, ITypeInfo** ppTInfo);
