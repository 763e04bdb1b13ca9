// Comment import files: the fuzzer's bytes after a 6-byte header are read
// with read_line_tabs and split by a layout taken from the header (columns,
// format, strip flag, buffer size), through extract_field.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "comments/import_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    import_layout layout{};
    layout.fn_ext = data[0] & 1;
    layout.name_col = data[1] % 255;
    layout.ext_col = data[2] % 255;
    layout.comment_col = static_cast<int>(data[3]) - 1; // -1: none
    layout.category_col = static_cast<int>(data[4]) - 1;
    if (data[0] & 2) layout.comment_col = layout.name_col;
    set_import_bounds(layout);
    const int strip = data[0] & 4;
    const int line_size = data[0] & 8 ? import_line_size : 1 + data[5] % 64;

    std::FILE* f = fmemopen(const_cast<uint8_t*>(data + 6), size - 6, "rb");
    if (!f) return 0;
    std::vector<char> line(static_cast<size_t>(line_size));
    import_fields fields;
    while (read_line_tabs(line.data(), line_size, f, strip)) {
        if (std::strlen(line.data()) >= static_cast<size_t>(line_size - 1) && (data[0] & 16))
            skip_line_rest(f);
        split_import_line(line.data(), layout, fields);
        char text[import_text_max + 1];
        extract_field(text, line.data(), data[3], data[3] + data[4]);
        if (std::strlen(text) > import_text_max || std::strlen(fields.comment) > import_text_max ||
            std::strlen(fields.name) > 8 || std::strlen(fields.ext) > 3)
            __builtin_trap();
    }
    std::fclose(f);
    return 0;
}
