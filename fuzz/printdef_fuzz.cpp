// read_printer_def over arbitrary bytes: every file is read or refused with
// its message, never a crash, a hang or a read outside a buffer.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/test_console.h"
#include "reports/printdef.h"

namespace {

/// The file each input is written to; removed when the fuzzer ends.
char def_path[] = "/tmp/kvdef_fuzzXXXXXX";

bool make_def_path() {
    const int fd = mkstemp(def_path);
    if (fd < 0) return false;
    close(fd);
    std::atexit([] { std::remove(def_path); });
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = make_def_path();
    if (!ready) return 0;
    std::FILE* f = std::fopen(def_path, "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    test_console_start(METHOD_VGA);
    // The first byte chooses the high-bit setting, so both readings run.
    settings.strip_high_bit = size > 0 && (data[0] & 1);
    printer_def_reset();
    std::snprintf(printer_def.file_name, sizeof printer_def.file_name, "%s", def_path);
    printer_def.loaded = true; // keeps the name at the prompt
    test_keys("\r");
    read_printer_def(1);
    while (test_keys_left() > 0)
        get_key();
    return 0;
}
