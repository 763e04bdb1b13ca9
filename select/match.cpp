// Wildcard and substring matching of catalogue texts against upper-case
// patterns.

#include "select/match.h"

#include "config/filespec.h"

namespace {

/// Upper case of an ASCII letter; every other byte, 128-255 included, is
/// left as it is.
inline unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace

int contains_match(const char* fragment, const char* text) {
    if (!fragment || !text) return 0;
    for (const char* start = text; *start; ++start) {
        const unsigned char* f = reinterpret_cast<const unsigned char*>(fragment);
        const unsigned char* t = reinterpret_cast<const unsigned char*>(start);
        while (*f && *t && upper(*t) == *f) {
            ++f;
            ++t;
        }
        if (*f == 0) return 1;
        if (*t == 0) return 0;  // the text ended before the fragment did
    }
    return 0;
}

int wildcard_match(const char* pattern, const char* text) {
    if (!pattern || !text) return 0;
    if (pattern[0] == '*' && pattern[1] != 0) return contains_match(pattern + 1, text);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        if (*p == '*') return 1;
        if (*p == '?') {
            if (*t) ++t;  // at the end of the text "?" accepts the end itself
            ++p;
            continue;
        }
        if (upper(*t) != *p) return 0;
        if (*p == 0) return 1;
        ++p;
        ++t;
    }
}

int filespec_match(const filespec_node* spec, const char* name, const char* ext) {
    return spec && wildcard_match(spec->name, name) && wildcard_match(spec->ext, ext);
}

int filespec_list_match(const filespec_node* list, const char* name, const char* ext) {
    for (const filespec_node* s = list; s; s = s->next)
        if (filespec_match(s, name, ext)) return 1;
    return 0;
}
