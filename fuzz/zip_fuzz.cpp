// The ZIP reader over arbitrary bytes.

#include "fuzz/archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A central directory header is 46 bytes.
    return archive_fuzz::run(zipadd, "FUZZ.ZIP", data, size, {46});
}
