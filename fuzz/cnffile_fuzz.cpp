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

const std::string& cnf_path() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/kvcnf_fuzzXXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        return std::string(tmpl);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = cnf_path();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    test_console_start(METHOD_VGA);
    std::strcpy(file_names.cnf_name, path.c_str());
    // Answers for the error messages (and a mouse the file may switch on).
    test_keys("    ");
    getconf(1);
    settings.use_mouse = 0;
    while (test_keys_left() > 0)
        get_key();
    return 0;
}
