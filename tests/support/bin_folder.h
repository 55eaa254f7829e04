// The folder that holds the built programs, modules and libraries of this build tree.
#pragma once

#include <string>

namespace vqtest {

inline std::string BinFolder() { return VQ_TEST_BIN_DIR; }
// The path of a file in the bin folder, e.g. BinPath("libvqtestserver.so").
inline std::string BinPath(const std::string& name) { return BinFolder() + "/" + name; }

}  // namespace vqtest
