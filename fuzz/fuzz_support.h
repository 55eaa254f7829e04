// What the fuzz targets share: the module and the DOM registered once in a registry hive of the
// process's own, file objects created through COM as a client creates them, loading and saving
// through memory streams, and the invariants every accepted input must keep. A broken invariant
// names itself on stderr and aborts, so that libFuzzer keeps the input.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The file kind a target works on, by ProgID ("Veltrion.TALDTAUSFile", "Veltrion.TALDTAZVFile").
using ProgId = const OLECHAR*;

// Registers the module and the DOM in a hive of the process's own and initialises COM; once.
void Setup();

// Loads bytes into a new file object of the kind and checks the invariants (see CheckAccepted).
void LoadAndCheck(ProgId progId, const uint8_t* data, size_t size);

// Hands the bytes, as UTF-8 text, to PutXML of a new file object of the kind and checks the
// invariants (see CheckAccepted).
void PutXmlAndCheck(ProgId progId, const uint8_t* data, size_t size);

}  // namespace fuzz
