// The ARC reader over arbitrary bytes.

#include "fuzz/archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A marker, a method and the short header: 25 bytes.
    return archive_fuzz::run(arcadd, "FUZZ.ARC", data, size, {25});
}
