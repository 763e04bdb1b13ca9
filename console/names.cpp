/*
 * Splits file names into fixed-size parts and cleans text in place, without allocating memory.
 */
#include "console/names.h"

#include <cstring>

void split_base_ext(const char* text, char* name_out, char* ext_out) {
    ext_out[0] = 0;
    const char* p = text;
    bool star = false;
    int n = 0;
    // Characters past the eighth are skipped unexamined, so the star in ABCDEFGH* goes unseen and
    // the extension stays empty.
    while (*p && *p != '.' && n < 8) {
        if (*p == '*') star = true;
        name_out[n++] = *p++;
    }
    name_out[n] = 0;
    while (*p && *p != '.')
        ++p;
    if (*p == '.') {
        ++p;
        int e = 0;
        while (*p && e < 3)
            ext_out[e++] = *p++;
        ext_out[e] = 0;
    } else if (star) {
        std::strcpy(ext_out, "*");
    }
}

void clean_text(char* text) {
    if (char* lf = std::strchr(text, '\n')) *lf = 0;
    if (char* cr = std::strchr(text, '\r')) *cr = 0;
    for (char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) == 0xFF) *p = ' ';
}
