#pragma once
// The text of an archive member, decompressed through libarchive (ZIP and
// LZH archives), for the file viewer.

#include <cstddef>
#include <string>

#include "catalog/catalog.h"

/// Members larger than this show their beginning only.
constexpr size_t member_view_max = 1 << 20;

enum member_status {
    MEMBER_OK,
    MEMBER_NO_ARCHIVE, ///< the archive file cannot be opened
    MEMBER_NOT_FOUND,  ///< no member of that name in the archive
    MEMBER_UNREADABLE, ///< damaged, encrypted or a method libarchive lacks
};

/// True for the archive families whose members can be viewed: extensions
/// ZIP, LZH and LZS.
bool member_viewable(const file_rec& archive);

/// Reads the first member_view_max bytes of the member named like `member`
/// (its last path component, case ignored) from the archive at `path` (a
/// name on a mapped drive or a host path). Of several members of that name
/// the first whose size matches is taken, else the first.
member_status read_member(const char* path, const file_rec& member, std::string& text);
