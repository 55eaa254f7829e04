// The module's own objects among those a client hands in. A collection holds any object that
// answers its record interface; the module's own record classes also answer an interface
// identifier that only they know, with the very interface pointer asked, so that a walk can tell
// that an object's getters run no client code (an object that wraps one of the module's and
// passes the query on answers with another pointer).
#pragma once

#include <windows.h>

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
