// The registration of one class of the module: a class names its two ProgIDs and the string id
// of its description in one line, and is registered under its own class id with the threading
// model "Apartment" (every class of the module uses the single-threaded object model).
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include "resource.h"

// Declares the class's UpdateRegistry, e.g.
//   DECLARE_TAL_REGISTRY(CTALDTAUSFile, "Veltrion.TALDTAUSFile.1", "Veltrion.TALDTAUSFile", IDS_TALDTAUSFILE_DESC)
#define DECLARE_TAL_REGISTRY(class, progid, versionIndependentProgid, descriptionId) \
    DECLARE_REGISTRY(class, progid, versionIndependentProgid, descriptionId, THREADFLAGS_APARTMENT)
