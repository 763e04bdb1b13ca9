/*
 * Stores texts as copies from comment_alloc, whose memory std::free must accept; replacing copies
 * before it frees, so text may be *slot itself.
 */
#include "comments/texts.h"

#include <cstdlib>
#include <cstring>

void* (*comment_alloc)(size_t size) = std::malloc;

char* copy_text(const char* text) {
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(comment_alloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

bool replace_text(char** slot, const char* text) {
    char* copy = copy_text(text);
    if (!copy) return false;
    std::free(*slot);
    *slot = copy;
    return true;
}
