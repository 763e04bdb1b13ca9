// The ARJ reader over arbitrary bytes.

#include "fuzz/archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Id, size, the fixed part (26), CRC and an extended size: 36 bytes.
    return archive_fuzz::run(arjadd, "FUZZ.ARJ", data, size, {36});
}
