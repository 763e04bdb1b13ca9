#pragma once
// The comment and category texts the comment tools store in file records.

#include <cstddef>

/// The allocator of stored texts; tests make it fail to reach the
/// out-of-memory paths.
extern void* (*comment_alloc)(size_t size);

/// A copy of `text` from comment_alloc, or null when it fails.
char* copy_text(const char* text);

/// Replaces *slot (freed) by a copy of `text`: false, with *slot unchanged,
/// when the copy could not be allocated.
bool replace_text(char** slot, const char* text);
