// getconf over arbitrary bytes: every file loads or is refused with the
// error messages, never a crash, a hang or a read outside a buffer.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "config/cnffile.h"
#include "config/settings.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/test_console.h"

namespace {

/// The file each input is written to; removed when the fuzzer ends.
char cnf_path[] = "/tmp/kvcnf_fuzzXXXXXX";

bool make_cnf_path() {
    const int fd = mkstemp(cnf_path);
    if (fd < 0) return false;
    close(fd);
    std::atexit([] { std::remove(cnf_path); });
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = make_cnf_path();
    if (!ready) return 0;
    std::FILE* f = std::fopen(cnf_path, "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    test_console_start(METHOD_VGA);
    std::strcpy(file_names.cnf_name, cnf_path);
    // Answers for the error messages (and a mouse the file may switch on).
    test_keys("    ");
    getconf(1);
    settings.use_mouse = 0;
    while (test_keys_left() > 0)
        get_key();
    return 0;
}
