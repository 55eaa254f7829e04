// The runtime's in-memory form of a type library: what vqidl's .tlb text and its dispatch tables
// describe, shared by the ITypeLib and ITypeInfo objects and by registration.
#pragma once

#include <dispatchtable.h>
#include <oleauto.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vqrt {

struct TypeParamData {
    std::u16string name;
    VARTYPE vt = VT_EMPTY;
    USHORT flags = 0;
    GUID iid = GUID_NULL;  // GUID_NULL when the parameter is not interface-typed
    VARTYPE defaultType = VT_EMPTY;
    std::u16string defaultValue;
};

struct TypeMemberData {
    std::u16string name;
    DISPID dispid = 0;
    USHORT invokeKind = INVOKE_FUNC;  // possibly with DISPATCH_MEMBER_INHERITED
    USHORT vtableSlot = 0;
    VARTYPE returnType = VT_HRESULT;
    std::vector<TypeParamData> params;
    std::u16string help;
    DispatchThunk thunk = nullptr;  // only for type information made from a dispatch table
};

struct TypeImplData {
    std::u16string name;
    INT flags = 0;
};

struct TypeInfoData {
    TYPEKIND kind = TKIND_INTERFACE;
    std::u16string name;
    GUID guid = GUID_NULL;
    USHORT flags = 0;
    std::u16string baseName;  // interfaces only
    std::u16string help;
    std::vector<TypeMemberData> members;
    std::vector<TypeImplData> impls;  // coclasses only
};

struct TypeLibData {
    std::u16string name;
    GUID libid = GUID_NULL;
    WORD major = 0;
    WORD minor = 0;
    LCID lcid = 0;
    std::u16string help;
    std::vector<TypeInfoData> types;
};

// Reads vqidl's .tlb text; throws std::runtime_error for text that is not in that format.
TypeLibData ParseTypeLibText(std::string_view text);

// The type information of one dispatch table (thunks included).
TypeInfoData TypeInfoFromTable(const DispatchInterface& table);

// The ITypeInfo over `data`; `library` (may be null) is the library that contains it.
HRESULT CreateTypeInfo(std::shared_ptr<const TypeLibData> library, const TypeInfoData* data, ITypeInfo** ppTInfo);

// The ITypeLib over a loaded library.
HRESULT CreateTypeLib(std::shared_ptr<const TypeLibData> library, ITypeLib** ppTLib);

// Runs a member through its dispatch thunk with the arguments of an IDispatch::Invoke call.
HRESULT InvokeMember(const TypeInfoData& type, void* instance, DISPID memid, WORD flags, DISPPARAMS* params,
                     VARIANT* result, EXCEPINFO* exception, UINT* argError);

// Names compare without regard to the case of the letters A to Z, as Automation names do.
bool SameName(std::u16string_view a, std::u16string_view b);

// GUIDs in their 38-character text form with braces, and back (false for bad text).
std::string GuidText(REFGUID guid);
bool ParseGuid(std::string_view text, GUID* guid);

// UTF-16 to UTF-8 and back, for file names and registry texts.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

}  // namespace vqrt
