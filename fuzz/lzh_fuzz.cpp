// The LZH reader over arbitrary bytes.

#include "fuzz/archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The shortest header is 22 bytes; the mode is not looked at.
    return archive_fuzz::run(lzhadd, "FUZZ.LZH", data, size, {22, false});
}
