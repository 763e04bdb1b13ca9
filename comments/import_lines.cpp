#include "comments/import_lines.h"

#include <algorithm>
#include <cstring>

#include "console/prompts.h"

namespace {

constexpr int tab_stop = 8;

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// Copies at most `max` characters of `src` (already bounded by the line)
/// into `dest`, cut at the first blank, upper-cased.
void take_word(char* dest, const char* src, size_t max) {
    size_t n = 0;
    while (n < max && src[n] && src[n] != ' ') {
        dest[n] = upper(src[n]);
        ++n;
    }
    dest[n] = 0;
}

bool is_trailing_junk(unsigned char c) {
    return c <= ' ' || c == 127 || c == 255;
}

} // namespace

char* read_line_tabs(char* buffer, int size, std::FILE* file, int strip) {
    return read_line_expanded(buffer, size, file, strip, tab_stop);
}

void skip_line_rest(std::FILE* file) {
    int ch;
    while ((ch = std::fgetc(file)) != EOF && ch != '\n') {
    }
}

void extract_field(char* dest, const char* line, int start, int end) {
    dest[0] = 0;
    if (start < 0) start = 0;
    const int len = static_cast<int>(std::strlen(line));
    if (len <= start) return;
    int pos = start;
    while (pos <= end && pos < len && line[pos] == ' ')
        ++pos;
    end = std::min({end, pos + import_text_max - 1, len - 1});
    int n = 0;
    for (int i = pos; i <= end; ++i)
        dest[n++] = line[i];
    while (n > 0 && is_trailing_junk(static_cast<unsigned char>(dest[n - 1])))
        --n;
    dest[n] = 0;
}

void set_import_bounds(import_layout& l) {
    const bool comments = l.comment_col >= 0;
    const bool categories = l.category_col >= 0;
    l.min_length = 999;
    if (comments) l.min_length = std::min(l.min_length, l.comment_col);
    if (categories) l.min_length = std::min(l.min_length, l.category_col);
    l.comment_end = 9999;
    if (comments && categories && l.category_col > l.comment_col)
        l.comment_end = l.category_col - 1;
    if (comments && l.comment_col < l.name_col)
        l.comment_end = std::min(l.comment_end, l.name_col - 1);
    l.category_end = 9999;
    if (categories && comments && l.comment_col > l.category_col)
        l.category_end = l.comment_col - 1;
    if (categories && l.category_col < l.name_col)
        l.category_end = std::min(l.category_end, l.name_col - 1);
}

bool split_import_line(const char* line, const import_layout& l, import_fields& out) {
    const int len = static_cast<int>(std::strlen(line));
    out.name[0] = out.ext[0] = out.comment[0] = out.category[0] = 0;
    if (len < l.min_length) return false;

    const char* at = l.name_col < len ? line + l.name_col : line + len;
    if (l.fn_ext) {
        const char* dot = std::strchr(at, '.');
        const size_t v = dot ? static_cast<size_t>(dot - at) : std::strlen(at);
        if (v > 8) {
            take_word(out.name, at, 8);
        } else {
            take_word(out.name, at, v);
            if (dot) take_word(out.ext, dot + 1, 3);
        }
    } else {
        take_word(out.name, at, 8);
        if (l.ext_col >= 0 && l.ext_col < len) take_word(out.ext, line + l.ext_col, 3);
    }

    if (l.comment_col >= 0) {
        // A comment column at the name's own column in "fn.ext" format (a
        // list of "name.ext description" lines): the comment follows the name.
        int start = l.comment_col;
        if (l.fn_ext && l.comment_col == l.name_col)
            while (start < len && line[start] != ' ')
                ++start;
        extract_field(out.comment, line, start, l.comment_end);
    }
    if (l.category_col >= 0) extract_field(out.category, line, l.category_col, l.category_end);
    return out.comment[0] || out.category[0];
}
