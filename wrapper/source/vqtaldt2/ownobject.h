// The module's own objects among those a client hands in. A collection holds any object that
// answers its record interface; the module's own record classes also answer an interface
// identifier that only they know, with the very interface pointer asked, so that a walk can tell
// that an object's getters run no client code (an object that wraps one of the module's and
// passes the query on answers with another pointer).
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <typeinfo>

// {CDC55F7F-2F37-46E4-B797-BD798F52D92E}
DEFINE_GUID(IID_VqTalOwnObject, 0xcdc55f7f, 0x2f37, 0x46e4, 0xb7, 0x97, 0xbd, 0x79, 0x8f, 0x52, 0xd9, 0x2e);

// Whether the object is one of the module's own; asks the object, so calls client code for a
// client's object.
template <class Interface>
bool IsOwnObject(Interface* object) {
    if (object == nullptr) return false;
    void* answer = nullptr;
    if (FAILED(object->QueryInterface(IID_VqTalOwnObject, &answer)) || answer == nullptr) return false;
    static_cast<IUnknown*>(answer)->Release();
    return answer == static_cast<void*>(object);
}

// The objects that the module creates of class T (CComObject<T>, what its class object makes),
// told by the method table that their Interface pointer starts with: the first word of every
// interface pointer, whatever object stands behind it, so no call reaches the object and no
// client code runs. Such an object's members are what its getters hand out. The table is known
// once the first object is made (T's FinalConstruct calls Remember); an aggregated object of T,
// or an object of any other class, is none of them.
template <class T, class Interface>
class CreatedObjects {
public:
    static void Remember(T& object) noexcept {
        if (typeid(object) == typeid(CComObject<T>))
            s_table.store(MethodTableOf(static_cast<Interface*>(&object)), std::memory_order_relaxed);
    }
    // The created object behind the pointer, or NULL for any other object.
    static const T* Of(Interface* object) noexcept {
        const void* table = s_table.load(std::memory_order_relaxed);
        if (object == nullptr || table == nullptr || MethodTableOf(object) != table) return nullptr;
        return static_cast<const CComObject<T>*>(object);
    }

private:
    static const void* MethodTableOf(const Interface* object) noexcept {
        const void* table;
        std::memcpy(&table, static_cast<const void*>(object), sizeof table);
        return table;
    }

    static inline std::atomic<const void*> s_table{nullptr};
};
