// The runtime's table of loaded modules, as seen by the resource functions: which resource
// directory belongs to a module handle.
#pragma once

#include <vqresourcedirectory.h>
#include <windows.h>

namespace vqrt::modules {

// The resource directory of a loaded module, or of the program for NULL. False when the handle
// names no loaded module; `directory` is then untouched. A binary without resources gives true
// with a NULL directory.
bool ResourcesOf(HMODULE module, const VqResourceDirectory*& directory);

}  // namespace vqrt::modules
