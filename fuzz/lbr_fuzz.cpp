// The LBR reader over arbitrary bytes.

#include "fuzz/archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A directory entry is 32 bytes; the mode is not looked at.
    return archive_fuzz::run(lbradd, "FUZZ.LBR", data, size, {32, false});
}
