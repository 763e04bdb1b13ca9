// The ARC reader over arbitrary bytes.

#include "fuzz/archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return archive_fuzz::run(arcadd, "FUZZ.ARC", data, size);
}
