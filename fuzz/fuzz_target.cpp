// One fuzz target: the build names the file kind (VQ_FUZZ_PROGID) and the way the input goes in
// (VQ_FUZZ_CHECK: LoadAndCheck for a file's bytes, PutXmlAndCheck for its XML form); the
// invariants are those of fuzz_support.h.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::VQ_FUZZ_CHECK(VQ_FUZZ_PROGID, data, size);
    return 0;
}
