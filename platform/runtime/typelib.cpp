// ITypeLib and ITypeInfo over the runtime's in-memory type libraries, vqidl's .tlb text reader,
// LoadTypeLib (a .tlb file, or a module with a "TYPELIB" resource 1) and CreateDispatchTypeInfo.
#include "typelibdata.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>

namespace vqrt {
namespace {

// Turns a type description, read from text or copied from a dispatch table, into a TypeLibData
// tree that COM callers then browse through reference-counted objects. LoadTypeLib gets the text,
// ParseTypeLibText builds the tree, and CreateTypeLib wraps it; CreateDispatchTypeInfo takes the
// same route from a table, by way of TypeInfoFromTable. The tree is held through a shared_ptr to
// const, so TypeLib and TypeInfo objects can share it without copying or locking. Each TypeInfo
// keeps its library alive, so it stays usable after the TypeLib that produced it is released.
// Parsing reports errors by exception, and LoadTypeLib turns those into HRESULTs.
const char kTypeLibMagic[] = "VQTLB\t1";

// Copies by length, so embedded null characters survive. Empty text gives an empty BSTR rather
// than null, which lets StoreBstr read null as a failed allocation.
BSTR AllocBstr(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// Stores a new BSTR into an optional out-pointer; false when memory runs out.
bool StoreBstr(BSTR* out, const std::u16string& text) {
    // A null out-pointer means the caller does not want this string, so it counts as success.
    if (out == nullptr) return true;
    *out = AllocBstr(text);
    return *out != nullptr;
}

// Reference counting shared by the two objects.
template <class Interface>
class RefCounted : public Interface {
public:
    virtual ~RefCounted() = default;
    STDMETHOD_(ULONG, AddRef)() override { return ++references_; }
    STDMETHOD_(ULONG, Release)() override {
        // The new count is kept in a local because the object may be gone after the next line, and
        // another thread may change the member in between.
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Answers for IUnknown and the one interface the template was made with. Success adds a
    // reference that the caller must release.
    HRESULT Query(REFIID riid, void** ppv) {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == __uuidof(Interface)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

private:
    // Objects are born with one reference, which belongs to whoever asked for them; that is why
    // CreateTypeInfo and CreateTypeLib hand out the pointer without calling AddRef.
    std::atomic<ULONG> references_{1};
};

// A FUNCDESC with the arrays it points to, freed together by ReleaseFuncDesc.
struct FuncDescBlock {
    // Must stay the first member: callers hold a pointer to this field, and ReleaseFuncDesc casts
    // it back to the whole block.
    FUNCDESC desc;
    ELEMDESC* params;
    // Runs parallel to params: entry i holds the default value of parameter i and stays zeroed
    // when there is none.
    PARAMDESCEX* defaults;
};

// A view that copies nothing: every answer is read from data_. The TYPEATTR and FUNCDESC blocks it
// hands out are allocated here, so they must come back through the matching Release method.
class TypeInfo final : public RefCounted<ITypeInfo> {
public:
    // data must not be null. It may point into library, since moving the shared_ptr does not move
    // the tree. With a null library the caller has to keep data alive longer than this object.
    TypeInfo(std::shared_ptr<const TypeLibData> library, const TypeInfoData* data)
        : library_(std::move(library)), data_(*data) {}

    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override { return Query(riid, ppv); }

    STDMETHOD(GetTypeAttr)(TYPEATTR** ppTypeAttr) override {
        if (ppTypeAttr == nullptr) return E_POINTER;
        auto* attr = new (std::nothrow) TYPEATTR{};
        if (attr == nullptr) return E_OUTOFMEMORY;
        attr->guid = data_.guid;
        attr->lcid = library_ ? library_->lcid : 0;
        attr->memidConstructor = MEMBERID_NIL;
        attr->memidDestructor = MEMBERID_NIL;
        attr->typekind = data_.kind;
        attr->cFuncs = static_cast<WORD>(data_.members.size());
        // A coclass counts its listed interfaces. The other kinds report exactly one, their base,
        // which agrees with ImplName and GetImplTypeFlags accepting only index 0 for them.
        attr->cImplTypes = static_cast<WORD>(data_.kind == TKIND_COCLASS ? data_.impls.size() : 1);
        USHORT slots = 0;
        // The table size follows from the highest slot, not from the number of members, since
        // accessors may leave gaps or inherited slots come first. A highest slot of 9 gives 10
        // slots, or 80 bytes with 8-byte pointers.
        for (const auto& member : data_.members) slots = std::max<USHORT>(slots, member.vtableSlot + 1);
        attr->cbSizeVft = static_cast<WORD>(slots * sizeof(void*));
        attr->cbSizeInstance = sizeof(void*);
        attr->cbAlignment = alignof(void*);
        attr->wTypeFlags = data_.flags;
        attr->wMajorVerNum = library_ ? library_->major : 0;
        attr->wMinorVerNum = library_ ? library_->minor : 0;
        *ppTypeAttr = attr;
        return S_OK;
    }
    STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* pTypeAttr) override { delete pTypeAttr; }

    // index is the position in data_.members, not a dispid. The result is a FuncDescBlock seen
    // through its first field, so only ReleaseFuncDesc can free it properly.
    STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** ppFuncDesc) override {
        if (ppFuncDesc == nullptr) return E_POINTER;
        *ppFuncDesc = nullptr;
        if (index >= data_.members.size()) return TYPE_E_ELEMENTNOTFOUND;
        const TypeMemberData& member = data_.members[index];
        // The braces zero the block. ReleaseFuncDesc depends on that when only part of the block
        // has been built.
        auto* block = new (std::nothrow) FuncDescBlock{};
        if (block == nullptr) return E_OUTOFMEMORY;
        size_t count = member.params.size();
        // A member without parameters still gets one zeroed element, so lprgelemdescParam points
        // at real storage.
        block->params = new (std::nothrow) ELEMDESC[count ? count : 1]{};
        block->defaults = new (std::nothrow) PARAMDESCEX[count ? count : 1]{};
        if (block->params == nullptr || block->defaults == nullptr) {
            // Works on a half-built block: cParams is still 0, so no default is visited, and
            // deleting a null array does nothing.
            ReleaseFuncDesc(&block->desc);
            return E_OUTOFMEMORY;
        }
        FUNCDESC& desc = block->desc;
        desc.memid = member.dispid;
        desc.lprgelemdescParam = block->params;
        desc.funckind = FUNC_DISPATCH;
        // The inherited mark is a flag of this runtime that shares the field with the invoke kind,
        // so it is masked off before callers see the value.
        desc.invkind = static_cast<INVOKEKIND>(member.invokeKind & ~DISPATCH_MEMBER_INHERITED);
        desc.callconv = CC_STDCALL;
        desc.cParams = static_cast<SHORT>(count);
        // oVft is a byte offset, not a slot number: slot 7 becomes 56 with 8-byte pointers.
        desc.oVft = static_cast<SHORT>(member.vtableSlot * sizeof(void*));
        desc.elemdescFunc.tdesc.vt = member.returnType;
        for (size_t i = 0; i < count; ++i) {
            const TypeParamData& param = member.params[i];
            block->params[i].tdesc.vt = param.vt;
            block->params[i].paramdesc.wParamFlags = param.flags;
            if (param.flags & PARAMFLAG_FOPT) ++desc.cParamsOpt;
            if (param.flags & PARAMFLAG_FHASDEFAULT) {
                PARAMDESCEX& ex = block->defaults[i];
                ex.cBytes = sizeof(PARAMDESCEX);
                // Defaults are stored as text, so the variant starts as a BSTR and is then
                // converted in place to the declared type. Text 5 with type VT_I4 ends up as the
                // long integer 5.
                ex.varDefaultValue.vt = VT_BSTR;
                ex.varDefaultValue.bstrVal = AllocBstr(param.defaultValue);
                VariantChangeType(&ex.varDefaultValue, &ex.varDefaultValue, 0, param.defaultType);
                block->params[i].paramdesc.pparamdescex = &ex;
            }
        }
        *ppFuncDesc = &desc;
        return S_OK;
    }
    // Accepts only pointers that GetFuncDesc returned, with cParams unchanged, because that count
    // decides how many defaults are cleared.
    STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC* pFuncDesc) override {
        if (pFuncDesc == nullptr) return;
        auto* block = reinterpret_cast<FuncDescBlock*>(pFuncDesc);
        if (block->defaults != nullptr) {
            // Clearing frees strings held by default values. Parameters without a default hold a
            // zeroed VT_EMPTY variant, for which this does nothing.
            for (SHORT i = 0; i < pFuncDesc->cParams; ++i) VariantClear(&block->defaults[i].varDefaultValue);
        }
        delete[] block->params;
        delete[] block->defaults;
        delete block;
    }

    // Gives the member's name first, then its parameters in order, cut off at cMaxNames. For Add
    // with parameters a, b and a return value, room for 10 names yields Add, a, b, and room for 2
    // yields Add, a.
    STDMETHOD(GetNames)(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override {
        if (rgBstrNames == nullptr || pcNames == nullptr) return E_POINTER;
        *pcNames = 0;
        const TypeMemberData* member = FindMember(memid);
        if (member == nullptr) return TYPE_E_ELEMENTNOTFOUND;
        std::vector<const std::u16string*> names{&member->name};
        for (const auto& param : member->params) {
            // The return-value parameter is left out because a caller of the member does not pass
            // it.
            if (!(param.flags & PARAMFLAG_FRETVAL)) names.push_back(&param.name);
        }
        UINT count = std::min<UINT>(cMaxNames, static_cast<UINT>(names.size()));
        for (UINT i = 0; i < count; ++i) {
            if (!StoreBstr(&rgBstrNames[i], *names[i])) {
                // The caller sees a count of zero and would not free anything, so the strings made
                // so far are released here.
                for (UINT j = 0; j < i; ++j) SysFreeString(rgBstrNames[j]);
                return E_OUTOFMEMORY;
            }
        }
        *pcNames = count;
        return S_OK;
    }

    // Builds a handle from the implemented type's position in the library plus one, which keeps 0
    // free as an invalid handle. If the name matches the third type, the handle is 3 and
    // GetRefTypeInfo opens types[2]. The comparison is exact, unlike the caseless SameName used
    // for lookups by callers.
    STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* pRefType) override {
        if (pRefType == nullptr) return E_POINTER;
        const std::u16string* name = ImplName(index);
        if (name == nullptr || !library_) return TYPE_E_ELEMENTNOTFOUND;
        for (size_t i = 0; i < library_->types.size(); ++i) {
            if (library_->types[i].name == *name) {
                *pRefType = static_cast<HREFTYPE>(i + 1);
                return S_OK;
            }
        }
        return TYPE_E_ELEMENTNOTFOUND;  // IDispatch and IUnknown live in stdole, not here
    }
    STDMETHOD(GetRefTypeInfo)(HREFTYPE hRefType, ITypeInfo** ppTInfo) override {
        if (ppTInfo == nullptr) return E_POINTER;
        *ppTInfo = nullptr;
        // Handles run from 1 to the number of types, so the upper test uses greater-than and the
        // index below subtracts one. A handle has meaning only within the library it came from.
        if (!library_ || hRefType == 0 || hRefType > library_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
        return CreateTypeInfo(library_, &library_->types[hRefType - 1], ppTInfo);
    }
    STDMETHOD(GetImplTypeFlags)(UINT index, INT* pImplTypeFlags) override {
        if (pImplTypeFlags == nullptr) return E_POINTER;
        if (data_.kind != TKIND_COCLASS) {
            // Everything but a coclass has just its base at index 0, and that carries no flags.
            if (index != 0) return TYPE_E_ELEMENTNOTFOUND;
            *pImplTypeFlags = 0;
            return S_OK;
        }
        if (index >= data_.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
        *pImplTypeFlags = data_.impls[index].flags;
        return S_OK;
    }

    // The first name selects a member and the rest are parameter names of that member. Asking for
    // Move and y on Move(x, y) returns the dispid of Move and then 1.
    STDMETHOD(GetIDsOfNames)(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override {
        if (cNames == 0) return S_OK;
        if (rgszNames == nullptr || pMemId == nullptr) return E_POINTER;
        // Filling in the unknown mark first lets the loop below tell which names found no match,
        // and leaves defined values on failure.
        for (UINT i = 0; i < cNames; ++i) pMemId[i] = DISPID_UNKNOWN;
        const TypeMemberData* member = nullptr;
        for (const auto& candidate : data_.members) {
            if (rgszNames[0] != nullptr && SameName(candidate.name, rgszNames[0])) {
                member = &candidate;
                // The first match is enough for a property whose get and put entries share one
                // name and dispid.
                break;
            }
        }
        if (member == nullptr) return DISP_E_UNKNOWNNAME;
        pMemId[0] = member->dispid;
        HRESULT hr = S_OK;
        for (UINT i = 1; i < cNames; ++i) {
            for (size_t p = 0; p < member->params.size(); ++p) {
                if (rgszNames[i] != nullptr && SameName(member->params[p].name, rgszNames[i])) {
                    // A parameter's id is its position in the declaration, counted from 0.
                    pMemId[i] = static_cast<MEMBERID>(p);
                }
            }
            // The search goes on after a miss, so the caller gets ids for the names that exist and
            // DISPID_UNKNOWN for those that do not.
            if (pMemId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    STDMETHOD(Invoke)
    (PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
     UINT* puArgErr) override {
        // Members carry thunks only when TypeInfoFromTable made them; those read by
        // ParseTypeLibText have a null thunk.
        return InvokeMember(data_, pvInstance, memid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    }

    STDMETHOD(GetDocumentation)
    (MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
        const std::u16string* name = &data_.name;
        const std::u16string* help = &data_.help;
        // MEMBERID_NIL asks about the type itself, for which the defaults above already point at
        // the right texts.
        if (memid != MEMBERID_NIL) {
            const TypeMemberData* member = FindMember(memid);
            if (member == nullptr) return TYPE_E_ELEMENTNOTFOUND;
            name = &member->name;
            help = &member->help;
        }
        // The tree holds no help contexts or help files, so these two outputs are set to zero and
        // null.
        if (pdwHelpContext != nullptr) *pdwHelpContext = 0;
        if (pBstrHelpFile != nullptr) *pBstrHelpFile = nullptr;
        if (!StoreBstr(pBstrName, *name)) return E_OUTOFMEMORY;
        if (!StoreBstr(pBstrDocString, *help)) {
            // On failure the caller owns nothing, so the name already stored has to be freed here.
            if (pBstrName != nullptr) SysFreeString(*pBstrName);
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    STDMETHOD(GetContainingTypeLib)(ITypeLib** ppTLib, UINT* pIndex) override {
        if (ppTLib == nullptr) return E_POINTER;
        *ppTLib = nullptr;
        if (!library_) return E_NOTIMPL;  // type information made from a dispatch table alone
        for (size_t i = 0; i < library_->types.size(); ++i) {
            if (library_->types[i].guid == data_.guid && pIndex != nullptr) *pIndex = static_cast<UINT>(i);
        }
        // Makes a new TypeLib object over the same shared tree, so two calls return different
        // pointers that describe the same library.
        return CreateTypeLib(library_, ppTLib);
    }

    STDMETHOD(GetTypeComp)(ITypeComp**) override { return E_NOTIMPL; }
    // The tree has no variables and GetTypeAttr leaves cVars at zero, so there is no valid index.
    STDMETHOD(GetVarDesc)(UINT, VARDESC**) override { return TYPE_E_ELEMENTNOTFOUND; }
    STDMETHOD_(void, ReleaseVarDesc)(VARDESC*) override {}
    STDMETHOD(GetDllEntry)(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return TYPE_E_BADMODULEKIND; }
    STDMETHOD(AddressOfMember)(MEMBERID, INVOKEKIND, PVOID*) override { return E_NOTIMPL; }
    STDMETHOD(CreateInstance)(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
    STDMETHOD(GetMops)(MEMBERID, BSTR* pBstrMops) override {
        if (pBstrMops != nullptr) *pBstrMops = nullptr;
        return S_OK;
    }

private:
    // Returns the first member with this dispid. Where property accessors share one, the earliest
    // in table or file order supplies the name and help text.
    const TypeMemberData* FindMember(MEMBERID memid) const {
        for (const auto& member : data_.members) {
            if (member.dispid == memid) return &member;
        }
        return nullptr;
    }
    // Uses the same numbering as cImplTypes in GetTypeAttr. Null means the index is out of range;
    // a type without a base gives an empty name instead.
    const std::u16string* ImplName(UINT index) const {
        if (data_.kind == TKIND_COCLASS) return index < data_.impls.size() ? &data_.impls[index].name : nullptr;
        return index == 0 ? &data_.baseName : nullptr;
    }

    // Keeps the tree behind data_ alive. It may be null, so methods that need the library test it
    // first.
    std::shared_ptr<const TypeLibData> library_;
    const TypeInfoData& data_;  // lives in library_, or in the owner's dispatch table copy
};

class TypeLib final : public RefCounted<ITypeLib> {
public:
    // Unlike TypeInfo, this class needs a non-null library, because its methods use it without a
    // test.
    explicit TypeLib(std::shared_ptr<const TypeLibData> library) : library_(std::move(library)) {}

    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override { return Query(riid, ppv); }
    STDMETHOD_(UINT, GetTypeInfoCount)() override { return static_cast<UINT>(library_->types.size()); }
    STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** ppTInfo) override {
        if (ppTInfo == nullptr) return E_POINTER;
        *ppTInfo = nullptr;
        if (index >= library_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
        // Each call creates a separate TypeInfo, which takes its own share of the library.
        return CreateTypeInfo(library_, &library_->types[index], ppTInfo);
    }
    STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* pTKind) override {
        if (pTKind == nullptr) return E_POINTER;
        if (index >= library_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *pTKind = library_->types[index].kind;
        return S_OK;
    }
    STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** ppTinfo) override {
        if (ppTinfo == nullptr) return E_POINTER;
        *ppTinfo = nullptr;
        for (const auto& type : library_->types) {
            if (type.guid == guid) return CreateTypeInfo(library_, &type, ppTinfo);
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    STDMETHOD(GetLibAttr)(TLIBATTR** ppTLibAttr) override {
        if (ppTLibAttr == nullptr) return E_POINTER;
        auto* attr = new (std::nothrow) TLIBATTR{};
        if (attr == nullptr) return E_OUTOFMEMORY;
        attr->guid = library_->libid;
        attr->lcid = library_->lcid;
        attr->syskind = SYS_WIN32;
        attr->wMajorVerNum = library_->major;
        attr->wMinorVerNum = library_->minor;
        attr->wLibFlags = LIBFLAG_FHASDISKIMAGE;
        *ppTLibAttr = attr;
        return S_OK;
    }
    STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR* pTLibAttr) override { delete pTLibAttr; }
    STDMETHOD(GetTypeComp)(ITypeComp**) override { return E_NOTIMPL; }
    STDMETHOD(GetDocumentation)
    (INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
        // The size is cast to INT so that the comparison stays signed; otherwise the valid index
        // -1, which stands for the library itself, would turn into a huge number and be refused.
        if (index < -1 || index >= static_cast<INT>(library_->types.size())) return TYPE_E_ELEMENTNOTFOUND;
        const std::u16string& name = index == -1 ? library_->name : library_->types[index].name;
        const std::u16string& help = index == -1 ? library_->help : library_->types[index].help;
        if (pdwHelpContext != nullptr) *pdwHelpContext = 0;
        if (pBstrHelpFile != nullptr) *pBstrHelpFile = nullptr;
        if (!StoreBstr(pBstrName, name)) return E_OUTOFMEMORY;
        if (!StoreBstr(pBstrDocString, help)) {
            if (pBstrName != nullptr) SysFreeString(*pBstrName);
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    // Looks at type and member names, ignoring the case of A to Z. The library's own name and
    // parameter names do not count, and the caller's buffer is not rewritten.
    STDMETHOD(IsName)(LPOLESTR szNameBuf, ULONG, BOOL* pfName) override {
        if (szNameBuf == nullptr || pfName == nullptr) return E_POINTER;
        *pfName = FALSE;
        for (const auto& type : library_->types) {
            if (SameName(type.name, szNameBuf)) *pfName = TRUE;
            for (const auto& member : type.members) {
                if (SameName(member.name, szNameBuf)) *pfName = TRUE;
            }
        }
        return S_OK;
    }
    STDMETHOD(FindName)(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override { return E_NOTIMPL; }

private:
    std::shared_ptr<const TypeLibData> library_;
};

// ---- the .tlb text --------------------------------------------------------------------------
std::vector<std::string> SplitFields(const std::string& line) {
    // Starting with one empty field means the result is never empty, so the parser can read field
    // 0 without a check. A trailing tab likewise yields a final empty field.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            char next = line[++i];
            // Since raw tabs and newlines are separators, texts carry them escaped as backslash-t
            // and backslash-n. After a backslash any other character stands for itself, so a
            // doubled backslash gives one; a lone backslash at the end of the line is kept.
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Accepts text only if it is a number to the last character: 12 passes, 12x is refused by the
// length test below. For empty text or a value too large for long, std::stol itself throws.
long ParseNumber(const std::string& text, int base) {
    size_t used = 0;
    long value = std::stol(text, &used, base);
    if (used != text.size()) throw std::runtime_error("bad number in type library: " + text);
    return value;
}

GUID ParseGuidField(const std::string& text) {
    GUID guid = GUID_NULL;
    // An empty field is allowed and means no GUID, while text that is present but malformed is an
    // error.
    if (!text.empty() && !ParseGuid(text, &guid)) throw std::runtime_error("bad GUID in type library: " + text);
    return guid;
}

void Expect(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(what);
}

// Reads a module's "TYPELIB" resource 1; false when the module or the resource is missing.
bool ReadTypeLibResource(const std::string& path, std::string* text) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) return false;
    bool found = false;
    if (HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), "TYPELIB")) {
        HGLOBAL loaded = LoadResource(module, resource);
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        if (bytes != nullptr) {
            // Resource data has no terminating null, so its length must come from SizeofResource.
            text->assign(static_cast<const char*>(bytes), SizeofResource(module, resource));
            found = true;
        }
    }
    // The bytes belong to the loaded module, so this has to come after they have been copied into
    // text.
    FreeLibrary(module);
    return found;
}

}  // namespace

// Works line by line, with nesting expressed by order alone: a member or impl line belongs to the
// latest type, and a param line to the latest member. An interface line, a member line and two
// param lines thus give one type holding one member with two parameters.
TypeLibData ParseTypeLibText(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string line;
    // The whole first line must equal the magic text, so a carriage return before the newline is
    // enough to make it fail.
    Expect(std::getline(in, line) && line == kTypeLibMagic, "not a vqidl type library");
    TypeLibData library;
    bool haveLibrary = false;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> f = SplitFields(line);
        const std::string& kind = f[0];
        // The field counts include the keyword, so 7 means six values. A known keyword with the
        // wrong count matches no branch and ends in the error at the bottom.
        if (kind == "library" && f.size() == 7) {
            library.name = FromUtf8(f[1]);
            library.libid = ParseGuidField(f[2]);
            library.major = static_cast<WORD>(ParseNumber(f[3], 10));
            library.minor = static_cast<WORD>(ParseNumber(f[4], 10));
            library.lcid = static_cast<LCID>(ParseNumber(f[5], 10));
            library.help = FromUtf8(f[6]);
            haveLibrary = true;
        } else if ((kind == "interface" && f.size() == 6) || (kind == "coclass" && f.size() == 5)) {
            TypeInfoData type;
            type.name = FromUtf8(f[1]);
            type.guid = ParseGuidField(f[2]);
            // Flags are written in hexadecimal, while versions, dispids, slots and variant types
            // are decimal.
            type.flags = static_cast<USHORT>(ParseNumber(f[3], 16));
            if (kind == "interface") {
                // The file has one keyword for both kinds; the dispatchable flag tells them apart,
                // by the same rule as in TypeInfoFromTable.
                type.kind = (type.flags & TYPEFLAG_FDISPATCHABLE) ? TKIND_DISPATCH : TKIND_INTERFACE;
                type.baseName = FromUtf8(f[4]);
                type.help = FromUtf8(f[5]);
            } else {
                type.kind = TKIND_COCLASS;
                type.help = FromUtf8(f[4]);
            }
            library.types.push_back(std::move(type));
        } else if (kind == "member" && f.size() == 8) {
            // The test for an empty list must come first, because back() on an empty vector is
            // undefined.
            Expect(!library.types.empty() && library.types.back().kind != TKIND_COCLASS, "member outside interface");
            TypeMemberData member;
            member.name = FromUtf8(f[1]);
            member.dispid = static_cast<DISPID>(ParseNumber(f[2], 10));
            member.invokeKind = static_cast<USHORT>(ParseNumber(f[3], 10));
            member.vtableSlot = static_cast<USHORT>(ParseNumber(f[4], 10));
            member.returnType = static_cast<VARTYPE>(ParseNumber(f[5], 10));
            member.help = FromUtf8(f[7]);
            library.types.back().members.push_back(std::move(member));
        } else if (kind == "param" && f.size() == 7) {
            // Only the latest type is looked at, so a param line directly after a new interface
            // line is refused even if an earlier interface had members.
            Expect(!library.types.empty() && !library.types.back().members.empty(), "param outside member");
            TypeParamData param;
            param.name = FromUtf8(f[1]);
            param.vt = static_cast<VARTYPE>(ParseNumber(f[2], 10));
            param.flags = static_cast<USHORT>(ParseNumber(f[3], 16));
            param.iid = ParseGuidField(f[4]);
            param.defaultType = static_cast<VARTYPE>(ParseNumber(f[5], 10));
            param.defaultValue = FromUtf8(f[6]);
            library.types.back().members.back().params.push_back(std::move(param));
        } else if (kind == "impl" && f.size() == 3) {
            Expect(!library.types.empty() && library.types.back().kind == TKIND_COCLASS, "impl outside coclass");
            library.types.back().impls.push_back({FromUtf8(f[1]), static_cast<INT>(ParseNumber(f[2], 16))});
        } else {
            throw std::runtime_error("unknown line in type library: " + kind);
        }
    }
    // Checked at the end because the library line may stand anywhere after the magic line.
    Expect(haveLibrary, "type library without library line");
    return library;
}

namespace {
// Optional texts in a dispatch table may be null, and building a string from a null pointer is
// undefined, so null becomes empty text.
std::u16string TextOrEmpty(const OLECHAR* text) { return text != nullptr ? text : u""; }
}  // namespace

// Copies texts and GUIDs, so the result does not depend on the table afterwards. The thunks stay
// plain function pointers, so the code they point to must remain loaded. The table's iid and its
// type, member and parameter names must not be null.
TypeInfoData TypeInfoFromTable(const DispatchInterface& table) {
    TypeInfoData type;
    type.name = table.name;
    type.guid = *table.iid;
    type.flags = table.typeFlags;
    type.kind = (table.typeFlags & TYPEFLAG_FDISPATCHABLE) ? TKIND_DISPATCH : TKIND_INTERFACE;
    type.baseName = TextOrEmpty(table.baseName);
    type.help = TextOrEmpty(table.helpString);
    // Table order is kept, since it defines the indexes of GetFuncDesc and decides which entry
    // wins when several share a dispid.
    for (USHORT i = 0; i < table.memberCount; ++i) {
        const DispatchMember& source = table.members[i];
        TypeMemberData member;
        member.name = source.name;
        member.dispid = source.dispid;
        member.invokeKind = source.invokeKind;
        member.vtableSlot = source.vtableSlot;
        member.returnType = source.returnType;
        member.help = TextOrEmpty(source.helpString);
        member.thunk = source.thunk;
        for (USHORT p = 0; p < source.paramCount; ++p) {
            const DispatchParam& from = source.params[p];
            TypeParamData param;
            param.name = from.name;
            param.vt = from.vt;
            param.flags = from.flags;
            param.iid = from.iid != nullptr ? *from.iid : GUID_NULL;
            param.defaultType = from.defaultType;
            param.defaultValue = TextOrEmpty(from.defaultValue);
            member.params.push_back(std::move(param));
        }
        type.members.push_back(std::move(member));
    }
    return type;
}

// ppTInfo must be non-null, and it is left untouched on failure, which is why callers set it to
// null beforehand. The caller receives the object's first reference.
HRESULT CreateTypeInfo(std::shared_ptr<const TypeLibData> library, const TypeInfoData* data, ITypeInfo** ppTInfo) {
    auto* info = new (std::nothrow) TypeInfo(std::move(library), data);
    if (info == nullptr) return E_OUTOFMEMORY;
    *ppTInfo = info;
    return S_OK;
}

HRESULT CreateTypeLib(std::shared_ptr<const TypeLibData> library, ITypeLib** ppTLib) {
    auto* typeLib = new (std::nothrow) TypeLib(std::move(library));
    if (typeLib == nullptr) return E_OUTOFMEMORY;
    *ppTLib = typeLib;
    return S_OK;
}

}  // namespace vqrt

STDAPI CreateDispatchTypeInfo(const DispatchInterface* table, ITypeInfo** ppTInfo) {
    if (table == nullptr || ppTInfo == nullptr) return E_POINTER;
    *ppTInfo = nullptr;
    try {
        // A one-type library holds the copy, so the ITypeInfo owns what it describes.
        auto library = std::make_shared<vqrt::TypeLibData>();
        // The type must be in the vector before its address is taken below, and nothing may be
        // added afterwards, because growth would move the element.
        library->types.push_back(vqrt::TypeInfoFromTable(*table));
        std::shared_ptr<const vqrt::TypeLibData> shared = library;
        // shared is passed by copy on purpose: the order in which arguments are evaluated is not
        // fixed, so moving it could empty the pointer before the second argument reads it.
        HRESULT hr = vqrt::CreateTypeInfo(shared, &shared->types[0], ppTInfo);
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Chooses the source by content, not by file extension: a file that starts with the magic text is
// read as a whole, and anything else is tried as a module with a resource. Both ways end in the
// same parser.
STDAPI LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) {
    if (szFile == nullptr || pptlib == nullptr) return E_INVALIDARG;
    *pptlib = nullptr;
    try {
        std::string path = vqrt::ToUtf8(szFile);
        std::string text;
        std::ifstream file(path, std::ios::binary);
        if (!file) return TYPE_E_CANTLOADLIBRARY;
        // One less than the array size leaves out the terminating null, so exactly the 7 visible
        // bytes are compared.
        char head[sizeof(vqrt::kTypeLibMagic) - 1] = {};
        file.read(head, sizeof(head));
        // gcount catches files shorter than the magic text. This is only a quick test of the
        // prefix; ParseTypeLibText still checks the full first line.
        if (file.gcount() == sizeof(head) && std::string_view(head, sizeof(head)) == vqrt::kTypeLibMagic) {
            std::ostringstream content;
            // Goes back to the start because the parser expects to see the magic line itself.
            file.seekg(0);
            content << file.rdbuf();
            text = content.str();
        } else if (!vqrt::ReadTypeLibResource(path, &text)) {
            return TYPE_E_CANTLOADLIBRARY;
        }
        auto library = std::make_shared<const vqrt::TypeLibData>(vqrt::ParseTypeLibText(text));
        return vqrt::CreateTypeLib(library, pptlib);
    } catch (const std::bad_alloc&) {
        // Must come before the next handler, since std::bad_alloc derives from std::exception and
        // would otherwise be reported as a format error.
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        // Covers the parser's own errors as well as those std::stol throws, so no exception of
        // these kinds crosses the COM boundary.
        return TYPE_E_UNSUPFORMAT;
    }
}
