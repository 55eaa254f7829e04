// The resource directory of a module or program: the table that the resource compiler vqrc
// writes into each binary under the exported name vqResourceDirectory, and that FindResourceA,
// LoadStringA and the other resource functions search. It stands where a Windows binary has its
// resource section.
#pragma once

extern "C" {

// String tables are stored as on Windows in blocks of 16 strings (type RT_STRING, id = string id
// / 16 + 1), each string as a 16-bit little-endian length followed by that many bytes, except that
// the bytes are the text in Windows-1252 rather than UTF-16, since LoadStringA hands out 8-bit text.
//
// One resource: its type and name, each either a number (typeName/name NULL) or an upper-case
// name, its language id and its bytes.
struct VqResourceEntry {
    const char* typeName;
    unsigned typeId;
    const char* name;
    unsigned id;
    unsigned language;
    const unsigned char* data;
    unsigned long size;
};

struct VqResourceDirectory {
    unsigned version;  // kVqResourceDirectoryVersion
    unsigned count;
    const VqResourceEntry* entries;
};

}  // extern "C"

inline constexpr unsigned kVqResourceDirectoryVersion = 1;
inline constexpr const char* kVqResourceDirectorySymbol = "vqResourceDirectory";
