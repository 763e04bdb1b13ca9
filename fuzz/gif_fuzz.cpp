// The GIF reader over arbitrary bytes.

#include "fuzz/archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An image gets a description, never members.
    return archive_fuzz::run(gifadd, "FUZZ.GIF", data, size, {0});
}
