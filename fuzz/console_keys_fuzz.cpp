// Keys from the fuzzer's bytes drive the line editor and the list editor
// through the headless console; text lines from them go through read_line,
// clean_text and split_base_ext.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "config/settings.h"
#include "console/keyboard.h"
#include "console/names.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "console/test_console.h"

namespace {

/// Two bytes per key: a character, or 0 and a scan code.
void script_keys(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 1 < size; i += 2)
        test_key(data[i] ? data[i] : static_cast<uint16_t>(data[i + 1] << 8));
    test_key(KEY_ESC);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int method = data[0] % 5;
    const int rows = 2 + data[1] % 40;
    test_console_start(method, rows, 10 + data[1] % 120);
    test_overrun_hook = nullptr;
    std::strcpy(macros.text[0], "macro text that is long");
    settings.inverted_pgup_pgdn = data[0] & 0x40;

    char text[80] = "start";
    script_keys(data + 2, size - 2);
    edit_line(1 + data[1] % 70, data[0] & 0x80 ? -1 : 3, rows - 1, text, data[1] & 0x7F);

    script_keys(data + 2, size - 2);
    filespec_node* list = nullptr;
    GET_LIST(&list, data[0] & 1);
    list_free(list);

    if (std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb")) {
        char line[40];
        while (read_line(line, 1 + data[1] % 40, f, data[0] & 2)) {
            clean_text(line);
            char name[9], ext[4];
            split_base_ext(line, name, ext);
        }
        std::fclose(f);
    }
    return 0;
}
