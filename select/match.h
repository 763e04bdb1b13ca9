#pragma once
// The one wildcard rule of the system, and the substring test behind it.
// Patterns are upper case already; only the catalogue text is upper-cased
// while matching. Neither function allocates.

/// 1 when `pattern` matches `text`, else 0. Either may be null, which never
/// matches. A pattern "*X..." (a star and at least one more character) is a
/// literal substring test for "X..."; otherwise "*" matches the rest, "?"
/// any one character or the end of the text, and every other character must
/// equal the upper-cased text character.
int wildcard_match(const char* pattern, const char* text);

/// 1 when the upper-cased `text` contains `fragment` (compared literally),
/// else 0. A null or empty text never matches.
int contains_match(const char* fragment, const char* text);

/// 1 when the name and extension patterns of a filespec both match.
struct filespec_node;
int filespec_match(const filespec_node* spec, const char* name, const char* ext);
/// 1 when some entry of the list matches the name and extension.
int filespec_list_match(const filespec_node* list, const char* name, const char* ext);
