// The ZOO reader over arbitrary bytes.

#include "fuzz/archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each entry starts at a position of its own.
    return archive_fuzz::run(zooadd, "FUZZ.ZOO", data, size, {1});
}
